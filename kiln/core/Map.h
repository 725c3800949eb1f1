// A hash map whose values are reference-counted objects, each held by one reference.
#pragma once

#include "kiln/core/Ref.h"

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiln {

// Map<K, V> maps keys to pointers to Ref-derived objects and retains every stored value. Like
// Vector, it retains what comes in before releasing what goes, and takes an entry out of the
// table before releasing its value. Lookups and iteration touch no counts; iteration is read-only
// and in the table's (unspecified) order.
template <class K, class V>
class Map {
    using Table = std::unordered_map<K, V>;

public:
    using const_iterator = typename Table::const_iterator;
    using iterator = const_iterator;

    Map() = default;
    explicit Map(size_t capacity) { _data.reserve(capacity); }
    ~Map()
    {
        static_assert(std::is_convertible<V, const Ref*>::value, "Map values are pointers to Ref-derived objects");
        clear();
    }

    Map(const Map& other) : _data(other._data)
    {
        for (const auto& entry : _data)
            entry.second->retain();
    }
    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }

    // Copy and swap, as for Vector.
    Map& operator=(const Map& other)
    {
        if (this != &other) {
            Map copy(other);
            swap(copy);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept
    {
        if (this != &other) {
            Map taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    void swap(Map& other) noexcept { _data.swap(other._data); }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t bucketCount() const { return _data.bucket_count(); }
    float maxLoadFactor() const { return _data.max_load_factor(); }
    void setMaxLoadFactor(float factor) { _data.max_load_factor(factor); }

    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    const_iterator find(const K& key) const { return _data.find(key); }
    bool contains(const K& key) const { return _data.find(key) != _data.end(); }
    // The value under key, or null.
    V at(const K& key) const
    {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }

    std::vector<K> keys() const
    {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data)
            result.push_back(entry.first);
        return result;
    }
    // Every key under which object is stored.
    std::vector<K> keys(V object) const
    {
        std::vector<K> result;
        for (const auto& entry : _data)
            if (entry.second == object)
                result.push_back(entry.first);
        return result;
    }

    // Stores object under key, replacing and releasing any value held there. The stored key is
    // never destroyed by a replacement, so key may refer to a key of this map; storing the object
    // already held under the key leaves its count unchanged.
    void insert(const K& key, V object)
    {
        assert(object != nullptr);
        if (object == nullptr)
            return;
        object->retain();
        auto placed = _data.try_emplace(key, object);
        if (!placed.second) {
            V old = placed.first->second;
            placed.first->second = object;
            old->release();
        }
    }

    // Removes the entry under key and releases its value; answers how many entries went (0 or 1).
    size_t erase(const K& key)
    {
        auto it = _data.find(key);
        if (it == _data.end())
            return 0;
        V object = it->second;
        _data.erase(it);
        object->release();
        return 1;
    }
    // Releases only after every key is out: a release may free the map's owner.
    void erase(const std::vector<K>& keys)
    {
        std::vector<V> detached;
        for (const K& key : keys) {
            auto it = _data.find(key);
            if (it == _data.end())
                continue;
            detached.push_back(it->second);
            _data.erase(it);
        }
        for (V object : detached)
            object->release();
    }

    // Releases every value after taking them all out of the table.
    void clear()
    {
        if (_data.empty())
            return;
        Table old;
        old.swap(_data);
        for (const auto& entry : old)
            entry.second->release();
    }

private:
    Table _data;
};

} // namespace kiln
