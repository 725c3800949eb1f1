// Touches and the life cycle as the desktop delivers them: the mouse and SDL fingers in points of the
// key window, SDL's synthetic events ignored, a second finger dropped on a view without multiple
// touch, touches staying with the view they began on; focus, minimising and quitting mapped onto the
// application delegate.
#include "host/Application.h"
#include "host/HostConfig.h"
#include "host/NotificationCenter.h"
#include "host/RunLoop.h"
#include "host/Screen.h"
#include "host/Touch.h"
#include "host/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One call to a touch handler: its phase, the Touch pointers as delivered, and each touch's
// location in the receiving view at that moment.
struct Delivery {
    std::string phase;
    std::vector<host::Touch*> touches;
    std::vector<host::Point> points;
};

class RecordingView : public host::View {
public:
    using host::View::View;
    void touchesBegan(const std::vector<host::Touch*>& t) override { record("began", t); }
    void touchesMoved(const std::vector<host::Touch*>& t) override { record("moved", t); }
    void touchesEnded(const std::vector<host::Touch*>& t) override { record("ended", t); }
    void touchesCancelled(const std::vector<host::Touch*>& t) override { record("cancelled", t); }

    std::vector<Delivery> deliveries;

private:
    // Locations are read during the call because the same Touch pointer carries every phase, as
    // the identity checks show. Reading it later would give only its final position.
    void record(const char* phase, const std::vector<host::Touch*>& touches)
    {
        Delivery d{phase, touches, {}};
        for (host::Touch* t : touches)
            d.points.push_back(t->locationInView(this));
        deliveries.push_back(d);
    }
};

// Records each life-cycle call in order, so tests can compare the sequence that events produce.
class RecordingDelegate : public host::ApplicationDelegate {
public:
    bool didFinishLaunching() override
    {
        calls.push_back("launch");
        return true;
    }
    void willResignActive() override { calls.push_back("resign"); }
    void didBecomeActive() override { calls.push_back("active"); }
    void didEnterBackground() override { calls.push_back("background"); }
    void willEnterForeground() override { calls.push_back("foreground"); }

    std::vector<std::string> calls;
};

class HostInputTest : public ::testing::Test {
protected:
    // Headless is set before beginRun. The screen is 1024x768 at scale 1, so a point equals a
    // pixel, and a full-window recording view in the key window gets any touch that no later
    // subview takes.
    void SetUp() override
    {
        host::hostConfig().headless = true;
        ASSERT_TRUE(host::beginRun());
        host::Screen::mainScreen().configure(1024, 768, 1);
        window = std::make_shared<host::Window>(host::Screen::mainScreen().bounds());
        view = std::make_shared<RecordingView>(host::makeRect(0, 0, 1024, 768));
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    // The window and view are released before endRun.
    void TearDown() override
    {
        window.reset();
        view.reset();
        host::endRun();
    }

    // Motion events carry the held buttons as a mask, and button events carry the button number.
    // The which field is how a caller marks an event as SDL's own mouse event made from a touch,
    // using SDL_TOUCH_MOUSEID.
    static SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
            // Only the left button yields a held mask, so passing another button builds a motion
            // with nothing held.
            e.motion.state = button == SDL_BUTTON_LEFT ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.which = which;
        }
        return e;
    }

    // Coordinates are fractions of the screen. The device defaults to 7, any id other than
    // SDL_MOUSE_TOUCHID, which marks fingers that SDL makes from the mouse.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }

    static SDL_Event windowEvent(Uint8 which)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        return e;
    }

    host::Application& app = host::Application::shared();
    std::shared_ptr<host::Window> window;
    std::shared_ptr<RecordingView> view;
};

// Down, a motion with left held, and up give began, moved and ended on one Touch object. The
// points equal window points here because the view fills the window.
TEST_F(HostInputTest, TheMouseIsOneFingerWithOneIdentityFromDownToUp)
{
    app.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    app.handleEvent(mouse(SDL_MOUSEMOTION, 30, 40));
    app.handleEvent(mouse(SDL_MOUSEMOTION, 50, 60, SDL_BUTTON_RIGHT)); // no button held: no touch
    app.handleEvent(mouse(SDL_MOUSEBUTTONUP, 35, 45));
    ASSERT_EQ(view->deliveries.size(), 3u);
    EXPECT_EQ(view->deliveries[0].phase, "began");
    EXPECT_EQ(view->deliveries[1].phase, "moved");
    EXPECT_EQ(view->deliveries[2].phase, "ended");
    EXPECT_EQ(view->deliveries[0].touches[0], view->deliveries[2].touches[0]);
    EXPECT_DOUBLE_EQ(view->deliveries[1].points[0].x, 30.0);
    EXPECT_DOUBLE_EQ(view->deliveries[2].points[0].y, 45.0);
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);
}

