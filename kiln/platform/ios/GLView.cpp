/*
 * Creates the engine's view and holds a shared KLEAGLView. Both creation paths store the view
 * through adoptView, which takes the frame size from the view's width and height. create also
 * builds a full-screen view through initWithFullScreen and initWithRect. The remaining methods
 * forward to the held view and do nothing once end has released it.
 */
#include "kiln/platform/ios/GLView.h"

#include "host/Application.h"
#include "host/GLContext.h"
#include "host/Screen.h"
#include "kiln/platform/ios/KLDirectorCaller.h"
#include "kiln/platform/ios/KLEAGLView.h"

namespace kiln {

namespace {

// The depth format passed when initWithRect builds its own view.
constexpr unsigned kDepth24Stencil8 = 0x88F0;

} // namespace

GLView* GLView::createWithEAGLView(const std::shared_ptr<KLEAGLView>& view)
{
    auto* glView = new GLView();
    glView->adoptView(view);
    glView->autorelease();
    return glView;
}

GLView* GLView::create(const std::string& viewName)
{
    auto* glView = new GLView();
    // A failed init has not been autoreleased yet, so the object is deleted directly.
    if (!glView->initWithFullScreen(viewName)) {
        delete glView;
        return nullptr;
    }
    glView->autorelease();
    return glView;
}

bool GLView::initWithFullScreen(const std::string& viewName)
{
    // The screen bounds are used from the origin, so the view covers the whole screen.
    const host::Rect bounds = host::Screen::mainScreen().bounds();
    return initWithRect(
        viewName, Rect(0.0f, 0.0f, static_cast<float>(bounds.size.width), static_cast<float>(bounds.size.height)));
}

bool GLView::initWithRect(const std::string& /*viewName*/, const Rect& rect)
{
    const host::Rect frame = host::makeRect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    std::shared_ptr<KLEAGLView> view =
        KLEAGLView::viewWithFrame(frame, host::kEAGLColorFormatRGB565, kDepth24Stencil8, false, nullptr, false, 0);
    if (!view)
        return false;
    view->setMultipleTouchEnabled(true);
    adoptView(view);
    // In no window, so no layout pass would ever give the renderbuffers their storage. The
    // director does not have this view yet, so nothing is drawn.
    view->layoutIfNeeded();
    return true;
}

void GLView::adoptView(const std::shared_ptr<KLEAGLView>& view)
{
    _eaglView = view;
    // A null view is stored as null and leaves the frame size unchanged.
    if (!view)
        return;
    const float width = static_cast<float>(view->getWidth());
    const float height = static_cast<float>(view->getHeight());
    setFrameSize(width, height);
}

GLView::~GLView() { _eaglView.reset(); }

void GLView::end()
{
    // The frame driver goes first, then the view is removed and released, and only then is the
    // host application asked to terminate.
    KLDirectorCaller::destroy();
    if (_eaglView) {
        _eaglView->removeFromSuperview();
        _eaglView.reset();
    }
    host::Application::shared().terminate();
}

// Ready means a view is held; this is false after end.
bool GLView::isOpenGLReady() { return _eaglView != nullptr; }

void GLView::swapBuffers()
{
    if (_eaglView)
        _eaglView->swapBuffers();
}

void GLView::setIMEKeyboardState(bool open)
{
    // Without a view, keyboard requests are ignored.
    if (!_eaglView)
        return;
    if (open)
        _eaglView->becomeFirstResponder();
    else
        _eaglView->resignFirstResponder();
}

} // namespace kiln
