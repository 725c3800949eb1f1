// Text helpers and property-list values on the paths that run per label and per sprite-sheet load.
#include "kiln/core/StringUtils.h"
#include "kiln/core/Value.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The plain form: one 100 KB heap buffer per call. The reference the short-text path is measured against.
std::string formatThroughHeap(const char* format, ...)
{
    char* buffer = static_cast<char*>(malloc(102400));
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 102400, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, not what fit: at 102400 or more the
    // buffer holds only the first 102399 characters and the terminator, so the string is cut to
    // those.
    std::string s(buffer, n < 102400 ? static_cast<size_t>(n) : 102399);
    free(buffer);
    return s;
}

// Formats the same text with the same arguments as FormatShortThroughHeap, so the two timings
// differ only in the formatting function.
void FormatShort(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kiln::StringUtils::format("<Sprite | Tag = %d, TextureID = %u>", 42, 7u));
}
BENCHMARK(FormatShort);

void FormatShortThroughHeap(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(formatThroughHeap("<Sprite | Tag = %d, TextureID = %u>", 42, 7u));
}
BENCHMARK(FormatShortThroughHeap);

void FormatLong(benchmark::State& state)
{
    // A 2000-character argument, so the result is far longer than the short cases' text.
    const std::string text(2000, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(kiln::StringUtils::format("%s", text.c_str()));
}
BENCHMARK(FormatLong);

const std::string kLabel = "Level 12 \xE2\x80\x94 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC time 01:23 \xF0\x9F\x98\x80";

void UTF8ToUTF16Label(benchmark::State& state)
{
    // Lives across iterations, so each pass converts into the same string object instead of a new
    // one.
    std::u16string out;
    for (auto _ : state) {
        kiln::StringUtils::UTF8ToUTF16(kLabel, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(UTF8ToUTF16Label);

void UTF16ToUTF8Label(benchmark::State& state)
{
    std::u16string utf16;
    // Converted once before the loop, so only the UTF-16 to UTF-8 direction is timed.
    kiln::StringUtils::UTF8ToUTF16(kLabel, utf16);
    std::string out;
    for (auto _ : state) {
        kiln::StringUtils::UTF16ToUTF8(utf16, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(UTF16ToUTF8Label);

kiln::Value makeSheet(int frames)
{
    kiln::ValueMap frameMap;
    for (int i = 0; i < frames; ++i) {
        kiln::ValueMap f;
        // The rectangle's x varies with i and stays below 1024: for i = 400, 1200 % 1024 gives
        // "{{176,12},{64,32}}".
        f["frame"] = kiln::Value("{{" + std::to_string(i * 3 % 1024) + ",12},{64,32}}");
        f["offset"] = kiln::Value("{0.5,-1}");
        f["rotated"] = kiln::Value(i % 2 == 0);
        f["sourceColorRect"] = kiln::Value("{{0,0},{64,32}}");
        f["sourceSize"] = kiln::Value("{64,32}");
        // Names run from frame_0.png to frame_(frames-1).png, all distinct, so the map holds one
        // entry per frame.
        frameMap["frame_" + std::to_string(i) + ".png"] = kiln::Value(std::move(f));
    }
    kiln::ValueMap sheet;
    sheet["frames"] = kiln::Value(std::move(frameMap));
    sheet["metadata"] = kiln::Value(kiln::ValueMap{{"format", kiln::Value(2)}});
    return kiln::Value(std::move(sheet));
}

// What the sprite-frame cache does per sheet: walk 500 frame dictionaries and parse their strings.
void WalkSheet500(benchmark::State& state)
{
    const kiln::Value sheet = makeSheet(500);
    for (auto _ : state) {
        // The parsed values are summed and handed to DoNotOptimize so the parsing is not dropped
        // as unused; each frame adds 64 + 0.5 + 32, plus 1 when rotated.
        float sum = 0;
        for (const auto& [name, frame] : sheet.asValueMap().at("frames").asValueMap()) {
            const kiln::ValueMap& f = frame.asValueMap();
            sum += kiln::rectFromString(f.at("frame").asString()).size.width;
            sum += kiln::vec2FromString(f.at("offset").asString()).x;
            sum += kiln::sizeFromString(f.at("sourceSize").asString()).height;
            sum += f.at("rotated").asBool() ? 1.0f : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(WalkSheet500);

void CopySheet500(benchmark::State& state)
{
    const kiln::Value sheet = makeSheet(500);
    for (auto _ : state) {
        // Each iteration builds a whole Value from the 500-frame sheet, and its destruction at the
        // end of the iteration is timed too.
        kiln::Value copy(sheet);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(CopySheet500);

void ParseDouble(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kiln::StringUtils::parseDouble("123.4567891"));
}
BENCHMARK(ParseDouble);

} // namespace
