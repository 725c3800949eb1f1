// The gorbel executable over a damaged copy of the baked bundle and over hostile input: each damaged
// or missing asset is named once with its cause while the program keeps running, a missing bundle
// ends the start with a message, failed recording and capture are reported once and leave no partial
// file, the record file streams into a pipe and one that cannot be written (a FIFO no one reads) is
// refused without holding the start, touches files that are not regular files or are too large are
// refused at once, a flood of taps in one refresh is delivered in bounded time, only the documents
// folder in use is made, and SIGTERM ends a run whose level sheet was refused as any quit does.
#include "kiln/core/FileUtils.h"
#include "kiln/core/PropertyList.h"
#include "tests/support/core/Eventually.h"
#include "tests/support/core/PropertyListFixtures.h"
#include "tests/support/e2e/GameProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cores this process may run on: its affinity mask, which taskset, cgroups and CI runners narrow
// below the machine's count. At least one.
size_t usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return size_t(std::max(1, CPU_COUNT(&set)));
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class DamagedInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kiln-damaged-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs the program with arguments (shell words), standard output and error both into the file
    // log. The exit status, or -1 when the program did not exit normally. Every run here ends on its
    // own (a frame count, a scripted quit or a refusal); one that hangs is ended by ctest's limit on
    // the test, the one time bound, as a loaded machine may take minutes over a run that takes
    // seconds alone.
    static int run(const std::string& arguments, const fs::path& log, const std::string& prefix = "")
    {
        const std::string command = "LSAN_OPTIONS=suppressions=" KILN_SANITIZER_DIR
                                    "/lsan.supp:print_suppressions=0 ALSOFT_DRIVERS=null " +
                                    prefix + " " GORBEL_EXECUTABLE " " + arguments + " >" + log.string() + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the program with arguments, without a shell between, so that a signal reaches it;
    // standard output and error both into the file log. Its process, or -1 when it cannot start.
    static pid_t start(const std::vector<std::string>& arguments, const fs::path& log)
    {
        return e2e::test::start({arguments, log});
    }

    // A copy of the baked bundle to damage.
    fs::path bundleCopy(const std::string& name) const
    {
        const fs::path copy = root / name;
        fs::copy(KILN_BAKED_BUNDLE, copy, fs::copy_options::recursive);
        return copy;
    }

    fs::path root;
};

void truncateToHalf(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

// value written into list as binary objects; its index.
size_t toBinary(kiln::test::BinaryList& list, const kiln::Value& value)
{
    switch (value.getType()) {
    case kiln::Value::Type::BOOLEAN:
        return list.boolean(value.asBool());
    case kiln::Value::Type::INTEGER:
        return list.integer(value.asInt());
    case kiln::Value::Type::FLOAT:
    case kiln::Value::Type::DOUBLE:
        return list.real(value.asDouble());
    case kiln::Value::Type::VECTOR: {
        std::vector<uint64_t> items;
        for (const kiln::Value& item : value.asValueVector())
            items.push_back(toBinary(list, item));
        return list.array(std::move(items));
    }
    case kiln::Value::Type::MAP: {
        std::vector<uint64_t> keys, values;
        for (const auto& [key, item] : value.asValueMap()) {
            keys.push_back(list.string(key));
            values.push_back(toBinary(list, item));
        }
        return list.dictionary(keys, values);
    }
    default:
        return list.string(value.asString());
    }
}

// The sheet rewritten as a binary list, with one more key, "extra", holding the object that extra
// adds to the list.
void rewriteAsBinary(const fs::path& sheet, const std::function<size_t(kiln::test::BinaryList&)>& extra)
{
    const std::string xml = readFile(sheet);
    kiln::Data data;
    data.copy(reinterpret_cast<const unsigned char*>(xml.data()), static_cast<std::int64_t>(xml.size()));
    kiln::ValueMap map = kiln::valueMapFromPropertyList(data);
    ASSERT_EQ(map.count("frames"), 1u);
    kiln::test::BinaryList list;
    const size_t extraObject = extra(list);
    std::vector<uint64_t> keys{list.string("extra")}, values{extraObject};
    for (const auto& [key, item] : map) {
        keys.push_back(list.string(key));
        values.push_back(toBinary(list, item));
    }
    std::ofstream(sheet, std::ios::binary | std::ios::trunc) << list.bytes(list.dictionary(keys, values));
}

// A level sheet of one key holding an array of <true/>, as many as fill the largest file read: some
// 38 million values once parsed, which took minutes and gigabytes before the start went on.
void writeSheetOfTrue(const fs::path& sheet)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                             "<dict><key>frames</key><array>\n";
    const std::string foot = "\n</array></dict>\n</plist>\n";
    const std::string element = "<true/>";
    const size_t count = (size_t(kiln::FileUtils::kMaxReadSize) - head.size() - foot.size()) / element.size();
    std::string chunk;
    for (int i = 0; i < 1 << 16; ++i)
        chunk += element;
    std::ofstream out(sheet, std::ios::binary | std::ios::trunc);
    out << head;
    for (size_t left = count; left > 0;) {
        const size_t now = std::min(left, size_t(1) << 16);
        out.write(chunk.data(), std::streamsize(now * element.size()));
        left -= now;
    }
    out << foot;
}

