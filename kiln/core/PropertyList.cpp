#include "kiln/core/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kiln {

namespace {

constexpr const char* kNotAPropertyList = "not a property list";

// --- Property list -> Value ---

bool toValue(plist_t node, Value& out, int depth);

void fillMap(plist_t dict, ValueMap& map, int depth)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it)
        return;
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, it, &key, &item);
        if (!item) {
            free(key);
            break;
        }
        Value value;
        // A later duplicate key replaces the earlier value.
        if (key && toValue(item, value, depth))
            map[key] = std::move(value);
        free(key);
    }
    free(it);
}

// Walked with the iterator: libplist keeps no index for an array parsed from binary, so fetching
// element i walks the array from its start.
void fillVector(plist_t array, ValueVector& vector, int depth)
{
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    if (!it)
        return;
    vector.reserve(plist_array_get_size(array));
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item)
            break;
        Value value;
        if (toValue(item, value, depth))
            vector.push_back(std::move(value));
    }
    free(it);
}

// False for what the value model leaves out: dates, data, uids and containers nested too deep.
bool toValue(plist_t node, Value& out, int depth)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = Value(b != 0);
        return true;
    }
    case PLIST_UINT: {
        // Negative numbers are stored as two's complement; the value model keeps 32 bits.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        out = Value(static_cast<int>(static_cast<uint32_t>(u)));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = Value(d);
        return true;
    }
    case PLIST_STRING: {
        // Read in place: the copying getter asserts (ending the process) on a string holding a zero.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        out = Value(text ? std::string(text, strnlen(text, static_cast<size_t>(length))) : std::string());
        return true;
    }
    case PLIST_DICT: {
        if (depth >= kMaxPropertyListDepth)
            return false;
        ValueMap map;
        fillMap(node, map, depth + 1);
        out = Value(std::move(map));
        return true;
    }
    case PLIST_ARRAY: {
        if (depth >= kMaxPropertyListDepth)
            return false;
        ValueVector vector;
        fillVector(node, vector, depth + 1);
        out = Value(std::move(vector));
        return true;
    }
    default:
        return false;
    }
}

// --- Value -> property list ---

plist_t toPlist(const Value& value, int depth);

plist_t mapToPlist(const ValueMap& map, int depth)
{
    if (depth >= kMaxPropertyListDepth)
        return nullptr;
    plist_t dict = plist_new_dict();
    for (const auto& [key, item] : map)
        if (plist_t node = toPlist(item, depth + 1))
            plist_dict_set_item(dict, key.c_str(), node);
    return dict;
}

plist_t toPlist(const Value& value, int depth)
{
    switch (value.getType()) {
    case Value::Type::STRING:
        return plist_new_string(value.asString().c_str());
    case Value::Type::BOOLEAN:
        return plist_new_bool(value.asBool());
    case Value::Type::INTEGER:
        return plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value.asInt())));
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return plist_new_real(value.asDouble());
    case Value::Type::MAP:
        return mapToPlist(value.asValueMap(), depth);
    case Value::Type::VECTOR: {
        if (depth >= kMaxPropertyListDepth)
            return nullptr;
        plist_t array = plist_new_array();
        for (const Value& item : value.asValueVector())
            if (plist_t node = toPlist(item, depth + 1))
                plist_array_append_item(array, node);
        return array;
    }
    default:
        return nullptr;
    }
}

// Writes the bytes to a temporary file beside path, then renames it over path.
bool writeAtomically(const std::string& path, const char* bytes, size_t size)
{
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == size && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

// Big-endian unsigned integer of width bytes (1 to 8).
uint64_t readBigEndian(const unsigned char* p, size_t width)
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = v << 8 | p[i];
    return v;
}

// What a binary property list's trailer says, once checked to lie inside the bytes: every object's
// offset is read from the table, every reference is an index into it.
struct BinaryLayout {
    const unsigned char* bytes = nullptr;
    uint64_t table = 0; // where the offset table starts; objects lie between the header and it
    size_t offsetSize = 0, refSize = 0;
    uint64_t objects = 0, top = 0;

    uint64_t offsetOf(uint64_t object) const { return readBigEndian(bytes + table + object * offsetSize, offsetSize); }
};

constexpr size_t kBinaryHeader = 8;

