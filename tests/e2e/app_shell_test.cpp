// The app shell launched as main builds it: what exists when the game starts and in which order the
// services heard of it, the system-version table, the life cycle's effect on the director and its
// frame driver, incoming URLs, one finger at a time, and the platform services (share, ads, overlay).
#include "game/ios/RootViewController.h"
#include "game/screens/MainScene.h"
#include "game/screens/SplashScene.h"
#include "host/ActivityIndicatorView.h"
#include "host/AudioDevice.h"
#include "host/FrameCapture.h"
#include "host/MusicPlayer.h"
#include "host/Window.h"
#include "kiln/audio/ios/KAAudioManager.h"
#include "kiln/audio/ios/KALongAudioSource.h"
#include "kiln/audio/ios/KASoundEngine.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/platform/ios/GLView.h"
#include "kiln/platform/ios/KLDirectorCaller.h"
#include "kiln/platform/ios/KLEAGLView.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "tests/support/core/Eventually.h"
#include "tests/support/e2e/AppFixture.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using e2e::test::AppTest;

// The index of the first recorded call with both this service and this call, so tests can compare
// the order in which services were reached; SIZE_MAX stands for never called and is greater than
// any index, which is why startSession is asserted present before its order is compared.
size_t indexOf(const std::string& service, const std::string& call)
{
    const auto& calls = host::CallRecorder::calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].service == service && calls[i].call == call)
            return i;
    }
    return SIZE_MAX;
}

// The checks follow the order in which the shell builds things: window and root controller, the
// view and its settings, its handover to the engine, the recorded service calls, and last the
// first screen.
TEST_F(AppTest, LaunchBuildsWindowViewAndControllerThenStartsTheServicesThenTheGame)
{
    launch();
    EXPECT_TRUE(launched);
    const auto& window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rootViewController(), controller->viewController());
    EXPECT_TRUE(controller->viewController()->wantsFullScreenLayout());
    EXPECT_TRUE(host::Application::shared().isStatusBarHidden());

    // The root controller's view must be the shell's EAGL view type; its pixel, depth, sampling
    // and touch settings are read from that view.
    auto view = std::dynamic_pointer_cast<KLEAGLView>(controller->viewController()->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pixelFormat(), host::kEAGLColorFormatRGBA8);
    EXPECT_EQ(view->depthFormat(), 0x88F0u);
    EXPECT_FALSE(view->multiSampling());
    EXPECT_FALSE(view->isMultipleTouchEnabled());
    EXPECT_EQ(view->superview(), window.get());

    // The engine got the app shell's view before the game launched: the game made none of its own.
    auto* glView = dynamic_cast<kiln::GLView*>(director()->getOpenGLView());
    ASSERT_NE(glView, nullptr);
    EXPECT_EQ(glView->getEAGLView(), view);

    // The services in order, the key as the build setting has it.
    ASSERT_NE(indexOf("analytics", "startSession"), SIZE_MAX);
    EXPECT_LT(indexOf("analytics", "startSession"), indexOf("ads", "initialize"));
    EXPECT_EQ(host::CallRecorder::callsOf("analytics", "startSession")[0].arg("key"), AppController::kAnalyticsKey);
    // Only the key's length is pinned here; its value is compared against the constant, never
    // written out.
    EXPECT_EQ(std::string(AppController::kAnalyticsKey).size(), 20u);
    // Then the application ran: frames are driven, and becoming active followed the launch.
    EXPECT_EQ(loop().liveLinkCount(), 1u);
    EXPECT_NE(KLDirectorCaller::existingDirectorCaller(), nullptr);
    EXPECT_LT(indexOf("ads", "initialize"), indexOf("social", "activateApp"));

    // The splash is absent at launch and appears once frames run, so two frames are run before
    // looking for it.
    loop().runFrames(2);
    EXPECT_NE(screen<SplashScene>(), nullptr);
}

