// bake <bundle dir>              draws, synthesises and lays out the whole bundle
// bake --stats-image <file.cpp>  writes the statistics characters image as a C++ source
#include "tools/bake/Bake.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#ifdef KILN_SANITIZER_DIR
// Built with AddressSanitizer, the baker runs under the same library leak suppressions as the tests.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" KILN_SANITIZER_DIR "/lsan.supp:print_suppressions=0";
}
#endif

namespace {

// Runs the jobs on a few threads, biggest first; true when every job succeeded.
bool runJobs(std::vector<std::pair<double, std::function<bool()>>> jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto worker = [&] {
        for (size_t i; (i = next++) < jobs.size();)
            if (!jobs[i].second())
                ok = false;
    };
    unsigned n = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    return ok;
}

int bakeBundle(const std::string& root)
{
    auto started = std::chrono::steady_clock::now();
    bake::Catalog c;
    bake::addBoardArt(c);
    bake::addWorkerArt(c);
    bake::addActorArt(c);
    bake::addInterfaceArt(c);
    bake::addMenuArt(c);
    bake::addSounds(c);

    // One name, one frame: the cache keeps the first sheet's frame and would hide a second drawing.
    std::set<std::string> names;
    for (const bake::Sheet& s : c.sheets)
        for (const bake::Frame& f : s.frames)
            if (!names.insert(f.name).second) {
                std::fprintf(stderr, "bake: frame %s is in two sheets (second: %s)\n", f.name.c_str(), s.name.c_str());
                return 1;
            }

    const std::string ipad = root + "/ipad", contact = root + "/contact", fonts = root + "/fonts";
    if (!bake::makeDirs(ipad + "/audio") || !bake::makeDirs(contact) || !bake::makeDirs(fonts))
        return 1;

    std::vector<std::pair<double, std::function<bool()>>> jobs;
    for (const bake::Sheet& s : c.sheets) {
        double area = 0;
        for (const bake::Frame& f : s.frames)
            area += double(f.w) * f.h;
        jobs.emplace_back(area, [&s, &ipad, &contact] { return bake::bakeSheet(s, ipad, contact); });
    }
    for (const bake::Picture& p : c.pictures)
        jobs.emplace_back(double(p.w) * p.h, [&p, &ipad] { return bake::bakePicture(p, ipad); });
    for (const bake::Sound& s : c.sounds)
        jobs.emplace_back(1e6, [&s, &ipad] { return bake::bakeSound(s, ipad); });
    jobs.emplace_back(0, [&fonts] { return bake::bakeFonts(fonts); });
    jobs.emplace_back(4 * 1024.0 * 768, [&c, &contact] { return bake::writePreview(c, contact); });

    bool ok = runJobs(std::move(jobs));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("bake: %zu sheets (%zu frames), %zu pictures, %zu sounds in %.2f s%s\n", c.sheets.size(), names.size(),
                c.pictures.size(), c.sounds.size(), seconds, ok ? "" : " -- FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    int rc = 2;
    if (argc == 3 && std::strcmp(argv[1], "--stats-image") == 0)
        rc = bake::writeStatsImageSource(argv[2]) ? 0 : 1;
    else if (argc == 2 && argv[1][0] != '-')
        rc = bakeBundle(argv[1]);
    else
        std::fprintf(stderr, "usage: bake <bundle dir> | bake --stats-image <file.cpp>\n");
    cairo_debug_reset_static_data();
    FcFini();
    return rc;
}