bool readBinaryLayout(const unsigned char* bytes, size_t size, BinaryLayout& layout)
{
    constexpr size_t kTrailer = 32;
    if (size < kBinaryHeader + kTrailer)
        return false;
    const unsigned char* trailer = bytes + size - kTrailer;
    layout.bytes = bytes;
    layout.offsetSize = trailer[6];
    layout.refSize = trailer[7];
    layout.objects = readBigEndian(trailer + 8, 8);
    layout.top = readBigEndian(trailer + 16, 8);
    layout.table = readBigEndian(trailer + 24, 8);
    const size_t end = size - kTrailer; // objects and the offset table lie before the trailer
    return layout.offsetSize >= 1 && layout.offsetSize <= 8 && layout.refSize >= 1 && layout.refSize <= 8 &&
           layout.table >= kBinaryHeader && layout.table <= end &&
           layout.objects <= (end - layout.table) / layout.offsetSize && layout.top < layout.objects;
}

// The count of a string, data or container object whose marker's low half is 15: an integer object
// of 1, 2, 4 or 8 bytes follows the marker. *data is moved past it; false when it cannot be read.
bool readLongCount(const BinaryLayout& layout, uint64_t& data, uint64_t& count)
{
    const unsigned char* bytes = layout.bytes;
    if (data >= layout.table || bytes[data] >> 4 != 0x1 || (bytes[data] & 0xF) > 3)
        return false;
    const size_t width = size_t(1) << (bytes[data] & 0xF);
    if (width > layout.table - data - 1)
        return false;
    count = readBigEndian(bytes + data + 1, width);
    data += 1 + width;
    return true;
}

// What a binary list would build, followed as libplist parses it: from the top object, every
// reference afresh, as libplist copies an object at each reference to it. Nothing is remembered
// between references: the walk stops as soon as the values or the bytes pass their bounds, so its
// work is bounded by them, and its memory is the path of containers open, at most the depth bound.
// A reference cycle never ends, so it is refused as too deep.
enum class Expansion { Fits, TooDeep, TooManyValues, TooManyBytes, Broken };

Expansion binaryExpansion(const BinaryLayout& layout)
{
    struct Container {
        uint64_t refs, count, next = 0;
    };
    std::vector<Container> path;
    path.reserve(kMaxPropertyListDepth);
    uint64_t values = 0, textBytes = 0; // built so far, shared objects at every reference
    const unsigned char* const bytes = layout.bytes;

    // Counts the object at index, reached from the path's last container (or as the top): a
    // container joins the path, a string or data adds its bytes. Only what is reached is checked.
    auto reach = [&](uint64_t index) -> Expansion {
        if (index >= layout.objects)
            return Expansion::Broken;
        const uint64_t at = layout.offsetOf(index);
        if (at < kBinaryHeader || at >= layout.table)
            return Expansion::Broken;
        if (++values > kMaxPropertyListValues)
            return Expansion::TooManyValues;
        const unsigned marker = bytes[at];
        const unsigned type = marker >> 4;
        uint64_t count = marker & 0xF;
        uint64_t data = at + 1;
        switch (type) {
        case 0x4: // data
        case 0x5: // ASCII string
        case 0x6: // UTF-16 string, copied as UTF-8 of at most 3 bytes a unit
        case 0xA: // array
        case 0xC: // set
        case 0xD: // dictionary: its keys, then its values
            if (count == 0xF && !readLongCount(layout, data, count))
                return Expansion::Broken;
            break;
        default:
            return Expansion::Fits;
        }
        const uint64_t room = layout.table - data;
        if (type >= 0xA) {
            if (path.size() >= size_t(kMaxPropertyListDepth))
                return Expansion::TooDeep;
            const uint64_t perEntry = type == 0xD ? 2 : 1;
            if (count > room / (perEntry * layout.refSize))
                return Expansion::Broken;
            path.push_back(Container{data, perEntry * count});
            return Expansion::Fits;
        }
        const uint64_t unitSize = type == 0x6 ? 2 : 1;
        if (count > room / unitSize)
            return Expansion::Broken;
        textBytes += type == 0x6 ? 3 * count : count;
        if (textBytes > kMaxPropertyListBytes)
            return Expansion::TooManyBytes;
        // libplist asserts, ending the process, on UTF-16 text holding U+0000. Scanned at every
        // reference, as the bytes counted above bound the scans too.
        if (type == 0x6)
            for (const unsigned char* unit = bytes + data; unit < bytes + data + 2 * count; unit += 2)
                if (unit[0] == 0 && unit[1] == 0)
                    return Expansion::Broken;
        return Expansion::Fits;
    };

    Expansion outcome = reach(layout.top);
    while (outcome == Expansion::Fits && !path.empty()) {
        Container& container = path.back();
        if (container.next == container.count) {
            path.pop_back();
            continue;
        }
        const uint64_t child = readBigEndian(bytes + container.refs + container.next * layout.refSize, layout.refSize);
        ++container.next;
        outcome = reach(child);
    }
    return outcome;
}