TEST_F(DamagedInputTest, EachDamagedAssetIsNamedOnceWithItsCauseAndTheProgramRunsOn)
{
    // Through the menu into the first level, where the game's sheets and music load.
    std::ofstream(root / "play.touches") << "4 tap 855 490\n7 quit\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path& bundle)> damage;
        const char* line; // what the log must hold once; null: no asset line at all
        size_t lines = 1; // asset lines in all
    };
    const Case cases[] = {
        {"undamaged", [](const fs::path&) {}, nullptr},
        {"missing music", [](const fs::path& b) { fs::remove(b / "ipad/audio/bg.mp3"); },
         "Asset: audio/bg.mp3: missing"},
        {"damaged music", [](const fs::path& b) { fs::resize_file(b / "ipad/audio/game.mp3", 64); },
         "ipad/audio/game.mp3: not music the engine can decode"},
        {"missing menu sheet", [](const fs::path& b) { fs::remove(b / "ipad/main0.plist"); },
         "Asset: main0.plist: missing"},
        {"malformed menu sheet",
         [](const fs::path& b) { std::ofstream(b / "ipad/main0.plist") << "<plist><dict><key>"; },
         "ipad/main0.plist: not a property list"},
        {"menu sheet of a refused format",
         [](const fs::path& b) {
             std::string sheet = readFile(b / "ipad/main0.plist");
             const size_t at = sheet.find("<key>format</key>");
             ASSERT_NE(at, std::string::npos);
             const size_t value = sheet.find("<integer>", at) + 9;
             sheet.replace(value, sheet.find('<', value) - value, "7");
             std::ofstream(b / "ipad/main0.plist", std::ios::trunc) << sheet;
         },
         "ipad/main0.plist: a sheet of format 7, which is refused"},
        {"list whose root is an array",
         [](const fs::path& b) { std::ofstream(b / "ipad/main1.plist", std::ios::trunc) << "<plist><array/></plist>"; },
         "ipad/main1.plist: a property list whose root is not a dictionary"},
        {"truncated player sheet", [](const fs::path& b) { truncateToHalf(b / "ipad/player0.pvr.gz"); },
         "ipad/player0.pvr.gz: a truncated or damaged compressed stream"},
        {"truncated picture", [](const fs::path& b) { truncateToHalf(b / "ipad/splash.png"); },
         "ipad/splash.png: a truncated, damaged or refused PNG image"},
        {"empty picture", [](const fs::path& b) { fs::resize_file(b / "ipad/bkg_3.png", 0); }, "ipad/bkg_3.png: empty"},
        {"empty font", [](const fs::path& b) { fs::resize_file(b / "fonts/Quicksand-Bold.ttf", 0); },
         "fonts/Quicksand-Bold.ttf: an empty font"},
        // A FIFO with no writer: the start would hang on it, were it opened as a file.
        {"FIFO in place of the menu sheet",
         [](const fs::path& b) {
             fs::remove(b / "ipad/main0.plist");
             ASSERT_EQ(mkfifo((b / "ipad/main0.plist").c_str(), 0600), 0);
         },
         "ipad/main0.plist: not a regular file"},
        {"folder in place of the menu music",
         [](const fs::path& b) {
             fs::remove(b / "ipad/audio/bg.mp3");
             fs::create_directory(b / "ipad/audio/bg.mp3");
         },
         "ipad/audio/bg.mp3: not a regular file"},
        {"fonts removed",
         [](const fs::path& b) {
             fs::remove(b / "fonts/Quicksand-Bold.ttf");
             fs::remove(b / "fonts/Quicksand-Medium.ttf");
         },
         "fonts/Quicksand-Medium.ttf: missing", 2},
        {"font configuration of garbage",
         [](const fs::path& b) { std::ofstream(b / "fonts/fonts.conf") << "<<garbage"; },
         "fonts/fonts.conf: not a configuration fontconfig can parse"},
        {"menu sheet nested 200,000 deep",
         [](const fs::path& b) {
             std::ofstream(b / "ipad/main0.plist", std::ios::trunc) << kiln::test::nestedXmlArrays(200000);
         },
         "ipad/main0.plist: nested deeper than 256"},
        {"level sheet nested 1,000,000 deep, binary",
         [](const fs::path& b) {
             std::ofstream(b / "ipad/game1.plist", std::ios::binary | std::ios::trunc)
                 << kiln::test::nestedBinaryArrays(1000000);
         },
         "ipad/game1.plist: nested deeper than 256"},
        // A standard writer shares equal values: read in about libplist's time, not element by element
        // from the start of the array.
        {"level sheet, binary, with an array of 1,000,000 references to one integer",
         [](const fs::path& b) {
             rewriteAsBinary(b / "ipad/game1.plist", [](kiln::test::BinaryList& list) {
                 return list.array(std::vector<uint64_t>(1000000, list.integer(7)));
             });
         },
         nullptr},
        // 2 GB once every reference is copied, from a file of 1 MB.
        {"level sheet, binary, with a string of 1 MiB referenced 2,000 times",
         [](const fs::path& b) {
             rewriteAsBinary(b / "ipad/game1.plist", [](kiln::test::BinaryList& list) {
                 return list.array(std::vector<uint64_t>(2000, list.string(std::string(size_t(1) << 20, 's'))));
             });
         },
         "ipad/game1.plist: a property list whose strings and data come to more than 64 MiB"},
        {"level sheet, XML, of <true/> up to the read cap",
         [](const fs::path& b) { writeSheetOfTrue(b / "ipad/game1.plist"); },
         "ipad/game1.plist: a property list of more than 2097152 values"},
        {"FIFO in place of the level sheet",
         [](const fs::path& b) {
             fs::remove(b / "ipad/game1.plist");
             ASSERT_EQ(mkfifo((b / "ipad/game1.plist").c_str(), 0600), 0);
         },
         "ipad/game1.plist: not a regular file"},
    };
    const size_t total = std::size(cases);
    std::vector<fs::path> bundles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bundles.push_back(bundleCopy(std::to_string(bundles.size())));
        c.damage(bundles.back());
    }
    // Each run is a whole program start: they go side by side, but no more at once than there are
    // cores to run them, so that a loaded machine gives each run its share instead of starving all.
    std::vector<int> statuses(total, -1);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min(usableCores(), total); ++w) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < total; i = next++) {
                const std::string name = std::to_string(i);
                statuses[i] =
                    run("--headless --frames 600 --bundle " + bundles[i].string() + " --documents " +
                            (root / ("docs" + name)).string() + " --touches " + (root / "play.touches").string(),
                        root / (name + ".log"));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (size_t i = 0; i < total; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int status = statuses[i];
        const std::string log = readFile(root / (std::to_string(i) + ".log"));
        EXPECT_EQ(status, 0) << "the scripted quit ends the run\n" << log;
        if (!c.line) {
            EXPECT_EQ(occurrences(log, "Asset:") + occurrences(log, "TextBitmap:"), 0u) << log;
            continue;
        }
        EXPECT_EQ(occurrences(log, c.line), 1u) << log;
        EXPECT_EQ(occurrences(log, "Asset:"), c.lines) << "each damaged file is named once\n" << log;
    }
}

