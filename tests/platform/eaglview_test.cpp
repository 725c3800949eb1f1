// The OpenGL view: touches to the director's GL view in pixels (ten at a time, one identity per
// finger, a second finger dropped without multiple touch), presenting into the screen's output with
// one depth discard, typed and composed text to the text-input dispatcher, and keyboard notifications
// turned into design-point rectangles for each orientation, scale and viewport.
#include "host/Application.h"
#include "host/FrameCapture.h"
#include "host/HostConfig.h"
#include "host/Keyboard.h"
#include "host/Screen.h"
#include "host/StatusBar.h"
#include "host/Touch.h"
#include "host/Window.h"
#include "kiln/platform/ios/KLEAGLView.h"
#include "kiln/platform/ios/KLESRenderer.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/input/IMEDispatcher.h"
#include "kiln/scene/main/Director.h"
#include "tests/support/core/GLTestContext.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The depth and stencil format passed to every test view.
constexpr unsigned kDepth24Stencil8 = 0x88F0;

// The director's view in these tests: records what the OpenGL view hands it, with the viewport and
// scale a test chooses.
class RecordingGLView : public kiln::GLViewProtocol {
public:
    struct Call {
        std::string phase;
        // One entry per touch in the batch; ids, xs and ys share one index.
        std::vector<intptr_t> ids;
        std::vector<float> xs;
        std::vector<float> ys;
    };

    // Sized like the screen so touches and keyboard rectangles fall inside the view, and
    // autoreleased like the engine's own views.
    static RecordingGLView* create()
    {
        auto* view = new RecordingGLView();
        view->setFrameSize(1024, 768);
        view->autorelease();
        return view;
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void handleTouchesBegin(int n, intptr_t ids[], float xs[], float ys[]) override { record("began", n, ids, xs, ys); }
    void handleTouchesMove(int n, intptr_t ids[], float xs[], float ys[]) override { record("moved", n, ids, xs, ys); }
    void handleTouchesEnd(int n, intptr_t ids[], float xs[], float ys[]) override { record("ended", n, ids, xs, ys); }
    void handleTouchesCancel(int n, intptr_t ids[], float xs[], float ys[]) override
    {
        record("cancelled", n, ids, xs, ys);
    }

    // Sets the viewport and both scales that turning keyboard rectangles into design points reads;
    // originY below zero moves the viewport below the screen.
    void setViewport(float originY, float scale)
    {
        _viewPortRect = kiln::Rect(0, originY, 1024 * scale, 768 * scale);
        _scaleX = _scaleY = scale;
    }

    std::vector<Call> calls;

private:
    void record(const char* phase, int n, intptr_t ids[], float xs[], float ys[])
    {
        // Copies the handed arrays, since they only live through the call.
        calls.push_back({phase, std::vector<intptr_t>(ids, ids + n), std::vector<float>(xs, xs + n),
                         std::vector<float>(ys, ys + n)});
    }
};

class RecordingIME : public kiln::IMEDelegate {
public:
    // Stores each insertion as a string of the given length, so text that isn't null-terminated is
    // kept whole.
    void insertText(const char* text, size_t length) override { inserted.emplace_back(text, length); }
    void deleteBackward() override { ++deletions; }
    void keyboardWillShow(kiln::IMEKeyboardNotificationInfo& info) override { record("willShow", info); }
    void keyboardDidShow(kiln::IMEKeyboardNotificationInfo& info) override { record("didShow", info); }
    void keyboardWillHide(kiln::IMEKeyboardNotificationInfo& info) override { record("willHide", info); }
    void keyboardDidHide(kiln::IMEKeyboardNotificationInfo& info) override { record("didHide", info); }

    std::vector<std::string> inserted;
    int deletions = 0;
    std::vector<std::pair<std::string, kiln::IMEKeyboardNotificationInfo>> notifications;

private:
    void record(const char* what, const kiln::IMEKeyboardNotificationInfo& info)
    {
        notifications.emplace_back(what, info);
    }
};

class EAGLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts headless on a 1024 × 768 screen at scale 1, landscape-right, with the
        // view inside a key, visible window and laid out.
        host::hostConfig().headless = true;
        ASSERT_TRUE(kiln::test::ensureGLContext());
        host::Screen::mainScreen().configure(1024, 768, 1);
        host::setStatusBarOrientation(host::InterfaceOrientation::LandscapeRight);
        director = kiln::Director::getInstance();
        view = KLEAGLView::viewWithFrame(host::makeRect(0, 0, 1024, 768), host::kEAGLColorFormatRGBA8, kDepth24Stencil8,
                                         false, nullptr, false, 0);
        ASSERT_NE(view, nullptr);
        window = std::make_shared<host::Window>(host::makeRect(0, 0, 1024, 768));
        window->addSubview(view);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // Hides the keyboard and resets touch, capture and discard hooks so no observer or finger
        // leaks into the next test.
        host::Keyboard::hide();
        host::TouchInput::reset();
        host::FrameCapture::reset();
        // The discard hook is a plain function pointer into the global discards, so it is cleared
        // here.
        KLEAGLView::setDiscardFramebufferFunction(nullptr);
        window.reset();
        view.reset();
        kiln::test::ensureGLContext();
    }

    RecordingGLView* useRecordingGLView()
    {
        // Installs the recording view as the director's, so touches and keyboard frames arrive
        // there.
        RecordingGLView* glView = RecordingGLView::create();
        director->setOpenGLView(glView);
        return glView;
    }

    kiln::Director* director = nullptr;
    std::shared_ptr<KLEAGLView> view;
    std::shared_ptr<host::Window> window;
};

