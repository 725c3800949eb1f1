/*
 * Sets up a KLES2Renderer whose context the view borrows, then uses it in three places:
 * layoutSubviews resizes the renderer to the layer and draws a frame, swapBuffers resolves,
 * discards and presents each finished frame, and the engine receives touches in pixels through the
 * director's GL view. Typed and marked text goes to the IME dispatcher only while the view is the
 * first responder. Keyboard notifications, observed once the view is in a window, have their
 * frames oriented, scaled and moved by the viewport into engine units before being dispatched. The
 * will-show and did-show handling also sets the caret rectangle, the shown flag and the stored
 * will-show.
 */
#include "kiln/platform/ios/KLEAGLView.h"

#include "host/Log.h"
#include "host/Screen.h"
#include "host/StatusBar.h"
#include "host/Touch.h"
#include "host/Window.h"
#include "kiln/core/Log.h"
#include "kiln/platform/ios/KLES2Renderer.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/input/IMEDispatcher.h"
#include "kiln/scene/main/Director.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>

namespace {

// +[UIFont smallSystemFontSize].
constexpr double kSmallSystemFontSize = 12.0;

// Shared by every view. While it is null, discardFramebuffer falls back to discardWithGL;
// setDiscardFramebufferFunction replaces it.
KLEAGLView::DiscardFramebuffer s_discard = nullptr;

void discardWithGL(unsigned target, int count, const unsigned* attachments)
{
    using Discard = void(GL_APIENTRYP)(GLenum, GLsizei, const GLenum*);
    // Looked up once, on the first discard, and kept for the life of the process: the extension's
    // entry point if EGL returns one, otherwise the core glInvalidateFramebuffer.
    static const Discard discard = [] {
        auto function = reinterpret_cast<Discard>(eglGetProcAddress("glDiscardFramebufferEXT"));
        return function ? function : reinterpret_cast<Discard>(glInvalidateFramebuffer);
    }();
    discard(target, count, attachments);
}

void discardFramebuffer(unsigned target, int count, const unsigned* attachments)
{
    (s_discard ? s_discard : discardWithGL)(target, count, attachments);
}

// Reads one error flag per call; any further recorded errors stay queued for later glGetError
// calls.
void reportGLError(const char* method, int line)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        printf("OpenGL error 0x%04X in %s %d\n", error, method, line);
}

// Null until the director has a GL view, so every caller checks the result before using it.
kiln::GLViewProtocol* directorView() { return kiln::Director::getInstance()->getOpenGLView(); }

host::Rect scaled(const host::Rect& r, double sx, double sy)
{
    // Origin and size are scaled alike: (10, 20, 30, 40) with sx 2 and sy 0.5 gives (20, 10, 60,
    // 20).
    return host::makeRect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
}

kiln::Rect toEngine(const host::Rect& r)
{
    return kiln::Rect(static_cast<float>(r.origin.x), static_cast<float>(r.origin.y), static_cast<float>(r.size.width),
                      static_cast<float>(r.size.height));
}

bool isLandscape(host::InterfaceOrientation o)
{
    // Only the two landscape values count; portrait, upside-down and any other orientation give
    // false.
    return o == host::InterfaceOrientation::LandscapeLeft || o == host::InterfaceOrientation::LandscapeRight;
}

} // namespace

// Creation