TEST_F(HostInputTest, SyntheticAndOtherButtonEventsAreIgnored)
{
    // In turn: a mouse event SDL made from a touch, a right button, and a finger SDL made from the
    // mouse. None of them may reach the view.
    app.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    app.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT));
    app.handleEvent(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
    EXPECT_TRUE(view->deliveries.empty());
}

TEST_F(HostInputTest, FingersMapFromTheScreensUnitSquareToPoints)
{
    view->setMultipleTouchEnabled(true);
    app.handleEvent(finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f));
    app.handleEvent(finger(SDL_FINGERDOWN, 2, 0.25f, 0.5f));
    app.handleEvent(finger(SDL_FINGERUP, 1, 0.5f, 0.25f));
    ASSERT_EQ(view->deliveries.size(), 3u);
    // 0.5 of the width 1024 is 512, and 0.25 of the height 768 is 192.
    EXPECT_DOUBLE_EQ(view->deliveries[0].points[0].x, 512.0);
    EXPECT_DOUBLE_EQ(view->deliveries[0].points[0].y, 192.0);
    // Different finger ids get different Touch objects, and finger 1's up arrives on its own.
    EXPECT_NE(view->deliveries[0].touches[0], view->deliveries[1].touches[0]);
    EXPECT_EQ(view->deliveries[2].touches[0], view->deliveries[0].touches[0]);
}

TEST_F(HostInputTest, WithoutMultipleTouchASecondFingerNeverReachesTheView)
{
    // Multiple touch is off unless set, so finger 2 is ignored from its down to its up.
    ASSERT_FALSE(view->isMultipleTouchEnabled());
    app.handleEvent(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
    app.handleEvent(finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f));
    app.handleEvent(finger(SDL_FINGERMOTION, 2, 0.8f, 0.8f));
    app.handleEvent(finger(SDL_FINGERUP, 1, 0.1f, 0.1f));
    // The second finger lifts after the first: still nothing of it.
    app.handleEvent(finger(SDL_FINGERUP, 2, 0.8f, 0.8f));
    // Finger 2's down, motion and up are all dropped, leaving only finger 1's began and ended.
    ASSERT_EQ(view->deliveries.size(), 2u);
    EXPECT_EQ(view->deliveries[0].phase, "began");
    EXPECT_EQ(view->deliveries[1].phase, "ended");
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);
    // A new finger once the first has lifted is delivered again.
    app.handleEvent(finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
    EXPECT_EQ(view->deliveries.size(), 3u);
}

TEST_F(HostInputTest, TouchesStayWithTheirViewAndHiddenViewsAreNotHit)
{
    // The front view is added after view, so it lies above it and is hit first at (150, 150).
    auto front = std::make_shared<RecordingView>(host::makeRect(100, 100, 200, 200));
    window->addSubview(front);
    // TouchInput is driven directly in window points, without SDL events.
    host::TouchInput::touchDown(5, 150, 150);
    host::TouchInput::touchMove(5, 600, 600); // outside front: still front's
    host::TouchInput::touchUp(5, 600, 600);
    ASSERT_EQ(front->deliveries.size(), 3u);
    // 150 minus the front view's origin of 100 gives 50.
    EXPECT_DOUBLE_EQ(front->deliveries[0].points[0].x, 50.0); // in front's coordinates
    EXPECT_TRUE(view->deliveries.empty());

    // Once the front view is hidden, the same point falls through to view beneath it.
    front->setHidden(true);
    host::TouchInput::touchDown(6, 150, 150);
    EXPECT_EQ(view->deliveries.size(), 1u);
}

