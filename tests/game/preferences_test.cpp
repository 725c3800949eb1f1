// The progress store and "pref.ini": the byte layout, round trips, what short, long, damaged and
// unreadable files give, indices outside the record, failed saves, and a save killed at any moment.
#include "game/Preferences.h"
#include "host/Folders.h"
#include "kiln/core/FileUtils.h"
#include "tests/support/core/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t u32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void putU32(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
int64_t i64At(const Bytes& b, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return int64_t(v);
}
void putI64(Bytes& b, size_t at, int64_t v)
{
    for (size_t i = 0; i < 8; ++i)
        b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}

// A documents folder of the test's own; the store is read fresh from it.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = folder.root();
        host::setDocumentsDir(root + "/Documents");
        Preferences::destroyInstance();
        ASSERT_EQ(Preferences::getFilePath(), root + "/Documents/pref.ini");
    }
    void TearDown() override { Preferences::destroyInstance(); }

    kiln::test::TempFolder folder{"kiln-prefs"};
    std::string path() const { return root + "/Documents/pref.ini"; }
    Bytes fileBytes() const
    {
        std::ifstream in(path(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeFile(const Bytes& bytes) const
    {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A valid record: switches on, launched at a fixed time.
    static Bytes validRecord()
    {
        Bytes b(Preferences::kFileSize, 0);
        putU32(b, 1, 1);
        putU32(b, 5, 1);
        putI64(b, 1341, 1400000000);
        return b;
    }
    static Preferences* fresh()
    {
        Preferences::destroyInstance();
        return Preferences::getInstance();
    }

    std::string root;
};

TEST_F(PreferencesTest, FirstLaunchWritesTheDefaultRecordWithTheLaunchTime)
{
    const int64_t before = int64_t(std::time(nullptr));
    Preferences* prefs = Preferences::getInstance();
    const int64_t after = int64_t(std::time(nullptr));

    EXPECT_TRUE(prefs->isSoundOn());
    EXPECT_TRUE(prefs->isMusicOn());
    EXPECT_EQ(prefs->getLastLevel(), 0u);
    EXPECT_EQ(prefs->gameOverCount, 0);

    const Bytes b = fileBytes();
    ASSERT_EQ(b.size(), 1365u);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 9), (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));
    const int64_t stamped = i64At(b, 1341);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_EQ(prefs->getFirstLaunchTime(), stamped);
    for (size_t i = 9; i < b.size(); ++i) {
        if (i < 1341 || i >= 1349) {
            ASSERT_EQ(b[i], 0) << "byte " << i;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path() + ".tmp")) << "no temporary file is left behind";
}

TEST_F(PreferencesTest, EveryFieldLandsAtItsOffsetLittleEndianAndReadsBack)
{
    struct Case {
        const char* name;
        void (*set)(Preferences*);
        uint32_t (*get)(Preferences*);
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"sound", [](Preferences* p) { p->setSoundOn(0); }, [](Preferences* p) { return uint32_t(p->isSoundOn()); }, 1,
         0},
        {"music", [](Preferences* p) { p->setMusicOn(0); }, [](Preferences* p) { return uint32_t(p->isMusicOn()); }, 5,
         0},
        {"rating 5", [](Preferences* p) { p->setLevelRating(5, 3); },
         [](Preferences* p) { return p->getLevelRating(5); }, 38, 3},
        {"score 16", [](Preferences* p) { p->setLevelScore(16, 1234); },
         [](Preferences* p) { return p->getLevelScore(16); }, 482, 1234},
        {"time left 2", [](Preferences* p) { p->setLevelTimeLeft(2, 77); },
         [](Preferences* p) { return p->getLevelTimeLeft(2); }, 826, 77},
        {"last level", [](Preferences* p) { p->setLastLevel(9); }, [](Preferences* p) { return p->getLastLevel(); },
         1218, 9},
        {"score 100", [](Preferences* p) { p->setLevelScore(100, 0xA1B2C3D4u); },
         [](Preferences* p) { return p->getLevelScore(100); }, 1349, 0xA1B2C3D4u},
        {"score 103", [](Preferences* p) { p->setLevelScore(103, 0x01020304u); },
         [](Preferences* p) { return p->getLevelScore(103); }, 1361, 0x01020304u},
    };
    Preferences* prefs = Preferences::getInstance();
    for (const Case& c : cases)
        c.set(prefs);
    EXPECT_TRUE(prefs->save());
    const Bytes b = fileBytes();
    ASSERT_EQ(b.size(), 1365u);
    prefs = fresh();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u32At(b, c.offset), c.value);
        EXPECT_EQ(c.get(prefs), c.value);
    }
    // Nothing else moved: every byte not named above (nor the launch time) is still 0.
    Bytes expected = b;
    for (const Case& c : cases)
        putU32(expected, c.offset, 0);
    putI64(expected, 1341, 0);
    EXPECT_EQ(expected, Bytes(1365, 0));
}

