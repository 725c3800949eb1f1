// The device's screen: its bounds in points (landscape, 1024 x 768 unless configured) and pixels
// per point, and the output that shows what the GL view presents. With a display the output is one
// SDL window of bounds x scale pixels, not resizable, on an OpenGL ES 2 capable surface (X11 through
// EGL); headless there is no window, and frames stay in the GL pbuffer (host/HeadlessGL.h).
// Main thread only.
#pragma once

#include "host/Geometry.h"

#include <string>

struct SDL_Window;

namespace host {

class Screen {
public:
    static Screen& mainScreen();

    Rect bounds() const { return makeRect(0.0, 0.0, _width, _height); }
    double scale() const { return _scale; }
    int pixelWidth() const { return static_cast<int>(_width * _scale); }
    int pixelHeight() const { return static_cast<int>(_height * _scale); }
    // Before the window opens; sizes below 1 are ignored.
    void configure(double width, double height, double scale);

    // Starts SDL's video and events with the host's hints (EGL on X11, no mouse events made from
    // touches nor touches from the mouse; the offscreen driver when headless). False with the
    // reason printed when video cannot start.
    static bool startVideo();
    // Closes the window and stops SDL altogether.
    static void stopVideo();

    // Headless: no window, the GL output is the pbuffer.
    bool isHeadless() const;
    // The window, opened hidden on first use; null headless or when it cannot be opened.
    SDL_Window* window();
    void setTitle(const std::string& title) { _title = title; }
    // Shows the window (makeKeyAndVisible).
    void show();
    // Closes the window; GL contexts made on it must be gone.
    void closeWindow();

private:
    Screen() = default;

    double _width = 1024.0;
    double _height = 768.0;
    double _scale = 1.0;
    std::string _title = "kiln";
    SDL_Window* _window = nullptr;
    bool _windowFailed = false;
    bool _glLoaded = false;
};

} // namespace host
