// gzip and "KLZ!" unwrapping: detection, growth of the output, and refusal of broken or oversized
// streams.
#include "kiln/render/ZipUtils.h"

#include "tests/support/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kiln {
namespace {

using test::Bytes;

// Everything one call hands back: the returned length, a copy of the output, and whether the
// output pointer was set to null.
struct Inflated {
    std::int64_t length;
    Bytes bytes;
    bool null;
};

// Runs inflateMemoryWithHint and copies the output into a Bytes before freeing it. Bytes are
// copied only for a non-null pointer with a positive length, so a failed or empty result leaves
// bytes empty.
Inflated inflateWithHint(const Bytes& in, std::int64_t hint)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1); // must be overwritten
    std::int64_t length = ZipUtils::inflateMemoryWithHint(in.data(), std::int64_t(in.size()), &out, hint);
    // The pointer starts as the non-null value 1, so null here shows that the function itself
    // cleared it.
    Inflated result{length, out && length > 0 ? Bytes(out, out + length) : Bytes(), out == nullptr};
    std::free(out);
    return result;
}

// Same as inflateWithHint, but for inflateKLZBuffer, which takes no hint.
Inflated unwrapKLZ(const Bytes& in)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    std::int64_t length = ZipUtils::inflateKLZBuffer(in.data(), std::int64_t(in.size()), &out);
    Inflated result{length, out && length > 0 ? Bytes(out, out + length) : Bytes(), out == nullptr};
    std::free(out);
    return result;
}

TEST(ZipUtils, RecognisesWrappers)
{
    const Bytes gzip = test::gzipBytes({1, 2, 3});
    // Detection needs two bytes: a length of 1 or a null pointer is refused, even over real gzip
    // magic.
    EXPECT_TRUE(ZipUtils::isGZipBuffer(gzip.data(), 2));
    EXPECT_FALSE(ZipUtils::isGZipBuffer(gzip.data(), 1));
    EXPECT_FALSE(ZipUtils::isGZipBuffer(nullptr, 2));

    Bytes klz = test::klzWrap({1, 2, 3});
    EXPECT_TRUE(ZipUtils::isKLZBuffer(klz.data(), 16));
    EXPECT_FALSE(ZipUtils::isKLZBuffer(klz.data(), 15)); // the magic and only 11 more bytes
    // The fourth byte may be '!' or 'p', and any other value is not recognised. Files with 'p' are
    // still refused later, when unwrapping.
    klz[3] = 'p';
    EXPECT_TRUE(ZipUtils::isKLZBuffer(klz.data(), 16));
    klz[3] = '?';
    EXPECT_FALSE(ZipUtils::isKLZBuffer(klz.data(), 16));
}

TEST(ZipUtils, InflatesThroughGrowingBuffers)
{
    const Bytes content = test::patternBytes(600 * 1024, 5);
    for (const Bytes& stream : {test::gzipBytes(content), test::zlibBytes(content)}) {
        // The hints fall below, far below and above the 600 KiB result. The output must be exact
        // whether the buffer starts too small and grows or starts too large.
        for (std::int64_t hint : {std::int64_t(256 * 1024), std::int64_t(1), std::int64_t(4 << 20)}) {
            Inflated result = inflateWithHint(stream, hint);
            EXPECT_EQ(result.length, std::int64_t(content.size())) << hint;
            EXPECT_TRUE(result.bytes == content) << hint;
        }
    }
    unsigned char* out = nullptr;
    const Bytes stream = test::gzipBytes(content);
    // inflateMemory takes no hint and still returns the whole length.
    EXPECT_EQ(ZipUtils::inflateMemory(stream.data(), std::int64_t(stream.size()), &out), std::int64_t(content.size()));
    std::free(out);
}