TEST_F(EAGLViewTest, TouchesReachTheGLViewInPixelsWithOneIdentityPerFinger)
{
    RecordingGLView* glView = useRecordingGLView();
    // With content scale 2, point (10, 20) arrives as pixel (20, 40) and the release at x = 12
    // arrives at 24.
    view->setContentScaleFactor(2.0);
    host::TouchInput::touchDown(1, 10, 20);
    host::TouchInput::touchMove(1, 11, 21);
    host::TouchInput::touchUp(1, 12, 22);
    ASSERT_EQ(glView->calls.size(), 3u);
    EXPECT_EQ(glView->calls[0].phase, "began");
    EXPECT_FLOAT_EQ(glView->calls[0].xs[0], 20.0f);
    EXPECT_FLOAT_EQ(glView->calls[0].ys[0], 40.0f);
    EXPECT_FLOAT_EQ(glView->calls[2].xs[0], 24.0f);
    // All three phases of one finger carry the same id.
    EXPECT_EQ(glView->calls[0].ids, glView->calls[1].ids);
    EXPECT_EQ(glView->calls[0].ids, glView->calls[2].ids);
}

TEST_F(EAGLViewTest, ASecondFingerWithoutMultipleTouchProducesNothing)
{
    RecordingGLView* glView = useRecordingGLView();
    // Multiple touch is off by default, so only the first finger's began reaches the view; the
    // second finger's whole sequence is dropped.
    ASSERT_FALSE(view->isMultipleTouchEnabled());
    host::TouchInput::touchDown(1, 10, 10);
    host::TouchInput::touchDown(2, 500, 500);
    host::TouchInput::touchMove(2, 510, 510);
    host::TouchInput::touchUp(2, 510, 510);
    ASSERT_EQ(glView->calls.size(), 1u);
    EXPECT_EQ(glView->calls[0].phase, "began");
}

TEST_F(EAGLViewTest, LargeTouchSetsArePassedTenAtATime)
{
    RecordingGLView* glView = useRecordingGLView();
    // 23 touches in one set arrive as batches of 10, 10 and 3, each id being the address of its
    // touch.
    std::vector<host::Touch> touches(23);
    std::vector<host::Touch*> set;
    for (host::Touch& t : touches)
        set.push_back(&t);
    view->touchesBegan(set);
    ASSERT_EQ(glView->calls.size(), 3u);
    EXPECT_EQ(glView->calls[0].ids.size(), 10u);
    EXPECT_EQ(glView->calls[1].ids.size(), 10u);
    EXPECT_EQ(glView->calls[2].ids.size(), 3u);
    EXPECT_EQ(glView->calls[2].ids.back(), reinterpret_cast<intptr_t>(&touches.back()));
}

// Touches with no GL view are dropped, not queued: after installing the view, only the new
// finger's began arrives.
TEST_F(EAGLViewTest, TouchesWithoutADirectorViewGoNowhere)
{
    director->setOpenGLView(nullptr);
    host::TouchInput::touchDown(1, 10, 10);
    host::TouchInput::touchUp(1, 10, 10);
    RecordingGLView* glView = useRecordingGLView();
    host::TouchInput::touchDown(2, 10, 10);
    EXPECT_EQ(glView->calls.size(), 1u);
}

// A plain function pointer cannot capture state, so the discard hook records into this global;
// each entry holds the target and its attachment list.
std::vector<std::pair<unsigned, std::vector<unsigned>>> discards;

void recordDiscard(unsigned target, int count, const unsigned* attachments)
{
    discards.emplace_back(target, std::vector<unsigned>(attachments, attachments + count));
}

