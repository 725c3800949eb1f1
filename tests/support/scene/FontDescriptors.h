// Bitmap-font descriptors as the font tests write them, text and binary, shared with the fuzz
// programs' seed corpus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiln::test {

// Besides well-formed lines, the text holds a second page with id 0, a file value with no closing
// quote, a char line with no id, char and kerning ids above 65535, and a chars count of 3 over
// four char lines.
inline const char* const kTextDescriptor =
    "info face=\"Test\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=1,2,3,4 "
    "spacing=1,1\n"
    "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1 packed=0\n"
    "page id=0 file=\"first.png\"\n"
    "page id=0 file=\"page.png\"\n"
    "page id=1 file=\"unterminated.png\n"
    "chars count=3\n"
    "char id=65   x=0 y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11 page=0 chnl=15\n"
    "char id=86   x=10 y=4 width=9 height=12 xoffset=-1 yoffset=2 xadvance=10 page=0 chnl=15\n"
    "char x=5 y=5 width=3 height=3\n"
    "char id=65601 x=30 y=0 width=5 height=5 xoffset=0 yoffset=0 xadvance=99\n"
    "kernings count=1\n"
    "kerning first=65 second=86 amount=-2\n"
    "kerning first=70000 second=65 amount=9\n";

// Each '\n' becomes "\r\n" and every other character is copied as is, so "a\nb" turns into
// "a\r\nb".
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// A binary descriptor, block by block.
struct Binary {
    // The four header bytes, 'B' 'M' 'F' and 3, come first, and each block() call appends after
    // them.
    std::vector<uint8_t> bytes{'B', 'M', 'F', 3};

    // A block is one type byte, a 4-byte little-endian size, then the content. The size is 20 for
    // a 20-byte content, written as 14 00 00 00. A declared value replaces only the written size,
    // so a block can claim more or fewer bytes than it carries. UINT32_MAX itself cannot be
    // declared. Returning *this lets calls chain.
    Binary& block(uint8_t type, const std::vector<uint8_t>& content, uint32_t declared = UINT32_MAX)
    {
        const uint32_t size = declared == UINT32_MAX ? uint32_t(content.size()) : declared;
        bytes.push_back(type);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(size >> (8 * i)));
        bytes.insert(bytes.end(), content.begin(), content.end());
        return *this;
    }
};

// Writes the low byte, then the high byte. A negative value keeps its low 16 two's-complement
// bits, so -2 becomes FE FF. The index at+1 must lie inside v.
inline void put16(std::vector<uint8_t>& v, size_t at, int value)
{
    v[at] = uint8_t(value);
    v[at + 1] = uint8_t(value >> 8);
}

inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A 20-byte record: the id in bytes 0-3, then seven 16-bit fields at offsets 4 to 16. Bytes 18 and
// 19 stay zero.
inline std::vector<uint8_t> charRecord(uint32_t id, int x, int y, int w, int h, int xoffset, int yoffset, int xadvance)
{
    std::vector<uint8_t> r(20, 0);
    put32(r, 0, id);
    put16(r, 4, x);
    put16(r, 6, y);
    put16(r, 8, w);
    put16(r, 10, h);
    put16(r, 12, xoffset);
    put16(r, 14, yoffset);
    put16(r, 16, xadvance);
    return r;
}

// A 10-byte record: first and second as 32-bit values, then amount as a 16-bit value at offset 8.
inline std::vector<uint8_t> kerningRecord(uint32_t first, uint32_t second, int amount)
{
    std::vector<uint8_t> r(10, 0);
    put32(r, 0, first);
    put32(r, 4, second);
    put16(r, 8, amount);
    return r;
}

} // namespace kiln::test
