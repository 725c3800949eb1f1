// The scene and the measuring rules shared by the sprite benchmark and its SDL2 comparison, so that
// both draw the same thing and count the same way: N sprites of one 32 x 32 texture at seeded random
// places in a 1024 x 768 frame, each moved by its own velocity every frame and bounced off the edges;
// each N runs in a process of its own with glibc's malloc thresholds pinned; every frame is finished
// (glFinish) before the next begins; the figures are medians over the measured frames.
#pragma once

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace spritebench {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSpriteSize = 32;
constexpr int kCounts[] = {1000, 10000, 50000};
constexpr int kWarmupFrames = 10;
constexpr int kMeasuredFrames = 60;

struct Options {
    int count = 0; // 0: every count of kCounts, each in a child process
    int frames = kMeasuredFrames;
    bool nearest = false;
    long flushEvery = 0; // the engine's early draws (bench/sprites.cpp only)
};

inline Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nearest") == 0) {
            options.nearest = true;
        } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            options.count = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            options.frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--flush-every") == 0 && i + 1 < argc) {
            options.flushEvery = std::max(0L, std::atol(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--nearest] [--count N] [--frames F] [--flush-every QUADS]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

// glibc moves its mmap and trim thresholds after large frees, so a run inherits the allocator state
// the previous one left (llvmpipe allocates and frees megabytes a frame). Set explicitly, they stay.
inline void pinMallocThresholds()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

// Runs this program again for each count, one process after another; false when one fails.
inline bool runEachCountApart(const Options& options)
{
    bool ok = true;
    for (int count : kCounts) {
        std::vector<std::string> args = {"/proc/self/exe", "--count", std::to_string(count), "--frames",
                                         std::to_string(options.frames)};
        if (options.nearest)
            args.push_back("--nearest");
        if (options.flushEvery > 0) {
            args.push_back("--flush-every");
            args.push_back(std::to_string(options.flushEvery));
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
            std::perror("posix_spawn");
            return false;
        }
        int status = 0;
        waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// CPU time of the calling thread: on a shared machine the work done, not the waits for a core.
inline int64_t threadNs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline int64_t wallNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

inline double mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / double(values.size());
}

// RGBA, straight (not premultiplied) alpha; every fourth diagonal of texels transparent.
inline std::vector<uint8_t> texturePixels()
{
    std::vector<uint8_t> pixels(kSpriteSize * kSpriteSize * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t p = i / 4;
        pixels[i] = uint8_t(p * 7);
        pixels[i + 1] = uint8_t(p * 3);
        pixels[i + 2] = 200;
        pixels[i + 3] = (p / kSpriteSize + p % kSpriteSize) % 4 ? 255 : 0;
    }
    return pixels;
}

// A sprite's centre and velocity, in a frame whose origin is the bottom left.
struct Motion {
    float x, y, vx, vy;
};

inline std::vector<Motion> startingMotions(int count)
{
    std::mt19937 random(1234u + unsigned(count));
    std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), speed(-3, 3);
    std::vector<Motion> motions(static_cast<size_t>(count));
    for (Motion& m : motions) {
        m.x = x(random);
        m.y = y(random);
        m.vx = speed(random);
        m.vy = speed(random);
    }
    return motions;
}

// One frame's step: the new centre, bouncing off the frame's edges.
inline void step(float& x, float& y, float& vx, float& vy)
{
    x += vx;
    y += vy;
    if (x < 0 || x > kWidth)
        vx = -vx;
    if (y < 0 || y > kHeight)
        vy = -vy;
}

// The line both programs print for one N.
inline void printLine(int count, double cpuNsPerSprite, double glNsPerSprite, long drawCalls, double frameMs)
{
    std::printf("sprites %d cpu_ns_per_sprite %.1f gl_ns_per_sprite %.1f draw_calls %ld frame_ms %.2f\n", count,
                cpuNsPerSprite, glNsPerSprite, drawCalls, frameMs);
    std::fflush(stdout);
}

} // namespace spritebench
