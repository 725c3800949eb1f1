// Resource lookup and whole-file reads: a cached lookup against a miss (every search path and
// resolution directory tried), and a 4 MB read through FileUtils against plain stdio.
#include "kiln/core/FileUtils.h"
#include "kiln/platform/ios/Platform.h"

#include "host/Folders.h"
#include "tests/support/core/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kiln;

namespace {

// Set by main before the benchmarks run and read by them; g_bigFile holds the path that
// TempFolder::write returned.
std::string g_root;
std::string g_bigFile;
// 4 << 20 is 4,194,304 bytes, the size both read benchmarks expect back in full.
constexpr size_t kBigSize = 4u << 20;

void fullPathHit(benchmark::State& state)
{
    FileUtils* files = FileUtils::getInstance();
    // This untimed lookup before the loop fills the cache, so every timed lookup is a hit.
    files->fullPathForFilename("splash.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(files->fullPathForFilename("splash.png"));
}
BENCHMARK(fullPathHit);

void fullPathMiss(benchmark::State& state)
{
    FileUtils* files = FileUtils::getInstance();
    // main never writes missing.png into the folder, so this name is never found in any search
    // path.
    for (auto _ : state)
        benchmark::DoNotOptimize(files->fullPathForFilename("missing.png"));
}
BENCHMARK(fullPathMiss);

void fullPathFirstLookup(benchmark::State& state)
{
    FileUtils* files = FileUtils::getInstance();
    for (auto _ : state) {
        // Purging inside the loop makes every timed lookup a first one; the purge's own cost is
        // counted in the same timing.
        files->purgeCachedEntries();
        benchmark::DoNotOptimize(files->fullPathForFilename("splash.png"));
    }
}
BENCHMARK(fullPathFirstLookup);

void getDataFromFile4MB(benchmark::State& state)
{
    FileUtils* files = FileUtils::getInstance();
    for (auto _ : state) {
        Data data = files->getDataFromFile(g_bigFile);
        // Any read that does not return the whole file marks the run as failed, so a partial read
        // cannot show up as a faster rate.
        if (data.getSize() != static_cast<int64_t>(kBigSize))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(data.getBytes());
    }
    // Lets the library report throughput: iterations times 4,194,304 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(getDataFromFile4MB);

// The floor: fopen, fread into a malloc'd buffer, fclose.
void stdioRead4MB(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* file = fopen(g_bigFile.c_str(), "rb");
        // Allocating and freeing inside the loop puts the buffer's cost into each timed read.
        auto* buffer = static_cast<unsigned char*>(malloc(kBigSize));
        size_t n = fread(buffer, 1, kBigSize, file);
        fclose(file);
        if (n != kBigSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer);
        free(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(stdioRead4MB);

} // namespace

int main(int argc, char** argv)
{
    // The files are written before the platform and bundle root are set: ipad/splash.png holds one
    // byte and ipad/big.bin holds 4 MiB of 'k'.
    const kiln::test::TempFolder folder("kiln-bench-files");
    g_root = folder.root();
    folder.write("ipad/splash.png", "x");
    g_bigFile = folder.write("ipad/big.bin", std::string(kBigSize, 'k'));
    kiln::installPlatform();
    // With the bundle root at the temp folder and "ipad" as the only search path, "splash.png"
    // resolves to ipad/splash.png there.
    host::setBundleRoot(g_root);
    FileUtils::getInstance()->setSearchPaths({"ipad"});

    // Initialized only after the folder, bundle root and search paths are ready, because every
    // benchmark depends on them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Destroyed here, before the folder goes out of scope at the end of main.
    FileUtils::destroyInstance();
    return 0;
}
