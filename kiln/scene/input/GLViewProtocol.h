// The platform-neutral half of the OpenGL view: the screen size in pixels, the design resolution
// the game is laid out in and the policy that maps one onto the other; viewport and scissor boxes
// given in design points; and the touch slots that turn the platform's raw touches into Touch
// objects in design coordinates.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Ref.h"
#include "kiln/scene/input/EventTouch.h"

#include <cstdint>
#include <string>

namespace kiln {

enum class ResolutionPolicy : int32_t {
    // The design area fills the screen, stretched on each axis.
    EXACT_FIT = 0,
    // Uniform scale filling the screen; the design area is cropped on one axis.
    NO_BORDER = 1,
    // Uniform scale showing the whole design area; bars on one axis.
    SHOW_ALL = 2,
    // The design height fills the screen; the design width follows the screen's shape.
    FIXED_HEIGHT = 3,
    // The design width fills the screen; the design height follows the screen's shape.
    FIXED_WIDTH = 4,
    UNKNOWN = 5,
};

class GLViewProtocol : public Ref {
public:
    // Simultaneous fingers; further ones are ignored for their whole life.
    static constexpr int kMaxTouches = 5;

    ~GLViewProtocol() override;

    // Supplied by the platform view.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;

    virtual void pollInputEvents() {}

    // Sets the screen size in pixels and, until the next setDesignResolutionSize, the design size.
    virtual const Size& getFrameSize() const { return _screenSize; }
    virtual void setFrameSize(float width, float height);

    // The part of the design area on screen (all of it but with NO_BORDER), in design points.
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;

    // Ignored when width or height is 0. The policy may adjust the stored design size.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }

    // GL viewport and scissor boxes given in design points.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect();

    virtual void setViewName(const std::string& viewName) { _viewName = viewName; }
    const std::string& getViewName() const { return _viewName; }

    // Batches of touches from the platform view: num entries in each array; ids stay the same for
    // one finger from its start to its end; positions in pixels from the top left of the view.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

    // The viewport in pixels and the pixels per design point.
    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

protected:
    GLViewProtocol() = default;

    void updateDesignResolutionSize();
    void handleTouchesOfEndOrCancel(EventTouch::EventCode code, int num, intptr_t ids[], float xs[], float ys[]);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
};

} // namespace kiln
