#include "kiln/core/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kiln {

namespace {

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

void fillVector(plist_t array, ValueVector& vector, int depth)
{
    const uint32_t count = plist_array_get_size(array);
    vector.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Value value;
        if (toValue(plist_array_get_item(array, i), value, depth))
            vector.push_back(std::move(value));
    }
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

// Whether a binary property list can be handed to libplist: it asserts, ending the process, on a
// key or string whose UTF-16 text holds U+0000, so every UTF-16 string object is read here first.
// A list whose layout cannot be followed is refused too (libplist would refuse it as well).
bool binaryStringsAreSafe(const unsigned char* bytes, size_t size)
{
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (size < kHeader + kTrailer)
        return false;
    const unsigned char* trailer = bytes + size - kTrailer;
    const size_t offsetSize = trailer[6];
    const uint64_t objects = readBigEndian(trailer + 8, 8);
    const uint64_t table = readBigEndian(trailer + 24, 8);
    const size_t end = size - kTrailer; // objects and the offset table lie before the trailer
    if (offsetSize < 1 || offsetSize > 8 || table < kHeader || table > end || objects > (end - table) / offsetSize)
        return false;
    for (uint64_t i = 0; i < objects; ++i) {
        const uint64_t at = readBigEndian(bytes + table + i * offsetSize, offsetSize);
        if (at < kHeader || at >= table)
            return false;
        const unsigned marker = bytes[at];
        if (marker >> 4 != 0x6) // UTF-16 strings only
            continue;
        uint64_t units = marker & 0xF;
        uint64_t data = at + 1;
        if (units == 0xF) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (data >= table || bytes[data] >> 4 != 0x1 || (bytes[data] & 0xF) > 3)
                return false;
            const size_t width = size_t(1) << (bytes[data] & 0xF);
            if (width > table - data - 1)
                return false;
            units = readBigEndian(bytes + data + 1, width);
            data += 1 + width;
        }
        if (units > (table - data) / 2)
            return false;
        for (uint64_t u = 0; u < units; ++u)
            if (bytes[data + 2 * u] == 0 && bytes[data + 2 * u + 1] == 0)
                return false;
    }
    return true;
}

// The parsed root of property-list bytes, or null. The caller frees it.
plist_t parse(const Data& data)
{
    if (data.isNull() || data.getSize() > UINT32_MAX)
        return nullptr;
    const auto* bytes = data.getBytes();
    const auto size = static_cast<size_t>(data.getSize());
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0 && !binaryStringsAreSafe(bytes, size))
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.getBytes()), static_cast<uint32_t>(data.getSize()), &root);
    return root;
}

} // namespace

ValueMap valueMapFromPropertyList(const Data& data, const char** fault)
{
    ValueMap map;
    const char* why = nullptr;
    if (plist_t root = parse(data)) {
        if (plist_get_node_type(root) == PLIST_DICT)
            fillMap(root, map, 1);
        else
            why = "a property list whose root is not a dictionary";
        plist_free(root);
    } else {
        why = "not a property list";
    }
    if (fault)
        *fault = why;
    return map;
}

ValueVector valueVectorFromPropertyList(const Data& data, const char** fault)
{
    ValueVector vector;
    const char* why = nullptr;
    if (plist_t root = parse(data)) {
        if (plist_get_node_type(root) == PLIST_ARRAY)
            fillVector(root, vector, 1);
        else
            why = "a property list whose root is not an array";
        plist_free(root);
    } else {
        why = "not a property list";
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
