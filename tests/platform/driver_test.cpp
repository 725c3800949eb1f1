// The GL view and the frame driver on the host's run loop in virtual time: frames every interval
// refreshes (an interval of 0 fires every refresh), one display link whatever the restarts, the view's
// pixel size as frame and design size, the director ending inside its own frame, and the application:
// its launch, language and platform answers.
#include "host/Application.h"
#include "host/HostConfig.h"
#include "host/RunLoop.h"
#include "host/Screen.h"
#include "host/Window.h"
#include "kiln/platform/ios/Application.h"
#include "kiln/platform/ios/GLView.h"
#include "kiln/platform/ios/KLDirectorCaller.h"
#include "kiln/platform/ios/KLEAGLView.h"
#include "kiln/scene/main/Director.h"
#include "tests/support/core/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr unsigned kDepth24Stencil8 = 0x88F0;

class TestApplication : public kiln::Application {
public:
    // Counts launches and answers with launchResult, letting the run test choose whether launch
    // succeeds.
    bool applicationDidFinishLaunching() override
    {
        ++launches;
        return launchResult;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    bool launchResult = true;
    int launches = 0;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless host, a GL context, and a fresh run loop on virtual time, so frame counts
        // depend only on how many refreshes a test runs.
        host::hostConfig().headless = true;
        ASSERT_TRUE(kiln::test::ensureGLContext());
        loop.reset();
        loop.setTime(host::RunLoop::Time::Virtual);
        host::Screen::mainScreen().configure(1024, 768, 1);
    }
    void TearDown() override
    {
        // Destroys the caller singleton and resets the loop so no display link or driver outlives
        // a test.
        KLDirectorCaller::destroy();
        loop.reset();
        kiln::test::ensureGLContext();
    }

    // The director with a GL view around an OpenGL view of the screen's size, its clock the loop's.
    kiln::Director* directorWithView()
    {
        // Sized to the screen's bounds with a depth and stencil buffer, like the views the
        // director normally draws into.
        eaglView = KLEAGLView::viewWithFrame(host::Screen::mainScreen().bounds(), host::kEAGLColorFormatRGBA8,
                                             kDepth24Stencil8, false, nullptr, false, 0);
        EXPECT_NE(eaglView, nullptr);
        kiln::Director* director = kiln::Director::getInstance();
        director->setOpenGLView(kiln::GLView::createWithEAGLView(eaglView));
        // Laying out now gives the renderbuffers their storage before the first frame.
        eaglView->layoutIfNeeded();
        // The director reads time from the virtual run loop, so frame times follow runFrames
        // rather than the wall clock.
        director->setClock([this](int64_t* microseconds) {
            *microseconds = loop.nowMicroseconds();
            return true;
        });
        return director;
    }

    // Counts the director's main loop calls into mainLoops from now on (work queued for the main loop
    // runs at the start of every one, drawn or not).
    void countMainLoops()
    {
        // Requeues itself on every call, so it runs once per main loop; the std::function member
        // keeps a copy that stays valid while it is queued.
        counter = [this] {
            ++mainLoops;
            kiln::Director::getInstance()->performInMainLoop(counter);
        };
        kiln::Director::getInstance()->performInMainLoop(counter);
    }

    host::RunLoop& loop = host::RunLoop::main();
    TestApplication application;
    std::shared_ptr<KLEAGLView> eaglView;
    std::function<void()> counter;
    int mainLoops = 0;
};

