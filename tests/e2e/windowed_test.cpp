// The windowed program under a virtual X server (Xvfb, from scripts/install-deps): the real SDL
// window opens and draws, a screenshot of the screen shows the main menu in the window, a mouse click
// on play reaches the game, and a termination signal ends it cleanly. Skipped where no virtual X
// server or X tools are installed.
#include "tests/support/SanitizerOptions.h"
#include "tests/support/core/Eventually.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool onPath(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An X window dump (xwd) of a true-colour screen: pixel (x, y) as r, g, b.
class WindowDump {
public:
    explicit WindowDump(const std::string& bytes) : _bytes(bytes)
    {
        if (bytes.size() < 100)
            return;
        uint32_t h[25];
        for (int i = 0; i < 25; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i * 4;
            h[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        _width = static_cast<int>(h[4]);
        _height = static_cast<int>(h[5]);
        _lsbFirst = h[7] == 0;
        _bytesPerPixel = static_cast<int>(h[11] / 8);
        _bytesPerLine = h[12];
        _pixels = static_cast<size_t>(h[0]) + static_cast<size_t>(h[19]) * 12;
        _valid = (_bytesPerPixel == 3 || _bytesPerPixel == 4) &&
                 (h[13] == 4 || h[13] == 5) /* TrueColor or DirectColor */
                 && _pixels + _bytesPerLine * static_cast<size_t>(_height) <= bytes.size();
    }

    bool valid() const { return _valid; }
    bool pixel(int x, int y, int& r, int& g, int& b) const
    {
        if (!_valid || x < 0 || y < 0 || x >= _width || y >= _height)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(_bytes.data()) + _pixels + _bytesPerLine * size_t(y) +
                        size_t(x) * size_t(_bytesPerPixel);
        const int base = _bytesPerPixel == 4 && !_lsbFirst ? 1 : 0;
        if (_lsbFirst) {
            b = p[0];
            g = p[1];
            r = p[2];
        } else {
            r = p[base];
            g = p[base + 1];
            b = p[base + 2];
        }
        return true;
    }

private:
    const std::string& _bytes;
    int _width = 0;
    int _height = 0;
    bool _lsbFirst = true;
    int _bytesPerPixel = 0;
    size_t _bytesPerLine = 0;
    size_t _pixels = 0;
    bool _valid = false;
};

bool menuOnScreen(const WindowDump& shot, int x, int y, std::string* seen)
{
    int r = 0, g = 0, b = 0;
    if (!shot.pixel(x + 900, y + 470, r, g, b))
        return false;
    std::ostringstream out;
    out << "the play button: (" << r << "," << g << "," << b << ")";
    const bool play = g > 170 && r < 150 && b < 150;
    if (!shot.pixel(x + 100, y + 600, r, g, b))
        return false;
    out << ", the worker's overalls: (" << r << "," << g << "," << b << ")";
    *seen = out.str();
    return play && b > 150 && r < 90;
}

// Waits until condition holds or the session has ended (it never will then). The click on play,
// and so the screenshot, waits like this for the menu to be drawn, however slowly a loaded machine
// starts the program. Polls at a tenth of a second: each poll starts X tools.
template <typename F>
bool untilSessionEnds(const std::atomic<bool>& sessionEnded, F condition)
{
    bool held = false;
    kiln::test::eventually([&] { return (held = condition()) || sessionEnded.load(); },
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    return held || condition();
}

TEST(WindowedTest, TheWindowShowsTheMenuTakesAClickAndClosesCleanly)
{
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
        if (!onPath(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    }
    char pattern[] = "/tmp/kiln-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // The program in a window under a virtual X server of the session's own, which picks a display
    // no other server holds and tells its number once it answers. The session then starts the
    // program, tells this test where the display is, and keeps the program running until the test
    // has done its steps or the program ends on its own.
    std::ofstream(root / "session.sh")
        << "cd " << root << "\n"
        << "Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>number 2>xvfb.err &\n"
        << "server=$!\n"
        << "until [ -s number ] || ! kill -0 $server 2>/dev/null; do sleep 0.1; done\n"
        << "[ -s number ] || exit 1\n"
        << "export DISPLAY=:$(cat number)\n"
        << "LSAN_OPTIONS=" KILN_LSAN_OPTIONS " ALSOFT_DRIVERS=null "
        << GORBEL_EXECUTABLE " --documents docs --record calls.jsonl >out 2>err &\n"
        << "game=$!\n"
        << "printf 'DISPLAY=%s' \"$DISPLAY\" > display.tmp && mv display.tmp display\n"
        << "while [ ! -e done ] && kill -0 $game 2>/dev/null; do sleep 0.1; done\n"
        << "kill -TERM $game 2>/dev/null\n"
        << "wait $game\n"
        << "echo $? > status\n"
        << "kill -TERM $server\n"
        << "wait $server\n";
    const std::string command =
        "sh " + (root / "session.sh").string() + " >" + (root / "session.log").string() + " 2>&1";
    int sessionStatus = -1;
    std::atomic<bool> sessionEnded{false};
    std::thread session([&] {
        sessionStatus = std::system(command.c_str());
        sessionEnded.store(true);
    });
    // Whatever the steps below find, the session is told to end and is waited for.
    struct EndSession {
        const fs::path& root;
        std::thread& session;
        ~EndSession()
        {
            std::ofstream(root / "done").flush();
            session.join();
        }
    };

    // Why a wait ended without what it waited for, with what the program and the server said.
    const auto why = [&] {
        return (sessionEnded.load() ? std::string("the session ended")
                                    : "still waiting after " + std::to_string(kiln::test::kWaitBound.count()) + " s") +
               "\nthe program said: " + readFile(root / "err") + "\nthe X server said: " + readFile(root / "xvfb.err") +
               readFile(root / "session.log");
    };

    {
        EndSession end{root, session};
        ASSERT_TRUE(untilSessionEnds(sessionEnded, [&] { return fs::exists(root / "display"); }))
            << "the session never started the program: " << why();
        const std::string inRoot = "cd " + root.string() + " && " + readFile(root / "display") + " ";
        const bool windowOpened = untilSessionEnds(sessionEnded, [&] {
            return std::system((inRoot + "xdotool search --name '^gorbel$' 2>/dev/null | head -1 > window").c_str()) ==
                       0 &&
                   !readFile(root / "window").empty();
        });
        ASSERT_TRUE(windowOpened) << "no window: " << why();
        ASSERT_EQ(std::system((inRoot + "xdotool getwindowgeometry --shell \"$(cat window)\" > geometry").c_str()), 0)
            << "no window: " << readFile(root / "err");
        std::map<std::string, int> geometry;
        std::istringstream lines(readFile(root / "geometry"));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                geometry[line.substr(0, eq)] = std::atoi(line.substr(eq + 1).c_str());
        }
        EXPECT_EQ(geometry["WIDTH"], 1024);
        EXPECT_EQ(geometry["HEIGHT"], 768);

        std::string seen = "no screenshot";
        const bool menuShown = untilSessionEnds(sessionEnded, [&] {
            if (std::system((inRoot + "xwd -root -silent > menu.xwd").c_str()) != 0)
                return false;
            const std::string dump = readFile(root / "menu.xwd");
            const WindowDump shot(dump);
            return shot.valid() && menuOnScreen(shot, geometry["X"], geometry["Y"], &seen);
        });
        ASSERT_TRUE(menuShown) << "the menu never showed; last seen " << seen << "; " << why();

        ASSERT_EQ(std::system((inRoot + "xdotool mousemove --window \"$(cat window)\" 855 490 click 1").c_str()), 0);
        const bool gameStarted = untilSessionEnds(sessionEnded, [&] {
            return readFile(root / "calls.jsonl").find(R"("name":"level_start_1")") != std::string::npos;
        });
        EXPECT_TRUE(gameStarted) << "the click on play started no game: " << why();
    }
    EXPECT_EQ(sessionStatus, 0) << readFile(root / "session.log") << readFile(root / "xvfb.err");
    EXPECT_EQ(readFile(root / "status"), "0\n")
        << "the program did not end cleanly on TERM: " << readFile(root / "err");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