constexpr auto npos = std::string_view::npos;

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first of chars at or after from that stands outside double quotes, as libplist reads the rest
// of a tag or a document type; npos when there is none or a quote is left open.
size_t findAnyOutsideQuotes(std::string_view xml, size_t from, std::string_view chars)
{
    for (size_t at = from; at < xml.size(); ++at) {
        if (xml[at] == '"') {
            if ((at = xml.find('"', at + 1)) == npos)
                return npos;
        } else if (chars.find(xml[at]) != npos) {
            return at;
        }
    }
    return npos;
}

// The first text at or after from that stands outside double quotes, as libplist looks for the end
// of a processing instruction or of a document type's internal subset; npos when there is none.
size_t findOutsideQuotes(std::string_view xml, size_t from, std::string_view text)
{
    for (size_t at = from; at + text.size() <= xml.size(); ++at) {
        if (xml.compare(at, text.size(), text) == 0)
            return at;
        if (xml[at] == '"' && (at = xml.find('"', at + 1)) == npos)
            return npos;
    }
    return npos;
}

// Past the construct at `at` that holds no elements, when one starts there: a comment, a CDATA
// section, a processing instruction or the document type, each ended where libplist ends it. npos
// when it does not end; at itself when no such construct starts there.
size_t pastConstruct(std::string_view xml, size_t at)
{
    const std::string_view rest = xml.substr(at);
    auto after = [](size_t found, size_t length) { return found == npos ? npos : found + length; };
    if (rest.compare(0, 4, "<!--") == 0)
        return after(xml.find("-->", at + 4), 3);
    if (rest.compare(0, 9, "<![CDATA[") == 0)
        return after(xml.find("]]>", at + 9), 3);
    if (rest.compare(0, 2, "<?") == 0)
        return after(findOutsideQuotes(xml, at + 1, "?>"), 2);
    if (rest.compare(0, 9, "<!DOCTYPE") == 0) {
        // Up to its '>', or over an internal subset from '[' to "]>".
        const size_t stop = findAnyOutsideQuotes(xml, at + 9, "[>");
        if (stop == npos || xml[stop] == '>')
            return after(stop, 1);
        return after(findOutsideQuotes(xml, stop, "]>"), 2);
    }
    return at;
}

// What an XML property list would build, followed in one pass without recursion to where libplist's
// read of it ends: how deep its elements nest and how many values they make. Every element but
// <plist> (which libplist takes at any level and builds nothing for) is one value, a dictionary's key
// too, as a binary list's values are counted. Every element nests but the outermost <plist>: an array
// or a dictionary may open at the depth bound's level, any other element one deeper (a value inside
// the deepest container). Comments, CDATA sections, processing instructions and the document type
// hold no elements; each of them, and each tag, ends where libplist ends it, so every element libplist
// reads is counted. Where libplist stops at something it cannot read, the walk stops too or counts on;
// it stops as soon as a bound is passed.
Expansion xmlExpansion(std::string_view xml)
{
    int depth = 0;        // elements open, the outermost <plist> not counted
    bool wrapper = false; // the outermost <plist> is open
    uint64_t values = 0;
    // libplist's read of a top array or dictionary ends at its end tag; one written empty (<array/>)
    // stays open for all that follows, and then only another <plist> at the top level ends the read.
    // (A top of another kind ends the read at once, but such a list is refused after parsing anyway,
    // so the walk goes on as if it did not.)
    int topLevel = -1; // the depth the top container opened at, while it has an end tag to come
    size_t at = 0;
    while ((at = xml.find('<', at)) != npos) {
        const size_t past = pastConstruct(xml, at);
        if (past == npos)
            return Expansion::Fits; // unfinished: libplist stops here too
        if (past != at) {
            at = past;
            continue;
        }
        // A tag: its name runs to a space or a bracket, the rest of it to '>' past quoted text.
        size_t nameEnd = at + 1;
        while (nameEnd < xml.size() && !isXmlSpace(xml[nameEnd]) && xml[nameEnd] != '<' && xml[nameEnd] != '>')
            ++nameEnd;
        const size_t close = findAnyOutsideQuotes(xml, nameEnd, "<>");
        if (close == npos || xml[close] == '<')
            return Expansion::Fits; // a tag without its '>', which libplist refuses
        std::string_view name = xml.substr(at + 1, nameEnd - at - 1);
        const bool empty = xml[close - 1] == '/';
        if (empty && nameEnd == close)
            name.remove_suffix(1); // <array/>
        // libplist compares the name as a C string: <array\0x> opens an array.
        name = name.substr(0, name.find('\0'));
        at = close + 1;
        if (!name.empty() && name.front() == '/') {
            if (depth == 0) {
                wrapper = false;
            } else if (--depth == topLevel) {
                return Expansion::Fits;
            }
            continue;
        }
        if (name == "plist" && depth == 0 && !wrapper) {
            if (values > 0)
                return Expansion::Fits; // a second document, which libplist does not read
            wrapper = !empty;
            continue;
        }
        const bool container = name == "array" || name == "dict";
        if (depth >= kMaxPropertyListDepth + (container ? 0 : 1))
            return Expansion::TooDeep;
        if (name != "plist") {
            if (++values > kMaxPropertyListValues)
                return Expansion::TooManyValues;
            if (values == 1 && container && !empty)
                topLevel = depth;
        }
        if (!empty)
            ++depth;
    }
    return Expansion::Fits;
}

