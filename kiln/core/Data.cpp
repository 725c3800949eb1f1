/*
 * Implements the owned malloc'd buffer: copies allocate fresh storage through copy, moves hand
 * over the pointer and null the source, and fastSet adopts a caller's malloc'd buffer; clear and
 * the destructor free it.
 */
#include "kiln/core/Data.h"

#include <cstdlib>
#include <cstring>

namespace kiln {

const Data Data::Null;

Data::Data(const Data& other) { copy(other._bytes, other._size); }

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    other._bytes = nullptr;
    other._size = 0;
}

Data& Data::operator=(const Data& other)
{
    if (this != &other)
        copy(other._bytes, other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, std::int64_t size)
{
    unsigned char* fresh = nullptr;
    // A size beyond size_t, or below 1, allocates nothing, so the buffer ends null.
    if (bytes != nullptr && size >= 1 && static_cast<std::uint64_t>(size) <= SIZE_MAX) {
        fresh = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        if (fresh != nullptr)
            memcpy(fresh, bytes, static_cast<size_t>(size));
    }
    // The old buffer goes only now: the source may lie inside it.
    free(_bytes);
    _bytes = fresh;
    // A failed malloc records size 0, keeping isNull true.
    _size = fresh != nullptr ? size : 0;
}

void Data::fastSet(unsigned char* bytes, std::int64_t size)
{
    // Adopting the pointer already held must not free it.
    if (bytes != _bytes)
        free(_bytes);
    _bytes = bytes;
    _size = bytes != nullptr && size > 0 ? size : 0;
}

void Data::clear() noexcept
{
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace kiln
