// The text helpers the engine shares: formatting, number parsing, UTF-8 / UTF-16 conversion (strict,
// or with replacement), character classes for line breaking, base64 and the geometry strings of
// sprite sheets.
// Numbers are read and written in the "C" locale, which the process never leaves.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kiln/core/Geometry.h"
#include "kiln/core/Vec.h"

namespace kiln {

namespace StringUtils {

// printf into a string; output beyond 102399 characters is cut. Never pass outside text as the
// format: use "%s".
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The engine's number parser: keeps at most 7 digits after the first '.', then reads the text as
// atof does. Null gives 0. Not a general parser: an exponent after the 7th decimal is cut too.
double parseDouble(const char* text);

// A double narrowed to float the way IEEE rounding does it (too large gives +-infinity), without
// the out-of-range conversion C++ leaves undefined.
float toFloat(double value);

// Strict conversions: ill-formed, overlong or truncated UTF-8, unpaired surrogates and code points
// above 0x10FFFF fail the whole conversion.
// On failure the output is left as it was. The UTF-16 text ends at the first U+0000.
bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16);
// UTF-8 to UTF-16 that never fails, for text that is shown whatever it holds: each ill-formed
// sequence (a bad lead byte, or a lead with the continuation bytes read after it) becomes one
// U+FFFD. Well-formed text converts as UTF8ToUTF16 does, and ends at U+0000 likewise.
std::u16string UTF8ToUTF16Replacing(const std::string& utf8);
// On failure the output is emptied.
bool UTF16ToUTF8(const std::u16string& utf16, std::string& outUtf8);

bool isUnicodeSpace(char16_t ch);
bool isCJKUnicode(char16_t ch);
// Index of the last unit that differs from c; -1 when there is none.
int findLastNotChar16(const std::u16string& str, char16_t c);
// Erases the run of units at the end for which isUnicodeSpace holds.
void trimTrailingSpacesUTF16(std::u16string& str);

} // namespace StringUtils

// The smallest power of two >= x; 0 gives 0, and so does anything above 2^31.
unsigned int nextPowerOfTwo(unsigned int x);

// Converts UTF-8 to code units of width 1 (validated copy), 2 (UTF-16) or 4 (UTF-32), written at
// outCursor in native byte order; the cursor may be unaligned. The buffer must hold source.size()
// units of that width: no conversion writes more units than the source has bytes. On success the
// cursor is advanced past the output; on failure errorPosition points at the source byte where the
// conversion stopped and the buffer may hold partial output. Other widths fail.
bool convertUTF8ToWide(unsigned int width, const std::string& source, char*& outCursor, const char*& errorPosition);

// UTF-16 to UTF-8. A leading 0xFFFE marks byte-swapped input; a leading 0xFEFF byte-order mark is
// skipped. On failure the output is emptied.
bool convertUTF16ToUTF8String(const std::u16string& utf16, std::string& outUtf8);

inline constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decodes base64: characters outside the alphabet are skipped, '=' ends the input, an unpadded
// partial group at the end is dropped. Returns the decoded length and hands the caller a malloc'd
// buffer (also for a length of 0). Malformed padding (a lone character before '='), a failed
// allocation or a result over INT_MAX bytes gives 0 and a null *out.
int base64Decode(const unsigned char* in, size_t inLength, unsigned char** out);

// "{a,b}": the two non-empty parts between the first pair of braces, untrimmed. On failure the
// list is emptied and the result is false.
bool splitBracedList(const std::string& text, std::vector<std::string>& outParts);
// "{x,y}"; Vec2::ZERO when malformed.
Vec2 vec2FromString(const std::string& text);
// "{w,h}"; Size::ZERO when malformed.
Size sizeFromString(const std::string& text);
// "{{x,y},{w,h}}"; Rect::ZERO when malformed.
Rect rectFromString(const std::string& text);

} // namespace kiln
