// Value and Data: the conversion table between kinds, saturation, deep copies and moves, nested
// assignment, descriptions, and byte buffers that own their memory exactly once.
#include "kiln/core/Data.h"
#include "kiln/core/Value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using kiln::Data;
using kiln::Value;
using kiln::ValueMap;
using kiln::ValueMapIntKey;
using kiln::ValueVector;

namespace {

// A value reset to BYTE holds a zero byte, whose string form is a single nul character.
Value byteValue()
{
    Value v;
    v.reset(Value::Type::BYTE);
    return v;
}

} // namespace

// Floats print with seven decimals and doubles with sixteen. Float to int truncates toward zero
// (-2.9 gives -2). Text parses like parseDouble ("3.14159265" gives 3.1415926). Empty or null text
// is true, while containers convert to zero, false and "".
TEST(Value, ConversionTable)
{
    struct Row {
        const char* name;
        Value value;
        int asInt;
        float asFloat;
        double asDouble;
        bool asBool;
        std::string asString;
    };
    const Row rows[] = {
        {"none", Value(), 0, 0.0f, 0.0, false, ""},
        {"byte", byteValue(), 0, 0.0f, 0.0, false, std::string(1, '\0')},
        {"int", Value(-3), -3, -3.0f, -3.0, true, "-3"},
        {"float", Value(1.5f), 1, 1.5f, 1.5, true, "1.5000000"},
        {"negative float", Value(-2.9f), -2, -2.9f, static_cast<double>(-2.9f), true, "-2.9000001"},
        {"double", Value(0.25), 0, 0.25f, 0.25, true, "0.2500000000000000"},
        {"true", Value(true), 1, 1.0f, 1.0, true, "true"},
        {"false", Value(false), 0, 0.0f, 0.0, false, "false"},
        {"digits then text", Value("12abc"), 12, 12.0f, 12.0, true, "12abc"},
        {"7 decimals", Value("3.14159265"), 3, 3.1415926f, 3.1415926, true, "3.14159265"},
        {"empty text", Value(""), 0, 0.0f, 0.0, true, ""},
        {"null text", Value(static_cast<const char*>(nullptr)), 0, 0.0f, 0.0, true, ""},
        {"vector", Value(ValueVector{Value(1)}), 0, 0.0f, 0.0, false, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), 0, 0.0f, 0.0, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.asInt(), row.asInt);
        EXPECT_EQ(row.value.asFloat(), row.asFloat);
        EXPECT_DOUBLE_EQ(row.value.asDouble(), row.asDouble);
        EXPECT_EQ(row.value.asBool(), row.asBool);
        EXPECT_EQ(row.value.asString(), row.asString);
    }
}

// Only the exact texts "0" and "false" are false; the check is case-sensitive, and empty text is
// true.
TEST(Value, BoolOfTextIsFalseOnlyForZeroAndFalse)
{
    const std::pair<const char*, bool> rows[] = {{"0", false}, {"false", false}, {"False", true},
                                                 {"no", true}, {"00", true},     {"", true}};
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(Value(text).asBool(), expected) << '"' << text << '"';
}