// Across these three versions, below 6.0 the window gets no root controller and from 6.0 on it
// gets one, while only 7.0 reports activation to the social service; in every case the view ends
// up a subview of the window.
TEST_F(AppTest, TheSystemVersionDecidesHowTheViewIsAttachedAndWhetherActivationIsReported)
{
    struct Case {
        const char* version;
        bool rootController;
        bool activation;
    };
    // Each case launches the program afresh.
    for (const Case c : {Case{"5.1", false, false}, Case{"6.0", true, false}, Case{"7.0", true, true}}) {
        SCOPED_TRACE(c.version);
        host::hostConfig().systemVersion = c.version;
        // Cleared before each launch so the activation count covers this launch alone.
        host::CallRecorder::clear();
        launch();
        const auto& window = controller->window();
        EXPECT_EQ(window->rootViewController() != nullptr, c.rootController);
        EXPECT_EQ(controller->viewController()->view()->superview(), window.get());
        EXPECT_EQ(host::CallRecorder::callsOf("social", "activateApp").size(), c.activation ? 1u : 0u);
        // TearDown then SetUp make the next version take effect in a fresh launch.
        TearDown();
        SetUp();
    }
}

TEST_F(AppTest, LifeCyclePausesStopsAndRestartsTheDirector)
{
    launch();
    auto* displayLinkDirector = dynamic_cast<kiln::DisplayLinkDirector*>(director());
    ASSERT_NE(displayLinkDirector, nullptr);
    KLDirectorCaller* caller = KLDirectorCaller::existingDirectorCaller();
    ASSERT_NE(caller, nullptr);
    host::Application& app = host::Application::shared();
    // Half a second of running first, so the pause below falls on a program that is already
    // drawing frames.
    runSeconds(0.5);

    app.resignActive();
    EXPECT_TRUE(director()->isPaused());
    // An interval of 15 fires the link on every fifteenth refresh: at 60 a second that is four a
    // second, the paused pace.
    EXPECT_EQ(caller->interval(), 15);
    const unsigned before = director()->getTotalFrames();
    runSeconds(1.0);
    EXPECT_EQ(director()->getTotalFrames() - before, 1u)
        << "the paused scene is drawn once; its identical frames at four a second are not drawn again";
    // This flag lets the other firings skip drawing: the frame shown still matches the paused
    // scene.
    EXPECT_TRUE(director()->pausedFrameIsCurrent());

    // Whatever may change what the paused scene shows gets it drawn again, at the paused pace.
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Each change gets exactly one more frame drawn within the next second, and the flag is true
    // again afterwards, so one change costs one redraw and no more.
    const Change changes[] = {
        {"work posted to the main thread", [] { loop().performOnMainThread([] {}); }},
        {"work put off to a later turn", [] { loop().performLater([] {}); }},
        {"a function for the director's main loop", [] { director()->performInMainLoop([] {}); }},
        {"an event",
         [] {
             // Dispatching an event counts as a change by itself; this one carries only a name
             // made up for the test.
             kiln::EventCustom event("app_shell_test_event");
             director()->getEventDispatcher()->dispatchEvent(&event);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const unsigned drawn = director()->getTotalFrames();
        change.make();
        runSeconds(1.0);
        EXPECT_EQ(director()->getTotalFrames() - drawn, 1u);
        EXPECT_TRUE(director()->pausedFrameIsCurrent());
    }

    app.becomeActive();
    EXPECT_FALSE(director()->isPaused());
    EXPECT_EQ(caller->interval(), 1);
    loop().runFrames(1);
    EXPECT_EQ(director()->getDeltaTime(), 0.0f) << "the first frame after resuming is skipped";
    loop().runFrames(1);
    // The second frame has the real step: at 60 a second that is 1 / 60 ≈ 0.0167 s, within 1e-4.
    EXPECT_NEAR(director()->getDeltaTime(), 1.0f / 60.0f, 1e-4f);

    app.enterBackground();
    // The background stops the animation instead of pausing it: no frame is drawn, while the
    // display link goes on firing.
    EXPECT_FALSE(displayLinkDirector->isAnimating());
    const unsigned hidden = director()->getTotalFrames();
    runSeconds(1.0);
    EXPECT_EQ(director()->getTotalFrames(), hidden) << "no frame drawn in the background";
    EXPECT_EQ(loop().liveLinkCount(), 1u) << "the display link keeps firing";

    app.enterForeground();
    EXPECT_TRUE(displayLinkDirector->isAnimating());
    EXPECT_FALSE(director()->isPaused());
    loop().runFrames(1);
    // As after resuming, the first frame after the animation restarts has a zero delta.
    EXPECT_EQ(director()->getDeltaTime(), 0.0f);
    // Two more frames, so that frames with a real step are drawn and the total moves past the one
    // held in the background.
    loop().runFrames(2);
    EXPECT_GT(director()->getTotalFrames(), hidden);
}

TEST_F(AppTest, AwayTheFrameHoldsWhileMusicAndLoopingEffectsPlayOnAndComingBackGoesOnWithTheSameSceneAndTrack)
{
    launch();
    // Waits up to ten seconds for the main menu, whose music the checks below follow.
    ASSERT_TRUE(waitForScreen<MainScene>(10.0));
    runSeconds(1.0);
    host::CapturedFrame last;
    long presented = 0;
    // Records the last presented frame and counts presentations; the observer is cleared at the
    // end so later tests capture nothing.
    host::FrameCapture::setObserver([&](const host::CapturedFrame& frame) {
        last = frame;
        ++presented;
    });
    KAAudioManager* audio = KAAudioManager::sharedManager();
    ASSERT_NE(audio, nullptr);
    KALongAudioSource* music = audio->backgroundMusic();
    ASSERT_TRUE(music->isPlaying()) << "the main menu plays its music";
    const std::string track = music->audioSourceFilePath();
    // The music's position is what the output device has mixed of it, so it only moves on while the
    // device runs; a looping effect shows the same for the effects.
    ASSERT_NE(host::musicOutputDevice(), nullptr);
    // The music's output device is the sound engine's OpenAL device, so the looping effect checked
    // below is mixed by the same device as the music.
    ASSERT_EQ(host::musicOutputDevice(), audio->soundEngine()->openALDevice());
    // Played with looping on, so its sample offset keeps moving for as long as the device mixes
    // it.
    const unsigned int conveyor = KilnAudio::SimpleAudioEngine::getInstance()->playEffect("audio/convery.mp3", true);
    ASSERT_NE(conveyor, KilnAudio::SimpleAudioEngine::EFFECT_NOT_LOADED);
    ASSERT_NE(conveyor, KilnAudio::SimpleAudioEngine::EFFECT_NO_SOURCE);
    // The handle returned is used directly as an OpenAL source name, which alIsSource confirms.
    ASSERT_EQ(alIsSource(conveyor), AL_TRUE) << "a level's conveyor loop plays";
    const auto conveyorState = [conveyor] {
        ALint state = 0;
        alGetSourcei(conveyor, AL_SOURCE_STATE, &state);
        return state;
    };
    const auto conveyorOffset = [conveyor] {
        ALint offset = 0;
        alGetSourcei(conveyor, AL_SAMPLE_OFFSET, &offset);
        return offset;
    };
    host::Application& app = host::Application::shared();

    struct Away {
        const char* what;
        void (host::Application::*leave)();
        void (host::Application::*comeBack)();
        long mostFramesAway; // the paused scene is drawn once; in the background nothing is
    };
    // Both ways of being away run the same checks; member pointers choose the Application calls
    // that leave and that come back.
    for (const Away away :
         {Away{"focus lost", &host::Application::resignActive, &host::Application::becomeActive, 1},
          Away{"background", &host::Application::enterBackground, &host::Application::enterForeground, 0}}) {
        SCOPED_TRACE(away.what);
        loop().runFrames(2);
        const host::CapturedFrame shown = last;
        ASSERT_FALSE(shown.pixels.empty());
        // Scene and player are taken before leaving, so coming back can be checked to keep the
        // same ones.
        kiln::Scene* scene = director()->getRunningScene();
        host::MusicPlayer* player = music->audioSourcePlayer();
        ASSERT_NE(player, nullptr);

        (app.*away.leave)();
        const double leftAt = player->currentTime();
        const ALint conveyorLeftAt = conveyorOffset();
        // Reset so that only frames presented while away are counted: at most one when focus is
        // lost, none in the background.
        presented = 0;
        runSeconds(2.0);
        EXPECT_LE(presented, away.mostFramesAway);
        EXPECT_EQ(last.pixels, shown.pixels) << "the screen keeps the frame shown on leaving";
        // The music loops: past the end of the track the position wraps, so "further on" can last only
        // an instant; "elsewhere" lasts all but the instant each round passes the place it was left.
        EXPECT_TRUE(kiln::test::eventually([&] { return player->currentTime() != leftAt; })) << "the music plays on";
        EXPECT_TRUE(music->isPlaying());
        EXPECT_TRUE(kiln::test::eventually([&] { return conveyorOffset() != conveyorLeftAt; }))
            << "the looping effect plays on";
        EXPECT_EQ(conveyorState(), AL_PLAYING);
        EXPECT_LE(presented, away.mostFramesAway) << "the sound going on draws nothing";

        (app.*away.comeBack)();
        // Starting the animation and resuming each skip their first frame.
        loop().runFrames(4);
        EXPECT_EQ(director()->getRunningScene(), scene);
        EXPECT_GT(presented, 1) << "frames are drawn again";
        EXPECT_TRUE(music->isPlaying());
        EXPECT_EQ(music->audioSourceFilePath(), track);
        EXPECT_EQ(music->audioSourcePlayer(), player) << "the same player, not a new start of the track";
        const double backAt = player->currentTime();
        // The position must move again after coming back, so the track is playing and not only
        // marked as playing.
        EXPECT_TRUE(kiln::test::eventually([&] { return player->currentTime() != backAt; }));
    }
    // The looping effect is stopped and the observer cleared, so neither runs on into later tests.
    KilnAudio::SimpleAudioEngine::getInstance()->stopEffect(conveyor);
    host::FrameCapture::setObserver(nullptr);
}

TEST_F(AppTest, IncomingURLsAreAnsweredNo)
{
    launch();
    // The URL reaches the social service and is recorded with its full text, yet openURL answers
    // false.
    EXPECT_FALSE(host::Application::shared().openURL("gorbel-share://signed-in#session=x", "org.example.social"));
    const auto urls = host::CallRecorder::callsOf("social", "handleOpenURL");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].arg("url"), "gorbel-share://signed-in#session=x");
}

