/*
 * Text helpers: printf-style formatting into a std::string, bounded number parsing, "{a,b}" pair
 * and rect parsing, strict and replacing UTF-8/UTF-16 conversion, base64 decoding and a few
 * Unicode character tests. The strict converters reject malformed input and report failure, while
 * UTF8ToUTF16Replacing never fails and substitutes U+FFFD. Numbers pass through parseNumber, which
 * caps length and decimals before strtod, then toFloat, which keeps large finite values finite
 * where they round to FLT_MAX.
 */
#include "kiln/core/StringUtils.h"

#include "kiln/core/Log.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace kiln {

namespace {

// Size of the heap buffer format falls back to when the text does not fit its 512-byte stack
// buffer.
constexpr size_t kFormatBound = 102400;
// 255 bytes of text plus the terminating NUL.
constexpr size_t kParseBufferSize = 256;
constexpr int kParseDecimals = 7;

// Decodes one well-formed UTF-8 sequence at p (Unicode table 3-7: no overlong forms, no
// surrogates, nothing above 0x10FFFF) and advances p; false leaves p where it was.
bool decodeUTF8(const unsigned char*& p, const unsigned char* end, char32_t& out)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        out = c;
        ++p;
        return true;
    }
    int trail;
    // These bounds rule out overlong forms, surrogates and values above 0x10FFFF at the first
    // trailing byte: after E0 it must be at least A0, after ED at most 9F, after F0 at least 90,
    // after F4 at most 8F.
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first trailing byte
    if (c >= 0xC2 && c <= 0xDF) {
        trail = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        trail = 2;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        trail = 3;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        // Bytes 80–C1 and F5–FF can't start a sequence: they are continuation bytes, overlong
        // two-byte leads or leads beyond the range.
        return false;
    }
    if (end - p <= trail)
        return false;
    if (p[1] < lo || p[1] > hi)
        return false;
    // The lead keeps 5, 4 or 3 payload bits for 1, 2 or 3 trail bytes. Example, C3 A9: C3 & 1F =
    // 3, then (3 << 6) | 29 = E9.
    char32_t cp = c & (0x3F >> trail);
    for (int i = 1; i <= trail; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    out = cp;
    p += trail + 1;
    return true;
}

template <typename Unit>
void put(char*& cursor, Unit unit)
{
    // memcpy writes the unit in host byte order without needing the output to be aligned.
    memcpy(cursor, &unit, sizeof unit);
    cursor += sizeof unit;
}

// The base64 alphabet by byte value; -1 for everything else.
constexpr std::array<signed char, 256> base64Table()
{
    std::array<signed char, 256> table{};
    // Every byte outside the alphabet maps to -1, which base64Decode skips.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(BASE64_ALPHABET[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> kBase64Table = base64Table();

// The number in text as parseDouble reads it: at most 255 bytes, at most 7 digits after the point.
double parseNumber(std::string_view text)
{
    char buffer[kParseBufferSize];
    const size_t length = std::min(text.size(), kParseBufferSize - 1);
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    if (const char* point = strchr(buffer, '.')) {
        // Example: "3.14159265" has its point at 1, so cut is 9 and strtod sees "3.1415926". Text
        // strtod can't read gives 0.
        const size_t cut = static_cast<size_t>(point - buffer) + kParseDecimals + 1;
        if (cut < kParseBufferSize)
            buffer[cut] = '\0';
    }
    return strtod(buffer, nullptr);
}

// The two parts of "{a,b}" (see splitBracedList), as views into text.
bool splitBraced(std::string_view text, std::string_view& first, std::string_view& second)
{
    const size_t open = text.find('{');
    const size_t close = text.find('}');
    // Only the first '{' and the first '}' count; text outside them is ignored.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    if (inner.empty() || inner.find('{') != std::string_view::npos)
        return false;
    // Example: "{3,4}" gives "3" and "4"; "{,4}", "{3,}", "{1,2,3}", "{}" and "{{1,2}" are
    // refused.
    const size_t comma = inner.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == inner.size() ||
        inner.find(',', comma + 1) != std::string_view::npos)
        return false;
    first = inner.substr(0, comma);
    second = inner.substr(comma + 1);
    return true;
}

// The two numbers of "{a,b}"; false when malformed.
bool parsePair(std::string_view text, float& a, float& b)
{
    std::string_view first, second;
    if (!splitBraced(text, first, second))
        return false;
    // Unreadable parts are not refused here: they read as 0.
    a = StringUtils::toFloat(parseNumber(first));
    b = StringUtils::toFloat(parseNumber(second));
    return true;
}

} // namespace

namespace StringUtils {

std::string format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Most texts are short: try the stack before the full-size heap buffer.
    char small[512];
    va_list again;
    va_copy(again, args);
    // vsnprintf consumes args, so the copy in again serves the second pass. n is the full length
    // the text needs; n < 0 or a failed allocation gives an empty string.
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string result;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        result.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        std::unique_ptr<char, decltype(&free)> buffer(static_cast<char*>(malloc(kFormatBound)), &free);
        if (buffer)
            result.assign(buffer.get(), formatInto(buffer.get(), kFormatBound, format, again));
    }
    va_end(again);
    return result;
}