TEST(ZipUtils, TheTrailersSizeIsOnlyAHint)
{
    const Bytes content = test::patternBytes(300 * 1024, 3);
    const Bytes stream = test::gzipBytes(content);
    // Rewrites the last four bytes, where a gzip trailer stores the uncompressed size,
    // little-endian.
    auto withTrailerSize = [&](uint32_t size) {
        Bytes changed = stream;
        test::putLE32(changed, changed.size() - 4, size);
        return changed;
    };
    struct Case {
        const char* name;
        Bytes in;
        std::int64_t hint;
        bool inflates; // a wrong size is caught by zlib's own check at the end of the stream
    };
    // inflatedSizeHint returns either the trailer's size or 0. It returns 0 for zlib (no trailer),
    // for a zero size, for 1033 times the stream's size, and for 17 bytes, one short of a 10-byte
    // header plus an 8-byte trailer.
    const Case cases[] = {
        {"the true size", stream, std::int64_t(content.size()), true},
        {"a zlib stream has no trailer", test::zlibBytes(content), 0, true},
        {"zero", withTrailerSize(0), 0, false},
        {"more than deflate can make of the input", withTrailerSize(uint32_t(stream.size() * 1033)), 0, false},
        {"smaller than the truth", withTrailerSize(1000), 1000, false},
        {"larger than the truth", withTrailerSize(uint32_t(content.size() * 3)), std::int64_t(content.size() * 3),
         false},
        {"shorter than a header and a trailer", Bytes(stream.begin(), stream.begin() + 17), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t hint = ZipUtils::inflatedSizeHint(c.in.data(), std::int64_t(c.in.size()));
        EXPECT_EQ(hint, c.hint);
        // Only the two untouched streams inflate. Every rewritten trailer leaves null output,
        // whatever the hint was.
        const Inflated result = inflateWithHint(c.in, hint);
        EXPECT_EQ(result.bytes == content, c.inflates);
        EXPECT_EQ(result.null, !c.inflates);
    }
}

TEST(ZipUtils, BrokenStreamsFailWithNothing)
{
    const Bytes content = test::patternBytes(300 * 1024, 9);
    const Bytes gzip = test::gzipBytes(content);

    Bytes corrupt = gzip;
    // Two bytes flipped mid-stream break the deflate data itself.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    Bytes badChecksum = gzip;
    // size - 6 lies in the trailer's CRC-32, which spans bytes size - 8 to size - 5, so the
    // deflate data is intact and only the CRC disagrees.
    badChecksum[badChecksum.size() - 6] ^= 1;
    // A zlib header asking for a preset dictionary (FDICT), with a valid header check.
    Bytes dictionary = {0x78, 0x20, 0, 0, 0, 1, 0x03, 0x00};

    for (const Bytes& stream : {corrupt, badChecksum, dictionary, Bytes{0x1F, 0x8B}}) {
        Inflated result = inflateWithHint(stream, 256 * 1024);
        EXPECT_EQ(result.length, 0);
        EXPECT_TRUE(result.null);
    }
    // Cut anywhere, the stream fails instead of growing its buffer without end.
    for (size_t cut : {size_t(10), gzip.size() / 3, gzip.size() - 1}) {
        Inflated result = inflateWithHint(Bytes(gzip.begin(), gzip.begin() + std::ptrdiff_t(cut)), 1024);
        EXPECT_EQ(result.length, 0) << cut;
        EXPECT_TRUE(result.null) << cut;
    }
}

TEST(ZipUtils, AStreamOfNothingGivesNoBuffer)
{
    // Length 0 means "nothing to free" to every caller: a valid but empty stream must not hand one out.
    Inflated result = inflateWithHint(test::gzipBytes(Bytes()), 4096);
    EXPECT_EQ(result.length, 0);
    EXPECT_TRUE(result.null);
}

TEST(ZipUtils, RefusesOutputBeyondTheCap)
{
    // A few hundred KiB of gzip that would inflate to 1 MiB more than the cap.
    const size_t chunk = 16 << 20;
    z_stream stream{};
    // Uses level 1, and windowBits 15 + 16 so that zlib writes a gzip wrapper rather than a zlib
    // one.
    ASSERT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes zeros(chunk, 0), out;
    const std::int64_t total = ZipUtils::kMaxInflatedSize + (1 << 20);
    Bytes buffer(1 << 20);
    // Feeds 16 MiB of zeros per pass. The last pass is trimmed to total - fed and finished with
    // Z_FINISH.
    for (std::int64_t fed = 0; fed < total; fed += std::int64_t(chunk)) {
        const bool last = fed + std::int64_t(chunk) >= total;
        stream.next_in = zeros.data();
        stream.avail_in = uInt(last ? total - fed : std::int64_t(chunk));
        // Drains output in 1 MiB pieces until deflate leaves room in the buffer, which means
        // nothing is pending.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    // Inflation must stop at kMaxInflatedSize and hand back nothing: length 0 and a null buffer.
    Inflated result = inflateWithHint(out, 256 * 1024);
    EXPECT_EQ(result.length, 0);
    EXPECT_TRUE(result.null);
}

TEST(ZipUtils, UnwrapsOnlySoundContainers)
{
    const Bytes content = test::patternBytes(5000, 3);
    Inflated good = unwrapKLZ(test::klzWrap(content));
    EXPECT_EQ(good.length, std::int64_t(content.size()));
    EXPECT_EQ(good.bytes, content);

    Bytes corrupt = test::klzWrap(content);
    // Byte 20 lies past the 16-byte header, inside the compressed stream.
    corrupt[20] ^= 0xFF;
    Bytes headerOnly = test::klzWrap(content);
    // Keeps only the 16 bytes that isKLZBuffer needs, with no stream behind them.
    headerOnly.resize(16);
    // As the case names read, the extra klzWrap arguments are compression type, version, fourth
    // magic byte and declared length. The declared length must match the 5000 inflated bytes
    // exactly, so both 4999 and 5001 fail.
    struct Case {
        const char* name;
        Bytes file;
    } refused[] = {
        {"compression type 1", test::klzWrap(content, 1)},
        {"version 3", test::klzWrap(content, 0, 3)},
        {"enciphered", test::klzWrap(content, 0, 2, 'p')},
        {"corrupt stream", corrupt},
        {"declared longer than the stream", test::klzWrap(content, 0, 2, '!', 5001)},
        {"declared shorter than the stream", test::klzWrap(content, 0, 2, '!', 4999)},
        {"declared empty", test::klzWrap(content, 0, 2, '!', 0)},
        {"declared beyond the cap", test::klzWrap(content, 0, 2, '!', ZipUtils::kMaxInflatedSize + 1)},
        {"header only", headerOnly},
    };
    for (const Case& c : refused) {
        Inflated result = unwrapKLZ(c.file);
        // Refusal here is -1, unlike the 0 of the gzip path, and the output pointer is null.
        EXPECT_EQ(result.length, -1) << c.name;
        EXPECT_TRUE(result.null) << c.name;
    }
}

} // namespace
} // namespace kiln