TEST_F(EAGLViewTest, PresentingShowsTheFrameInTheScreensOutputAndDiscardsOnlyDepth)
{
    struct Case {
        const char* what;
        const char* format;
        bool onSurface;
    };
    // An RGBA8 view of the screen's size is drawn straight into the surface; an RGB565 one into
    // its own renderbuffer, copied into the surface when presented.
    for (const Case c :
         {Case{"RGBA8", host::kEAGLColorFormatRGBA8, true}, Case{"RGB565", host::kEAGLColorFormatRGB565, false}}) {
        SCOPED_TRACE(c.what);
        // The RGBA8 case reuses the fixture's view; the RGB565 case adds a second view to the
        // window and removes it at the end.
        std::shared_ptr<KLEAGLView> shown = view;
        if (!c.onSurface) {
            shown = KLEAGLView::viewWithFrame(host::makeRect(0, 0, 1024, 768), c.format, kDepth24Stencil8, false,
                                              nullptr, false, 0);
            ASSERT_NE(shown, nullptr);
            window->addSubview(shown);
            window->layoutIfNeeded();
        }
        const unsigned framebuffer = shown->renderer()->defaultFramebuffer();
        // Framebuffer 0 means the view draws straight into the surface; a renderbuffer view has a
        // framebuffer object of its own.
        EXPECT_EQ(framebuffer == 0, c.onSurface);
        discards.clear();
        KLEAGLView::setDiscardFramebufferFunction(recordDiscard);
        std::vector<uint8_t> topRow;
        host::FrameCapture::setObserver(
            [&](const host::CapturedFrame& frame) { topRow.assign(frame.pixels.begin(), frame.pixels.begin() + 4); });
        // The clears below must land in this view's context.
        ASSERT_TRUE(host::EAGLContext::setCurrentContext(shown->context()));
        // Blue on the screen's output first: only what is presented replaces it.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Red fills the whole frame, then a scissored clear turns rows 384 to 767 green; GL counts
        // rows from the bottom, so that is the top half.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, 1024, 768);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The top half green: the capture's row 0 is the top.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 384, 1024, 384);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // Presenting must discard the depth buffer exactly once and hand a frame whose row 0, the
        // top, is green.
        shown->swapBuffers();

        // The surface's own framebuffer names its depth buffer, a framebuffer object its attachment.
        ASSERT_EQ(discards.size(), 1u);
        EXPECT_EQ(discards[0].first, static_cast<unsigned>(GL_FRAMEBUFFER));
        EXPECT_EQ(discards[0].second,
                  std::vector<unsigned>{c.onSurface ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT)});
        EXPECT_EQ(topRow, (std::vector<uint8_t>{0, 255, 0, 255}));

        // The screen's output (the pbuffer's own framebuffer) shows the frame.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // After presenting, the view's own framebuffer is bound again.
        EXPECT_EQ(bound, static_cast<GLint>(framebuffer)) << "bindings restored";
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        uint8_t bottom[4] = {};
        // A pixel near the bottom of the screen's output reads red, not the blue cleared first, so
        // presenting replaced the output.
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
        EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
        if (shown != view)
            shown->removeFromSuperview();
    }
}

TEST_F(EAGLViewTest, PixelFormatNamesTurnIntoGLFormats)
{
    // RGBA8, the 565 name and an unknown name map to GL formats, an unknown one falling back to
    // the same format as RGBA8.
    EXPECT_EQ(KLEAGLView::convertPixelFormat(host::kEAGLColorFormatRGBA8), 0x8058u);
    EXPECT_EQ(KLEAGLView::convertPixelFormat("EAGLColorFormat565"), 0x8D62u);
    EXPECT_EQ(KLEAGLView::convertPixelFormat("x"), 0x8058u);
    EXPECT_EQ(view->getWidth(), 1024);
    EXPECT_EQ(view->surfaceSize().height, 768);
}

TEST_F(EAGLViewTest, TypedAndComposedTextReachesTheDispatcherOnlyAsFirstResponder)
{
    RecordingIME ime;
    kiln::IMEDispatcher* dispatcher = kiln::IMEDispatcher::sharedDispatcher();
    dispatcher->attachDelegate(&ime);
    dispatcher->setFocusedDelegate(&ime);

    EXPECT_FALSE(view->canBecomeFirstResponder());
    // becomeFirstResponder succeeds and shows the keyboard even though canBecomeFirstResponder
    // answers false.
    EXPECT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(host::Keyboard::isShown());

    // Unmarking commits the marked "ka" once; the second unmark finds nothing marked.
    view->setMarkedText("ka");
    view->unmarkText();
    view->unmarkText(); // nothing marked any more
    // "zz" is replaced by the inserted "x" and never reaches the delegate, so the delegate
    // receives only "ka" and "x".
    view->setMarkedText("zz");
    view->insertText("x");
    view->unmarkText(); // the marked text went with the insertion
    view->deleteBackward();
    EXPECT_EQ(ime.inserted, (std::vector<std::string>{"ka", "x"}));
    EXPECT_EQ(ime.deletions, 1);

    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(host::Keyboard::isShown());
    EXPECT_FALSE(view->canBecomeFirstResponder());
    dispatcher->detachDelegate(&ime);
}