TEST_F(PreferencesTest, ReservedBytesSurviveASaveAndTwoSavesWriteTheSameFile)
{
    Bytes b = validRecord();
    b[0] = 0xA5;
    for (size_t i = 9; i < 18; ++i)
        b[i] = uint8_t(0x30 + i);
    for (size_t i = 1222; i < 1341; ++i)
        b[i] = uint8_t(i * 7);
    putU32(b, 18 + 4 * 3, 2);
    writeFile(b);

    Preferences* prefs = Preferences::getInstance();
    EXPECT_EQ(fileBytes(), b) << "a launched file is not rewritten at start-up";
    EXPECT_EQ(prefs->getLevelRating(3), 2u);
    ASSERT_TRUE(prefs->save());
    EXPECT_EQ(fileBytes(), b);
    ASSERT_TRUE(prefs->save());
    EXPECT_EQ(fileBytes(), b);
}

TEST_F(PreferencesTest, ShortLongAndDamagedFilesGiveDefaultsForWhatTheyCannotSupply)
{
    struct Case {
        const char* name;
        Bytes file;
        bool soundOn, musicOn;
        uint32_t lastLevel;
        uint32_t score1;
        bool rewrittenAtStart; // no launch time in the file: a full record is written at start-up
    };
    Bytes longFile = validRecord();
    putU32(longFile, 422, 4321);
    longFile.resize(1400, 0xEE);
    Bytes soundTwo = validRecord();
    putU32(soundTwo, 1, 2);
    Bytes lastWraps = validRecord();
    putU32(lastWraps, 1218, 0xFFFFFFFFu);
    Bytes lastTooHigh = validRecord();
    putU32(lastTooHigh, 1218, 17);
    Bytes lastCut = validRecord();
    lastCut.resize(1220);
    lastCut[1218] = lastCut[1219] = 0xFF;
    const Case cases[] = {
        // Header, sound off, two bytes of music: music keeps its default, the cut field is not used.
        {"7 bytes", {0, 0, 0, 0, 0, 1, 0}, false, true, 0, 0, true},
        {"empty", {}, true, true, 0, 0, true},
        {"1400 bytes", longFile, true, true, 0, 4321, false},
        {"sound 2", soundTwo, false, true, 0, 0, false},
        {"last level 0xFFFFFFFF", lastWraps, true, true, 16, 0, false},
        {"last level 17", lastTooHigh, true, true, 16, 0, false},
        // The file ends two bytes into lastLevel: the field keeps its default 0, and no launch time.
        {"cut in last level", lastCut, true, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file);
        Preferences* prefs = fresh();
        EXPECT_EQ(prefs->isSoundOn(), c.soundOn);
        EXPECT_EQ(prefs->isMusicOn(), c.musicOn);
        EXPECT_EQ(prefs->getLastLevel(), c.lastLevel);
        EXPECT_EQ(prefs->getLevelScore(1), c.score1);
        EXPECT_EQ(fileBytes().size(), c.rewrittenAtStart ? 1365u : c.file.size());
        ASSERT_TRUE(prefs->save());
        const Bytes saved = fileBytes();
        ASSERT_EQ(saved.size(), 1365u);
        EXPECT_EQ(u32At(saved, 1218), c.lastLevel);
        EXPECT_EQ(u32At(saved, 1), c.soundOn ? 1u : (c.file.size() >= 5 ? u32At(c.file, 1) : 1u));
    }
}

TEST_F(PreferencesTest, ALaunchedFileIsNotRewrittenAtStartUp)
{
    writeFile(validRecord());
    struct utimbuf past = {1000000000, 1000000000};
    ASSERT_EQ(utime(path().c_str(), &past), 0);
    Preferences::getInstance();
    struct stat info;
    ASSERT_EQ(stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000000000);
}

TEST_F(PreferencesTest, LevelsOutsideTheRecordReadZeroAndWriteNothing)
{
    Preferences* prefs = Preferences::getInstance();
    const Bytes before = fileBytes();
    for (int level : {-1, -100000, 100, 104, 1 << 30}) {
        SCOPED_TRACE(level);
        prefs->setLevelRating(level, 3);
        prefs->setLevelTimeLeft(level, 9);
        if (level < 100 || level > 103)
            prefs->setLevelScore(level, 5);
        EXPECT_EQ(prefs->getLevelRating(level), 0u);
        EXPECT_EQ(prefs->getLevelTimeLeft(level), 0u);
        if (level < 100 || level > 103) {
            EXPECT_EQ(prefs->getLevelScore(level), 0u);
        }
    }
    ASSERT_TRUE(prefs->save());
    EXPECT_EQ(fileBytes(), before);
    prefs->setLastLevel(40);
    EXPECT_EQ(prefs->getLastLevel(), 16u);
}