// Out-of-range numbers from property-list data must convert without undefined behaviour.
TEST(Value, OutOfRangeConversionsSaturate)
{
    // NaN gives 0 and out-of-range values clamp to INT_MIN or INT_MAX. Truncation comes first, so
    // 2147483647.9 gives INT_MAX and -2147483647.9 gives -2147483647. Overlong digit strings
    // saturate the same way, and leading blanks are skipped.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Value value;
        int asInt;
    } ints[] = {
        {Value(std::nanf("")), 0},
        {Value(std::nan("")), 0},
        {Value(1e300), INT_MAX},
        {Value(-1e300), INT_MIN},
        {Value(static_cast<float>(inf)), INT_MAX},
        {Value(-inf), INT_MIN},
        {Value(2147483647.9), INT_MAX},
        {Value(-2147483648.9), INT_MIN},
        {Value(-2147483647.9), -2147483647},
        {Value(3e9f), INT_MAX},
        {Value("99999999999"), INT_MAX},
        {Value("-99999999999"), INT_MIN},
        {Value("  -17"), -17},
    };
    for (const auto& row : ints)
        EXPECT_EQ(row.value.asInt(), row.asInt) << row.value.asString();

    // Doubles beyond float range become infinities of the same sign, FLT_MAX converts exactly, and
    // NaN stays NaN.
    EXPECT_EQ(Value(1e300).asFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Value(-1e300).asFloat(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(Value(static_cast<double>(FLT_MAX)).asFloat(), FLT_MAX);
    EXPECT_EQ(Value("1e39").asFloat(), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(Value(std::nan("")).asFloat()));
}

TEST(Value, FixedNotationOfHugeNumbersFits)
{
    const std::string negMax = Value(-DBL_MAX).asString();
    // A sign, 309 integer digits, a point and 16 decimals: 327 characters. The float case is
    // 1+39+1+7, or 48 characters.
    EXPECT_EQ(negMax.size(), 1u + 309u + 1u + 16u);
    EXPECT_EQ(negMax.substr(0, 4), "-179");
    EXPECT_EQ(negMax.substr(negMax.size() - 17), ".0000000000000000");
    const std::string floatMax = Value(-FLT_MAX).asString();
    EXPECT_EQ(floatMax.size(), 1u + 39u + 1u + 7u);
}

TEST(Value, CopiesAreDeepAndMovesLeaveNone)
{
    Value original(ValueMap{{"list", Value(ValueVector{Value(1), Value("two")})}});
    Value copy(original);
    // Pushing into the copy's nested vector must leave the original's two elements alone, which
    // shows the nested containers were duplicated.
    copy.asValueMap()["list"].asValueVector().push_back(Value(3));
    EXPECT_EQ(original.asValueMap().at("list").asValueVector().size(), 2u);
    EXPECT_EQ(copy.asValueMap().at("list").asValueVector().size(), 3u);

    Value moved(std::move(copy));
    EXPECT_EQ(copy.getType(), Value::Type::NONE);
    EXPECT_EQ(moved.asValueMap().at("list").asValueVector()[1].asString(), "two");

    Value target(5);
    target = std::move(moved);
    EXPECT_EQ(moved.getType(), Value::Type::NONE);
    EXPECT_EQ(target.getType(), Value::Type::MAP);

    // Copy assignment and move assignment through a reference to itself must both keep the map and
    // its three-element list.
    Value& alias = target;
    target = alias;
    target = std::move(alias);
    EXPECT_EQ(target.asValueMap().at("list").asValueVector().size(), 3u);
}

// The source lives inside the target: assignment must read it before dropping the old content.
TEST(Value, AssigningANestedValueToItsContainer)
{
    {
        Value v(ValueVector{Value(1), Value("x")});
        v = v.asValueVector()[1]; // other tag
        EXPECT_EQ(v.getType(), Value::Type::STRING);
        EXPECT_EQ(v.asString(), "x");
    }
    {
        Value v(ValueVector{Value(ValueVector{Value(1), Value(2)})});
        // Taken through a const reference, so the next line uses copy assignment; the last two
        // cases move instead.
        const Value& inner = static_cast<const Value&>(v).asValueVector()[0];
        // Same tag, so the vector is reused. The inner elements must be copied out before the
        // outer vector is cleared, or the source would vanish.
        v = inner; // same tag: the container is reused
        ASSERT_EQ(v.asValueVector().size(), 2u);
        EXPECT_EQ(v.asValueVector()[1].asInt(), 2);
    }
    {
        Value m(ValueMap{{"inner", Value(ValueMap{{"k", Value(7)}})}});
        m = static_cast<const Value&>(m).asValueMap().at("inner");
        ASSERT_EQ(m.asValueMap().size(), 1u);
        EXPECT_EQ(m.asValueMap().at("k").asInt(), 7);
    }
    {
        Value m(ValueMap{{"inner", Value(ValueMap{{"k", Value("deep")}})}});
        m = std::move(m.asValueMap().at("inner"));
        EXPECT_EQ(m.asValueMap().at("k").asString(), "deep");
    }
    {
        Value v(ValueVector{Value(ValueVector{Value(9)})});
        v = std::move(v.asValueVector()[0]);
        ASSERT_EQ(v.asValueVector().size(), 1u);
        EXPECT_EQ(v.asValueVector()[0].asInt(), 9);
    }
}

// Map assignment into a value that already holds a map keeps the same map object (same address),
// replaces its entries, and carries over max_load_factor. Into a value of another kind, it builds
// a distinct map.
TEST(Value, MapAssignmentReusesAMapAndKeepsTheLoadFactor)
{
    ValueMap source{{"k", Value(1)}};
    source.max_load_factor(0.5f);
    const Value from(source);
    EXPECT_EQ(from.asValueMap().max_load_factor(), 0.5f);

    Value holdsMap(ValueMap{{"old", Value(2)}});
    const ValueMap* before = &static_cast<const Value&>(holdsMap).asValueMap();
    holdsMap = from;
    EXPECT_EQ(&static_cast<const Value&>(holdsMap).asValueMap(), before);
    EXPECT_EQ(holdsMap.asValueMap().count("old"), 0u);
    EXPECT_EQ(holdsMap.asValueMap().at("k").asInt(), 1);
    EXPECT_EQ(holdsMap.asValueMap().max_load_factor(), 0.5f);

    Value holdsInt(3);
    holdsInt = from;
    EXPECT_EQ(holdsInt.getType(), Value::Type::MAP);
    EXPECT_NE(&static_cast<const Value&>(holdsInt).asValueMap(), &from.asValueMap());
    EXPECT_EQ(holdsInt.asValueMap().at("k").asInt(), 1);
}

// reset to the current tag keeps the content, while a new tag gives a fresh empty container (load
// factor 1.0) or an empty string. clear returns the value to NONE.
TEST(Value, ResetAndClear)
{
    Value v(ValueVector{Value(1)});
    v.reset(Value::Type::VECTOR);
    EXPECT_EQ(v.asValueVector().size(), 1u) << "same tag keeps the content";
    v.reset(Value::Type::INT_KEY_MAP);
    EXPECT_TRUE(v.asIntKeyMap().empty());
    EXPECT_EQ(v.asIntKeyMap().max_load_factor(), 1.0f);
    v.asIntKeyMap()[4] = Value(true);
    v.reset(Value::Type::STRING);
    EXPECT_EQ(v.asString(), "");
    v.clear();
    EXPECT_EQ(v.getType(), Value::Type::NONE);
    EXPECT_TRUE(v.isNull());
}

// A malformed property list (a number where a dictionary belongs) must read as empty.
TEST(Value, WrongKindReadsAsAnEmptyContainer)
{
    const Value values[] = {Value(), Value(42), Value("text"), Value(ValueMap{{"a", Value(1)}})};
    for (const Value& v : values) {
        EXPECT_TRUE(v.asValueVector().empty());
        EXPECT_TRUE(v.asIntKeyMap().empty());
    }
    EXPECT_TRUE(values[1].asValueMap().empty());
    EXPECT_TRUE(values[2].asValueMap().empty());

    Value none;
    none.asValueMap()["made"] = Value(1);
    EXPECT_EQ(none.getType(), Value::Type::MAP);
    EXPECT_EQ(none.asValueMap().size(), 1u);
}

// A leading newline, then one tab of indentation per level, with "key: value" lines. A nested
// container starts on the line after "key: ", and vector elements are keyed by index. A scalar
// prints as "\n2\n", NONE as "\n\n".
TEST(Value, Description)
{
    EXPECT_EQ(Value(ValueMap{{"a", Value(1)}}).getDescription(), "\n{\n\ta: 1\n}\n");
    EXPECT_EQ(Value(ValueMap{{"v", Value(ValueVector{Value(1), Value("s")})}}).getDescription(),
              "\n{\n\tv: \n\t[\n\t\t0: 1\n\t\t1: s\n\t]\n}\n");
    Value intKeys;
    intKeys.asIntKeyMap()[3] = Value(ValueMap{{"b", Value(true)}});
    EXPECT_EQ(intKeys.getDescription(), "\n{\n\t3: \n\t{\n\t\tb: true\n\t}\n}\n");
    EXPECT_EQ(Value(2).getDescription(), "\n2\n");
    EXPECT_EQ(Value().getDescription(), "\n\n");
}

// Copying zero, negative or null input leaves the buffer null with size 0. A real copy allocates
// its own buffer, so the pointer differs from the source.
TEST(Data, CopyAndNull)
{
    EXPECT_TRUE(Data::Null.isNull());
    EXPECT_EQ(Data::Null.getSize(), 0);

    const unsigned char bytes[] = {1, 2, 3, 4};
    Data d;
    d.copy(bytes, 0);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(d.getBytes(), nullptr);
    d.copy(nullptr, 4);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(d.getSize(), 0);
    d.copy(bytes, -1);
    EXPECT_EQ(d.getSize(), 0);

    d.copy(bytes, 4);
    ASSERT_EQ(d.getSize(), 4);
    EXPECT_NE(d.getBytes(), bytes);
    EXPECT_EQ(memcmp(d.getBytes(), bytes, 4), 0);

    // From its own bytes: the old buffer must outlive the copy.
    d.copy(d.getBytes() + 1, 3);
    ASSERT_EQ(d.getSize(), 3);
    EXPECT_EQ(memcmp(d.getBytes(), bytes + 1, 3), 0);

    // The copy constructor duplicates the bytes, so writing 99 into the copy leaves d's first byte
    // at 2.
    Data copy(d);
    copy.getBytes()[0] = 99;
    EXPECT_EQ(d.getBytes()[0], 2);
    Data assigned;
    assigned = copy;
    EXPECT_EQ(assigned.getBytes()[0], 99);
    Data& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.getSize(), 3);
    EXPECT_EQ(assigned.getBytes()[0], 99);
}

// The leak checker and ASan judge these: every buffer is freed exactly once.
TEST(Data, MovesAndFastSetOwnExactlyOnce)
{
    const unsigned char bytes[] = {5, 6, 7};
    Data a;
    a.copy(bytes, 3);
    unsigned char* buffer = a.getBytes();

    Data b(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(b.getBytes(), buffer);

    Data c;
    c.copy(bytes, 2);
    c = std::move(b); // frees c's own buffer
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(b.getBytes(), nullptr);
    EXPECT_EQ(c.getBytes(), buffer);
    Data& alias = c;
    c = std::move(alias);
    EXPECT_EQ(c.getBytes(), buffer);
    EXPECT_EQ(c.getSize(), 3);

    auto* adopted = static_cast<unsigned char*>(malloc(8));
    memset(adopted, 1, 8);
    c.fastSet(adopted, 8); // frees the previous buffer
    EXPECT_EQ(c.getBytes(), adopted);
    EXPECT_EQ(c.getSize(), 8);
    // Setting the same pointer again only changes the size; the buffer must not be freed.
    c.fastSet(adopted, 4); // the same buffer stays owned
    EXPECT_EQ(c.getSize(), 4);
    c.clear();
    EXPECT_TRUE(c.isNull());
}
