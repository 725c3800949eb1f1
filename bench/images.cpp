// Image decoding: kiln::Image against the raw library call on the same bytes (PNG, JPEG), the
// sprite-sheet form (gzip-wrapped PVR v3), and the software block decoders in pixels per second.
#include "kiln/render/ETC1.h"
#include "kiln/render/Image.h"
#include "kiln/render/S3TC.h"
#include "tests/support/render/ImageFixtures.h"

#include <benchmark/benchmark.h>

namespace {

using kiln::test::Bytes;

// A picture that compresses like art: smooth gradients with a little noise.
Bytes artPixels(int width, int height, int channels)
{
    // One noise byte per pixel from seed 42; below it is masked to 0-7 so it only slightly
    // roughens the gradients.
    Bytes noise = kiln::test::patternBytes(size_t(width) * size_t(height), 42);
    Bytes out(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels are stored row-major with channels bytes each; for example, (x 10, y 2) in a
            // 1024-wide RGBA picture starts at (2*1024+10)*4 = 8232.
            uint8_t* p = out.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
            const uint8_t n = noise[size_t(y) * size_t(width) + size_t(x)] & 7;
            // R is a horizontal gradient plus noise (x 512 of 1024 gives 127 plus 0-7), G is a
            // vertical gradient, B is a diagonal plus noise, and A is 255 for the first 48 of
            // every 64 columns and 96 for the rest; a 3-channel picture takes only R, G and B.
            const uint8_t values[4] = {uint8_t(x * 255 / width + n), uint8_t(y * 255 / height),
                                       uint8_t((x + y) / 8 + n), uint8_t(x % 64 < 48 ? 255 : 96)};
            for (int c = 0; c < channels; ++c)
                p[c] = values[c];
        }
    return out;
}

const Bytes& png1024()
{
    // Encoded once, on the first call; the benchmarks call this before their timed loops, so
    // encoding is never timed.
    static const Bytes file = kiln::test::encodePng(1024, 1024, PNG_COLOR_TYPE_RGBA, 8, artPixels(1024, 1024, 4));
    return file;
}

const Bytes& jpeg1024()
{
    static const Bytes file = kiln::test::encodeJpeg(1024, 1024, 3, artPixels(1024, 1024, 3), 90);
    return file;
}

void decodeWithImage(benchmark::State& state, const Bytes& file)
{
    for (auto _ : state) {
        // A fresh Image for each decode, released at the end of the iteration, so its creation and
        // freeing are timed along with the decode.
        auto* image = new kiln::Image();
        if (!image->initWithImageData(file.data(), std::int64_t(file.size())))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    // Items are pixels, so the reported items per second is pixels decoded per second: 1,048,576
    // per iteration.
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

void BM_PngThroughImage(benchmark::State& state) { decodeWithImage(state, png1024()); }
void BM_JpegThroughImage(benchmark::State& state) { decodeWithImage(state, jpeg1024()); }

// libpng alone: read every row of the same file into one buffer.
void BM_PngRawLibpng(benchmark::State& state)
{
    const Bytes& file = png1024();
    // A read cursor over the in-memory file for libpng's custom read callback.
    struct Source {
        const Bytes* bytes;
        size_t offset;
    };
    for (auto _ : state) {
        Source source{&file, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A lambda without captures converts to the plain function pointer libpng expects; each
        // call copies length bytes from the cursor and then advances it.
        png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t length) {
            auto* s = static_cast<Source*>(png_get_io_ptr(p));
            std::memcpy(out, s->bytes->data() + s->offset, length);
            s->offset += length;
        });
        png_read_info(png, info);
        // Row bytes and height are read after the info update, so they describe the rows
        // png_read_image will deliver.
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        // One contiguous buffer, with a row pointer for each line of it.
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels + y * rowBytes;
        png_read_image(png, rows.data());
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        // Frees both the read struct and the info struct.
        png_destroy_read_struct(&png, &info, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

// libjpeg alone: scanline by scanline into one RGB buffer.
void BM_JpegRawLibjpeg(benchmark::State& state)
{
    const Bytes& file = jpeg1024();
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // The output colour space must be set after the header is read and before decompression
        // starts.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * info.output_height));
        // Each call to jpeg_read_scanlines reads one row and advances output_scanline, which ends
        // the loop.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + size_t(info.output_scanline) * rowBytes;
            jpeg_read_scanlines(&info, &row, 1);
        }
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        jpeg_destroy_decompress(&info);
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

// The game's sprite-sheet form: a 2048 x 2048 RGBA8888 PVR v3, gzip-wrapped.
const Bytes& gzipPvrSheet2048()
{
    // The PVR v3 file is built once and then gzip-wrapped; BM_GzipPvrSheet2048 and the zlib-only
    // benchmark read the same bytes.
    static const Bytes file = kiln::test::gzipBytes(
        kiln::test::pvr3File(kiln::test::kPVR3RGBA8888, 2048, 2048, 1, artPixels(2048, 2048, 4), 2));
    return file;
}

void BM_GzipPvrSheet2048(benchmark::State& state)
{
    const Bytes& file = gzipPvrSheet2048();
    for (auto _ : state) {
        auto* image = new kiln::Image();
        if (!image->initWithImageData(file.data(), std::int64_t(file.size())))
            state.SkipWithError("decode failed");
        image->release();
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

// zlib alone on the same sheet, into a buffer of the known size.
void BM_GzipPvrSheet2048RawZlib(benchmark::State& state)
{
    const Bytes& file = gzipPvrSheet2048();
    // The 52-byte PVR v3 header plus 2048*2048*4 = 16,777,216 pixel bytes, so 16,777,268 in all.
    const size_t size = 52 + 2048 * 2048 * 4;
    for (auto _ : state) {
        auto* out = static_cast<unsigned char*>(std::malloc(size));
        z_stream stream{};
        // windowBits of 15 + 16 tells zlib to decode a gzip wrapper with a 32 KB window.
        inflateInit2(&stream, 15 + 16);
        stream.next_in = const_cast<Bytef*>(file.data());
        stream.avail_in = uInt(file.size());
        stream.next_out = out;
        stream.avail_out = uInt(size);
        // A single inflate call with Z_FINISH returns Z_STREAM_END only if the whole stream
        // decodes into the buffer.
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

void BM_ETC1Decode1024(benchmark::State& state)
{
    // The block bytes come from patternBytes and not from an encoder; etc1EncodedSize gives their
    // size for 1024 x 1024.
    const Bytes blocks = kiln::test::patternBytes(kiln::etc1EncodedSize(1024, 1024), 9);
    Bytes out(1024 * 1024 * 3);
    for (auto _ : state) {
        // Output is 3 bytes per pixel with a row stride of 1024*3 = 3072 bytes.
        kiln::etc1DecodeImage(blocks.data(), blocks.size(), out.data(), 1024, 1024, 3, 1024 * 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

void BM_S3TCDecode1024(benchmark::State& state)
{
    // The benchmark argument is cast directly to the decode flag; it is registered below with the
    // values 1 and 5.
    const auto flag = kiln::S3TCDecodeFlag(state.range(0));
    const Bytes blocks = kiln::test::patternBytes(kiln::s3tcEncodedSize(1024, 1024, flag), 9);
    // The output is sized at 4 bytes per pixel for either flag.
    Bytes out(1024 * 1024 * 4);
    for (auto _ : state) {
        kiln::s3tcDecode(blocks.data(), blocks.size(), out.data(), 1024, 1024, flag);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

} // namespace

BENCHMARK(BM_PngThroughImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRawLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRawLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipPvrSheet2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipPvrSheet2048RawZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ETC1Decode1024)->Unit(benchmark::kMillisecond);
// Runs twice, once for each flag value.
BENCHMARK(BM_S3TCDecode1024)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
