/*
 * Implements the variant declared in Value.h. Strings, vectors and maps live on the heap behind
 * the union, owned by the value and freed by clear according to the tag; scalars sit in the union
 * itself. Copies are deep, while moves take the pointer and leave the source NONE. Const accessors
 * fall back to shared empty containers, and mutable ones go through reset, which allocates an
 * empty container of the new kind. Every map built through newMap takes its maximum load factor
 * from its source, or 1.0 when there is none.
 */
#include "kiln/core/Value.h"

#include "kiln/core/StringUtils.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kiln {

namespace {

// Returned by the const accessors when the tag does not match. They have static lifetime, so the
// references handed out never dangle.
const ValueVector emptyVector;
const ValueMap emptyMap;
const ValueMapIntKey emptyIntKeyMap;

// Used for maps created without a source (reset), which rehash once the element count exceeds the
// bucket count.
constexpr float kMaxLoadFactor = 1.0f;

// Truncation toward zero that saturates instead of leaving the int range; NaN gives 0.
int saturatingInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(d);
}

// strtol skips leading spaces and stops at the first non-digit, so "12abc" gives 12 and "abc"
// gives 0. The clamp matters where long is 64 bits: "5000000000" gives INT_MAX.
int parseInt(const std::string& text)
{
    long n = strtol(text.c_str(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

// The load factor is set before the insert, so the copy is built under the source's factor. A null
// source gives an empty map. The caller owns the returned pointer.
template <typename MapType>
MapType* newMap(const MapType* source)
{
    auto* map = new MapType();
    map->max_load_factor(source != nullptr ? source->max_load_factor() : kMaxLoadFactor);
    if (source != nullptr)
        map->insert(source->begin(), source->end());
    return map;
}

} // namespace

Value::Value(const char* v) : Value()
{
    _type = Type::STRING;
    _field.strVal = new std::string(v != nullptr ? v : "");
}
Value::Value(const std::string& v) : Value()
{
    _type = Type::STRING;
    _field.strVal = new std::string(v);
}
Value::Value(std::string&& v) : Value()
{
    _type = Type::STRING;
    _field.strVal = new std::string(std::move(v));
}
Value::Value(const ValueVector& v) : Value()
{
    _type = Type::VECTOR;
    _field.vectorVal = new ValueVector(v);
}
Value::Value(ValueVector&& v) : Value()
{
    _type = Type::VECTOR;
    _field.vectorVal = new ValueVector(std::move(v));
}
Value::Value(const ValueMap& v) : Value()
{
    _type = Type::MAP;
    _field.mapVal = newMap(&v);
}
Value::Value(ValueMap&& v) : Value()
{
    _type = Type::MAP;
    _field.mapVal = new ValueMap(std::move(v));
}

Value::Value(const Value& other) : Value() { copyFrom(other); }

// The source is reset to NONE with a zeroed union, so its destructor frees nothing that this value
// now owns.
Value::Value(Value&& other) noexcept : _field(other._field), _type(other._type)
{
    other._field = Field{};
    other._type = Type::NONE;
}

// Fills a NONE value with a deep copy of other.
void Value::copyFrom(const Value& other)
{
    switch (other._type) {
    case Type::STRING:
        _field.strVal = new std::string(*other._field.strVal);
        break;
    case Type::VECTOR:
        _field.vectorVal = new ValueVector(*other._field.vectorVal);
        break;
    case Type::MAP:
        _field.mapVal = newMap(other._field.mapVal);
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = newMap(other._field.intKeyMapVal);
        break;
    default:
        _field = other._field;
        break;
    }
    _type = other._type;
}

Value& Value::operator=(const Value& other)
{
    if (this == &other)
        return *this;
    if (_type == other._type) {
        // Same kind: the container is kept, filled from a copy made before anything is freed (the
        // source may be one of this value's own elements).
        switch (_type) {
        case Type::STRING:
            *_field.strVal = *other._field.strVal;
            return *this;
        case Type::VECTOR: {
            // The new container is fully built before the swap. If the copy throws, this value
            // keeps its old content.
            ValueVector copy(*other._field.vectorVal);
            _field.vectorVal->swap(copy);
            return *this;
        }
        case Type::MAP: {
            ValueMap copy(*other._field.mapVal);
            _field.mapVal->swap(copy);
            // Copy construction does not carry the factor over, so it is set here to match what
            // newMap gives a copy-constructed map.
            _field.mapVal->max_load_factor(other._field.mapVal->max_load_factor());
            return *this;
        }
        case Type::INT_KEY_MAP: {
            ValueMapIntKey copy(*other._field.intKeyMapVal);
            _field.intKeyMapVal->swap(copy);
            _field.intKeyMapVal->max_load_factor(other._field.intKeyMapVal->max_load_factor());
            return *this;
        }
        default:
            _field = other._field;
            return *this;
        }
    }
    // Different kinds use copy-and-swap. The old payload moves into copy and is freed when copy
    // goes out of scope, after other has already been read.
    Value copy(other);
    swap(copy);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        // Take the source first: it may live inside what this value is about to drop.
        Value taken(std::move(other));
        // The old content ends up in taken and is destroyed when the block ends.
        swap(taken);
    }
    return *this;
}

void Value::swap(Value& other) noexcept
{
    std::swap(_field, other._field);
    std::swap(_type, other._type);
}

void Value::reset(Type type)
{
    // With the same tag the content is kept, not emptied.
    if (_type == type)
        return;
    // clear leaves the value NONE with a zeroed union. If the allocation below throws, the
    // destructor therefore has nothing to free.
    clear();
    switch (type) {
    case Type::STRING:
        _field.strVal = new std::string();
        break;
    case Type::VECTOR:
        _field.vectorVal = new ValueVector();
        break;
    case Type::MAP:
        _field.mapVal = newMap<ValueMap>(nullptr);
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = newMap<ValueMapIntKey>(nullptr);
        break;
    default:
        break;
    }
    _type = type;
}

void Value::clear() noexcept
{
    switch (_type) {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    // Zeroing ensures no pointer to the freed payload stays behind in the union.
    _field = Field{};
    _type = Type::NONE;
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE:
        // A BYTE gives its raw value from 0 to 255. A STRING is read as a decimal integer, so
        // "3.9" gives 3.
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return saturatingInt(_field.floatVal);
    case Type::DOUBLE:
        return saturatingInt(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return parseInt(*_field.strVal);
    default:
        return 0;
    }
}

float Value::asFloat() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return static_cast<float>(_field.intVal);
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return StringUtils::toFloat(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0f : 0.0f;
    case Type::STRING:
        // parseDouble, then a narrowing that cannot overflow: "1e40" gives +infinity instead of
        // undefined behaviour.
        return StringUtils::toFloat(StringUtils::parseDouble(_field.strVal->c_str()));
    default:
        return 0.0f;
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        return StringUtils::parseDouble(_field.strVal->c_str());
    default:
        return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal != 0;
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        // Only the exact texts "0" and "false" count as false. "", "False" and "no" are all true.
        return *_field.strVal != "0" && *_field.strVal != "false";
    default:
        return false;
    }
}

std::string Value::asString() const
{
    // Fixed notation of -DBL_MAX with 16 decimals is 327 characters.
    char buffer[352];
    switch (_type) {
    case Type::BYTE:
        // A BYTE becomes one character of that byte, not its number: 65 gives "A".
        return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
        snprintf(buffer, sizeof buffer, "%d", _field.intVal);
        return buffer;
    case Type::FLOAT:
        // Seven decimals are always written, so 0.5f gives "0.5000000".
        snprintf(buffer, sizeof buffer, "%.7f", static_cast<double>(_field.floatVal));
        return buffer;
    case Type::DOUBLE:
        snprintf(buffer, sizeof buffer, "%.16f", _field.doubleVal);
        return buffer;
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        return std::string();
    }
}

const ValueVector& Value::asValueVector() const { return _type == Type::VECTOR ? *_field.vectorVal : emptyVector; }
const ValueMap& Value::asValueMap() const { return _type == Type::MAP ? *_field.mapVal : emptyMap; }
const ValueMapIntKey& Value::asIntKeyMap() const
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : emptyIntKeyMap;
}