TEST_F(AppTest, ASecondFingerWhileOneIsDownProducesNoTouch)
{
    launch();
    runSeconds(0.2);
    int began = 0;
    auto* listener = kiln::EventListenerTouchOneByOne::create();
    // Returning false claims no touch; the listener only counts began events.
    listener->onTouchBegan = [&](kiln::Touch*, kiln::Event*) {
        ++began;
        return false;
    };
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    host::TouchInput::touchDown(1, 100, 100);
    // A second finger goes down while the first is down; the launch test found multiple touch off
    // on the view, so only one touch begins.
    host::TouchInput::touchDown(2, 600, 300);
    loop().runFrames(1);
    EXPECT_EQ(began, 1);
    host::TouchInput::touchUp(1, 100, 100);
    host::TouchInput::touchUp(2, 600, 300);
    // After both fingers lift, a new finger begins a touch again, and it reaches the listener
    // without a frame being run.
    host::TouchInput::touchDown(3, 600, 300);
    EXPECT_EQ(began, 2);
    director()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(AppTest, RotationFollowsTheRootControllersOrientations)
{
    launch();
    RootViewController* root = controller->viewController().get();
    EXPECT_EQ(root->supportedInterfaceOrientations(), 26u);
    EXPECT_FALSE(root->shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation::Portrait));
    // rotate answers whether the turn was taken: landscape left is, upside down is not, and the
    // status bar stays on the one taken.
    EXPECT_TRUE(root->rotate(host::InterfaceOrientation::LandscapeLeft, 7.0));
    EXPECT_FALSE(root->rotate(host::InterfaceOrientation::PortraitUpsideDown, 7.0));
    EXPECT_EQ(host::statusBarOrientation(), host::InterfaceOrientation::LandscapeLeft);
}

