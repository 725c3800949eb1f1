// The sprite benchmark's scene drawn through SDL2's GLES2 renderer instead of the engine, for a paired
// comparison on the same machine: the same texture, places, motion and frame size, render batching on,
// an EGL pbuffer of the offscreen video driver on llvmpipe, every frame finished. One line per N, in
// the format of bench/sprites.cpp:
//   sprites N cpu_ns_per_sprite X gl_ns_per_sprite G draw_calls D frame_ms F
// X is moving the sprites plus submitting them (SDL_RenderCopyF, which with batching only queues the
// sprite's vertices); G is SDL_RenderPresent, which runs the queue: the vertex upload and the draws;
// D is not known from outside SDL and printed as 0; F is the finished frame's wall time. The clear is
// counted in neither. --nearest samples with nearest filtering (SDL's own default) instead of linear.
#include "bench/sprite_scene.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace spritebench;

namespace {

struct Mover {
    SDL_FRect rect;
    Motion motion;
};

int run(const Options& options)
{
    const int count = options.count;
    // The offscreen driver's windows are EGL pbuffers: no display needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_sprites: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("sprites", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengles2") != 0) {
        std::fprintf(stderr, "sdl_sprites: no GLES2 renderer: %s\n", SDL_GetError());
        return 1;
    }
    auto glFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (!glFinish) {
        std::fprintf(stderr, "sdl_sprites: no glFinish\n");
        return 1;
    }

    const std::vector<uint8_t> pixels = texturePixels();
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kSpriteSize, kSpriteSize);
    if (!texture || SDL_UpdateTexture(texture, nullptr, pixels.data(), kSpriteSize * 4) != 0) {
        std::fprintf(stderr, "sdl_sprites: cannot make the texture: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, options.nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);

    std::vector<Mover> movers;
    movers.reserve(static_cast<size_t>(count));
    const float half = kSpriteSize / 2.0f;
    for (const Motion& m : startingMotions(count))
        movers.push_back(
            {SDL_FRect{m.x - half, float(kHeight) - m.y - half, float(kSpriteSize), float(kSpriteSize)}, m});

    std::vector<double> cpu, gl, clear, frameNs;
    for (int f = 0; f < kWarmupFrames + options.frames; ++f) {
        const int64_t wallStart = wallNs();
        const int64_t moveStart = threadNs();
        for (Mover& m : movers) {
            Motion& mo = m.motion;
            step(mo.x, mo.y, mo.vx, mo.vy);
            m.rect.x = mo.x - half;
            m.rect.y = float(kHeight) - mo.y - half; // SDL's y runs down
        }
        const int64_t clearStart = threadNs();
        SDL_RenderClear(renderer);
        const int64_t copyStart = threadNs();
        for (const Mover& m : movers)
            SDL_RenderCopyF(renderer, texture, nullptr, &m.rect);
        const int64_t presentStart = threadNs();
        SDL_RenderPresent(renderer);
        const int64_t presentEnd = threadNs();
        glFinish();
        const int64_t wallEnd = wallNs();
        if (f < kWarmupFrames)
            continue;
        cpu.push_back(double((clearStart - moveStart) + (presentStart - copyStart)));
        clear.push_back(double(copyStart - clearStart));
        gl.push_back(double(presentEnd - presentStart));
        frameNs.push_back(double(wallEnd - wallStart));
    }

    const double n = count;
    printLine(count, median(cpu) / n, median(gl) / n, 0, median(frameNs) / 1e6);
    std::fprintf(stderr, "  N=%d %s (SDL2 %d.%d.%d), ns per sprite (means): submit %.1f | present %.1f | clear %.1f\n",
                 count, options.nearest ? "nearest" : "linear", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL,
                 mean(cpu) / n, mean(gl) / n, mean(clear) / n);

    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.count == 0)
        return runEachCountApart(options) ? 0 : 1;
    pinMallocThresholds();
    return run(options);
}
