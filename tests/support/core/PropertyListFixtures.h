// Property lists laid out as asked, for the reader's tests, the program's end-to-end runs, the fuzz
// corpus and the benchmarks. The binary ones are written by hand: libplist's own writer recurses,
// and a reference cycle or a shared container cannot be written through it at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// A binary property list (bplist00) built object by object: each call adds one object and answers
// its index, by which containers refer to it, before or after it, or to themselves. An object may be
// referenced any number of times, as standard writers share equal values. xml() writes the list that
// reads the same, every reference written out in full.
class BinaryList {
public:
    size_t integer(int64_t v)
    {
        return add(
            Object{integerObject(static_cast<uint64_t>(v), v < 0), {}, "<integer>" + std::to_string(v) + "</integer>"});
    }
    size_t boolean(bool v) { return add(Object{std::string(1, v ? '\x09' : '\x08'), {}, v ? "<true/>" : "<false/>"}); }
    size_t real(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::string body(1, '\x23');
        putBigEndian(body, bits, 8);
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        return add(Object{body, {}, std::string("<real>") + text + "</real>"});
    }
    // ASCII text, 0x5 objects.
    size_t string(const std::string& text) { return add(Object{head(0x5, text.size()) + text, {}, xmlString(text)}); }
    // UTF-16 text, 0x6 objects: big-endian code units, any of them (U+0000 too). Its XML is for
    // ASCII text only.
    size_t utf16(const std::u16string& text)
    {
        std::string body = head(0x6, text.size()), ascii;
        for (char16_t unit : text) {
            body += static_cast<char>(unit >> 8);
            body += static_cast<char>(unit & 0xFF);
            ascii += static_cast<char>(unit);
        }
        return add(Object{body, {}, xmlString(ascii)});
    }
    size_t array(std::vector<uint64_t> references)
    {
        return add(Object{head(0xA, references.size()), std::move(references), {}, Kind::Array});
    }
    // keys[i] names values[i].
    size_t dictionary(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values)
    {
        std::vector<uint64_t> references = keys;
        references.insert(references.end(), values.begin(), values.end());
        return add(Object{head(0xD, keys.size()), std::move(references), {}, Kind::Dictionary});
    }
    // An object whose offset-table entry says offset, with nothing written for it: past the end, a
    // list that reaches it is broken.
    size_t misplaced(uint64_t offset)
    {
        Object object;
        object.offset = offset;
        object.misplaced = true;
        return add(std::move(object));
    }
    size_t size() const { return objects_.size(); }

    std::string bytes(uint64_t top) const
    {
        const size_t refSize = byteWidth(objects_.empty() ? 0 : objects_.size() - 1);
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            if (object.misplaced) {
                offsets.push_back(object.offset);
                continue;
            }
            offsets.push_back(out.size());
            out += object.body;
            for (uint64_t reference : object.references)
                putBigEndian(out, reference, refSize);
        }
        const uint64_t table = out.size();
        uint64_t largest = table;
        for (uint64_t offset : offsets)
            largest = std::max(largest, offset);
        const size_t offsetSize = byteWidth(largest);
        for (uint64_t offset : offsets)
            putBigEndian(out, offset, offsetSize);
        out += std::string(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(refSize);
        putBigEndian(out, objects_.size(), 8);
        putBigEndian(out, top, 8);
        putBigEndian(out, table, 8);
        return out;
    }

    std::string xml(uint64_t top) const
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        writeXml(out, top);
        return out + "\n</plist>\n";
    }

private:
    enum class Kind { Leaf, Array, Dictionary };
    struct Object {
        std::string body; // the marker, any count and the payload; references follow
        std::vector<uint64_t> references;
        std::string xml; // a leaf's
        Kind kind = Kind::Leaf;
        uint64_t offset = 0; // a misplaced object's
        bool misplaced = false;
    };

    size_t add(Object object)
    {
        objects_.push_back(std::move(object));
        return objects_.size() - 1;
    }

    // An integer object: its marker, then 1, 2, 4 or 8 bytes big-endian (8 for a negative number).
    static std::string integerObject(uint64_t u, bool negative)
    {
        unsigned power = negative ? 3 : 0;
        while (power < 3 && (u >> (8 << power)) != 0)
            ++power;
        std::string out(1, static_cast<char>(0x10 | power));
        putBigEndian(out, u, size_t(1) << power);
        return out;
    }

    // A marker with its count: in its low half below 15, else in an integer object after it.
    static std::string head(unsigned type, size_t count)
    {
        if (count < 15)
            return std::string(1, static_cast<char>(type << 4 | count));
        return static_cast<char>(type << 4 | 0xF) + integerObject(count, false);
    }

    static std::string xmlString(const std::string& text)
    {
        std::string out = "<string>";
        for (char c : text)
            out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        return out + "</string>";
    }

    void writeXml(std::string& out, uint64_t index) const
    {
        const Object& object = objects_[index];
        if (object.kind == Kind::Leaf) {
            out += object.xml;
            return;
        }
        const bool dictionary = object.kind == Kind::Dictionary;
        out += dictionary ? "<dict>" : "<array>";
        const size_t pairs = object.references.size() / 2;
        for (size_t i = 0; i < object.references.size(); ++i) {
            if (dictionary && i == pairs)
                break;
            if (dictionary) {
                // The key's text, out of its <string> element.
                const std::string& key = objects_[object.references[i]].xml;
                out += "<key>" + key.substr(8, key.size() - 17) + "</key>";
                writeXml(out, object.references[pairs + i]);
            } else {
                writeXml(out, object.references[i]);
            }
        }
        out += dictionary ? "</dict>" : "</array>";
    }

    std::vector<Object> objects_;
};

// A binary property list of count arrays, object 0 the top: object i holds the objects referencesOf(i)
// names, in order. References may point anywhere, back or forth, or at the array itself.
inline std::string binaryArrays(size_t count, const std::function<std::vector<uint64_t>(size_t)>& referencesOf)
{
    BinaryList list;
    for (size_t i = 0; i < count; ++i)
        list.array(referencesOf(i));
    return list.bytes(0);
}

// levels arrays in a chain, each holding the next, the deepest empty.
inline std::string nestedBinaryArrays(size_t levels)
{
    return binaryArrays(
        levels, [levels](size_t i) { return i + 1 < levels ? std::vector<uint64_t>{i + 1} : std::vector<uint64_t>{}; });
}

} // namespace kiln::test