double parseDouble(const char* text)
{
    // strnlen stops the read at 255 bytes, no further than parseNumber would use. Null gives 0.
    return text != nullptr ? parseNumber(std::string_view(text, strnlen(text, kParseBufferSize - 1))) : 0.0;
}

float toFloat(double value)
{
    // Example: 3.5e38 lies beyond the halfway point and becomes infinity; a value just above
    // FLT_MAX but below that point becomes FLT_MAX. NaN and infinities take the plain cast.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        // Below FLT_MAX plus half its ulp rounds down to FLT_MAX; beyond, it overflows.
        float f = std::fabs(value) < 0x1.ffffffp127 ? FLT_MAX : HUGE_VALF;
        return value < 0 ? -f : f;
    }
    return static_cast<float>(value);
}

bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16)
{
    if (utf8.empty()) {
        outUtf16.clear();
        return true;
    }
    // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give a surrogate pair), so size +
    // 1 zeroed units always leave a terminating zero.
    std::u16string converted(utf8.size() + 1, u'\0');
    char* cursor = reinterpret_cast<char*>(&converted[0]);
    const char* error = nullptr;
    if (!convertUTF8ToWide(2, utf8, cursor, error))
        return false;
    // The result ends at the first zero unit, so text after an embedded NUL is dropped. On failure
    // outUtf16 is left unchanged.
    converted.resize(converted.find(u'\0'));
    outUtf16.swap(converted);
    return true;
}

std::u16string UTF8ToUTF16Replacing(const std::string& utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b == 0)
            break;
        char32_t cp = 0xFFFD;
        size_t length = 1;
        size_t need = 0;
        char32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07, min = 0x10000;
        }
        if (need) {
            size_t k = 1;
            for (; k <= need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
                cp = (cp << 6) | (s[i + k] & 0x3F);
            // A bad sequence becomes one U+FFFD covering the lead and the continuation bytes read.
            // Example: E2 82 41 gives U+FFFD for E2 82, then 'A'. Overlong forms fail the min
            // test: E0 80 80 decodes to 0, below 0x800.
            if (k == need + 1 && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF))
                length = k;
            else
                cp = 0xFFFD, length = k; // the lead and the continuation bytes read
        } else if (b >= 0x80) {
            // Stray continuation bytes and C0, C1, F5–FF as leads become one U+FFFD each.
            cp = 0xFFFD;
        }
        // Example: U+1F600 minus 0x10000 is F600, giving D800 + 3D = D83D and DC00 + 200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

bool UTF16ToUTF8(const std::u16string& utf16, std::string& outUtf8)
{
    if (utf16.empty()) {
        outUtf8.clear();
        return true;
    }
    return convertUTF16ToUTF8String(utf16, outUtf8);
}

bool isUnicodeSpace(char16_t ch)
{
    return (ch >= 9 && ch <= 13) || ch == 32 || ch == 133 || ch == 160 || ch == 5760 || (ch >= 8192 && ch <= 8202) ||
           ch == 8232 || ch == 8233 || ch == 8239 || ch == 8287 || ch == 12288;
}

bool isCJKUnicode(char16_t ch)
{
    return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x9FBF) || (ch >= 0xAC00 && ch <= 0xD7AF) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F);
}

int findLastNotChar16(const std::u16string& str, char16_t c)
{
    // -1 when str is empty or holds only c. Example: "ab  " with c = ' ' gives 1.
    for (size_t i = str.size(); i-- > 0;)
        if (str[i] != c)
            return static_cast<int>(i);
    return -1;
}

void trimTrailingSpacesUTF16(std::u16string& str)
{
    size_t keep = str.size();
    while (keep > 0 && isUnicodeSpace(str[keep - 1]))
        --keep;
    str.resize(keep);
}

} // namespace StringUtils

