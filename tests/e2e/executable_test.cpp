// The gorbel executable run as a player or CI would run it, headless: a scripted run through splash,
// menu and the first level with frames captured and checked against each screen's layout, the
// service calls recorded to a file, "pref.ini" written, a clean exit on a scripted quit and on a
// termination signal (under the sanitizers too), a first game won through level 2, and refusal of bad
// arguments.
#include "tests/support/SanitizerOptions.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool pixel(int x, int y, int& r, int& g, int& b) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        r = rgba[i];
        g = rgba[i + 1];
        b = rgba[i + 2];
        return true;
    }
};

Image readPNG(const fs::path& path)
{
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        image.width = static_cast<int>(png.width);
        image.height = static_cast<int>(png.height);
    }
    png_image_free(&png);
    return image;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kiln-gorbel-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs the program with arguments (shell words) and the sanitizers' suppressions, its output to
    // files; the exit status, or -1 when it did not exit normally.
    int run(const std::string& arguments, const std::string& prefix = "")
    {
        const std::string command = "LSAN_OPTIONS=" KILN_LSAN_OPTIONS " ALSOFT_DRIVERS=null " + prefix +
                                    " " GORBEL_EXECUTABLE " " + arguments + " >" + (root / "out").string() + " 2>" +
                                    (root / "err").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return readFile(root / "err"); }

    fs::path root;
};

TEST_F(ExecutableTest, AScriptedHeadlessRunPlaysThroughTheMenuIntoTheFirstLevel)
{
    std::ofstream(root / "play.touches") << "# splash, menu, a tap on play, the first level\n"
                                            "1 capture splash\n"
                                            "3.5 capture menu\n"
                                            "4 tap 855 490\n"
                                            "7 capture game\n"
                                            "7.5 quit\n";
    const std::string arguments = "--headless --frames 1200 --capture " + (root / "frames").string() + " --record " +
                                  (root / "calls.jsonl").string() + " --documents " + (root / "docs").string() +
                                  " --touches " + (root / "play.touches").string();
    ASSERT_EQ(run(arguments), 0) << errors();

    struct Check {
        const char* frame;
        int x, y;
        const char* what;
        bool (*is)(int r, int g, int b);
    };
    const Check checks[] = {
        {"splash", 170, 500, "a red box", [](int r, int g, int b) { return r > 170 && g < 100 && b < 100; }},
        {"menu", 900, 470, "the green play button", [](int r, int g, int b) { return g > 170 && r < 150 && b < 150; }},
        {"menu", 100, 600, "the worker's blue overalls", [](int r, int, int b) { return b > 150 && r < 90; }},
        {"game", 512, 135, "the guide's cream title plate",
         [](int r, int g, int b) { return r > 210 && g > 200 && b > 160; }},
        {"game", 110, 650, "a steel floor tile", [](int r, int, int b) { return b > r + 25 && b > 110 && b < 210; }},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(std::string(c.frame) + ": " + c.what);
        const Image image = readPNG(root / "frames" / (std::string(c.frame) + ".png"));
        ASSERT_EQ(image.width, 1024);
        ASSERT_EQ(image.height, 768);
        int r = 0, g = 0, b = 0;
        ASSERT_TRUE(image.pixel(c.x, c.y, r, g, b));
        EXPECT_TRUE(c.is(r, g, b)) << "(" << r << "," << g << "," << b << ")";
    }
    // The quit came before the frame count: the last frame is the quit's, in the level.
    std::vector<std::string> numbered;
    for (const auto& entry : fs::directory_iterator(root / "frames"))
        if (entry.path().filename().string().rfind("frame-", 0) == 0)
            numbered.push_back(entry.path().filename().string());
    ASSERT_EQ(numbered.size(), 1u) << "one last frame";
    EXPECT_LT(numbered[0], "frame-001200.png");
    const Image last = readPNG(root / "frames" / numbered[0]);
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(last.pixel(110, 650, r, g, b));
    EXPECT_TRUE(b > r + 25 && b > 110 && b < 210)
        << "the last frame shows the level's floor: (" << r << "," << g << "," << b << ")";

    const std::string calls = readFile(root / "calls.jsonl");
    for (const char* line : {
             R"("service":"analytics","call":"startSession","args":{"key":"KILN****************"})",
             R"("service":"ads","call":"initialize")",
             R"("service":"social","call":"activateApp")",
             R"("service":"ads","call":"fetchAd","args":{"space":"Gorbel Banner","size":"banner")",
             R"("service":"analytics","call":"logEvent","args":{"name":"level_start_1"})",
         }) {
        EXPECT_NE(calls.find(line), std::string::npos) << line << "\nin\n" << calls;
    }
    EXPECT_EQ(calls.find("KILNTESTKEY"), std::string::npos) << "the key is written masked";

    const fs::path preferences = root / "docs" / "pref.ini";
    ASSERT_TRUE(fs::exists(preferences));
    EXPECT_EQ(fs::file_size(preferences), 1365u);
    EXPECT_NE(errors().find("System Version is 7.0"), std::string::npos);
}

