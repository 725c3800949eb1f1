// The debug console's command table, driven through a socket pair as a client connection would be.
#include "kiln/core/Log.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Console.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"
#include "kiln/scene/main/Scene.h"

#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/DirectorFixture.h"
#include "tests/support/scene/TestGLView.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace kiln;
using kiln::test::TestApplication;
using kiln::test::TestGLView;

namespace {

struct TouchRecord {
    std::string phase;
    int id;
    Vec2 point; // in the view, y down
};

// Drives the director's console over a connected pair of local stream sockets: commands run on
// fds[0] as if a client sent them, and everything the console writes there is read back from
// fds[1].
class ConsoleTest : public kiln::test::DirectorGLTest {
protected:
    void SetUp() override
    {
        DirectorGLTest::SetUp();
        console = director->getConsole();
        ASSERT_NE(console, nullptr);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        director->runWithScene(Scene::create());
        // The second tick is the first real frame, so commands queued for the main thread run on
        // the next tick a test makes.
        tick(); // the first tick after a start is skipped
        tick();
    }
    void TearDown() override
    {
        // The exit test closes fds[0] through the console and sets it to -1, so it is not closed
        // twice.
        if (fds[0] >= 0)
            close(fds[0]);
        close(fds[1]);
        DirectorGLTest::TearDown();
    }

    // Returns what runCommand returns: false for an unknown command or an empty line, true
    // otherwise, even when the arguments are rejected.
    bool run(const std::string& line) { return console->runCommand(fds[0], line); }

    // Everything the console has sent so far.
    std::string reply()
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        // Non-blocking reads drain whatever is buffered and stop as soon as nothing is left, so
        // this never waits; each call returns only what arrived since the previous call.
        while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    // A fixed-priority listener needs no node in the scene; returning true from onTouchBegan
    // claims the touch, so its moved and ended phases reach this listener too.
    void recordTouches()
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](Touch* t, Event*) {
            touches.push_back({"began", t->getId(), t->getLocationInView()});
            return true;
        };
        listener->onTouchMoved = [this](Touch* t, Event*) {
            touches.push_back({"moved", t->getId(), t->getLocationInView()});
        };
        listener->onTouchEnded = [this](Touch* t, Event*) {
            touches.push_back({"ended", t->getId(), t->getLocationInView()});
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }

    Console* console = nullptr;
    int fds[2] = {-1, -1};
    std::vector<TouchRecord> touches;
};

TEST_F(ConsoleTest, HelpListsTheCommandsInNameOrderWithTheirTabs)
{
    ASSERT_TRUE(run("help"));
    // sizeof counts the terminating NUL, so the expected text starts with the header followed by a
    // zero byte; the command lines that follow are in name order.
    const std::string expected =
        std::string("\nAvailable commands:\n", sizeof "\nAvailable commands:\n") +
        "\tconfig\t\t\tPrint the Configuration object\n"
        "\tdebugmsg\t\tWhether or not to forward the debug messages on the console. Args: [on | off]\n"
        "\tdirector\t\tdirector commands, type -h or [director help] to list supported directives\n"
        "\texit\t\t\tClose connection to the console\n"
        "\tfileutils\t\tFlush or print the FileUtils info. Args: [flush | ] \n"
        "\tfps\t\t\tTurn on / off the FPS. Args: [on | off] \n"
        "\thelp\t\t\tPrint this message\n"
        "\tprojection\t\tChange or print the current projection. Args: [2d | 3d]\n"
        "\tresolution\t\tChange or print the window resolution. Args: [width height resolution_policy | ]\n"
        "\tscenegraph\t\tPrint the scene graph\n"
        "\ttexture\t\t\tFlush or print the TextureCache info. Args: [flush | ] \n"
        "\ttouch\t\t\tsimulate touch event via console, type -h or [touch help] to list supported directives\n"
        "\tupload\t\t\tupload file. Args: [filename base64_encoded_data]\n"
        "\tversion\t\t\tprint version string \n";
    EXPECT_EQ(reply(), expected);
    // Fourteen commands, one for each line of the help text.
    EXPECT_EQ(console->getCommands().size(), 14u);
}