unsigned int nextPowerOfTwo(unsigned int x)
{
    // Smears the highest set bit of x - 1 downward, then adds one: 5 → 4 → 7 → 8; 8 → 7 → 8, so a
    // power of two comes back unchanged. 0 wraps to 0, and anything above 2^31 also gives 0.
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

bool convertUTF8ToWide(unsigned int width, const std::string& source, char*& outCursor, const char*& errorPosition)
{
    if (width != 1 && width != 2 && width != 4)
        return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(source.data());
    const unsigned char* end = begin + source.size();
    char* cursor = outCursor;
    for (const unsigned char* p = begin; p < end;) {
        const unsigned char* start = p;
        char32_t cp;
        if (!decodeUTF8(p, end, cp)) {
            // outCursor stays as it was, but units for the earlier code points have already been
            // written.
            errorPosition = source.data() + (start - begin);
            return false;
        }
        if (width == 2) {
            if (cp >= 0x10000) {
                cp -= 0x10000;
                put(cursor, static_cast<char16_t>(0xD800 + (cp >> 10)));
                put(cursor, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                put(cursor, static_cast<char16_t>(cp));
            }
        } else if (width == 4) {
            put(cursor, cp);
        }
    }
    // Width 1 only validates; the bytes are then copied as they are.
    if (width == 1) {
        memcpy(cursor, source.data(), source.size());
        cursor += source.size();
    }
    outCursor = cursor;
    return true;
}

bool convertUTF16ToUTF8String(const std::u16string& utf16, std::string& outUtf8)
{
    const std::u16string* units = &utf16;
    std::u16string swapped;
    // A leading FFFE means the units are in the opposite byte order; all are swapped, which turns
    // it into the FEFF mark skipped next.
    if (!utf16.empty() && utf16[0] == 0xFFFE) {
        swapped = utf16;
        for (char16_t& u : swapped)
            u = static_cast<char16_t>((u << 8) | (u >> 8));
        units = &swapped;
    }
    size_t i = !units->empty() && (*units)[0] == 0xFEFF ? 1 : 0;
    const size_t n = units->size();
    std::string out;
    // At most 3 bytes per unit: a surrogate pair takes 2 units and 4 bytes.
    out.reserve((n - i) * 3);
    for (; i < n; ++i) {
        char32_t cp = (*units)[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 == n || (*units)[i + 1] < 0xDC00 || (*units)[i + 1] > 0xDFFF) {
                // A lone or unpaired surrogate fails the whole conversion and clears outUtf8.
                outUtf8.clear();
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + ((*units)[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            outUtf8.clear();
            return false;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Example: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    outUtf8.swap(out);
    return true;
}

int base64Decode(const unsigned char* in, size_t inLength, unsigned char** out)
{
    *out = nullptr;
    // A null input decodes as empty: the result is 0 with *out a buffer the caller still frees.
    if (in == nullptr)
        inLength = 0;
    // Every 4 accepted characters give 3 bytes, a padded tail at most 2 more.
    const size_t capacity = inLength / 4 * 3 + 3;
    if (capacity > static_cast<size_t>(INT_MAX))
        return 0;
    auto* buffer = static_cast<unsigned char*>(malloc(capacity));
    if (buffer == nullptr)
        return 0;
    size_t length = 0;
    unsigned int group = 0;
    int pending = 0;
    for (size_t i = 0; i < inLength; ++i) {
        const unsigned char c = in[i];
        // Decoding stops at the first '='. After 2 characters it leaves 12 bits, one byte; after
        // 3, 18 bits, two bytes; after 1, 6 bits can't form a byte and the input is refused with 0
        // and *out null.
        if (c == '=') {
            if (pending == 1) {
                free(buffer);
                return 0;
            }
            if (pending == 2) {
                buffer[length++] = static_cast<unsigned char>(group >> 4);
            } else if (pending == 3) {
                buffer[length++] = static_cast<unsigned char>(group >> 10);
                buffer[length++] = static_cast<unsigned char>(group >> 2);
            }
            break;
        }
        const int v = kBase64Table[c];
        // Characters outside the alphabet, line breaks among them, are skipped.
        if (v < 0)
            continue;
        group = (group << 6) | static_cast<unsigned int>(v);
        if (++pending == 4) {
            buffer[length++] = static_cast<unsigned char>(group >> 16);
            buffer[length++] = static_cast<unsigned char>(group >> 8);
            buffer[length++] = static_cast<unsigned char>(group);
            group = 0;
            pending = 0;
        }
    }
    *out = buffer;
    // A tail of 1 to 3 characters without '=' is dropped. A 0 return can mean refusal or an empty
    // result; *out being null or not tells them apart.
    return static_cast<int>(length);
}

bool splitBracedList(const std::string& text, std::vector<std::string>& outParts)
{
    // outParts is left empty on failure.
    outParts.clear();
    std::string_view first, second;
    if (!splitBraced(text, first, second))
        return false;
    outParts.emplace_back(first);
    outParts.emplace_back(second);
    return true;
}

Vec2 vec2FromString(const std::string& text)
{
    float x, y;
    return parsePair(text, x, y) ? Vec2(x, y) : Vec2::ZERO;
}

Size sizeFromString(const std::string& text)
{
    float w, h;
    return parsePair(text, w, h) ? Size(w, h) : Size::ZERO;
}

Rect rectFromString(const std::string& text)
{
    // The outer braces enclose "{x,y},{w,h}": the first one and the third closing one.
    const std::string_view all(text);
    const size_t open = all.find('{');
    size_t close = all.find('}');
    // Example: "{{1,2},{3,4}}" has closing braces at 5, 11 and 12, so inner is "{1,2},{3,4}"; the
    // comma after its first '}' splits it into "{1,2}" and "{3,4}".
    for (int i = 1; i < 3 && close != std::string_view::npos; ++i)
        close = all.find('}', close + 1);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return Rect::ZERO;
    const std::string_view inner = all.substr(open + 1, close - open - 1);
    const size_t pointEnd = inner.find('}');
    const size_t comma = pointEnd == std::string_view::npos ? pointEnd : inner.find(',', pointEnd);
    if (comma == std::string_view::npos)
        return Rect::ZERO;
    float x, y, w, h;
    if (!parsePair(inner.substr(0, comma), x, y) || !parsePair(inner.substr(comma + 1), w, h))
        return Rect::ZERO;
    return Rect(x, y, w, h);
}

} // namespace kiln