TEST_F(AppTest, ShareTakesTheFeedDialogUnlessTheNativeOneIsOfferedAndLogsHowItEnded)
{
    struct Case {
        const char* what;
        bool native;
        host::ShareResult result;
        int level;
        const char* name;
        const char* log; // what the completion writes, "" for nothing
    };
    // Level 0 shares the general line while any other level names the level; only the native
    // dialog's completion logs its shared flag, and a failure logs the same error prefix with
    // either dialog.
    const Case cases[] = {
        {"feed, cancelled", false, host::ShareResult::Cancelled, 7, "I Just completed level 7 in Gorbel!",
         "User cancelled."},
        {"feed, posted", false, host::ShareResult::Completed, 0, "Pushing boxes of zoffy never been so much fun", ""},
        {"feed, failed", false, host::ShareResult::Failed, 3, "I Just completed level 3 in Gorbel!",
         "Error publishing story: "},
        {"native, posted", true, host::ShareResult::Completed, 5, "I Just completed level 5 in Gorbel!",
         "result {shared = 1}"},
        {"native, cancelled", true, host::ShareResult::Cancelled, 5, "I Just completed level 5 in Gorbel!",
         "result {shared = 0}"},
        {"native, failed", true, host::ShareResult::Failed, 5, "I Just completed level 5 in Gorbel!",
         "Error publishing story: "},
    };
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets whether the host offers the native dialog and how sharing ends; one
        // launch serves all six cases.
        host::hostConfig().nativeShareAvailable = c.native;
        host::hostConfig().shareResult = c.result;
        host::CallRecorder::clear();
        // Standard error is captured across share and two frames, within which the completion
        // writes its line.
        testing::internal::CaptureStderr();
        services->share(c.level);
        loop().runFrames(2);
        const std::string log = testing::internal::GetCapturedStderr();
        const auto asked = host::CallRecorder::callsOf("social", "canPresentShareDialog");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].arg("name"), c.name);
        EXPECT_EQ(asked[0].arg("link"), SystemUtilsIOS::kShareLink);
        if (c.native) {
            const auto shared = host::CallRecorder::callsOf("social", "presentShareDialog");
            ASSERT_EQ(shared.size(), 1u);
            EXPECT_EQ(shared[0].args, (host::CallArguments{{"link", SystemUtilsIOS::kShareLink}}));
        } else {
            const auto feeds = host::CallRecorder::callsOf("social", "presentFeedDialog");
            ASSERT_EQ(feeds.size(), 1u);
            EXPECT_EQ(
                feeds[0].parameters,
                (host::CallArguments{
                    {"caption", ""}, {"description", ""}, {"link", SystemUtilsIOS::kShareLink}, {"name", c.name}}));
        }
        // An empty expected log means the cancellation line must not appear; any other text is
        // searched for anywhere in the captured output.
        if (*c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("User cancelled."), std::string::npos) << log;
    }
    // The share link lies under a .invalid domain, a name reserved never to resolve.
    EXPECT_NE(std::string(SystemUtilsIOS::kShareLink).find(".invalid/"), std::string::npos);
}