TEST_F(DamagedInputTest, AMissingBundleEndsTheStartWithTheFolderSearched)
{
    // Emptied but for a hidden file, as a build leaves its mark.
    const fs::path emptied = root / "emptied";
    fs::create_directories(emptied);
    std::ofstream(emptied / ".baked");
    for (const fs::path& bundle : {root / "nowhere", emptied}) {
        SCOPED_TRACE(bundle.string());
        const fs::path log = root / "log";
        EXPECT_EQ(
            run("--headless --frames 600 --bundle " + bundle.string() + " --documents " + (root / "docs").string(),
                log),
            1);
        EXPECT_NE(readFile(log).find("no bundle found: searched " + bundle.string()), std::string::npos)
            << readFile(log);
    }
}

TEST_F(DamagedInputTest, RecordingAndCaptureFailuresAreSaidOnceAndLeaveNoPartialFile)
{
    // A record file in a folder that is not there.
    const fs::path log = root / "record.log";
    ASSERT_EQ(run("--headless --frames 240 --record " + (root / "no/such/folder/calls.jsonl").string() +
                      " --documents " + (root / "docs").string(),
                  log),
              0)
        << readFile(log);
    EXPECT_EQ(occurrences(readFile(log), "record: cannot write"), 1u) << readFile(log);

    // A disk that fills: files of the program may grow to 16 KiB, a frame is larger; the signal a
    // write past the limit raises is ignored, as the write then fails instead.
    const fs::path frames = root / "frames";
    const fs::path capture = root / "capture.log";
    ASSERT_EQ(run("--headless --frames 120 --capture-every 30 --capture " + frames.string() + " --documents " +
                      (root / "docs").string(),
                  capture, "bash -c 'trap \"\" XFSZ; ulimit -f 16; exec \"$0\" \"$@\"'"),
              0)
        << readFile(capture);
    EXPECT_EQ(occurrences(readFile(capture), "capture: cannot write"), 1u) << readFile(capture);
    ASSERT_TRUE(fs::is_directory(frames));
    for (const auto& entry : fs::directory_iterator(frames))
        ADD_FAILURE() << "a partial file is left: " << entry.path();
}

