// The engine's tagged variant: the value model of property lists, of the configuration dictionary and
// of the file-name alias dictionary. Containers nest values to any depth.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiln {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

class Value {
public:
    enum class Type : std::uint32_t {
        NONE = 0,
        BYTE,
        INTEGER,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    Value() noexcept : _field{}, _type(Type::NONE) {}
    explicit Value(int v) noexcept : Value()
    {
        _type = Type::INTEGER;
        _field.intVal = v;
    }
    explicit Value(float v) noexcept : Value()
    {
        _type = Type::FLOAT;
        _field.floatVal = v;
    }
    explicit Value(double v) noexcept : Value()
    {
        _type = Type::DOUBLE;
        _field.doubleVal = v;
    }
    explicit Value(bool v) noexcept : Value()
    {
        _type = Type::BOOLEAN;
        _field.boolVal = v;
    }
    // A null pointer gives the empty string.
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(std::string&& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    // The new map takes the source's maximum load factor, then its entries.
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value() { clear(); }

    // Both are safe when the source lives inside this value (an element of its vector or map).
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    void swap(Value& other) noexcept;

    // Changes the tag, dropping the current content; containers start empty. Same tag: nothing.
    void reset(Type type);
    void clear() noexcept;

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Conversions; out-of-range numbers saturate, NaN gives 0.
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // Read-only access gives an empty container when the value holds another kind (malformed data).
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    const ValueMapIntKey& asIntKeyMap() const;
    // Mutable access turns a NONE value into an empty container of the kind. Any other kind is a
    // caller bug (asserted); release builds then replace the value by an empty container.
    ValueVector& asValueVector();
    ValueMap& asValueMap();
    ValueMapIntKey& asIntKeyMap();

    // "\n" followed by an indented dump of the value.
    std::string getDescription() const;

private:
    void copyFrom(const Value& other);
    void describe(std::string& out, int depth) const;

    union Field {
        unsigned char byteVal;
        int intVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    } _field;
    Type _type;
};

inline void swap(Value& a, Value& b) noexcept { a.swap(b); }

} // namespace kiln
