// Platform text rendering (Device::getTextureDataForText) in the bundle's fonts, as labels in
// platform fonts use it: a short HUD line, a wrapped paragraph and a stroked title line.
#include "host/Folders.h"
#include "host/TextBitmap.h"
#include "kiln/platform/ios/Device.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// The baked bundle sits beside the bench folder in the build tree.
void useBuildBundle()
{
    static const bool done = [] {
        if (!std::getenv("KILN_BUNDLE_DIR")) {
            std::string root = host::bundleRoot();  // <build>/bench/bundle
            root = root.substr(0, root.rfind('/')); // <build>/bench
            root = root.substr(0, root.rfind('/')) + "/bundle";
            struct stat st;
            if (stat((root + "/fonts").c_str(), &st) == 0)
                host::setBundleRoot(root);
        }
        return true;
    }();
    (void)done;
}

void render(benchmark::State& state, const char* text, const kiln::FontDefinition& definition, int alignment)
{
    useBuildBundle();
    int width = 0, height = 0;
    bool premultiplied = false;
    for (auto _ : state) {
        kiln::Data data =
            kiln::Device::getTextureDataForText(text, definition, alignment, width, height, premultiplied);
        benchmark::DoNotOptimize(data.getBytes());
        if (data.isNull())
            state.SkipWithError("no bitmap");
    }
    state.counters["pixels"] = double(width) * height;
}

kiln::FontDefinition font(int size)
{
    kiln::FontDefinition d;
    d.fontName = "ceriph 07_55";
    d.fontSize = size;
    return d;
}

void BM_Line5Characters(benchmark::State& state) { render(state, "01:59", font(24), 0x13); }

void BM_Paragraph3Lines(benchmark::State& state)
{
    kiln::FontDefinition d = font(20);
    d.dimensions = kiln::Size(300, 0);
    render(state, "Push the boxes onto the belts and merge boxes of the same kind for points before the time runs out.",
           d, 0x11);
}

void BM_Stroked30px(benchmark::State& state)
{
    kiln::FontDefinition d = font(30);
    d.stroke.strokeEnabled = true;
    d.stroke.strokeSize = 2.0f;
    d.stroke.strokeColor = kiln::Color3B(0, 0, 0);
    render(state, "Total Score 1234567", d, 0x13);
}

// The measuring step alone, for the share of the render spent laying out.
void BM_MeasureOnly(benchmark::State& state)
{
    useBuildBundle();
    const host::TextFont* f = host::fontWithName("ceriph 07_55", 30);
    if (!f) {
        state.SkipWithError("no font");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(host::sizeWithFont("Total Score 1234567", f, 1e9, 1e9));
}

} // namespace

BENCHMARK(BM_Line5Characters);
BENCHMARK(BM_Paragraph3Lines);
BENCHMARK(BM_Stroked30px);
BENCHMARK(BM_MeasureOnly);
