#include "kiln/render/ZipUtils.h"

#include "kiln/render/ByteOrder.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>

namespace kiln {

namespace {

constexpr std::int64_t kFirstBufferSize = 256 * 1024;
constexpr std::int64_t kKLZHeaderSize = 16;
constexpr std::uint64_t kMaxDeflateRatio = 1032;

} // namespace

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, std::int64_t length)
{
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isKLZBuffer(const unsigned char* buffer, std::int64_t length)
{
    return buffer && length >= kKLZHeaderSize && buffer[0] == 'K' && buffer[1] == 'L' && buffer[2] == 'Z' &&
           (buffer[3] == '!' || buffer[3] == 'p');
}

std::int64_t ZipUtils::inflateMemory(const unsigned char* in, std::int64_t inLength, unsigned char** out)
{
    return inflateMemoryWithHint(in, inLength, out, kFirstBufferSize);
}

std::int64_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, std::int64_t inLength, unsigned char** out,
                                             std::int64_t outLengthHint)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!in || inLength < 1 || inLength > std::int64_t(UINT_MAX))
        return 0;

    std::int64_t capacity = outLengthHint < 1 ? kFirstBufferSize : outLengthHint;
    if (capacity > kMaxInflatedSize)
        capacity = kMaxInflatedSize;
    auto* buffer = static_cast<unsigned char*>(std::malloc(size_t(capacity)));
    if (!buffer)
        return 0;

    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = uInt(inLength);
    stream.next_out = buffer;
    stream.avail_out = uInt(capacity);
    // 15 + 32: a zlib or a gzip header, detected by zlib.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        std::free(buffer);
        return 0;
    }

    bool ok = false;
    for (;;) {
        int err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (err != Z_OK && err != Z_BUF_ERROR)
            break; // data, memory or stream error, or a preset dictionary wanted
        if (stream.avail_out != 0)
            break; // out of input before the end marker: a truncated stream
        // The output is full: double it, within the cap.
        if (capacity >= kMaxInflatedSize)
            break;
        std::int64_t grown = capacity * 2 > kMaxInflatedSize ? kMaxInflatedSize : capacity * 2;
        auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, size_t(grown)));
        if (!bigger)
            break;
        buffer = bigger;
        stream.next_out = buffer + capacity;
        stream.avail_out = uInt(grown - capacity);
        capacity = grown;
    }
    std::int64_t produced = capacity - std::int64_t(stream.avail_out);
    inflateEnd(&stream);
    // A stream that inflates to nothing is no data: callers take a length of 0 as "nothing to free".
    if (!ok || produced == 0) {
        std::free(buffer);
        return 0;
    }
    // A hint far above the truth (a lying trailer) does not keep its memory.
    if (capacity - produced > kFirstBufferSize) {
        if (auto* smaller = static_cast<unsigned char*>(std::realloc(buffer, size_t(produced))))
            buffer = smaller;
    }
    *out = buffer;
    return produced;
}

std::int64_t ZipUtils::inflatedSizeHint(const unsigned char* in, std::int64_t inLength)
{
    // Header (10 bytes at least) and trailer (CRC and size, 8 bytes).
    if (!isGZipBuffer(in, inLength) || inLength < 18)
        return 0;
    const std::uint32_t size = readLE32(in + inLength - 4);
    if (size == 0 || std::int64_t(size) > kMaxInflatedSize || size / kMaxDeflateRatio > std::uint64_t(inLength))
        return 0;
    return std::int64_t(size);
}

std::int64_t ZipUtils::inflateKLZBuffer(const unsigned char* buffer, std::int64_t length, unsigned char** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!isKLZBuffer(buffer, length) || buffer[3] != '!')
        return -1;
    if (readBE16(buffer + 4) != 0 || readBE16(buffer + 6) > 2)
        return -1;
    std::uint32_t declared = readBE32(buffer + 12);
    std::int64_t payload = length - kKLZHeaderSize;
    if (declared == 0 || std::int64_t(declared) > kMaxInflatedSize || uint64_t(payload) > uint64_t(ULONG_MAX))
        return -1;
    // Deflate expands at most 1032 times, so a longer declared length is refused before allocating.
    if (declared / kMaxDeflateRatio > std::uint64_t(payload))
        return -1;

    auto* data = static_cast<unsigned char*>(std::malloc(declared));
    if (!data)
        return -1;
    uLongf produced = declared;
    int err = uncompress(data, &produced, buffer + kKLZHeaderSize, uLong(payload));
    if (err != Z_OK || produced != declared) {
        std::free(data);
        return -1;
    }
    *out = data;
    return declared;
}

} // namespace kiln