TEST_F(PreferencesTest, AFailedSaveKeepsTheOldFileAndTheValueInMemoryAndLogsOnce)
{
    Preferences* prefs = Preferences::getInstance();
    prefs->setLevelScore(3, 300);
    ASSERT_TRUE(prefs->save());
    const Bytes good = fileBytes();

    // The temporary file's name taken by a folder: the save cannot write beside the file.
    std::filesystem::create_directory(path() + ".tmp");
    prefs->setLevelScore(3, 999);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(prefs->save());
    EXPECT_FALSE(prefs->save());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileBytes(), good);
    EXPECT_EQ(prefs->getLevelScore(3), 999u);
    size_t messages = 0;
    for (size_t at = log.find("Preferences:"); at != std::string::npos; at = log.find("Preferences:", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u) << log;

    std::filesystem::remove(path() + ".tmp");
    EXPECT_TRUE(prefs->save());
    EXPECT_EQ(u32At(fileBytes(), 418 + 12), 999u);
}

TEST_F(PreferencesTest, AnUnreadableFileGivesDefaultsAndIsNotReplacedAtStartUp)
{
    // A folder where the file should be: it cannot be read as a record.
    std::filesystem::create_directories(path() + "/inside");
    Preferences* prefs = Preferences::getInstance();
    EXPECT_TRUE(prefs->isSoundOn());
    EXPECT_EQ(prefs->getLastLevel(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(path() + "/inside"));
    EXPECT_FALSE(prefs->save()) << "a folder is never replaced by the record";
}

// Runs body in a child process as an ordinary player would (the superuser reads and writes any file:
// when the tests run as root the child takes the unprivileged "nobody" account), with its standard
// output in log. The child's exit status is body's result.
int runAsPlayer(const std::string& root, const std::string& log, int (*body)())
{
    constexpr uid_t kNobody = 65534;
    std::ofstream(log).flush();
    if (geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (lchown(entry.path().c_str(), kNobody, kNobody) != 0)
                return -1;
        if (chown(root.c_str(), kNobody, kNobody) != 0)
            return -1;
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_APPEND);
        if (out < 0 || dup2(out, 1) < 0)
            _exit(100);
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(101);
        const int result = body();
        fflush(stdout);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The player's file is there but unreadable (a permission): the store starts on defaults, a lever
// flip's save is refused (one log line, however often it is asked), and the stored progress stays.
// Once the file can be read again the next save keeps it aside under a name of its own first.
TEST_F(PreferencesTest, AFileThatCannotBeReadKeepsItsProgressThroughALeverFlip)
{
    Bytes stored = validRecord();
    putU32(stored, 1218, 5);
    putU32(stored, 422, 4321);
    writeFile(stored);
    ASSERT_EQ(chmod(path().c_str(), 0200), 0);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string log = root + "/log.txt";

    const int result = runAsPlayer(root, log, [] {
        Preferences* prefs = Preferences::getInstance();
        if (prefs->getLastLevel() != 0 || !prefs->isSoundOn())
            return 10; // the defaults stand in
        prefs->setSoundOn(0);
        if (prefs->save() || prefs->save())
            return 11; // refused while unreadable
        if (chmod(Preferences::getFilePath().c_str(), 0600) != 0)
            return 12;
        if (!prefs->save())
            return 13; // readable again: kept aside, then saved
        prefs->setSoundOn(1);
        return prefs->save() ? 0 : 14;
    });
    const std::string text = fileText(log);
    ASSERT_EQ(result, 0) << text;
    EXPECT_EQ(countOf(text, "cannot be read; the defaults stand in"), 1u) << text;
    EXPECT_EQ(countOf(text, "exists but cannot be read; nothing is saved over it until it can be"), 1u) << text;
    EXPECT_EQ(countOf(text, "is kept as " + path() + ".unread"), 1u) << text;

    std::ifstream keptIn(path() + ".unread", std::ios::binary);
    const Bytes kept{std::istreambuf_iterator<char>(keptIn), std::istreambuf_iterator<char>()};
    EXPECT_EQ(kept, stored) << "the unread file's progress is kept whole";
    const Bytes now = fileBytes();
    ASSERT_EQ(now.size(), 1365u);
    EXPECT_EQ(u32At(now, 1218), 0u) << "the store saves what it holds, beside the kept copy";
    EXPECT_EQ(u32At(now, 1), 1u);
}

// Saves that cannot write say what is true of the file: an earlier save is kept, or there is none.
TEST_F(PreferencesTest, AFailedSaveInAReadOnlyFolderSaysWhetherAnEarlierSaveIsKept)
{
    struct Case {
        const char* name;
        bool earlierSave;
        const char* said;
    };
    const Case cases[] = {
        {"empty folder", false, "pref.ini is not saved: no earlier save exists"},
        {"earlier save", true, "pref.ini keeps its last saved state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root + "/Documents");
        std::filesystem::create_directories(root + "/Documents");
        if (c.earlierSave)
            writeFile(validRecord());
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        const std::string log = root + "/log.txt";
        const int result = runAsPlayer(root, log, [] {
            const std::string folder = kiln::FileUtils::getInstance()->getWritablePath();
            if (chmod(folder.c_str(), 0555) != 0)
                return 10;
            Preferences::destroyInstance();
            Preferences* prefs = Preferences::getInstance();
            prefs->setSoundOn(0);
            const bool saved = prefs->save();
            chmod(folder.c_str(), 0755);
            return saved ? 11 : 0;
        });
        const std::string text = fileText(log);
        ASSERT_EQ(result, 0) << text;
        EXPECT_EQ(countOf(text, c.said), 1u) << text;
        EXPECT_EQ(countOf(text, "Preferences:"), 1u) << text;
        EXPECT_EQ(std::filesystem::exists(path()), c.earlierSave);
    }
}

// A child process saves in a loop, each save stamping one counter into fields spread over the
// file, and reports every completed save through a pipe; it is killed at random moments. Whatever is
// left must be one whole record: 1,365 bytes whose counters agree, no older than the last save the
// child reported (a save that returned reached the file), at most the one after it, never going
// back. The kill moments are drawn from a window scaled to the save time measured in the same round,
// so they land before, during and after the rename however slow the machine is.
TEST_F(PreferencesTest, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    using Clock = std::chrono::steady_clock;
    auto stamped = [](const Bytes& b, uint32_t* value) {
        const uint32_t v = u32At(b, 418 + 4);
        for (int level = 1; level <= 16; ++level)
            if (u32At(b, 418 + 4 * size_t(level)) != v || u32At(b, 818 + 4 * size_t(level)) != v)
                return false;
        for (size_t i = 0; i < 4; ++i)
            if (u32At(b, 1349 + 4 * i) != v)
                return false;
        *value = v;
        return true;
    };
    // The next counter the child reported, or false when the pipe closed or none came within a bound
    // far beyond a save on any loaded machine.
    auto nextReport = [](int fd, uint32_t* value) {
        pollfd ready = {fd, POLLIN, 0};
        constexpr int kGenerousMilliseconds = 120000;
        if (poll(&ready, 1, kGenerousMilliseconds) != 1)
            return false;
        uint8_t bytes[4];
        if (read(fd, bytes, sizeof bytes) != ssize_t(sizeof bytes))
            return false;
        *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        return true;
    };

    Preferences::getInstance();
    Preferences::destroyInstance();
    std::mt19937 random(20240611);
    uint32_t lastSeen = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reports[0]);
            Preferences* prefs = Preferences::getInstance();
            for (uint32_t v = prefs->getLevelScore(1) + 1;; ++v) {
                for (int level = 1; level <= 16; ++level) {
                    prefs->setLevelScore(level, v);
                    prefs->setLevelTimeLeft(level, v);
                }
                for (int level = 100; level <= 103; ++level)
                    prefs->setLevelScore(level, v);
                if (!prefs->save())
                    _exit(2);
                const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
                if (write(reports[1], bytes, sizeof bytes) != ssize_t(sizeof bytes))
                    _exit(3);
            }
        }
        close(reports[1]);
        // The first save, however long the machine takes, then three more timed.
        uint32_t reported = 0;
        bool heard = nextReport(reports[0], &reported);
        std::vector<double> saves;
        for (Clock::time_point before = Clock::now(); heard && saves.size() < 3;) {
            heard = nextReport(reports[0], &reported);
            const Clock::time_point now = Clock::now();
            saves.push_back(std::chrono::duration<double, std::micro>(now - before).count());
            before = now;
        }
        if (heard) {
            std::sort(saves.begin(), saves.end());
            std::uniform_real_distribution<double> delay(0.0, 3.0 * saves[1]);
            std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delay(random)));
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // What the child reported before it died is the floor the file must have reached.
        for (uint32_t later = 0; nextReport(reports[0], &later);)
            reported = later;
        close(reports[0]);
        ASSERT_TRUE(heard) << "the child reported no save within two minutes";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own (status " << status << ")";

        const Bytes b = fileBytes();
        ASSERT_EQ(b.size(), 1365u);
        uint32_t value = 0;
        ASSERT_TRUE(stamped(b, &value)) << "a record mixing two saves";
        ASSERT_GE(value, reported) << "a save the child saw complete is not in the file";
        ASSERT_LE(value, reported + 1) << "the file holds a save the child never made";
        ASSERT_GE(value, lastSeen) << "the file went back to an older save";
        lastSeen = value;
    }
}

} // namespace
