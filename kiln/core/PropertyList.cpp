#include "kiln/core/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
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
        char* text = nullptr;
        plist_get_string_val(node, &text);
        out = Value(text ? text : "");
        free(text);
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

// The parsed root of property-list bytes, or null. The caller frees it.
plist_t parse(const Data& data)
{
    if (data.isNull() || data.getSize() > UINT32_MAX)
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.getBytes()), static_cast<uint32_t>(data.getSize()), &root);
    return root;
}

} // namespace

ValueMap valueMapFromPropertyList(const Data& data)
{
    ValueMap map;
    if (plist_t root = parse(data)) {
        if (plist_get_node_type(root) == PLIST_DICT)
            fillMap(root, map, 1);
        plist_free(root);
    }
    return map;
}

ValueVector valueVectorFromPropertyList(const Data& data)
{
    ValueVector vector;
    if (plist_t root = parse(data)) {
        if (plist_get_node_type(root) == PLIST_ARRAY)
            fillVector(root, vector, 1);
        plist_free(root);
    }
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
