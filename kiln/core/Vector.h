// An ordered array of reference-counted objects that owns one reference to each element.
#pragma once

#include "kiln/core/Ref.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiln {

// Vector<T> holds pointers to Ref-derived objects (T = Node*, Scene*, ...). Every stored element
// is retained once per slot and released when its slot goes. Mutators always retain what comes in
// before they release what goes, and they detach an element from the array before releasing it,
// so a destructor that re-enters the same vector sees a consistent array.
//
// Reads (size, at, search, iteration) touch no counts. The mutable iterators exist for
// reordering (sorting children by z order); writing a different object through them bypasses
// the counts and is a bug.
template <class T>
class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    // What getIndex answers for an object the vector does not hold.
    static constexpr size_t npos = static_cast<size_t>(-1);

    Vector() = default;
    explicit Vector(size_t capacity) { _data.reserve(capacity); }
    Vector(std::initializer_list<T> objects)
    {
        _data.reserve(objects.size());
        for (T object : objects)
            pushBack(object);
    }
    ~Vector()
    {
        static_assert(std::is_convertible<T, const Ref*>::value, "Vector holds pointers to Ref-derived objects");
        clear();
    }

    Vector(const Vector& other) : _data(other._data)
    {
        for (T object : _data)
            object->retain();
    }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }

    // Copy and swap: the incoming elements are retained before the old ones are released, so
    // assigning from a vector that one of our own elements owns is safe.
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            Vector copy(other);
            swap(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            Vector taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    void swap(Vector& other) noexcept { _data.swap(other._data); }

    // Capacity.
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t capacity() const { return _data.capacity(); }
    void reserve(size_t capacity) { _data.reserve(capacity); }

    // Element access; the index must be below size().
    T at(size_t index) const
    {
        assert(index < _data.size());
        return _data[index];
    }
    T front() const
    {
        assert(!_data.empty());
        return _data.front();
    }
    T back() const
    {
        assert(!_data.empty());
        return _data.back();
    }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    // Search by pointer.
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    // The index of the first slot holding object, or npos.
    size_t getIndex(T object) const
    {
        auto it = find(object);
        return it == _data.end() ? npos : static_cast<size_t>(it - _data.begin());
    }
    bool contains(T object) const { return find(object) != _data.end(); }

    bool operator==(const Vector& other) const { return _data == other._data; }
    bool operator!=(const Vector& other) const { return _data != other._data; }

    // Adding: the object must not be null.
    void pushBack(T object)
    {
        assert(object != nullptr);
        if (object == nullptr)
            return;
        object->retain();
        _data.push_back(object);
    }
    // Appends every element of other in order (other may be this vector).
    void pushBack(const Vector& other)
    {
        const size_t count = other._data.size();
        _data.reserve(_data.size() + count);
        for (size_t i = 0; i < count; ++i) {
            T object = other._data[i];
            object->retain();
            _data.push_back(object);
        }
    }
    // Inserts before index; index == size() appends.
    void insert(size_t index, T object)
    {
        assert(object != nullptr && index <= _data.size());
        if (object == nullptr || index > _data.size())
            return;
        object->retain();
        _data.insert(_data.begin() + static_cast<std::ptrdiff_t>(index), object);
    }
    // Stores object at index in place of the element there (which may be the same object).
    void replace(size_t index, T object)
    {
        assert(object != nullptr && index < _data.size());
        if (object == nullptr || index >= _data.size())
            return;
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }

    // Removing.
    void popBack()
    {
        assert(!_data.empty());
        if (_data.empty())
            return;
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    // Removes the element at index; returns the position that now follows it.
    iterator erase(size_t index)
    {
        assert(index < _data.size());
        if (index >= _data.size())
            return _data.end();
        T object = _data[index];
        auto next = _data.erase(_data.begin() + static_cast<std::ptrdiff_t>(index));
        // Released last: it may free the vector's owner, and with it this vector.
        object->release();
        return next;
    }
    iterator erase(const_iterator position) { return erase(static_cast<size_t>(position - _data.cbegin())); }
    // Removes the first slot holding object, or every slot when removeAll is true.
    void eraseObject(T object, bool removeAll = false)
    {
        if (!removeAll) {
            size_t index = getIndex(object);
            if (index != npos)
                erase(index);
            return;
        }
        auto kept = std::remove(_data.begin(), _data.end(), object);
        size_t removed = static_cast<size_t>(_data.end() - kept);
        if (removed == 0)
            return;
        _data.erase(kept, _data.end());
        for (size_t i = 0; i < removed; ++i)
            object->release();
    }
    // Releases every element, first to last, after detaching them all; the storage stays. The
    // vector is not touched once the releases begin: one of them may free its owner.
    void clear()
    {
        if (_data.empty())
            return;
        const std::vector<T> detached(_data.begin(), _data.end());
        _data.clear();
        for (T object : detached)
            object->release();
    }

    // Reordering: no counts change.
    void reverse() { std::reverse(_data.begin(), _data.end()); }
    void swap(size_t index1, size_t index2)
    {
        assert(index1 < _data.size() && index2 < _data.size());
        if (index1 < _data.size() && index2 < _data.size())
            std::swap(_data[index1], _data[index2]);
    }

private:
    std::vector<T> _data;
};

} // namespace kiln
