// Captured frames written as PNG files: the file is whole and regular whatever was planted at its
// name or at a temporary's name, nothing outside the folder is written through a link, and a write
// that fails says why in one message, libpng's own words included, with nothing printed by libpng.
#include "host/FrameCapture.h"
#include "tests/support/core/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixels that do not compress well, so that a small frame still makes a file of some size.
std::vector<uint8_t> noise(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    uint32_t state = 12345;
    for (uint8_t& p : pixels) {
        state = state * 1103515245u + 12345u;
        p = uint8_t(state >> 16);
    }
    return pixels;
}

// The RGBA pixels of a PNG file, or none when it does not decode.
std::vector<uint8_t> decode(const fs::path& path, int* width, int* height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    *width = int(image.width);
    *height = int(image.height);
    return pixels;
}

class FrameCaptureFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "frames"); }

    // The names in the frames folder.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root / "frames"))
            found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    kiln::test::TempFolder folder{"kiln-capture"};
    const fs::path root{folder.root()};
};

TEST_F(FrameCaptureFileTest, APlantedNameIsNeverWrittenThroughAndTheFrameIsARegularFile)
{
    const fs::path frame = root / "frames" / "shot.png";
    const fs::path legacy = root / "frames" / "shot.png.part";
    const fs::path outside = root / "outside.txt";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::vector<std::string> namesAfter;
    };
    const Case cases[] = {
        {"nothing", [] {}, {"shot.png"}},
        {"the old temporary name, a link outside",
         [&] { fs::create_symlink(outside, legacy); },
         {"shot.png", "shot.png.part"}},
        {"the old temporary name, a link to no file yet",
         [&] { fs::create_symlink(root / "made-through-link", legacy); },
         {"shot.png", "shot.png.part"}},
        {"the old temporary name, a folder", [&] { fs::create_directory(legacy); }, {"shot.png", "shot.png.part"}},
        {"the old temporary name, a FIFO",
         [&] { ASSERT_EQ(mkfifo(legacy.c_str(), 0600), 0); },
         {"shot.png", "shot.png.part"}},
        {"the frame's name, a link outside", [&] { fs::create_symlink(outside, frame); }, {"shot.png"}},
        {"the frame's name, an earlier frame", [&] { std::ofstream(frame) << "an earlier frame"; }, {"shot.png"}},
    };
    const std::vector<uint8_t> pixels = noise(13, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "frames");
        fs::create_directories(root / "frames");
        {
            std::ofstream(outside, std::ios::trunc) << "the player's own file";
        }
        c.plant();
        std::string fault = "unset";
        ASSERT_TRUE(host::writePNG(frame.string(), pixels.data(), 13, 7, &fault)) << fault;
        EXPECT_EQ(fault, "");
        EXPECT_EQ(readText(outside), "the player's own file") << "written through a link";
        EXPECT_FALSE(fs::exists(root / "made-through-link"));
        EXPECT_EQ(fs::symlink_status(frame).type(), fs::file_type::regular);
        int width = 0, height = 0;
        EXPECT_EQ(decode(frame, &width, &height), pixels);
        EXPECT_EQ(width, 13);
        EXPECT_EQ(height, 7);
        EXPECT_EQ(names(), c.namesAfter) << "a temporary is left, or the planted name was taken away";
    }
}

// What libpng says goes into the one message the caller prints; libpng prints nothing itself.
TEST_F(FrameCaptureFileTest, AFailedWriteSaysWhyInOneMessageAndLeavesNoFile)
{
    const fs::path frame = root / "frames" / "shot.png";
    const fs::path errors = root / "stderr.txt";
    const fs::path said = root / "fault.txt";
    struct Case {
        const char* name;
        int width;
        int height;
        rlim_t fileLimit;               // 0: none
        std::vector<std::string> fault; // each within the message
    };
    const Case cases[] = {
        // A disk that fills: files may grow to 4 KiB, the frame is larger.
        {"a full disk", 64, 64, 4096, {std::strerror(EFBIG), "libpng: Write Error"}},
        // Wider than libpng writes: refused before a byte is written, with its warning unsaid.
        {"a frame too wide for libpng", 1000001, 1, 0, {"libpng: Invalid IHDR data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a process of its own: the limit and the standard error redirected stay there.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(err, 2) < 0)
                _exit(100);
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            if (c.fileLimit) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit lower = saved;
                lower.rlim_cur = c.fileLimit;
                setrlimit(RLIMIT_FSIZE, &lower);
            }
            const std::vector<uint8_t> pixels = noise(c.width, c.height);
            std::string fault;
            const bool written = host::writePNG(frame.string(), pixels.data(), c.width, c.height, &fault);
            const int error = errno;
            setrlimit(RLIMIT_FSIZE, &saved);
            std::ofstream(said) << fault;
            _exit(written ? 1 : error == 0 ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "1: written after all; 2: no errno";
        const std::string fault = readText(said);
        for (const std::string& part : c.fault)
            EXPECT_NE(fault.find(part), std::string::npos) << fault;
        EXPECT_EQ(readText(errors), "") << "printed beside the message";
        EXPECT_TRUE(names().empty()) << "a file is left: " << names()[0];
    }
}

} // namespace
