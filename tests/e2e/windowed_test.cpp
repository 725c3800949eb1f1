// The windowed program under a virtual X server (xvfb-run, from scripts/install-deps): the real SDL
// window opens and draws, a screenshot of the screen shows the main menu in the window, a mouse click
// on play reaches the game, and a termination signal ends it cleanly. Skipped where no virtual X
// server or X tools are installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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
        _valid = (_bytesPerPixel == 3 || _bytesPerPixel == 4) && (h[13] == 4 || h[13] == 5) /* TrueColor or DirectColor */
                 && _pixels + _bytesPerLine * static_cast<size_t>(_height) <= bytes.size();
    }

    bool valid() const { return _valid; }
    bool pixel(int x, int y, int& r, int& g, int& b) const
    {
        if (!_valid || x < 0 || y < 0 || x >= _width || y >= _height)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(_bytes.data()) + _pixels + _bytesPerLine * size_t(y)
                        + size_t(x) * size_t(_bytesPerPixel);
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

TEST(WindowedTest, TheWindowShowsTheMenuTakesAClickAndClosesCleanly)
{
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"}) {
        if (!onPath(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    }
    char pattern[] = "/tmp/kiln-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // The program in a window; its window found, measured and shot on the menu, then clicked on play.
    std::ofstream(root / "session.sh")
        << "cd " << root << "\n"
        << "LSAN_OPTIONS=suppressions=" KILN_SANITIZER_DIR "/lsan.supp:print_suppressions=0 ALSOFT_DRIVERS=null "
        << GORBEL_EXECUTABLE " --documents docs --record calls.jsonl >out 2>err &\n"
        << "game=$!\n"
        << "window=$(timeout 60 xdotool search --sync --name '^gorbel$' | head -1)\n"
        << "xdotool getwindowgeometry --shell \"$window\" > geometry\n"
        << "sleep 6\n"
        << "xwd -root -silent > menu.xwd\n"
        << "xdotool mousemove --window \"$window\" 855 490 click 1\n"
        << "sleep 3\n"
        << "kill -TERM $game\n"
        << "wait $game\n"
        << "echo $? > status\n";
    const std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' sh " + (root / "session.sh").string() +
                                " >" + (root / "xvfb.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(root / "xvfb.log");

    EXPECT_EQ(readFile(root / "status"), "0\n") << readFile(root / "err");
    std::map<std::string, int> geometry;
    std::istringstream lines(readFile(root / "geometry"));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            geometry[line.substr(0, eq)] = std::atoi(line.substr(eq + 1).c_str());
    }
    EXPECT_EQ(geometry["WIDTH"], 1024);
    EXPECT_EQ(geometry["HEIGHT"], 768);

    const std::string dump = readFile(root / "menu.xwd");
    const WindowDump shot(dump);
    ASSERT_TRUE(shot.valid()) << "not a true-colour window dump";
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(shot.pixel(geometry["X"] + 900, geometry["Y"] + 470, r, g, b));
    EXPECT_TRUE(g > 170 && r < 150 && b < 150) << "the play button: (" << r << "," << g << "," << b << ")";
    ASSERT_TRUE(shot.pixel(geometry["X"] + 100, geometry["Y"] + 600, r, g, b));
    EXPECT_TRUE(b > 150 && r < 90) << "the worker's overalls: (" << r << "," << g << "," << b << ")";

    EXPECT_NE(readFile(root / "calls.jsonl").find(R"("name":"level_start_1")"), std::string::npos)
        << "the click on play started the game";
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