TEST_F(EAGLViewTest, KeyboardFramesArriveInDesignPointsForEveryOrientationScaleAndViewport)
{
    using O = host::InterfaceOrientation;
    struct Case {
        const char* what;
        O orientation;
        double contentScale;
        float glScale;
        float originY;
        kiln::Rect end;
        kiln::Rect begin;
        double caretY;
    };
    // At scale 1 the shown keyboard is a 352-high strip at y 0, starting from the same strip below
    // at y -352.
    const kiln::Rect bottom(0, 0, 1024, 352);
    const kiln::Rect below(0, -352, 1024, 352);
    // Each case's caretY is 768 minus its end height minus 12, e.g. 768 - 352 - 12 = 404; matching
    // content and GL scales cancel, content scale 2 over GL scale 1 doubles the rectangles, and a
    // viewport at -10 adds 10 to the heights.
    const Case cases[] = {
        {"landscape right", O::LandscapeRight, 1, 1, 0, bottom, below, 404},
        {"landscape left", O::LandscapeLeft, 1, 1, 0, bottom, below, 404},
        {"portrait", O::Portrait, 1, 1, 0, bottom, below, 404},
        {"landscape right, scale 2", O::LandscapeRight, 2, 2, 0, bottom, below, 404},
        {"landscape left, scale 2", O::LandscapeLeft, 2, 2, 0, bottom, below, 404},
        {"portrait, scale 2", O::Portrait, 2, 2, 0, bottom, below, 404},
        {"content scale 2 on a GL view of scale 1", O::LandscapeRight, 2, 1, 0, kiln::Rect(0, 0, 2048, 704),
         kiln::Rect(0, -704, 2048, 704), 52},
        {"viewport below the screen", O::LandscapeRight, 1, 1, -10, kiln::Rect(0, 0, 1024, 362),
         kiln::Rect(0, -362, 1024, 362), 394},
        {"portrait, viewport below the screen", O::Portrait, 1, 1, -10, kiln::Rect(0, 0, 1024, 362),
         kiln::Rect(0, -362, 1024, 362), 394},
    };
    RecordingIME ime;
    kiln::IMEDispatcher::sharedDispatcher()->attachDelegate(&ime);
    RecordingGLView* glView = useRecordingGLView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ime.notifications.clear();
        host::setStatusBarOrientation(c.orientation);
        view->setContentScaleFactor(c.contentScale);
        glView->setViewport(c.originY, c.glScale);

        host::Keyboard::show();
        // Showing posts will-show and did-show, checked here through the second.
        ASSERT_EQ(ime.notifications.size(), 2u);
        EXPECT_EQ(ime.notifications[1].first, "didShow");
        const kiln::IMEKeyboardNotificationInfo& shown = ime.notifications[1].second;
        EXPECT_TRUE(shown.end.equals(c.end)) << shown.end.origin.x << "," << shown.end.origin.y << " "
                                             << shown.end.size.width << "x" << shown.end.size.height;
        EXPECT_TRUE(shown.begin.equals(c.begin)) << shown.begin.origin.y << " " << shown.begin.size.height;
        EXPECT_FLOAT_EQ(shown.duration, 0.25f);
        EXPECT_TRUE(view->isKeyboardShown());
        EXPECT_DOUBLE_EQ(view->caretRectForPosition().origin.y, c.caretY);
        EXPECT_DOUBLE_EQ(view->caretRectForPosition().size.height, 0.0);
        ASSERT_TRUE(view->keyboardShowNotification().has_value());

        host::Keyboard::hide();
        ASSERT_EQ(ime.notifications.size(), 4u);
        EXPECT_EQ(ime.notifications[3].first, "didHide");
        // Read literally, the viewport's offset moves only the begin rectangle's y: the hidden
        // keyboard's end keeps its y and grows by the offset.
        const kiln::Rect hiddenEnd = c.originY < 0 ? kiln::Rect(c.begin.origin.x, c.begin.origin.y - c.originY,
                                                                c.begin.size.width, c.begin.size.height)
                                                   : c.begin;
        EXPECT_TRUE(ime.notifications[3].second.end.equals(hiddenEnd));
        EXPECT_FALSE(view->isKeyboardShown());
        EXPECT_DOUBLE_EQ(view->caretRectForPosition().size.width, 0.0);
    }
    // Empty frames and zero duration, posted with the delegate still attached.
    host::Keyboard::post(host::kKeyboardDidShowNotification, host::Rect(), host::Rect(), 0);
    // A notification without its frames is ignored.
    host::NotificationCenter::defaultCenter().postNotification(host::kKeyboardDidHideNotification, nullptr);
    kiln::IMEDispatcher::sharedDispatcher()->detachDelegate(&ime);
}

} // namespace