ValueVector& Value::asValueVector()
{
    // With asserts disabled, reset replaces content of another kind with an empty vector.
    assert(_type == Type::VECTOR || _type == Type::NONE);
    reset(Type::VECTOR);
    return *_field.vectorVal;
}

ValueMap& Value::asValueMap()
{
    assert(_type == Type::MAP || _type == Type::NONE);
    reset(Type::MAP);
    return *_field.mapVal;
}

ValueMapIntKey& Value::asIntKeyMap()
{
    assert(_type == Type::INT_KEY_MAP || _type == Type::NONE);
    reset(Type::INT_KEY_MAP);
    return *_field.intKeyMapVal;
}

std::string Value::getDescription() const
{
    std::string out("\n");
    describe(out, 0);
    return out;
}

// Scalars are appended through asString plus a newline. Containers open on a line of their own: at
// depth above 0 a newline first breaks off the "key: " prefix. For a map {a: 1}, getDescription
// gives "\n{\n\ta: 1\n}\n".
void Value::describe(std::string& out, int depth) const
{
    char open = 0, close = 0;
    switch (_type) {
    case Type::VECTOR:
        open = '[', close = ']';
        break;
    case Type::MAP:
    case Type::INT_KEY_MAP:
        open = '{', close = '}';
        break;
    default:
        out += asString();
        out += '\n';
        return;
    }
    if (depth > 0)
        out += '\n';
    out.append(static_cast<size_t>(depth), '\t');
    out += open;
    out += '\n';
    // Each entry is indented one tab deeper than its container's brackets, and the recursion
    // passes depth + 1.
    auto entry = [&](const std::string& key, const Value& value) {
        out.append(static_cast<size_t>(depth) + 1, '\t');
        out += key;
        out += ": ";
        value.describe(out, depth + 1);
    };
    if (_type == Type::VECTOR) {
        int i = 0;
        // Vector entries are labelled by index, starting at 0.
        for (const Value& v : *_field.vectorVal)
            entry(std::to_string(i++), v);
    } else if (_type == Type::MAP) {
        // Entries come out in the unordered_map's iteration order, which is unspecified, so the
        // order of map keys may vary.
        for (const auto& kv : *_field.mapVal)
            entry(kv.first, kv.second);
    } else {
        for (const auto& kv : *_field.intKeyMapVal)
            entry(std::to_string(kv.first), kv.second);
    }
    out.append(static_cast<size_t>(depth), '\t');
    out += close;
    out += '\n';
}

} // namespace kiln