const char* nestedTooDeep()
{
    static const std::string cause = "nested deeper than " + std::to_string(kMaxPropertyListDepth);
    return cause.c_str();
}

const char* tooManyValues()
{
    static const std::string cause =
        "a property list of more than " + std::to_string(kMaxPropertyListValues) + " values";
    return cause.c_str();
}

const char* tooManyBytes()
{
    static const std::string cause = "a property list whose strings and data come to more than " +
                                     std::to_string(kMaxPropertyListBytes >> 20) + " MiB";
    return cause.c_str();
}

// Why bytes are not handed to libplist, or null when they may be. libplist frees what it built by
// recursion (and parses binary lists by recursion): a list nested deep enough overflows the stack
// before the value conversion's own bound is reached, so the nesting is bounded here, before parsing.
// So are the values, XML or binary: a file under the read cap could otherwise hold the start in the
// parse for minutes and gigabytes.
const char* refusalBeforeParsing(const unsigned char* bytes, size_t size)
{
    Expansion expansion = Expansion::Fits;
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
        BinaryLayout layout;
        if (!readBinaryLayout(bytes, size, layout))
            return kNotAPropertyList;
        expansion = binaryExpansion(layout);
    } else {
        expansion = xmlExpansion(std::string_view(reinterpret_cast<const char*>(bytes), size));
    }
    switch (expansion) {
    case Expansion::Fits:
        return nullptr;
    case Expansion::TooDeep:
        return nestedTooDeep();
    case Expansion::TooManyValues:
        return tooManyValues();
    case Expansion::TooManyBytes:
        return tooManyBytes();
    case Expansion::Broken:
        break;
    }
    return kNotAPropertyList;
}

// The parsed root of property-list bytes, or null with *why saying what they are. The caller frees it.
plist_t parse(const Data& data, const char** why)
{
    *why = kNotAPropertyList;
    if (data.isNull() || data.getSize() > UINT32_MAX)
        return nullptr;
    const auto* bytes = data.getBytes();
    const auto size = static_cast<size_t>(data.getSize());
    if (const char* refusal = refusalBeforeParsing(bytes, size)) {
        *why = refusal;
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &root);
    if (root)
        *why = nullptr;
    return root;
}

} // namespace

ValueMap valueMapFromPropertyList(const Data& data, const char** fault)
{
    ValueMap map;
    const char* why = nullptr;
    if (plist_t root = parse(data, &why)) {
        if (plist_get_node_type(root) == PLIST_DICT)
            fillMap(root, map, 1);
        else
            why = "a property list whose root is not a dictionary";
        plist_free(root);
    }
    if (fault)
        *fault = why;
    return map;
}

ValueVector valueVectorFromPropertyList(const Data& data, const char** fault)
{
    ValueVector vector;
    const char* why = nullptr;
    if (plist_t root = parse(data, &why)) {
        if (plist_get_node_type(root) == PLIST_ARRAY)
            fillVector(root, vector, 1);
        else
            why = "a property list whose root is not an array";
        plist_free(root);
    }
    if (fault)
        *fault = why;
    return vector;
}

bool writePropertyList(const ValueMap& dict, const std::string& fullPath)
{
    if (fullPath.empty())
        return false;
    plist_t root = mapToPlist(dict, 0);
    if (!root)
        return false;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml)
        return false;
    bool ok = writeAtomically(fullPath, xml, length);
    plist_to_xml_free(xml);
    return ok;
}

} // namespace kiln
