// Property lists nested as deep as asked, for the reader's tests, the program's end-to-end runs and
// the fuzz corpus. The binary ones are laid out by hand: libplist's own writer recurses, and a
// reference cycle or a shared container cannot be written through it at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiln::test {

// An XML property list of levels arrays, each inside the one before, the deepest holding inner.
inline std::string nestedXmlArrays(size_t levels, const std::string& inner = std::string())
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    xml.reserve(xml.size() + levels * 15 + inner.size() + 16);
    for (size_t i = 0; i < levels; ++i)
        xml += "<array>";
    xml += inner;
    for (size_t i = 0; i < levels; ++i)
        xml += "</array>";
    return xml + "\n</plist>\n";
}

// Bytes enough for an unsigned number up to v, big-endian (1 to 8).
inline size_t byteWidth(uint64_t v)
{
    size_t width = 1;
    while (width < 8 && (v >> (8 * width)) != 0)
        ++width;
    return width;
}

inline void putBigEndian(std::string& out, uint64_t v, size_t width)
{
    for (size_t i = width; i-- > 0;)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A binary property list of count arrays, object 0 the top: object i holds the objects referencesOf(i)
// names, in order. References may point anywhere, back or forth, or at the array itself.
inline std::string binaryArrays(size_t count, const std::function<std::vector<uint64_t>(size_t)>& referencesOf)
{
    const size_t refSize = byteWidth(count > 0 ? count - 1 : 0);
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        offsets.push_back(out.size());
        const std::vector<uint64_t> references = referencesOf(i);
        if (references.size() < 15) {
            out += static_cast<char>(0xA0 | references.size());
        } else {
            out += static_cast<char>(0xAF);
            out += static_cast<char>(0x13); // the count as an integer of 8 bytes
            putBigEndian(out, references.size(), 8);
        }
        for (uint64_t reference : references)
            putBigEndian(out, reference, refSize);
    }
    const uint64_t table = out.size();
    const size_t offsetSize = byteWidth(table);
    for (uint64_t offset : offsets)
        putBigEndian(out, offset, offsetSize);
    out += std::string(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(refSize);
    putBigEndian(out, count, 8);
    putBigEndian(out, 0, 8); // the top object
    putBigEndian(out, table, 8);
    return out;
}

// levels arrays in a chain, each holding the next, the deepest empty.
inline std::string nestedBinaryArrays(size_t levels)
{
    return binaryArrays(
        levels, [levels](size_t i) { return i + 1 < levels ? std::vector<uint64_t>{i + 1} : std::vector<uint64_t>{}; });
}

} // namespace kiln::test
