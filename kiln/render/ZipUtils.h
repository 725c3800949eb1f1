// Unwrapping of compressed image files: gzip, and the engine's own zlib container.
//
// Container layout (big-endian): "KLZ!" magic, u16 compression type (0 = zlib), u16 version (<= 2),
// u32 reserved, u32 uncompressed length, then the zlib stream. The enciphered variant ("KLZp") is
// recognised but never read.
#pragma once

#include <cstdint>

namespace kiln {

class ZipUtils {
public:
    // Output larger than this is refused, so a small file cannot demand gigabytes.
    static constexpr std::int64_t kMaxInflatedSize = std::int64_t(256) << 20;

    // At least 2 bytes, starting 0x1F 0x8B.
    static bool isGZipBuffer(const unsigned char* buffer, std::int64_t length);
    // At least 16 bytes, starting "KLZ!" or "KLZp".
    static bool isKLZBuffer(const unsigned char* buffer, std::int64_t length);

    // Inflates a zlib or gzip stream into a new malloc'd buffer (*out) that the caller frees, and
    // returns its length. On any failure (corrupt or truncated stream, a preset dictionary, output
    // beyond kMaxInflatedSize, no memory) *out is null and the result 0.
    static std::int64_t inflateMemory(const unsigned char* in, std::int64_t inLength, unsigned char** out);
    // The same, starting from an output buffer of outLengthHint bytes that doubles when full (and is
    // cut down to what the stream gave when that is far less).
    static std::int64_t inflateMemoryWithHint(const unsigned char* in, std::int64_t inLength, unsigned char** out,
                                              std::int64_t outLengthHint);
    // The size a gzip stream says it inflates to (its trailer's, modulo 2^32), for a first buffer
    // that needs no growing; 0 when the buffer is no gzip stream or the size is 0 or more than
    // deflate could make of the input or than kMaxInflatedSize. Only a hint: the stream may lie.
    static std::int64_t inflatedSizeHint(const unsigned char* in, std::int64_t inLength);

    // Unwraps a "KLZ!" container into a new malloc'd buffer (*out) and returns the uncompressed
    // length; -1 and a null *out for any other type or version, the enciphered variant, a corrupt
    // stream, a stream that does not yield exactly the declared length, or a declared length of 0 or
    // beyond kMaxInflatedSize.
    static std::int64_t inflateKLZBuffer(const unsigned char* buffer, std::int64_t length, unsigned char** out);
};

} // namespace kiln
