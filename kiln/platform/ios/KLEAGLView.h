// The platform view the engine draws in: it owns the renderer (context and framebuffers), presents
// each finished frame (resolving multisampling and discarding what need not be kept), hands touches
// to the director's GL view in pixels, passes typed text to the text-input dispatcher while it is
// the first responder, and turns keyboard notifications into the dispatcher's keyboard events.
// Touch sets of any size are passed on, ten at a time. Main thread only.
#pragma once

#include "host/GLContext.h"
#include "host/Keyboard.h"
#include "host/NotificationCenter.h"
#include "host/TextInput.h"
#include "host/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KLESRenderer;

class KLEAGLView : public host::View, public host::TextInput {
public:
    // The touches passed to the GL view in one call.
    static constexpr int kMaxTouchesPerCall = 10;
    // GL formats the view's settings turn into.
    static constexpr unsigned kGLRGBA8 = 0x8058;
    static constexpr unsigned kGLRGB565 = 0x8D62;

    // Null when the surface cannot be set up. The shorter forms: RGB565, no depth buffer, no
    // retained backing, no share group, no multisampling.
    static std::shared_ptr<KLEAGLView> viewWithFrame(const host::Rect& frame);
    static std::shared_ptr<KLEAGLView> viewWithFrame(const host::Rect& frame, const std::string& pixelFormat);
    static std::shared_ptr<KLEAGLView> viewWithFrame(const host::Rect& frame, const std::string& pixelFormat,
                                                     unsigned depthFormat);
    static std::shared_ptr<KLEAGLView> viewWithFrame(const host::Rect& frame, const std::string& pixelFormat,
                                                     unsigned depthFormat, bool preserveBackbuffer,
                                                     host::EAGLContext* sharegroup, bool multiSampling,
                                                     unsigned numberOfSamples);
    ~KLEAGLView() override;

    // Surface: the renderer made for the layer's settings; false (after the assertion message)
    // without OpenGL ES 2.0.
    bool setupSurfaceWithSharegroup(host::EAGLContext* sharegroup);
    // "EAGLColorFormat565" gives GL_RGB565, every other name GL_RGBA8.
    static unsigned convertPixelFormat(const std::string& pixelFormat);

    // Resizes the renderer to the layer (an incomplete framebuffer is logged) and draws one frame
    // at once, when the director has its GL view.
    void layoutSubviews() override;
    // The size in pixels.
    int getWidth() const;
    int getHeight() const;
    host::Size surfaceSize() const { return size_; }
    const std::string& pixelFormat() const { return pixelformat_; }
    unsigned depthFormat() const { return depthFormat_; }
    host::EAGLContext* context() const { return context_; }
    bool multiSampling() const { return multiSampling_; }
    void setMultiSampling(bool multiSampling) { multiSampling_ = multiSampling; }
    KLESRenderer* renderer() const { return renderer_.get(); }
    const host::EAGLLayer& layer() const { return layer_; }
    host::Point convertPointFromViewToSurface(const host::Point& point) const;
    host::Rect convertRectFromViewToSurface(const host::Rect& rect) const;

    // Presents the frame the engine drew.
    void swapBuffers();

    // Touches, in pixels from the top left, to the director's GL view.
    void touchesBegan(const std::vector<host::Touch*>& touches) override;
    void touchesMoved(const std::vector<host::Touch*>& touches) override;
    void touchesEnded(const std::vector<host::Touch*>& touches) override;
    void touchesCancelled(const std::vector<host::Touch*>& touches) override;
    // A text field among the subviews that is the first responder resigns (there is none here).
    void handleTouchesAfterKeyboardShow();

    // Text input: refused until explicitly asked for (becomeFirstResponder), as the engine turns the
    // keyboard on and off through the GL view.
    bool canBecomeFirstResponder() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText() override;
    bool hasText() override { return false; }
    host::Rect caretRectForPosition() const { return caretRect_; }
    const std::optional<std::string>& markedText() const { return markedText_; }

    // Keyboard notifications: observed once the view is in a window.
    void didMoveToWindow() override;
    void onUIKeyboardNotification(const std::string& name, const host::KeyboardNotificationInfo* info);
    // Moves the frame away from a keyboard of that height; the other re-sends the last will-show.
    // Nothing calls either: they serve an on-screen text field, which this program has not.
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void doAnimationWhenAnotherEditBeClicked();
    bool isKeyboardShown() const { return isKeyboardShown_; }
    const std::optional<host::KeyboardNotificationInfo>& keyboardShowNotification() const
    {
        return keyboardShowNotification_;
    }
    void setKeyboardShowNotification(const std::optional<host::KeyboardNotificationInfo>& info)
    {
        keyboardShowNotification_ = info;
    }

    // The discard call the view makes after each frame (tests count through it); null restores
    // the GL's.
    using DiscardFramebuffer = void (*)(unsigned target, int count, const unsigned* attachments);
    static void setDiscardFramebufferFunction(DiscardFramebuffer discard);

private:
    KLEAGLView(const host::Rect& frame, const std::string& pixelFormat, unsigned depthFormat, bool preserveBackbuffer,
               bool multiSampling, unsigned numberOfSamples);
    void updateLayer();
    enum class TouchCall { Begin, Move, End, Cancel };
    void passTouches(const std::vector<host::Touch*>& touches, TouchCall call);
    // The view's frame as the device's (portrait) window coordinates give it.
    host::Size frameInDeviceCoordinates() const;

    std::unique_ptr<KLESRenderer> renderer_; // owned
    host::EAGLContext* context_ = nullptr;   // the renderer's
    host::EAGLLayer layer_;
    std::string pixelformat_;
    unsigned depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    host::Size size_;
    bool discardFramebufferSupported_ = false;
    bool multiSampling_ = false;
    unsigned requestedSamples_ = 0;
    bool isUseUITextField = true;
    std::optional<std::string> markedText_;
    host::Rect caretRect_;
    host::Rect originalRect_;
    std::optional<host::KeyboardNotificationInfo> keyboardShowNotification_;
    bool isKeyboardShown_ = false;
    std::vector<host::NotificationCenter::Token> observers_;
};
