// The engine's view on this platform: the GL view protocol (sizes, design resolution, viewport,
// touches) over one OpenGL view, to which it forwards presenting, the keyboard and closing.
#pragma once

#include "kiln/scene/input/GLViewProtocol.h"

#include <memory>
#include <string>

class KLEAGLView;

namespace kiln {

class GLView : public GLViewProtocol {
public:
    // Around an existing OpenGL view (the app shell's): frame and design size = its pixel size.
    // Autoreleased.
    static GLView* createWithEAGLView(const std::shared_ptr<KLEAGLView>& view);
    // With an OpenGL view of its own filling the screen (RGB565, 24-bit depth with 8-bit stencil,
    // multiple touch on), laid out at once. The name is not kept. Autoreleased; null when no view
    // can be made.
    static GLView* create(const std::string& viewName);

    bool initWithFullScreen(const std::string& viewName);
    // rect in points of the screen.
    bool initWithRect(const std::string& viewName, const Rect& rect);

    ~GLView() override;

    // Ends the frame driver (after its current tick, when called from it), removes the view from
    // its superview, lets go of it, and ends the run loop: the game is over.
    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    // Open: the view becomes the first responder (typed text reaches the engine); closed: resigns.
    void setIMEKeyboardState(bool open) override;

    const std::shared_ptr<KLEAGLView>& getEAGLView() const { return _eaglView; }

private:
    GLView() = default;
    void adoptView(const std::shared_ptr<KLEAGLView>& view);

    std::shared_ptr<KLEAGLView> _eaglView; // held until end
};

} // namespace kiln