// The view is removed and freed while its touch is down. The later move and up must still clear
// the touch.
TEST_F(HostInputTest, ATouchWhoseViewWentAwayEndsQuietly)
{
    auto front = std::make_shared<RecordingView>(host::makeRect(0, 0, 100, 100));
    window->addSubview(front);
    host::TouchInput::touchDown(1, 10, 10);
    front->removeFromSuperview();
    front.reset();
    host::TouchInput::touchMove(1, 20, 20);
    host::TouchInput::touchUp(1, 20, 20);
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);
}

// Each step clears the calls and checks only what its one event adds. Repeated focus loss or
// restore adds nothing, and so does focus while minimised. Minimising from active resigns and then
// backgrounds, and restoring brings the foreground back and then reactivates.
TEST_F(HostInputTest, LifeCycleFollowsFocusMinimisingAndQuitting)
{
    struct Step {
        const char* what;
        Uint8 event;
        std::vector<std::string> calls;
    };
    RecordingDelegate delegate;
    app.launch(delegate);
    // Launching calls didFinishLaunching and then didBecomeActive.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"launch", "active"}));
    const std::vector<Step> steps = {
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, {"resign"}},
        {"focus lost again", SDL_WINDOWEVENT_FOCUS_LOST, {}},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, {"active"}},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, {"resign", "background"}},
        {"focus gained while minimised", SDL_WINDOWEVENT_FOCUS_GAINED, {}},
        {"restored", SDL_WINDOWEVENT_RESTORED, {"foreground", "active"}},
        {"restored again", SDL_WINDOWEVENT_RESTORED, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        delegate.calls.clear();
        app.handleEvent(windowEvent(step.event));
        EXPECT_EQ(delegate.calls, step.calls);
    }

    // SDL_QUIT stops the main run loop, checked through isStopped.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    app.handleEvent(quit);
    EXPECT_TRUE(host::RunLoop::main().isStopped());
}

// The observers push each notification's name into the delegate's own list. The interleaving then
// shows each delegate call coming right before its notification, while willTerminate shows only
// its notification because this delegate records no terminate call.
TEST_F(HostInputTest, EachLifeCycleCallIsFollowedByItsNotification)
{
    RecordingDelegate delegate;
    std::vector<host::NotificationCenter::Token> tokens;
    for (const char* name :
         {host::kApplicationDidFinishLaunchingNotification, host::kApplicationWillResignActiveNotification,
          host::kApplicationDidBecomeActiveNotification, host::kApplicationDidEnterBackgroundNotification,
          host::kApplicationWillEnterForegroundNotification, host::kApplicationWillTerminateNotification}) {
        // The tokens are kept so that these observers, which hold delegate by reference, are
        // removed before it goes out of scope.
        tokens.push_back(host::NotificationCenter::defaultCenter().addObserver(
            name, [&](const std::string& n, const void*) { delegate.calls.push_back(n); }));
    }
    app.launch(delegate);
    app.handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    app.handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    app.willTerminate();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{
                                  "launch",
                                  "UIApplicationDidFinishLaunchingNotification",
                                  "active",
                                  "UIApplicationDidBecomeActiveNotification",
                                  "resign",
                                  "UIApplicationWillResignActiveNotification",
                                  "background",
                                  "UIApplicationDidEnterBackgroundNotification",
                                  "foreground",
                                  "UIApplicationWillEnterForegroundNotification",
                                  "active",
                                  "UIApplicationDidBecomeActiveNotification",
                                  "UIApplicationWillTerminateNotification",
                              }));
    for (auto token : tokens)
        host::NotificationCenter::defaultCenter().removeObserver(token);
}

// Losing focus while the mouse is held cancels its touch, on the same Touch object. The later
// mouse up then finds no touch and delivers nothing.
TEST_F(HostInputTest, ResigningActiveCancelsTheFingersDown)
{
    RecordingDelegate delegate;
    app.launch(delegate);
    app.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    app.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_EQ(view->deliveries.size(), 2u);
    EXPECT_EQ(view->deliveries[1].phase, "cancelled");
    EXPECT_EQ(view->deliveries[1].touches[0], view->deliveries[0].touches[0]);
    app.handleEvent(mouse(SDL_MOUSEBUTTONUP, 10, 20)); // its up comes to nothing
    EXPECT_EQ(view->deliveries.size(), 2u);
}

} // namespace
