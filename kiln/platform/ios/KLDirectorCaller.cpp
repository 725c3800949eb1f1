#include "kiln/platform/ios/KLDirectorCaller.h"

#include "host/RunLoop.h"
#include "kiln/platform/ios/GLView.h"
#include "kiln/platform/ios/KLEAGLView.h"
#include "kiln/scene/main/Director.h"

namespace {

KLDirectorCaller* s_shared = nullptr;

} // namespace

KLDirectorCaller* KLDirectorCaller::sharedDirectorCaller()
{
    if (!s_shared)
        s_shared = new KLDirectorCaller();
    return s_shared;
}

KLDirectorCaller* KLDirectorCaller::existingDirectorCaller() { return s_shared; }

void KLDirectorCaller::destroy()
{
    KLDirectorCaller* caller = s_shared;
    if (!caller)
        return;
    s_shared = nullptr;
    caller->stopMainLoop();
    // The director ends inside a frame of this driver: the frame is still running on the stack.
    if (caller->_inFrame)
        caller->_destroyAfterFrame = true;
    else
        delete caller;
}

KLDirectorCaller::KLDirectorCaller() = default;

KLDirectorCaller::~KLDirectorCaller() = default;

void KLDirectorCaller::startMainLoop()
{
    stopMainLoop();
    _displayLink = std::make_unique<host::DisplayLink>([this] { doCaller(); });
    _displayLink->setFrameInterval(_interval);
    _displayLink->addToRunLoop(host::RunLoop::main());
}

void KLDirectorCaller::stopMainLoop()
{
    if (_displayLink)
        _displayLink->invalidate();
    _displayLink.reset();
}

void KLDirectorCaller::setAnimationInterval(double seconds)
{
    stopMainLoop();
    _interval = static_cast<int>(seconds * 60.0);
    startMainLoop();
}

void KLDirectorCaller::doCaller()
{
    kiln::Director* director = kiln::Director::getInstance();
    // Without a view there is no context to draw with, and nothing to draw on.
    auto* glView = dynamic_cast<kiln::GLView*>(director->getOpenGLView());
    if (!glView || !glView->getEAGLView())
        return;
    host::EAGLContext::setCurrentContext(glView->getEAGLView()->context());
    // Events and work the run loop handled since the last frame may have changed what the scene
    // shows, also while the director is paused and would otherwise keep the frame on screen. The
    // program's main thread runs nothing else between frames (a layout draws by itself, touches are
    // events), so an unchanged paused frame need not be drawn again.
    director->setSkipUnchangedPausedFrames(true);
    const uint64_t work = host::RunLoop::main().workCount();
    if (work != _seenWork) {
        _seenWork = work;
        director->setNeedsRedraw();
    }
    _inFrame = true;
    director->mainLoop();
    _inFrame = false;
    if (_destroyAfterFrame)
        delete this;
}