// The first game as a player plays it: play on the menu, both tutorial phases tapped through, then
// level 2 won through the on-screen joystick, one tap a step.
TEST_F(ExecutableTest, AFirstGameWinsLevelTwoThroughTheJoystickAndStoresIt)
{
    // The joystick's centre in the window's points (origin top left), and a step's touch 60 points
    // out from it.
    const double cx = 0.15 * 1024, cy = 768 - 0.28 * 768;
    auto point = [&](char d) {
        switch (d) {
        case 'r':
            return std::pair<double, double>(cx + 60, cy);
        case 'l':
            return std::pair<double, double>(cx - 60, cy);
        case 'u':
            return std::pair<double, double>(cx, cy - 60);
        default:
            return std::pair<double, double>(cx, cy + 60);
        }
    };
    std::ostringstream script;
    script << "4 tap 855 490\n"   // play on the menu: the first game starts the tutorial
              "13 tap 512 298\n"  // the guide's button: the second phase
              "22 tap 512 298\n"; // and again: level 2
    // The route of the level: the empty box into the hole, two merges of the cyan boxes, the pair
    // round and down into the hatch. A step takes 0.5 s; taps come every 40 refreshes.
    int refresh = 25 * 60;
    for (const char* run : {"urrd", "lddrru", "drru", "luulld", "rr", "rrrurd"}) {
        for (const char* d = run; *d; ++d) {
            const auto [x, y] = point(*d);
            script << refresh << "f tap " << x << " " << y << "\n";
            refresh += 40;
        }
        refresh += 40;
    }
    script << refresh + 300 << "f capture result\n" << refresh + 310 << "f quit\n";
    std::ofstream(root / "win.touches") << script.str();
    const std::string arguments = "--headless --frames 6000 --capture " + (root / "frames").string() + " --record " +
                                  (root / "calls.jsonl").string() + " --documents " + (root / "docs").string() +
                                  " --touches " + (root / "win.touches").string();
    ASSERT_EQ(run(arguments), 0) << errors();

    const std::string calls = readFile(root / "calls.jsonl");
    for (const char* name : {"level_start_1", "level_start_2", "level_finished_2"})
        EXPECT_NE(calls.find(std::string(R"("name":")") + name + "\""), std::string::npos) << name << "\nin\n" << calls;
    EXPECT_EQ(calls.find("level_failed_2"), std::string::npos);

    std::ifstream in(root / "docs" / "pref.ini", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 1365u);
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(word(18 + 4 * 1), 3u) << "the tutorial stores level 1 won with three lamps";
    EXPECT_EQ(word(18 + 4 * 2), 3u) << "level 2's rating";
    const uint32_t secondsLeft = word(818 + 4 * 2);
    EXPECT_GT(secondsLeft, 60u);
    EXPECT_LE(secondsLeft, 120u);
    EXPECT_EQ(word(418 + 4 * 2), 80 + 2 * secondsLeft) << "three deliveries and three merges, and the time bonus";
    EXPECT_EQ(word(1218), 2u) << "the last level won";

    // The result panel over the board: its cream title plate.
    const Image result = readPNG(root / "frames" / "result.png");
    ASSERT_EQ(result.width, 1024);
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(result.pixel(420, 158, r, g, b));
    EXPECT_TRUE(r > 210 && g > 200 && b > 160) << "(" << r << "," << g << "," << b << ")";
}

TEST_F(ExecutableTest, TheFrameCountEndsARunAndItsLastFrameIsCaptured)
{
    ASSERT_EQ(run("--headless --frames 90 --size 1136x640 --capture " + (root / "frames").string() + " --documents " +
                  (root / "docs").string()),
              0)
        << errors();
    const Image last = readPNG(root / "frames" / "frame-000090.png");
    EXPECT_EQ(last.width, 1136);
    EXPECT_EQ(last.height, 640);
}

TEST_F(ExecutableTest, ATerminationSignalEndsTheProgramCleanly)
{
    // Headless with no frame count the program runs until it is told to stop. The signal comes once
    // the program is running (its progress file written at launch), however long a loaded machine
    // takes to get there; a program that ends first ends the wait too.
    const fs::path preferences = root / "docs" / "pref.ini";
    std::ofstream(root / "stop.sh") << "while [ ! -e '" << preferences.string() << "' ] && kill -0 $1 2>/dev/null; do\n"
                                    << "  sleep 0.1\n"
                                    << "done\n"
                                    << "kill -TERM $1 2>/dev/null\n";
    const std::string stopper =
        "sh -c '\"$0\" \"$@\" & game=$!; sh " + (root / "stop.sh").string() + " $game; wait $game'";
    EXPECT_EQ(run("--headless --documents " + (root / "docs").string(), stopper), 0) << errors();
    EXPECT_TRUE(fs::exists(preferences)) << "the program ended before it launched";
}

TEST_F(ExecutableTest, BadArgumentsAndBadScriptsAreRefused)
{
    EXPECT_EQ(run("--headless --frames ten"), 2);
    EXPECT_NE(errors().find("bad value for frames"), std::string::npos) << errors();
    EXPECT_EQ(run("--headless --launch-missiles"), 2);
    std::ofstream(root / "bad.touches") << "1 tap 10\n";
    EXPECT_EQ(run("--headless --touches " + (root / "bad.touches").string()), 2);
    EXPECT_NE(errors().find("bad.touches:1: tap needs X Y"), std::string::npos) << errors();
    EXPECT_EQ(run("--headless --touches " + (root / "missing.touches").string()), 2);
}

TEST_F(ExecutableTest, AWindowWhereNoWindowSystemAnswersIsRefusedInOneLine)
{
    // No X server at that display and no Wayland: the program says so rather than play unseen.
    EXPECT_EQ(run("--documents " + (root / "docs").string(), "env -u WAYLAND_DISPLAY DISPLAY=:64999"), 1);
    EXPECT_NE(errors().find("screen: no window system answers (DISPLAY=:64999)"), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(root / "docs" / "pref.ini")) << "the game ran without a window";
}

} // namespace
