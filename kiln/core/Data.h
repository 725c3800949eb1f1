// An owned byte buffer from the C allocator: what whole-file reads return.
#pragma once

#include <cstdint>

namespace kiln {

class Data {
public:
    // A process-wide empty buffer.
    static const Data Null;

    constexpr Data() noexcept = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data() { clear(); }

    // Deep copy.
    Data& operator=(const Data& other);
    // Frees the buffer held before and leaves the source null.
    Data& operator=(Data&& other) noexcept;

    // Copies size bytes; a null source or a size below 1 leaves the buffer null. When the
    // allocation fails the buffer becomes null. Copying from this buffer's own bytes is safe.
    void copy(const unsigned char* bytes, std::int64_t size);
    // Adopts a buffer from malloc without copying; the previous buffer is freed.
    void fastSet(unsigned char* bytes, std::int64_t size);
    void clear() noexcept;

    bool isNull() const { return _bytes == nullptr || _size == 0; }
    unsigned char* getBytes() const { return _bytes; }
    std::int64_t getSize() const { return _size; }

private:
    unsigned char* _bytes = nullptr;
    std::int64_t _size = 0;
};

} // namespace kiln