TEST_F(DamagedInputTest, TheRecordFileStreamsIntoAPipeAndOneThatCannotBeWrittenIsRefusedWithOneLine)
{
    // No frame count: only the scripted quit ends a run that started.
    std::ofstream(root / "quit.touches") << "3 quit\n";
    const std::string rest =
        " --touches " + (root / "quit.touches").string() + " --documents " + (root / "docs").string();

    // Standard output piped into a reader: the calls arrive there as JSON lines, among the log's.
    const fs::path log = root / "log";
    ASSERT_EQ(run("--headless --record /dev/stdout" + rest, log, "bash -c 'set -o pipefail; \"$0\" \"$@\" | cat'"), 0)
        << readFile(log);
    std::ifstream lines(log);
    size_t calls = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"service\":") != std::string::npos) {
            EXPECT_EQ(line.rfind("{\"refresh\":", 0), 0u) << line;
            ++calls;
        }
    EXPECT_GT(calls, 0u);
    EXPECT_NE(readFile(log).find("\"call\":\"startSession\""), std::string::npos) << readFile(log);
    EXPECT_EQ(occurrences(readFile(log), "record: "), 0u) << readFile(log);

    fs::create_directories(root / "folder");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path file;
        const char* cause;
    };
    const Case cases[] = {
        // No one reads it: an open that waited for a reader would hang the launch for good.
        {root / "fifo", "no one reads it"},
        {root / "folder", "Is a directory"},
        // No terminal to own: the same refusal as the FIFO's, but not the same words.
        {"/dev/tty", "No such device or address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // In a session of its own, which has no controlling terminal.
        EXPECT_EQ(run("--headless --record " + c.file.string() + rest, log, "setsid -w"), 0) << readFile(log);
        EXPECT_EQ(occurrences(readFile(log), "record: cannot write " + c.file.string() + ": " + c.cause +
                                                 "; no more calls are written to it\n"),
                  1u)
            << readFile(log);
        EXPECT_EQ(occurrences(readFile(log), "record: "), 1u) << readFile(log);
    }
}