TEST_F(ConsoleTest, ImmediateRepliesAndUnknownCommands)
{
    // Commands that answer at once, without a tick; surrounding spaces and a trailing CR LF are
    // trimmed, and an unknown director directive is accepted but answered with nothing.
    const struct {
        const char* line;
        std::string reply;
    } rows[] = {
        {"version", "kiln 3.2\n"},
        {"  version  \r\n", "kiln 3.2\n"},
        {"director -h",
         "available director directives:\n\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce "
         "CPU consumption\n\tend, exit this app.\n\tresume, resume all scheduled timers\n\tstop, Stops the animation. "
         "Nothing will be drawn.\n\tstart, Restart the animation again, Call this function only if [director stop] "
         "was called earlier\n"},
        {"director jump", ""},
        {"touch help",
         "available touch directives:\n\ttap x y: simulate touch tap at (x,y)\n\tswipe x1 y1 x2 y2: simulate touch "
         "swipe from (x1,y1) to (x2,y2).\n"},
        {"debugmsg", "Debug message is: off\n"},
        {"projection 4d", "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n"},
        {"texture all", "Unsupported argument: 'all'. Supported arguments: 'flush' or nothing"},
        {"fileutils x", "Unsupported argument: 'x'. Supported arguments: 'flush' or nothing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(run(row.line));
        EXPECT_EQ(reply(), row.reply);
    }
    // Neither an unknown command nor an empty line sends anything.
    EXPECT_FALSE(run("launch missiles"));
    EXPECT_FALSE(run(""));
    EXPECT_EQ(reply(), "");
}

TEST_F(ConsoleTest, TouchArgumentsAreCheckedWordByWord)
{
    recordTouches();
    // Each coordinate must be a whole word that parses as a finite number, and tap takes exactly
    // two of them and swipe exactly four; "1e", "2x", nan and inf are rejected. A bare touch or an
    // unknown directive sends nothing.
    const struct {
        const char* line;
        bool invalid;
    } rows[] = {
        {"touch tap 1", true},           {"touch tap 1 x", true},
        {"touch tap 1 2 3", true},       {"touch swipe 1 2 3", true},
        {"touch tap 1e 2", true},        {"touch tap 1 2x", true},
        {"touch tap nan 2", true},       {"touch tap 1 inf", true},
        {"touch swipe 1 2 3 4 5", true}, {"touch", false},
        {"touch poke 1 2", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        run(row.line);
        EXPECT_EQ(reply(), row.invalid ? "touch: invalid arguments.\n" : "");
    }
    // No rejected line queued anything, so a frame delivers no touches.
    tick();
    EXPECT_TRUE(touches.empty());

    // A tap: nothing happens until the main thread runs the queue; then a began and an ended.
    run("touch tap 10.5 -2e1");
    EXPECT_EQ(reply(), "");
    EXPECT_TRUE(touches.empty());
    tick();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].phase, "began");
    EXPECT_EQ(touches[1].phase, "ended");
    EXPECT_EQ(touches[0].point, Vec2(10.5f, -20.0f));
    EXPECT_EQ(touches[1].point, Vec2(10.5f, -20.0f));
}

TEST_F(ConsoleTest, SwipeMovesMonotonicallyAndEndsAtItsTarget)
{
    recordTouches();
    // In these rows the number of moves is one less than the larger distance along one axis: 100
    // gives 99, 380 gives 379, and a distance of 0.5 gives none; a span of two million is capped
    // at kMaxSwipeMoves.
    const struct {
        Vec2 from, to;
        size_t moves;
    } rows[] = {
        {{0, 0}, {100, 50}, 99},
        {{300, 20}, {290, 400}, 379},
        {{5, 5}, {5.5f, 5.5f}, 0},
        {{-1e6f, 0}, {1e6f, 10}, size_t(Console::kMaxSwipeMoves)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from.x << "," << row.from.y << " -> " << row.to.x << "," << row.to.y);
        touches.clear();
        // std::to_string writes six decimals, such as "100.000000", which the parser reads back
        // exactly.
        run("touch swipe " + std::to_string(row.from.x) + " " + std::to_string(row.from.y) + " " +
            std::to_string(row.to.x) + " " + std::to_string(row.to.y));
        tick();
        // The moves sit between one began and one ended.
        ASSERT_EQ(touches.size(), row.moves + 2);
        EXPECT_EQ(touches.front().phase, "began");
        EXPECT_EQ(touches.front().point, row.from);
        EXPECT_EQ(touches.back().phase, "ended");
        EXPECT_EQ(touches.back().point, row.to);
        // The signs turn each axis so that the same checks hold whichever way the swipe runs; 1e-3
        // allows for rounding near the target.
        const float sx = row.to.x >= row.from.x ? 1.0f : -1.0f;
        const float sy = row.to.y >= row.from.y ? 1.0f : -1.0f;
        for (size_t i = 1; i < touches.size(); ++i) {
            // Every event of a swipe carries the id of its began.
            EXPECT_EQ(touches[i].id, touches[0].id);
            if (i + 1 < touches.size()) {
                EXPECT_EQ(touches[i].phase, "moved");
            }
            // Never back, never beyond the target.
            EXPECT_GE(sx * (touches[i].point.x - touches[i - 1].point.x), 0.0f) << i;
            EXPECT_GE(sy * (touches[i].point.y - touches[i - 1].point.y), 0.0f) << i;
            EXPECT_LE(sx * (touches[i].point.x - row.to.x), 1e-3f) << i;
            EXPECT_LE(sy * (touches[i].point.y - row.to.y), 1e-3f) << i;
        }
    }
}

