// The string helpers: formatting with a bound, number parsing, UTF-8 and UTF-16 conversions and
// their strictness, base64, geometry strings and character classes.
#include "kiln/core/StringUtils.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace su = kiln::StringUtils;

namespace {

// The C library's converter, as an independent judge of what is well-formed.
class Iconv {
public:
    // iconv_open takes the target encoding first, so the arguments are swapped here to let callers
    // write source then target.
    Iconv(const char* from, const char* to) : _cd(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(_cd); }

    // Returns true only when iconv reports no error and has used up the whole input; out then
    // holds exactly the converted bytes.
    bool convert(const std::string& in, std::string& out)
    {
        // Passing null buffers resets the conversion state, so a shift state or partial sequence
        // left by an earlier call on this descriptor cannot leak into this one.
        iconv(_cd, nullptr, nullptr, nullptr, nullptr);
        // Room for four output bytes per input byte plus 16. UTF-8 to UTF-16 needs at most two
        // bytes per input byte, and UTF-32 to UTF-8 or UTF-16 at most one, so both uses fit.
        out.assign(in.size() * 4 + 16, '\0');
        // The POSIX iconv signature takes char** for the input even though it only reads it, hence
        // the const_cast.
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = &out[0];
        size_t dstLeft = out.size();
        // Both a failure return and leftover input count as rejection, so a sequence truncated at
        // the end is judged ill-formed.
        const bool ok = iconv(_cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0;
        // dstLeft is the unused tail of the buffer; cutting it off leaves only what was written.
        out.resize(out.size() - dstLeft);
        return ok;
    }

private:
    iconv_t _cd;
};

// Builds a UTF-16 string from raw code units, so rows can hold lone or reversed surrogates and
// byte-swapped marks, which u"" literals cannot express.
std::u16string units(std::initializer_list<unsigned> list)
{
    std::u16string s;
    for (unsigned u : list)
        s += static_cast<char16_t>(u);
    return s;
}

} // namespace

// Formatted results are cut to 102399 characters. The lengths probe small sizes, the area around
// 512, and both sides of the limit.
TEST(Strings, FormatCutsAt102399Characters)
{
    EXPECT_EQ(su::format("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
    for (size_t length : {0u, 1u, 511u, 512u, 513u, 102399u, 102400u, 200000u}) {
        const std::string text(length, 'q');
        const std::string result = su::format("%s", text.c_str());
        EXPECT_EQ(result.size(), std::min<size_t>(length, 102399)) << length;
        // substr past the end returns the whole text, so one expectation covers short inputs and
        // cut ones.
        EXPECT_EQ(result, text.substr(0, 102399));
    }
    // 102398 'a' plus "bcd" is 102401 characters; the cut keeps 102399 of them, so exactly one 'b'
    // survives.
    const std::string tail = std::string(102398, 'a') + "bcd";
    EXPECT_EQ(su::format("%s", tail.c_str()), std::string(102398, 'a') + "b");
}

// The rows show truncation after seven decimals, not rounding: "2.123456789" gives 2.1234567. The
// cut also drops an exponent that follows, so "1.23456789e5" gives 1.2345678. Null, empty and
// non-numeric text give 0, and trailing text is ignored.
TEST(Strings, ParseDoubleKeepsSevenDecimals)
{
    const std::string digits300(300, '9');
    const struct {
        const char* text;
        double expected;
    } rows[] = {
        {nullptr, 0.0},  {"2.123456789", 2.1234567},
        {"1e-3", 0.001}, {" -2", -2.0},
        {"3.5abc", 3.5}, {"abc", 0.0},
        {"", 0.0},       {"1.23456789e5", 1.2345678},
        {".5", 0.5},     {digits300.c_str(), std::strtod(std::string(255, '9').c_str(), nullptr)},
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(su::parseDouble(row.text), row.expected) << (row.text ? row.text : "null");

    // A point near the end of the 256-byte copy: no cut may land outside it.
    const std::string late = std::string(250, '1') + ".123456789";
    // The point sits at index 250 of a 255-character copy, so only indices 251 to 254 remain: four
    // decimals, "1234", instead of seven.
    EXPECT_DOUBLE_EQ(su::parseDouble(late.c_str()), std::strtod((std::string(250, '1') + ".1234").c_str(), nullptr));
}

// 0 maps to 0. 0x80000001 has no 32-bit power of two above it, so the result wraps to 0.
TEST(Strings, NextPowerOfTwo)
{
    const unsigned in[] = {0, 1, 2, 3, 5, 64, 65, 0x80000000u, 0x80000001u};
    const unsigned out[] = {0, 1, 2, 4, 8, 64, 128, 0x80000000u, 0};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(kiln::nextPowerOfTwo(in[i]), out[i]) << in[i];
}

// Conversion is strict. On failure the output must stay untouched, which the "unchanged" sentinel
// checks. An embedded nul ends the input successfully. Overlong forms, surrogates, values above
// 0x10FFFF, truncated sequences and F8 or FF leads are all rejected.
TEST(Strings, UTF8ToUTF16)
{
    const struct {
        const char* name;
        std::string utf8;
        bool ok;
        std::u16string utf16;
    } rows[] = {
        {"empty", "", true, u""},
        {"ascii", "Abc", true, u"Abc"},
        {"e acute", "\xC3\xA9", true, u"\u00E9"},
        {"cjk", "\xE6\x97\xA5", true, u"\u65E5"},
        {"pair", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
        {"largest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
        {"stops at nul", std::string("ab\0cd", 5), true, u"ab"},
        {"lone continuation", "a\x80", false, u""},
        {"overlong", "\xC0\x80", false, u""},
        {"overlong 3 bytes", "\xE0\x80\xAF", false, u""},
        {"surrogate", "\xED\xA0\x80", false, u""},
        {"truncated", "\xE3\x81", false, u""},
        {"above 0x10FFFF", "\xF4\x90\x80\x80", false, u""},
        {"F8 lead", "\xF8\x88\x80\x80\x80", false, u""},
        {"FF", "\xFF", false, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with text no row produces, so a write on failure would show.
        std::u16string out = u"unchanged";
        EXPECT_EQ(su::UTF8ToUTF16(row.utf8, out), row.ok);
        EXPECT_EQ(out, row.ok ? row.utf16 : u"unchanged");
    }
}

// Text that is shown whatever it holds: well-formed parts as the strict conversion gives them, each
// ill-formed sequence as one U+FFFD, whether it is a bad byte alone or a lead with what it read.
TEST(Strings, UTF8ToUTF16Replacing)
{
    // "C0 is no lead" gives two replacements because C0 cannot start any sequence, while an
    // overlong E0 lead takes its continuation bytes into one replacement. A lead followed by ASCII
    // does not swallow the ASCII byte.
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } rows[] = {
        {"empty", "", u""},
        {"well-formed", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", u"a\u00E9\u65E5\U0001F600"},
        {"lone continuation", "a\x80", u"a\uFFFD"},
        {"lead before ascii",
         "\xC3"
         "b",
         u"\uFFFDb"},
        {"truncated at the end", "x\xE2\x82", u"x\uFFFD"},
        {"C0 is no lead", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong 3 bytes", "\xE0\x80\xAF", u"\uFFFD"},
        {"surrogate", "\xED\xA0\x80z", u"\uFFFDz"},
        {"above 0x10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"F8 lead", "\xF8\x88", u"\uFFFD\uFFFD"},
        {"stops at nul", std::string("a\xFF\0b", 4), u"a\uFFFD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(su::UTF8ToUTF16Replacing(row.utf8), row.utf16);
    }
}

// A leading U+FEFF is dropped. A leading U+FFFE marks byte-swapped input, so each later unit is
// swapped back: 0x4100 becomes 0x0041, 'A'. Unpaired or reversed surrogates fail.
TEST(Strings, UTF16ToUTF8)
{
    const struct {
        const char* name;
        std::u16string utf16;
        bool ok;
        std::string utf8;
    } rows[] = {
        {"empty", u"", true, ""},
        {"swapped with mark", units({0xFFFE, 0x4100}), true, "A"},
        {"swapped pair", units({0xFFFE, 0x3DD8, 0x00DE}), true, "\xF0\x9F\x98\x80"},
        {"byte-order mark", units({0xFEFF, 0x0041}), true, "A"},
        {"mark only", units({0xFEFF}), true, ""},
        {"pair", units({0xD83D, 0xDE00}), true, "\xF0\x9F\x98\x80"},
        {"mixed", u"a\u00E9\u65E5", true, "a\xC3\xA9\xE6\x97\xA5"},
        {"high alone", units({0xD800}), false, ""},
        {"high then text", units({0xD800, 0x41}), false, ""},
        {"low alone", units({0xDC00}), false, ""},
        {"reversed pair", units({0xDE00, 0xD83D}), false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out = "stale";
        EXPECT_EQ(su::UTF16ToUTF8(row.utf16, out), row.ok);
        // Unlike UTF8ToUTF16, the output is expected to be cleared on failure: every failing row
        // expects "" rather than "stale".
        EXPECT_EQ(out, row.utf8);
    }
}

// Every scalar value, both ways, against the C library's converter.
TEST(Strings, EveryCodePointRoundTrips)
{
    std::string utf32;
    // Starts at 1 because a nul would end the conversions, and skips the surrogate range, which
    // holds no scalar values.
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        // The four bytes go in host order and are read by iconv as UTF-32LE.
        utf32.append(reinterpret_cast<const char*>(&cp), 4);
    }
    std::string utf8, utf16Bytes;
    ASSERT_TRUE(Iconv("UTF-32LE", "UTF-8").convert(utf32, utf8));
    ASSERT_TRUE(Iconv("UTF-32LE", "UTF-16LE").convert(utf32, utf16Bytes));

    std::u16string utf16;
    ASSERT_TRUE(su::UTF8ToUTF16(utf8, utf16));
    // Two bytes per code unit, so the unit count must be half the byte length of iconv's UTF-16LE
    // output.
    ASSERT_EQ(utf16.size() * 2, utf16Bytes.size());
    EXPECT_EQ(memcmp(utf16.data(), utf16Bytes.data(), utf16Bytes.size()), 0);

    std::string back;
    ASSERT_TRUE(su::UTF16ToUTF8(utf16, back));
    EXPECT_EQ(back, utf8);

    // Width 4 writes one char32_t per code point, at most four bytes for each UTF-8 byte consumed,
    // so this buffer cannot overflow.
    std::vector<char> wide(utf8.size() * 4);
    char* cursor = wide.data();
    const char* error = nullptr;
    ASSERT_TRUE(kiln::convertUTF8ToWide(4, utf8, cursor, error));
    // The cursor is advanced past the written output, so its distance from the start is the byte
    // count.
    ASSERT_EQ(static_cast<size_t>(cursor - wide.data()), utf32.size());
    EXPECT_EQ(memcmp(wide.data(), utf32.data(), utf32.size()), 0);
}

// Strictness: every 1- to 3-byte sequence, and 4-byte sequences around each boundary, are accepted
// exactly when the C library accepts them.
TEST(Strings, StrictnessMatchesTheCLibrary)
{
    Iconv judge("UTF-8", "UTF-16LE");
    std::string ignored;
    std::u16string out;
    // Compares acceptance by UTF8ToUTF16 with iconv's verdict; on a mismatch it reports up to four
    // bytes in hex and returns false.
    auto check = [&](const std::string& seq) {
        const bool expected = judge.convert(seq, ignored);
        if (su::UTF8ToUTF16(seq, out) != expected) {
            ADD_FAILURE() << "bytes " << std::hex << (seq[0] & 0xFF) << ' ' << (seq.size() > 1 ? seq[1] & 0xFF : 0)
                          << ' ' << (seq.size() > 2 ? seq[2] & 0xFF : 0) << ' ' << (seq.size() > 3 ? seq[3] & 0xFF : 0);
            return false;
        }
        return true;
    };
    // The third and fourth bytes of four-byte sequences take only these range edges. The zero
    // entry is filtered out below, leaving 9×9 pairs per lead and second byte.
    const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    int failures = 0;
    // Bytes start at 1 since a nul ends the input. The failure cap is checked only per lead byte,
    // so a run of mismatches stops the scan after the current lead.
    for (int a = 1; a < 256 && failures < 5; ++a) {
        failures += !check(std::string(1, static_cast<char>(a)));
        for (int b = 1; b < 256; ++b) {
            failures += !check({static_cast<char>(a), static_cast<char>(b)});
            // Three-byte sequences are enumerated fully only for leads from 0xE0, and four-byte
            // ones only for leads from 0xF0.
            if (a >= 0xE0)
                for (int c = 1; c < 256; ++c)
                    failures += !check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
            if (a >= 0xF0)
                for (int c : edges)
                    for (int d : edges)
                        if (c && d)
                            failures += !check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                                static_cast<char>(d)});
        }
    }
}

// Width 1 copies the UTF-8 bytes unchanged, and width 4 writes char32_t values. A failure sets
// error to the start of the bad sequence and leaves the cursor where it was, even when good text
// came first. Width 3 is unsupported and fails.
TEST(Strings, ConvertUTF8ToWideWidths)
{
    const std::string text = "a\xC3\xA9";
    char buffer[16] = {};
    const char* error = nullptr;

    char* cursor = buffer;
    ASSERT_TRUE(kiln::convertUTF8ToWide(1, text, cursor, error));
    EXPECT_EQ(cursor - buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), text);

    cursor = buffer;
    ASSERT_TRUE(kiln::convertUTF8ToWide(4, text, cursor, error));
    ASSERT_EQ(cursor - buffer, 8);
    char32_t out[2];
    // Copying out avoids reading char32_t through a char buffer that may not be aligned for it.
    memcpy(out, buffer, sizeof out);
    EXPECT_EQ(out[0], U'a');
    EXPECT_EQ(out[1], U'\u00E9');

    const std::string bad = "ab\xE3\x81";
    for (unsigned width : {1u, 2u, 4u}) {
        cursor = buffer;
        error = nullptr;
        EXPECT_FALSE(kiln::convertUTF8ToWide(width, bad, cursor, error)) << width;
        // The bad sequence E3 81 starts after "ab", at offset 2.
        EXPECT_EQ(error, bad.data() + 2) << width;
        EXPECT_EQ(cursor, buffer) << width;
    }
    cursor = buffer;
    EXPECT_FALSE(kiln::convertUTF8ToWide(3, text, cursor, error)) << "an unsupported width is a failure";
    EXPECT_EQ(cursor, buffer);
}

// "TWE=" is three characters of six bits each plus a pad: 18 bits, which give two bytes, "Ma".
// Whitespace, junk and high bytes are skipped, and input after a pad is ignored. An unpadded tail
// is dropped. A lone character before a pad cannot form a byte, so it yields 0 and a null buffer.
TEST(Strings, Base64Decode)
{
    std::string withHighBytes = "TW";
    for (int c = 0x80; c <= 0xFF; ++c)
        withHighBytes += static_cast<char>(c);
    withHighBytes += "E=";
    const struct {
        const char* name;
        std::string in;
        int length;
        std::string decoded;
        bool buffer;
    } rows[] = {
        {"padded", "TWE=", 2, "Ma", true},
        {"two pads", "TQ==", 1, "M", true},
        {"full groups", "TWFuIGlz", 6, "Man is", true},
        {"line break skipped", "TW\nE=", 2, "Ma", true},
        {"blanks and junk skipped", " T-W*E\t=", 2, "Ma", true},
        {"text after the pad ignored", "TWE=TWFu", 2, "Ma", true},
        {"high bytes skipped", withHighBytes, 2, "Ma", true},
        {"unpadded tail dropped", "TQ", 0, "", true},
        {"group then unpadded tail", "TWFuTQ", 3, "Man", true},
        {"binary", "/+8A", 3, std::string("\xFF\xEF\x00", 3), true},
        {"empty", "", 0, "", true},
        {"lone character before pad", "T=", 0, "", false},
        {"lone character after a group", "TWFuT=", 0, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A non-null sentinel, so the test can tell whether the decoder set the pointer to null.
        unsigned char* out = reinterpret_cast<unsigned char*>(&out); // anything but null
        const int n = kiln::base64Decode(reinterpret_cast<const unsigned char*>(row.in.data()), row.in.size(), &out);
        EXPECT_EQ(n, row.length);
        EXPECT_EQ(out != nullptr, row.buffer);
        if (out != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), row.decoded);
        }
        // The buffer is released with free; free(nullptr) does nothing for the failing rows.
        free(out);
    }
}

// A pair needs exactly one {a,b} with both parts present. Text outside the braces is ignored
// ("x{7,8}y"). On failure the parts vector is emptied, and the Vec2 and Size parsers return zeros.
TEST(Strings, GeometryStrings)
{
    const struct {
        const char* text;
        bool split;
        float a, b;
    } pairs[] = {
        {"{1.5, -2}", true, 1.5f, -2.0f},
        {"{ 3 ,4 }", true, 3.0f, 4.0f},
        {"x{7,8}y", true, 7.0f, 8.0f},
        {"{1,2,3}", false, 0, 0},
        {"1,2", false, 0, 0},
        {"{}", false, 0, 0},
        {"", false, 0, 0},
        {"{1,}", false, 0, 0},
        {"{,2}", false, 0, 0},
        {"}1,2{", false, 0, 0},
        {"{{1,2}", false, 0, 0},
        {"{12}", false, 0, 0},
    };
    for (const auto& row : pairs) {
        SCOPED_TRACE(row.text);
        std::vector<std::string> parts{"stale"};
        EXPECT_EQ(kiln::splitBracedList(row.text, parts), row.split);
        // Starts as {"stale"}, so this also checks that failure clears earlier contents.
        EXPECT_EQ(parts.size(), row.split ? 2u : 0u);
        EXPECT_EQ(kiln::vec2FromString(row.text), kiln::Vec2(row.a, row.b));
        EXPECT_EQ(kiln::sizeFromString(row.text), kiln::Size(row.a, row.b));
    }

    // A rectangle is two braced pairs inside outer braces, separated by a comma. A missing brace,
    // a missing comma, or a pair with one or three numbers gives Rect::ZERO.
    const struct {
        const char* text;
        kiln::Rect rect;
    } rects[] = {
        {"{{0,0},{64,32}}", kiln::Rect(0, 0, 64, 32)},
        {"{{1.5,-2},{3,4.25}}", kiln::Rect(1.5f, -2, 3, 4.25f)},
        {"{ {1,2} , {3,4} }", kiln::Rect(1, 2, 3, 4)},
        {"{{0,0},{64,32}", kiln::Rect::ZERO},
        {"{{1,2}{3,4}}", kiln::Rect::ZERO},
        {"{{1,2},{3}}", kiln::Rect::ZERO},
        {"}}}{", kiln::Rect::ZERO},
        {"", kiln::Rect::ZERO},
        {"{{1,2},{3,4,5}}", kiln::Rect::ZERO},
    };
    for (const auto& row : rects)
        EXPECT_EQ(kiln::rectFromString(row.text), row.rect) << row.text;
}

// Each CJK range is probed at both ends and just outside, including the gap 0x2FE0–0x2FEF.
// Zero-width space 0x200B and U+FEFF do not count as spaces.
TEST(Strings, CharacterClassBoundaries)
{
    const struct {
        unsigned unit;
        bool cjk;
    } cjk[] = {{0x2E7F, false}, {0x2E80, true},  {0x2FDF, true},  {0x2FE0, false}, {0x2FEF, false}, {0x2FF0, true},
               {0x3042, true},  {0x9FBF, true},  {0x9FC0, false}, {0xABFF, false}, {0xAC00, true},  {0xD7AF, true},
               {0xD7B0, false}, {0xF8FF, false}, {0xF900, true},  {0xFAFF, true},  {0xFB00, false}, {0xFE2F, false},
               {0xFE30, true},  {0xFE4F, true},  {0xFE50, false}, {0x00E9, false}};
    for (const auto& row : cjk)
        EXPECT_EQ(su::isCJKUnicode(static_cast<char16_t>(row.unit)), row.cjk) << std::hex << row.unit;

    const unsigned spaces[] = {9,      10,     11,     12,     13,     32,     0x85,   0xA0,
                               0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    const unsigned notSpaces[] = {0, 8, 14, 31, 33, 0x84, 0x86, 0x9F, 0x1FFF, 0x200B, 0x2027, 0x202A, 0x205E, 0xFEFF};
    for (unsigned u : spaces)
        EXPECT_TRUE(su::isUnicodeSpace(static_cast<char16_t>(u))) << std::hex << u;
    for (unsigned u : notSpaces)
        EXPECT_FALSE(su::isUnicodeSpace(static_cast<char16_t>(u))) << std::hex << u;
}

// findLastNotChar16 returns the index of the last unit differing from the given one, or -1 when
// none does or the string is empty.
TEST(Strings, TrailingSpacesUTF16)
{
    EXPECT_EQ(su::findLastNotChar16(u"ab  ", u' '), 1);
    EXPECT_EQ(su::findLastNotChar16(u"   ", u' '), -1);
    EXPECT_EQ(su::findLastNotChar16(u"", u' '), -1);
    EXPECT_EQ(su::findLastNotChar16(u"x", u' '), 0);

    const struct {
        std::u16string in, out;
    } rows[] = {
        {u"ab \u3000\t\n", u"ab"}, {u" a b", u" a b"}, {u"  \u00A0", u""}, {u"", u""}, {u"a\u200B", u"a\u200B"}};
    for (const auto& row : rows) {
        std::u16string s = row.in;
        su::trimTrailingSpacesUTF16(s);
        EXPECT_EQ(s, row.out);
    }
}