TEST_F(DamagedInputTest, TouchesFilesThatAreNotRegularOrTooLargeAreRefusedAtOnce)
{
    fs::create_directories(root / "folder");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    {
        std::ofstream big(root / "big.touches");
        big << "1 quit\n";
    }
    fs::resize_file(root / "big.touches", (size_t(16) << 20) + 1);
    struct Case {
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"/dev/zero", "is not a regular file"},
        {(root / "folder").string(), "is not a regular file"},
        {(root / "fifo").string(), "is not a regular file"},
        {(root / "big.touches").string(), "is larger than 16 MiB, the limit for a touches file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path log = root / "log";
        EXPECT_EQ(run("--headless --touches " + c.file + " --documents " + (root / "docs").string(), log), 2)
            << readFile(log);
        EXPECT_NE(readFile(log).find(c.file + ": " + c.message), std::string::npos) << readFile(log);
    }
    // Refused before anything large is read: no run came near a gigabyte.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "kilobytes at most in one run";
}

TEST_F(DamagedInputTest, AFloodOfTapsInOneRefreshIsDeliveredAndTheRunEnds)
{
    {
        std::ofstream script(root / "flood.touches");
        for (int i = 0; i < 200000; ++i)
            script << "60f tap " << (i % 1024) << " " << (i % 768) << "\n";
        script << "90f quit\n";
    }
    const fs::path log = root / "log";
    // A hang or a crawl ends in ctest's limit on the test, which fails it.
    EXPECT_EQ(run("--headless --frames 600 --touches " + (root / "flood.touches").string() + " --documents " +
                      (root / "docs").string(),
                  log),
              0)
        << readFile(log);
}

TEST_F(DamagedInputTest, OnlyTheDocumentsFolderInUseIsMade)
{
    const fs::path home = root / "home";
    fs::create_directories(home);
    const fs::path log = root / "log";
    ASSERT_EQ(run("--headless --frames 30 --documents " + (root / "docs").string(), log,
                  "env -u XDG_DATA_HOME -u KILN_DOCUMENTS_DIR HOME=" + home.string()),
              0)
        << readFile(log);
    EXPECT_TRUE(fs::is_directory(root / "docs"));
    EXPECT_FALSE(fs::exists(home / ".local")) << "the default folder was made though another was named";
}

// The game catches SIGTERM and quits as on any quit. A level sheet too large to read once held the
// start in its parse for minutes, deaf to the signal; refused at once, it leaves the run to end on it.
TEST_F(DamagedInputTest, SigtermEndsARunWhoseLevelSheetWasRefusedForItsValues)
{
    const fs::path bundle = bundleCopy("bundle");
    writeSheetOfTrue(bundle / "ipad/game1.plist");
    // Into the first level, where the sheet loads, and no quit: only the signal ends the run.
    std::ofstream(root / "level.touches") << "4 tap 855 490\n";
    const fs::path log = root / "log";
    pid_t child = start({"--headless", "--bundle", bundle.string(), "--documents", (root / "docs").string(),
                         "--touches", (root / "level.touches").string()},
                        log);
    ASSERT_GT(child, 0);
    // Whatever the test's end, no run is left behind.
    struct Reaper {
        pid_t& child;
        ~Reaper()
        {
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    } reaper{child};
    int status = 0;
    auto ended = [&] {
        if (waitpid(child, &status, WNOHANG) != child)
            return false;
        child = -1;
        return true;
    };
    const std::string line = "ipad/game1.plist: a property list of more than 2097152 values";
    ASSERT_TRUE(kiln::test::eventually([&] { return readFile(log).find(line) != std::string::npos || ended(); }))
        << "the sheet was never refused\n"
        << readFile(log);
    ASSERT_GT(child, 0) << "the run ended before the signal\n" << readFile(log);

    ASSERT_EQ(kill(child, SIGTERM), 0);
    ASSERT_TRUE(kiln::test::eventually(ended)) << "the run did not end on SIGTERM\n" << readFile(log);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(log);
    EXPECT_EQ(occurrences(readFile(log), line), 1u) << readFile(log);
    EXPECT_EQ(occurrences(readFile(log), "Asset:"), 1u) << readFile(log);
}

} // namespace