TEST_F(DriverTest, FramesComeEveryIntervalOfRefreshes)
{
    directorWithView();
    KLDirectorCaller* caller = KLDirectorCaller::sharedDirectorCaller();
    countMainLoops();
    struct Case {
        double seconds;
        int interval;
        int calls; // over 60 refreshes
    };
    // The interval is the animation interval in refreshes at 60 per second: 0.25 s gives 15, so 60
    // refreshes yield 4 main loops, and 1/120 s gives 0.5, which comes out as 0 and fires every
    // refresh.
    for (const Case c : {Case{1.0 / 60, 1, 60}, Case{0.25, 15, 4}, Case{1.0 / 30, 2, 30}, Case{1.0 / 120, 0, 60}}) {
        SCOPED_TRACE(c.seconds);
        // A fresh loop per case, so each case's 60 refreshes start from zero.
        loop.reset();
        loop.setTime(host::RunLoop::Time::Virtual);
        caller->setAnimationInterval(c.seconds);
        EXPECT_EQ(caller->interval(), c.interval);
        mainLoops = 0;
        loop.runFrames(60);
        EXPECT_EQ(mainLoops, c.calls);
    }
}

TEST_F(DriverTest, RestartsLeaveExactlyOneDisplayLink)
{
    directorWithView();
    KLDirectorCaller* caller = KLDirectorCaller::sharedDirectorCaller();
    caller->setAnimationInterval(0.25);
    // Changing the interval twice and starting twice still leave a single display link.
    caller->setAnimationInterval(1.0 / 60);
    caller->startMainLoop();
    caller->startMainLoop();
    EXPECT_EQ(loop.liveLinkCount(), 1u);
    caller->stopMainLoop();
    EXPECT_EQ(loop.liveLinkCount(), 0u);
    EXPECT_FALSE(caller->isRunning());
}

TEST_F(DriverTest, PausingAndResumingTheDirectorChangesTheDriversInterval)
{
    kiln::Director* director = directorWithView();
    director->startAnimation();
    KLDirectorCaller* caller = KLDirectorCaller::sharedDirectorCaller();
    EXPECT_EQ(caller->interval(), 1);
    director->pause();
    // Pausing drops the driver to 15 refreshes per frame, the same as a 0.25 s interval, and
    // resuming restores 1 without adding a link.
    EXPECT_EQ(caller->interval(), 15);
    director->resume();
    EXPECT_EQ(caller->interval(), 1);
    EXPECT_EQ(loop.liveLinkCount(), 1u);
}

TEST_F(DriverTest, AViewOfTwiceThePointsGivesFrameAndDesignSizesInPixels)
{
    // Scale 2 on a 1024 × 768 point screen: the view's frame and design sizes become 2048 × 1536
    // pixels.
    host::Screen::mainScreen().configure(1024, 768, 2);
    auto view = KLEAGLView::viewWithFrame(host::makeRect(0, 0, 1024, 768), host::kEAGLColorFormatRGBA8, 0, false,
                                          nullptr, false, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contentScaleFactor(), 2.0);
    kiln::GLView* glView = kiln::GLView::createWithEAGLView(view);
    EXPECT_EQ(glView->getFrameSize().width, 2048);
    EXPECT_EQ(glView->getFrameSize().height, 1536);
    EXPECT_EQ(glView->getDesignResolutionSize().width, 2048);
    EXPECT_EQ(glView->getDesignResolutionSize().height, 1536);
    EXPECT_TRUE(glView->isOpenGLReady());
}

TEST_F(DriverTest, AGLViewOfItsOwnFillsTheScreenAndTakesSeveralFingers)
{
    // A GL view created without a view of its own makes one: RGB565, multiple touch on, the
    // screen's 1024-point width.
    kiln::GLView* glView = kiln::GLView::create("Gorbel");
    ASSERT_NE(glView, nullptr);
    ASSERT_NE(glView->getEAGLView(), nullptr);
    EXPECT_TRUE(glView->getEAGLView()->isMultipleTouchEnabled());
    EXPECT_EQ(glView->getEAGLView()->pixelFormat(), host::kEAGLColorFormatRGB565);
    EXPECT_EQ(glView->getFrameSize().width, 1024);
    // Laid out at once, though in no window: its renderbuffers have their storage.
    EXPECT_EQ(glView->getEAGLView()->surfaceSize().width, 1024);
}

