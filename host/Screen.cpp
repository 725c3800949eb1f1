#include "host/Screen.h"

#include "host/HostConfig.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

Screen& Screen::mainScreen()
{
    static Screen screen = [] {
        Screen s;
        const HostConfig& config = hostConfig();
        s.configure(config.width, config.height, config.scale);
        return s;
    }();
    return screen;
}

void Screen::configure(double width, double height, double scale)
{
    if (width >= 1.0)
        _width = width;
    if (height >= 1.0)
        _height = height;
    if (scale >= 1.0)
        _scale = scale;
}

bool Screen::startVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (hostConfig().headless)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // Touches come from finger events only, and the mouse is never turned into a finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "screen: cannot start video: %s\n", SDL_GetError());
        return false;
    }
    // Where no window system answers, SDL quietly falls back to drawing off screen; a program
    // asked for a window would then run on unseen. It says so and stops instead, unless that
    // driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (!hostConfig().headless && driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")) &&
        !(asked && strstr(asked, driver))) {
        const char* display = getenv("DISPLAY");
        fprintf(stderr, "screen: no window system answers (DISPLAY=%s); run with --headless to play without a window\n",
                display && *display ? display : "unset");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // The accelerometer, where there is one; a desktop has none and that is no failure.
    SDL_InitSubSystem(SDL_INIT_SENSOR);
    return true;
}

void Screen::stopVideo()
{
    mainScreen().closeWindow();
    SDL_Quit();
    // What SDL keeps for this thread (the current GL context and window among it) goes too.
    SDL_TLSCleanup();
}

bool Screen::isHeadless() const { return hostConfig().headless; }

SDL_Window* Screen::window()
{
    if (_window || _windowFailed || isHeadless())
        return _window;
    if (!startVideo()) {
        _windowFailed = true;
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The GL driver stays loaded until the process ends, as it does without a window: unloaded
    // with the window, the driver would take the names of the allocations it keeps for good with
    // it, and the sanitizers could no longer tell them from the program's own.
    if (!_glLoaded)
        _glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    _window = SDL_CreateWindow(_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pixelWidth(),
                               pixelHeight(), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!_window) {
        fprintf(stderr, "screen: cannot open a %dx%d OpenGL ES window: %s\n", pixelWidth(), pixelHeight(),
                SDL_GetError());
        _windowFailed = true;
    }
    return _window;
}

void Screen::show()
{
    if (SDL_Window* w = window()) {
        SDL_ShowWindow(w);
        SDL_RaiseWindow(w);
    }
}

void Screen::closeWindow()
{
    if (_window)
        SDL_DestroyWindow(_window);
    _window = nullptr;
    _windowFailed = false;
}

} // namespace host