std::shared_ptr<KLEAGLView> KLEAGLView::viewWithFrame(const host::Rect& frame)
{
    return viewWithFrame(frame, host::kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

std::shared_ptr<KLEAGLView> KLEAGLView::viewWithFrame(const host::Rect& frame, const std::string& pixelFormat)
{
    return viewWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

std::shared_ptr<KLEAGLView> KLEAGLView::viewWithFrame(const host::Rect& frame, const std::string& pixelFormat,
                                                      unsigned depthFormat)
{
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

std::shared_ptr<KLEAGLView> KLEAGLView::viewWithFrame(const host::Rect& frame, const std::string& pixelFormat,
                                                      unsigned depthFormat, bool preserveBackbuffer,
                                                      host::EAGLContext* sharegroup, bool multiSampling,
                                                      unsigned numberOfSamples)
{
    // The constructor is private, so the shared pointer is built from new rather than make_shared.
    std::shared_ptr<KLEAGLView> view(
        new KLEAGLView(frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling, numberOfSamples));
    // When setup fails, the shared pointer deletes the half-made view as it goes out of scope.
    if (!view->setupSurfaceWithSharegroup(sharegroup))
        return nullptr;
    // doAnimationWhenKeyboardMoveWithDuration always shifts from this rectangle, so it must hold
    // the frame as created.
    view->originalRect_ = frame;
    view->keyboardShowNotification_.reset();
    // The drawable gets the screen's full pixel resolution.
    view->setContentScaleFactor(host::Screen::mainScreen().scale());
    return view;
}

KLEAGLView::KLEAGLView(const host::Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                       bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples)
    : host::View(frame), pixelformat_(pixelFormat), depthFormat_(depthFormat), preserveBackbuffer_(preserveBackbuffer),
      multiSampling_(multiSampling), requestedSamples_(numberOfSamples)
{}

KLEAGLView::~KLEAGLView()
{
    // Removed first because each observer's callback captures this raw pointer.
    for (host::NotificationCenter::Token token : observers_)
        host::NotificationCenter::defaultCenter().removeObserver(token);
    // Releasing the renderer also releases the context that context_ points to.
    renderer_.reset();
    keyboardShowNotification_.reset();
}

// Surface

bool KLEAGLView::setupSurfaceWithSharegroup(host::EAGLContext* sharegroup)
{
    setOpaque(true);
    layer_.opaque = true;
    layer_.retainedBacking = preserveBackbuffer_;
    layer_.colorFormat = pixelformat_;
    // Sizes the layer in pixels from the current bounds and scale before the renderer is created
    // for it.
    updateLayer();
    renderer_ = KLES2Renderer::create(depthFormat_, convertPixelFormat(pixelformat_), sharegroup, multiSampling_,
                                      requestedSamples_);
    if (!renderer_) {
        host::platformLog("*** %s (%s:%d)", "OpenGL ES 2.O is required.", __FILE__, __LINE__);
        return false;
    }
    // context_ is borrowed and stays valid only while renderer_ holds the renderer.
    context_ = renderer_->context();
    // Set unconditionally here, so after a successful setup swapBuffers discards on every frame.
    discardFramebufferSupported_ = true;
    reportGLError(__PRETTY_FUNCTION__, __LINE__);
    return true;
}

unsigned KLEAGLView::convertPixelFormat(const std::string& pixelFormat)
{
    return pixelFormat == host::kEAGLColorFormatRGB565 ? kGLRGB565 : kGLRGBA8;
}

void KLEAGLView::updateLayer()
{
    layer_.pixelWidth = getWidth();
    layer_.pixelHeight = getHeight();
}

// A layout before the surface is set up has no GL objects to resize.
void KLEAGLView::layoutSubviews()
{
    if (!renderer_)
        return;
    updateLayer();
    // Must be current before resizeFromLayer makes its GL calls, because the names belong to this
    // context.
    host::EAGLContext::setCurrentContext(context_);
    // An incomplete framebuffer is only logged: the size is still taken and the frame is still
    // drawn.
    if (!renderer_->resizeFromLayer(layer_))
        kiln::log("KLEAGLView: the framebuffer is not complete at %dx%d", layer_.pixelWidth, layer_.pixelHeight);
    // size_ is the backing size in pixels, which the conversions below and the blit in swapBuffers
    // use.
    size_ = renderer_->backingSize();
    // The engine draws only once the director has its view: a layout before that has nothing to draw.
    kiln::Director* director = kiln::Director::getInstance();
    if (director->getOpenGLView())
        director->drawScene();
}

int KLEAGLView::getWidth() const
{
    // Bounds are truncated to whole points before scaling and again after: 321 points at scale 1.5
    // gives 481.5, then 481.
    return static_cast<int>(static_cast<int>(bounds().size.width) * contentScaleFactor());
}

int KLEAGLView::getHeight() const
{
    return static_cast<int>(static_cast<int>(bounds().size.height) * contentScaleFactor());
}

host::Point KLEAGLView::convertPointFromViewToSurface(const host::Point& point) const
{
    const host::Rect b = bounds();
    // Maps view coordinates onto the surface by ratio: (160, 240) in 320x480 bounds with a 640x960
    // surface gives (320, 480). Bounds of zero width or height make the doubles infinite or NaN.
    return host::Point{(point.x - b.origin.x) / b.size.width * size_.width,
                       (point.y - b.origin.y) / b.size.height * size_.height};
}

host::Rect KLEAGLView::convertRectFromViewToSurface(const host::Rect& rect) const
{
    const host::Rect b = bounds();
    // The origin is offset by the bounds origin and then scaled; the size is only scaled.
    return host::makeRect((rect.origin.x - b.origin.x) / b.size.width * size_.width,
                          (rect.origin.y - b.origin.y) / b.size.height * size_.height,
                          rect.size.width / b.size.width * size_.width,
                          rect.size.height / b.size.height * size_.height);
}

// Presenting

void KLEAGLView::swapBuffers()
{
    // Without a renderer there is no context and no framebuffer to present.
    if (!renderer_)
        return;
    // A multisampled frame is drawn into the MSAA framebuffer. It is resolved into the default
    // framebuffer over the full surface, and GL_NEAREST suffices because source and target sizes
    // are equal.
    if (multiSampling_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer_->msaaFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer_->defaultFramebuffer());
        const GLint w = static_cast<GLint>(size_.width), h = static_cast<GLint>(size_.height);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // After the resolve, the MSAA contents and the depth are never read again, so discarding them
    // lets GL skip writing them back.
    if (discardFramebufferSupported_) {
        if (multiSampling_) {
            if (depthFormat_) {
                const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
                // The read framebuffer is still the MSAA one bound for the blit.
                discardFramebuffer(GL_READ_FRAMEBUFFER, 2, attachments);
            } else {
                const GLenum attachments[] = {GL_COLOR_ATTACHMENT0};
                discardFramebuffer(GL_READ_FRAMEBUFFER, 1, attachments);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, renderer_->colorRenderbuffer());
        } else if (depthFormat_) {
            // The surface's own framebuffer names its buffers, not attachment points.
            const GLenum attachments[] = {renderer_->defaultFramebuffer() ? GLenum(GL_DEPTH_ATTACHMENT)
                                                                          : GLenum(GL_DEPTH)};
            discardFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
    }
    // The context presents the layer's renderbuffer by its name, whatever is bound now.
    context_->presentRenderbuffer(GL_RENDERBUFFER);
    // The resolve left the default framebuffer as the draw target; rebinding the MSAA one makes
    // the next frame draw into it again.
    if (multiSampling_)
        glBindFramebuffer(GL_FRAMEBUFFER, renderer_->msaaFramebuffer());
}

// Touches

void KLEAGLView::passTouches(const std::vector<host::Touch*>& touches, TouchCall call)
{
    // Touches are dropped until the director has a GL view.
    kiln::GLViewProtocol* view = directorView();
    if (!view)
        return;
    // The GL view takes arrays of at most ten: larger sets go in further calls.
    for (size_t start = 0; start < touches.size(); start += kMaxTouchesPerCall) {
        // Zero-filled; only the first count entries are read.
        intptr_t ids[kMaxTouchesPerCall] = {};
        float xs[kMaxTouchesPerCall] = {};
        float ys[kMaxTouchesPerCall] = {};
        const size_t count = std::min(touches.size() - start, static_cast<size_t>(kMaxTouchesPerCall));
        for (size_t i = 0; i < count; ++i) {
            host::Touch* touch = touches[start + i];
            const host::Point p = touch->locationInView(this);
            // The touch object's address serves as its id, so the same object gives the same id in
            // every phase.
            ids[i] = reinterpret_cast<intptr_t>(touch);
            // Points become pixels: (100, 50) at scale 2 is passed as (200, 100).
            xs[i] = static_cast<float>(p.x * contentScaleFactor());
            ys[i] = static_cast<float>(p.y * contentScaleFactor());
        }
        const int n = static_cast<int>(count);
        switch (call) {
        case TouchCall::Begin:
            view->handleTouchesBegin(n, ids, xs, ys);
            break;
        case TouchCall::Move:
            view->handleTouchesMove(n, ids, xs, ys);
            break;
        case TouchCall::End:
            view->handleTouchesEnd(n, ids, xs, ys);
            break;
        case TouchCall::Cancel:
            view->handleTouchesCancel(n, ids, xs, ys);
            break;
        }
    }
}

void KLEAGLView::touchesBegan(const std::vector<host::Touch*>& touches)
{
    // A new touch while the keyboard is up first gives a text field the chance to resign.
    if (isKeyboardShown_)
        handleTouchesAfterKeyboardShow();
    passTouches(touches, TouchCall::Begin);
}

void KLEAGLView::touchesMoved(const std::vector<host::Touch*>& touches) { passTouches(touches, TouchCall::Move); }

void KLEAGLView::touchesEnded(const std::vector<host::Touch*>& touches) { passTouches(touches, TouchCall::End); }

void KLEAGLView::touchesCancelled(const std::vector<host::Touch*>& touches) { passTouches(touches, TouchCall::Cancel); }

void KLEAGLView::handleTouchesAfterKeyboardShow()
{
    // The platform's text field class is looked up by name; this program has none, so no subview
    // can be one.
}

// Text input

bool KLEAGLView::canBecomeFirstResponder()
{
    // Pending marked text is cleared whenever this is asked, even when the answer is no.
    markedText_.reset();
    return !isUseUITextField;
}

bool KLEAGLView::becomeFirstResponder()
{
    // Cleared before the base call, so canBecomeFirstResponder answers true from here on.
    isUseUITextField = false;
    return host::View::becomeFirstResponder();
}

bool KLEAGLView::resignFirstResponder()
{
    // Set back so the view refuses first responder again until becomeFirstResponder is next
    // called.
    isUseUITextField = true;
    return host::View::resignFirstResponder();
}

void KLEAGLView::insertText(const std::string& text)
{
    // Committed text replaces the pending marked text, which is dropped without being dispatched.
    markedText_.reset();
    kiln::IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
}

void KLEAGLView::deleteBackward()
{
    markedText_.reset();
    kiln::IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

// Only stored; nothing reaches the dispatcher until unmarkText commits it.
void KLEAGLView::setMarkedText(const std::string& text) { markedText_ = text; }

void KLEAGLView::unmarkText()
{
    // With nothing marked, nothing is sent.
    if (!markedText_)
        return;
    // Copied before the reset, so the text outlives it.
    const std::string text = *markedText_;
    markedText_.reset();
    kiln::IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
}

// Keyboard

void KLEAGLView::didMoveToWindow()
{
    // Registers only once, and only with a window: later moves, including moves out of a window,
    // add nothing.
    if (!observers_.empty() || !window())
        return;
    auto& center = host::NotificationCenter::defaultCenter();
    // Not held: the observers go in the destructor, before the view does.
    for (const char* name : {host::kKeyboardWillShowNotification, host::kKeyboardDidShowNotification,
                             host::kKeyboardWillHideNotification, host::kKeyboardDidHideNotification}) {
        // Each token is kept so the destructor can remove exactly these observers.
        observers_.push_back(center.addObserver(name, [this](const std::string& n, const void* object) {
            onUIKeyboardNotification(n, static_cast<const host::KeyboardNotificationInfo*>(object));
        }));
    }
}

host::Size KLEAGLView::frameInDeviceCoordinates() const
{
    const host::Size size = frame().size;
    // Width and height swap in landscape: a 480x320 frame is reported as 320x480.
    return isLandscape(host::statusBarOrientation()) ? host::Size{size.height, size.width} : size;
}

void KLEAGLView::onUIKeyboardNotification(const std::string& name, const host::KeyboardNotificationInfo* info)
{
    // A notification without its frames says nothing.
    if (!info)
        return;
    kiln::GLViewProtocol* glView = directorView();
    if (!glView)
        return;
    host::Rect begin = info->frameBegin;
    host::Rect end = info->frameEnd;
    const host::Size frameSize = frameInDeviceCoordinates();
    const double fw = frameSize.width;
    double fh = frameSize.height;

    // Converts a keyboard rectangle into view coordinates with the origin at the bottom left, per
    // orientation. In portrait, a keyboard at y 264 and 216 high in a 480-high frame maps to y 480
    // - 264 - 216 = 0. Any other orientation leaves the rectangle unchanged.
    const auto orient = [&](const host::Rect& r) -> host::Rect {
        const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
        switch (host::statusBarOrientation()) {
        case host::InterfaceOrientation::Portrait:
            return host::makeRect(x, fh - y - h, w, h);
        case host::InterfaceOrientation::PortraitUpsideDown:
            return host::makeRect(fw - x - w, y, w, h);
        case host::InterfaceOrientation::LandscapeRight:
            return host::makeRect(y, x, h, w);
        case host::InterfaceOrientation::LandscapeLeft:
            return host::makeRect(y, fw - x - w, h, w);
        }
        return r;
    };
    begin = orient(begin);
    end = orient(end);
    // In landscape, the caret computation below uses fw in place of fh.
    if (isLandscape(host::statusBarOrientation()))
        fh = fw;

    // Only a scale of exactly 2.0 doubles the rectangles; any other scale leaves them in points.
    if (contentScaleFactor() == 2.0) {
        begin = scaled(begin, 2.0, 2.0);
        end = scaled(end, 2.0, 2.0);
    }
    // Read literally: y grows by the (negative) origin, the heights shrink by it.
    const double o = glView->getViewPortRect().origin.y;
    if (o < 0.0) {
        begin.origin.y += o;
        begin.size.height -= o;
        end.size.height -= o;
    }
    // Divides by the GL view's scale to reach design units: with a scale of 2, every rectangle is
    // halved.
    const double sx = 1.0 / glView->getScaleX();
    const double sy = 1.0 / glView->getScaleY();
    begin = scaled(begin, sx, sy);
    end = scaled(end, sx, sy);

    kiln::IMEKeyboardNotificationInfo notification;
    notification.begin = toEngine(begin);
    notification.end = toEngine(end);
    notification.duration = static_cast<float>(info->animationDuration);
    kiln::IMEDispatcher* dispatcher = kiln::IMEDispatcher::sharedDispatcher();
    if (name == host::kKeyboardWillShowNotification) {
        // Kept so that doAnimationWhenAnotherEditBeClicked can post it again.
        keyboardShowNotification_ = *info;
        dispatcher->dispatchKeyboardWillShow(notification);
    } else if (name == host::kKeyboardDidShowNotification) {
        dispatcher->dispatchKeyboardDidShow(notification);
        caretRect_ = end;
        // Puts the caret one small font size above the keyboard's top: with fh 480 and an end
        // rectangle at y 0 and 216 high, y = 480 - (216 + 12) = 252.
        caretRect_.origin.y = fh - (end.origin.y + end.size.height + kSmallSystemFontSize);
        caretRect_.size.height = 0.0;
        isKeyboardShown_ = true;
    } else if (name == host::kKeyboardWillHideNotification) {
        dispatcher->dispatchKeyboardWillHide(notification);
    } else if (name == host::kKeyboardDidHideNotification) {
        // The caret is cleared before the did-hide event goes out, so the event's receivers
        // already see it empty.
        caretRect_ = host::Rect();
        dispatcher->dispatchKeyboardDidHide(notification);
        isKeyboardShown_ = false;
    }
}

void KLEAGLView::doAnimationWhenKeyboardMoveWithDuration(float /*duration*/, float distance)
{
    kiln::GLViewProtocol* glView = directorView();
    // Without a GL view the scale is 1.
    double scale = glView ? glView->getScaleY() : 1.0;
    if (contentScaleFactor() == 2.0)
        scale /= 2.0;
    // A negative distance clamps to 0 and puts the frame back at its original place. For example,
    // distance 100 with scaleY 2 at content scale 2 moves it by 100.
    const double d = std::max(distance, 0.0f) * scale;
    // Always starts from the frame as created, so repeated calls replace each other and never add
    // up.
    host::Rect moved = originalRect_;
    switch (host::statusBarOrientation()) {
    case host::InterfaceOrientation::Portrait:
        moved.origin.y -= d;
        break;
    case host::InterfaceOrientation::PortraitUpsideDown:
        moved.origin.y += d;
        break;
    case host::InterfaceOrientation::LandscapeRight:
        moved.origin.x += d;
        break;
    case host::InterfaceOrientation::LandscapeLeft:
        moved.origin.x -= d;
        break;
    default:
        // Any other orientation leaves the frame where it is.
        return;
    }
    // No animation on the desktop: the frame takes its place at once.
    setFrame(moved);
}

void KLEAGLView::doAnimationWhenAnotherEditBeClicked()
{
    if (keyboardShowNotification_) {
        // Copied to a local so the pointer passed to the notification center stays valid while it
        // is posted; it reaches onUIKeyboardNotification through the observers.
        const host::KeyboardNotificationInfo info = *keyboardShowNotification_;
        host::NotificationCenter::defaultCenter().postNotification(host::kKeyboardWillShowNotification, &info);
    }
}

// A null argument restores the GL path through discardWithGL.
void KLEAGLView::setDiscardFramebufferFunction(DiscardFramebuffer discard) { s_discard = discard; }