TEST_F(DriverTest, TheDirectorEndingInsideItsFrameEndsTheDriverAfterTheFrameAndTheRunLoop)
{
    kiln::Director* director = directorWithView();
    // The window holds the GL view as a subview, so after eaglView.reset() below only the driver's
    // teardown can release it.
    auto window = std::make_shared<host::Window>(host::Screen::mainScreen().bounds());
    window->addSubview(eaglView);
    KLDirectorCaller::sharedDirectorCaller()->startMainLoop();
    loop.runFrames(3);
    director->end();
    // A weak pointer watches the view's lifetime without keeping it alive.
    std::weak_ptr<KLEAGLView> watched = eaglView;
    eaglView.reset();
    // The purge runs in the next frame of the driver: the driver, the GL view and the director go
    // from inside that frame (AddressSanitizer watches), and the run loop ends.
    loop.runFrames(1);
    EXPECT_TRUE(loop.isStopped());
    EXPECT_EQ(KLDirectorCaller::existingDirectorCaller(), nullptr);
    EXPECT_EQ(loop.liveLinkCount(), 0u);
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_TRUE(watched.expired());
}

TEST_F(DriverTest, AFrameWithoutAGLViewDoesNothing)
{
    kiln::Director* director = kiln::Director::getInstance();
    director->setOpenGLView(nullptr);
    // With no GL view a driver call must not advance the director's frame count.
    const unsigned frames = director->getTotalFrames();
    KLDirectorCaller::sharedDirectorCaller()->doCaller();
    EXPECT_EQ(director->getTotalFrames(), frames);
}

TEST_F(DriverTest, RunStartsFramesOnlyAfterASuccessfulLaunch)
{
    directorWithView();
    application.launchResult = false;
    // A failed launch still returns 0 from run but starts no driver and no display link.
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(application.launches, 1);
    EXPECT_EQ(KLDirectorCaller::existingDirectorCaller(), nullptr);
    EXPECT_EQ(loop.liveLinkCount(), 0u);

    application.launchResult = true;
    // A successful launch starts exactly one display link.
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(loop.liveLinkCount(), 1u);
    // The director's time is the run loop's.
    loop.runFrames(30);
    // Running makes this application the instance both lookups return.
    EXPECT_EQ(kiln::Application::getInstance(), &application);
    EXPECT_EQ(kiln::ApplicationProtocol::getSharedApplication(), &application);
}

TEST_F(DriverTest, LanguageAndPlatformAnswers)
{
    struct Case {
        const char* lang;
        kiln::LanguageType type;
        const char* code;
    };
    // Only the language code's prefix is kept; languages without their own type, such as "sv" and
    // "fil", report ENGLISH yet keep their code, and "C" or no LANG give "en".
    const Case cases[] = {
        {"pt_BR.UTF-8", kiln::LanguageType::PORTUGUESE, "pt"},
        {"sv_SE", kiln::LanguageType::ENGLISH, "sv"},
        {"zh-Hans", kiln::LanguageType::CHINESE, "zh"},
        {"ja_JP.UTF-8", kiln::LanguageType::JAPANESE, "ja"},
        {"nb_NO", kiln::LanguageType::NORWEGIAN, "nb"},
        {"fil_PH", kiln::LanguageType::ENGLISH, "fil"},
        {"C", kiln::LanguageType::ENGLISH, "en"},
        {nullptr, kiln::LanguageType::ENGLISH, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears the variables that would take precedence, so LANG alone decides each case.
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(v);
        if (c.lang)
            setenv("LANG", c.lang, 1);
        EXPECT_EQ(application.getCurrentLanguage(), c.type);
        EXPECT_STREQ(application.getCurrentLanguageCode(), c.code);
    }
    // The pad flag alone picks between the two platforms.
    host::hostConfig().padIdiom = true;
    EXPECT_EQ(application.getTargetPlatform(), kiln::Platform::OS_IPAD);
    host::hostConfig().padIdiom = false;
    EXPECT_EQ(application.getTargetPlatform(), kiln::Platform::OS_IPHONE);
}

} // namespace