TEST_F(AppTest, EventsAdsAndTheOverlayGoThroughTheStandIns)
{
    launch();
    services->logEventWithParameter("gameover", "next", "3");
    // A null event name is still logged, as an empty name, so two calls are recorded.
    services->logEvent(nullptr);
    const auto events = host::CallRecorder::callsOf("analytics", "logEvent");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].parameters, (host::CallArguments{{"next", "3"}}));
    EXPECT_EQ(events[1].arg("name"), "");

    services->displayAd("Gorbel Banner");
    // Displaying before any fetch shows nothing and does not reach the ad client.
    EXPECT_FALSE(host::AdClient::isAdVisible("Gorbel Banner"));
    EXPECT_TRUE(host::CallRecorder::callsOf("ads", "displayAd").empty()) << "not even asked without an ad";
    services->fetchAd("Gorbel Banner", false);
    services->displayAd("Gorbel Banner");
    EXPECT_TRUE(host::AdClient::isAdVisible("Gorbel Banner"));
    // The ad is fetched with a frame covering the whole 1024 by 768 design screen.
    EXPECT_EQ(host::CallRecorder::callsOf("ads", "fetchAd")[0].arg("frame"), "{{0,0},{1024,768}}");
    services->removeAd("Gorbel Banner");
    EXPECT_FALSE(host::AdClient::isAdVisible("Gorbel Banner"));

    host::Window* window = controller->window().get();
    const size_t views = window->subviews().size();
    services->showActivityIndicator();
    // Showing twice adds only a single subview to the window.
    services->showActivityIndicator();
    EXPECT_EQ(window->subviews().size(), views + 1);
    ASSERT_NE(services->spinner(), nullptr);
    EXPECT_TRUE(services->spinner()->isAnimating());
    EXPECT_EQ(services->overlay()->frame().size.width, 1024);
    // A weak pointer watches the overlay without keeping it alive, so its expiry after hiding
    // shows that nothing else holds it.
    std::weak_ptr<host::View> overlay = services->overlay();
    services->hideActivityIndicator();
    EXPECT_FALSE(services->isOverlayShown());
    EXPECT_EQ(window->subviews().size(), views);
    EXPECT_TRUE(overlay.expired()) << "the overlay is let go when hidden";
}

} // namespace