TEST_F(ConsoleTest, UploadRefusesBadNamesAndWritesNothing)
{
    // As with help, sizeof keeps the terminating NUL, so both replies end with a zero byte.
    const std::string invalid("upload: invalid file name!\n", sizeof "upload: invalid file name!\n");
    const std::string refused("can't create file!\n", sizeof "can't create file!\n");
    const struct {
        const char* line;
        const std::string& reply;
    } rows[] = {
        {"upload a/b QUJD", invalid}, {"upload c:d QUJD", invalid}, {"upload ..\\x QUJD", invalid},
        {"upload", invalid},          {"upload x|y", invalid},      {"upload kiln_upload.txt QUJD", refused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        run(row.line);
        EXPECT_EQ(reply(), row.reply);
    }
    // Whatever the replies, no file was left in the working directory.
    EXPECT_NE(access("kiln_upload.txt", F_OK), 0);
}

TEST_F(ConsoleTest, EngineStateChangesOnlyOnTheMainThread)
{
    // Each predicate must be false right after run and true after the next tick; the rows
    // alternate, so each row starts from the state that the one before it left.
    const struct {
        const char* line;
        bool (*applied)(Director*);
    } rows[] = {
        {"fps on", [](Director* d) { return d->isDisplayStats(); }},
        {"fps off", [](Director* d) { return !d->isDisplayStats(); }},
        {"projection 2d", [](Director* d) { return d->getProjection() == Director::Projection::_2D; }},
        {"projection 3d", [](Director* d) { return d->getProjection() == Director::Projection::_3D; }},
        {"director pause", [](Director* d) { return d->isPaused(); }},
        {"director resume", [](Director* d) { return !d->isPaused(); }},
        {"director stop", [](Director* d) { return !static_cast<DisplayLinkDirector*>(d)->isAnimating(); }},
        {"director start", [](Director* d) { return static_cast<DisplayLinkDirector*>(d)->isAnimating(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        run(row.line);
        EXPECT_FALSE(row.applied(director));
        tick();
        EXPECT_TRUE(row.applied(director));
        tick(); // a resume or a start skips its first frame
    }

    // Queries are answered from the main thread too.
    run("fps");
    run("projection");
    EXPECT_EQ(reply(), "");
    tick();
    EXPECT_EQ(reply(), "FPS is: off\nCurrent projection: 3d\n");
}

TEST_F(ConsoleTest, ResolutionIsValidatedBeforeItReachesTheView)
{
    view->setDesignResolutionSize(1024, 768, ResolutionPolicy::SHOW_ALL);
    // Rejected: a zero width, a negative height, a policy of 5 or -1, a missing policy, words that
    // are not numbers, an extra word and a width that does not fit.
    for (const char* line : {"resolution 0 768 3", "resolution 800 -1 3", "resolution 800 600 5",
                             "resolution 800 600 -1", "resolution 800 600", "resolution a b c",
                             "resolution 800 600 2 1", "resolution 99999999999999999999 600 2"}) {
        SCOPED_TRACE(line);
        run(line);
        EXPECT_EQ(reply(), "resolution: invalid arguments.\n");
    }
    // The rejected lines queued nothing, so the view keeps 1024 by 768.
    tick();
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1024, 768));

    run("resolution");
    tick();
    // SHOW_ALL prints as policy 2; with the window and the design size equal, the visible rect
    // covers the whole window.
    EXPECT_EQ(reply(), "Window Size:\n\t1024 x 768 (points)\n\t1024 x 768 (pixels)\n\t1024 x 768 (design resolution)\n"
                       "Resolution Policy: 2\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 1024 x 768\n");

    // Policy number 0 selects EXACT_FIT.
    run("resolution 512 384 0");
    tick();
    EXPECT_EQ(view->getDesignResolutionSize(), Size(512, 384));
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::EXACT_FIT);
}

TEST_F(ConsoleTest, SceneGraphReportListsEveryNodeDepthFirst)
{
    Scene* scene = director->getRunningScene();
    Node* a = Node::create();
    a->setTag(1);
    Node* a1 = Node::create();
    a1->setTag(11);
    Node* b = Node::create();
    b->setTag(2);
    scene->addChild(a);
    a->addChild(a1);
    scene->addChild(b);
    run("scenegraph");
    tick();
    // Depth-first with one dash per level below the scene, which is prefixed by a space; the total
    // of 4 counts the scene itself. The report ends with the prompt and its NUL.
    const std::string expected = "\n " + scene->getDescription() + "\n- " + a->getDescription() + "\n-- " +
                                 a1->getDescription() + "\n- " + b->getDescription() + "\nTotal Nodes: 4\n" +
                                 std::string("> ", 3);
    EXPECT_EQ(reply(), expected);
}

TEST_F(ConsoleTest, ReportsEndWithThePrompt)
{
    for (const char* line : {"config", "texture", "fileutils"}) {
        SCOPED_TRACE(line);
        run(line);
        tick();
        const std::string text = reply();
        ASSERT_GE(text.size(), 3u);
        // Each report ends with "> " followed by a zero byte.
        EXPECT_EQ(text.substr(text.size() - 3), std::string("> ", 3));
    }
    // The statistics' characters image is in the cache once they have been shown.
    run("fps on");
    // The first tick turns the statistics on and the second draws them, which loads their
    // characters image; the reply() after that discards the earlier output.
    tick();
    tick();
    reply();
    run("texture");
    tick();
    EXPECT_NE(reply().find("/kl_fps_images"), std::string::npos);
}

TEST_F(ConsoleTest, ExitClosesTheConnection)
{
    run("exit");
    char byte;
    // The console closed its end of the pair, so a blocking read on the other end sees the end of
    // the stream at once.
    EXPECT_EQ(recv(fds[1], &byte, 1, 0), 0); // end of stream
    fds[0] = -1;
}

TEST_F(ConsoleTest, LogTextReachesTheConsoleOnlyWhileDebugMessagesAreOn)
{
    kiln::log("before %d", 1);
    // With forwarding off, logged text is not kept.
    EXPECT_TRUE(console->takeDebugStrings().empty());
    run("debugmsg on");
    // debugmsg is applied at once, not on a tick.
    EXPECT_TRUE(console->isSendingDebugStrings());
    kiln::log("x=%d", 5);
    kiln::log("%s", "second");
    // kiln::log adds a newline to each message; takeDebugStrings hands over the kept strings and
    // empties the store, as the next line shows.
    EXPECT_EQ(console->takeDebugStrings(), (std::vector<std::string>{"x=5\n", "second\n"}));
    EXPECT_TRUE(console->takeDebugStrings().empty());

    // Nobody takes them: the oldest go.
    for (size_t i = 0; i < Console::kMaxDebugStrings + 10; ++i)
        console->log(std::to_string(i).c_str());
    const std::vector<std::string> kept = console->takeDebugStrings();
    ASSERT_EQ(kept.size(), Console::kMaxDebugStrings);
    // The ten oldest, "0" to "9", were dropped, so the kept strings run from "10" to
    // kMaxDebugStrings + 9.
    EXPECT_EQ(kept.front(), "10");
    EXPECT_EQ(kept.back(), std::to_string(Console::kMaxDebugStrings + 9));

    run("debugmsg off");
    kiln::log("after");
    EXPECT_TRUE(console->takeDebugStrings().empty());
}

// Peeks at the singleton without creating it.
struct DirectorPeek : Director {
    static Director* current() { return s_sharedDirector; }
};

// No fixture here, so no director exists when the test starts.
TEST(ConsoleLog, LogNeverCreatesTheDirector)
{
    kiln::log("no director %d", 1);
    EXPECT_EQ(DirectorPeek::current(), nullptr);

    // A GL context is needed before getInstance builds the director.
    ASSERT_TRUE(kiln::test::ensureGLContext());
    Director* director = Director::getInstance();
    // -1 stands for no connection; the debugmsg setting is still applied.
    director->getConsole()->runCommand(-1, "debugmsg on");
    kiln::log("kept");
    EXPECT_EQ(director->getConsole()->takeDebugStrings(), std::vector<std::string>{"kept\n"});

    // After the director has gone, log prints and forwards nowhere.
    director->end();
    director->mainLoop();
    EXPECT_EQ(DirectorPeek::current(), nullptr);
    kiln::log("after the director");
    EXPECT_EQ(DirectorPeek::current(), nullptr);
}

} // namespace
