// The progress store and "pref.ini": the byte layout, round trips, what short, long, damaged and
// unreadable files give (and what an unreadable one holds once it can be read), what stands at the
// file's name, indices outside the record, failed saves, links and leftovers beside the file, a save
// killed at any moment, and two processes saving into one folder.
#include "game/Preferences.h"
#include "host/Folders.h"
#include "kiln/core/FileUtils.h"
#include "tests/support/core/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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
    for (const auto& entry : std::filesystem::directory_iterator(root + "/Documents"))
        EXPECT_EQ(entry.path().filename(), "pref.ini") << "no temporary file is left behind";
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

// Files of this process may grow to limit bytes while it lives; the signal a write past it raises is
// ignored, as the write then fails instead (a full disk, as a save meets it).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

TEST_F(PreferencesTest, AFailedSaveKeepsTheOldFileAndTheValueInMemoryAndLogsOnce)
{
    Preferences* prefs = Preferences::getInstance();
    prefs->setLevelScore(3, 300);
    ASSERT_TRUE(prefs->save());
    const Bytes good = fileBytes();

    // The disk fills before the record is written whole.
    prefs->setLevelScore(3, 999);
    testing::internal::CaptureStdout();
    {
        FileSizeLimit full(1000);
        EXPECT_FALSE(prefs->save());
        EXPECT_FALSE(prefs->save());
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileBytes(), good);
    EXPECT_EQ(prefs->getLevelScore(3), 999u);
    size_t messages = 0;
    for (size_t at = log.find("Preferences:"); at != std::string::npos; at = log.find("Preferences:", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u) << log;
    EXPECT_NE(log.find("cannot write a temporary file beside " + path() + " (" + std::strerror(EFBIG) + "); " + path() +
                       " keeps its last saved state"),
              std::string::npos)
        << log;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/Documents"))
        EXPECT_EQ(entry.path().filename(), "pref.ini") << "a failed save leaves no temporary file";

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

// A player's file that stands there but cannot be read, and what makes it readable again.
struct UnreadableCase {
    const char* name;
    void (*hide)(const std::string& path, const Bytes& stored); // before the start
    void (*fix)(const std::string& path, const Bytes& stored);  // while the store runs
    std::string cause;                                          // what the log says of the file
};

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// More links in a row than the system follows: the name stands there, and opening it fails.
constexpr int kLinkChain = 45;

const UnreadableCase kUnreadableCases[] = {
    {"no read permission",
     [](const std::string& path, const Bytes& stored) {
         writeBytes(path, stored);
         chmod(path.c_str(), 0200);
     },
     [](const std::string& path, const Bytes&) { chmod(path.c_str(), 0600); },
     std::string("cannot be read (") + std::strerror(EACCES) + ")"},
    {"a folder in its place",
     [](const std::string& path, const Bytes&) { std::filesystem::create_directories(path + "/inside"); },
     [](const std::string& path, const Bytes& stored) {
         std::filesystem::remove_all(path);
         writeBytes(path, stored);
     },
     "is a folder, not a regular file"},
    {"a chain of links too long to follow",
     [](const std::string& path, const Bytes& stored) {
         writeBytes(path + ".real", stored);
         const std::string name = std::filesystem::path(path).filename();
         for (int i = 0; i < kLinkChain; ++i) {
             const std::string from = i == 0 ? path : path + ".link" + std::to_string(i);
             const std::string to = i + 1 < kLinkChain ? name + ".link" + std::to_string(i + 1) : name + ".real";
             symlink(to.c_str(), from.c_str());
         }
     },
     [](const std::string& path, const Bytes&) { rename((path + ".real").c_str(), path.c_str()); },
     std::string("cannot be read (") + std::strerror(ELOOP) + ")"},
};

const UnreadableCase* s_unreadable = nullptr;
const Bytes* s_stored = nullptr;

// The player's file is there but unreadable: the store starts on defaults, a lever flip's save is
// refused (one log line, however often it is asked), and the stored progress stays. Once the file can
// be read the next save takes its record in and lays the run's change over it: the file then holds
// the player's progress and the flipped switch, and nothing is set aside.
TEST_F(PreferencesTest, AFileThatCannotBeReadKeepsItsProgressThroughALeverFlip)
{
    Bytes stored = validRecord();
    putU32(stored, 1218, 5);   // last level
    putU32(stored, 422, 4321); // score of level 1
    putU32(stored, 5, 0);      // music off
    putI64(stored, 1341, 1300000000);
    for (size_t i = 1222; i < 1341; ++i)
        stored[i] = uint8_t(i * 3);
    s_stored = &stored;
    for (const UnreadableCase& c : kUnreadableCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root + "/Documents");
        std::filesystem::create_directories(root + "/Documents");
        c.hide(path(), stored);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        s_unreadable = &c;
        const std::string log = root + "/log.txt";
        const int result = runAsPlayer(root, log, [] {
            Preferences::destroyInstance();
            Preferences* prefs = Preferences::getInstance();
            if (prefs->getLastLevel() != 0 || !prefs->isSoundOn() || !prefs->isMusicOn())
                return 10; // the defaults stand in
            prefs->setSoundOn(0);
            if (prefs->save() || prefs->save())
                return 11; // refused while unreadable
            s_unreadable->fix(Preferences::getFilePath(), *s_stored);
            if (!prefs->save())
                return 12; // readable again: taken in, then saved
            if (prefs->getLastLevel() != 5 || prefs->getLevelScore(1) != 4321 || prefs->isMusicOn() ||
                prefs->isSoundOn())
                return 13; // the store holds the file's progress and its own change
            return 0;
        });
        const std::string text = fileText(log);
        ASSERT_EQ(result, 0) << text;
        EXPECT_EQ(countOf(text, path() + " " + c.cause + "; the defaults stand in for it"), 1u) << text;
        EXPECT_EQ(countOf(text, path() + " " + c.cause + "; nothing is saved over it until it can be read"), 1u)
            << text;
        EXPECT_EQ(countOf(text, path() + " can be read now"), 1u) << text;
        EXPECT_EQ(countOf(text, "Preferences:"), 3u) << text;

        Bytes expected = stored;
        putU32(expected, 1, 0); // the run's flip, over the player's record
        EXPECT_EQ(fileBytes(), expected);
        EXPECT_FALSE(std::filesystem::exists(path() + ".unread"));
    }
}

// Whatever stands at the file's name, the start neither hangs nor says what is not true: a FIFO, a
// socket or a device holds no record and the first launch's save replaces it (never writing into
// it); a loop of links or a name too long to open is named with errno's own words and kept.
TEST_F(PreferencesTest, WhatStandsAtTheFilesNameIsNamedWithItsCauseAndTheStartGoesOn)
{
    struct Case {
        const char* name;
        std::function<std::string()> plant; // the documents folder to use
        std::string said;                   // after the file's path
        bool replaced;                      // a regular record stands there after the start
    };
    const std::string documents = root + "/Documents";
    const Case cases[] = {
        {"a FIFO",
         [&] {
             mkfifo((documents + "/pref.ini").c_str(), 0600);
             return documents;
         },
         "is a FIFO, not a regular file; the defaults stand in for it and a save replaces it", true},
        {"a link to a FIFO outside",
         [&] {
             mkfifo((root + "/outside.fifo").c_str(), 0600);
             symlink((root + "/outside.fifo").c_str(), (documents + "/pref.ini").c_str());
             return documents;
         },
         "is a FIFO, not a regular file; the defaults stand in for it and a save replaces it", true},
        {"a link to a device",
         [&] {
             symlink("/dev/null", (documents + "/pref.ini").c_str());
             return documents;
         },
         "is a device, not a regular file; the defaults stand in for it and a save replaces it", true},
        {"a link to itself",
         [&] {
             symlink("pref.ini", (documents + "/pref.ini").c_str());
             return documents;
         },
         std::string("cannot be read (") + std::strerror(ELOOP) + "); the defaults stand in for it", false},
        {"a folder whose path is too long", [&] { return documents + "/" + std::string(PATH_MAX, 'd'); },
         std::string("cannot be read (") + std::strerror(ENAMETOOLONG) + "); the defaults stand in for it", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(documents);
        std::filesystem::create_directories(documents);
        const std::string folder = c.plant();
        host::setDocumentsDir(folder);
        const std::string file = folder + "/pref.ini";
        testing::internal::CaptureStdout();
        Preferences* prefs = fresh();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, "kiln: Preferences: " + file + " " + c.said + "\n");
        EXPECT_TRUE(prefs->isSoundOn());
        EXPECT_EQ(prefs->getLastLevel(), 0u);
        struct stat info;
        const bool regular = lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        EXPECT_EQ(regular, c.replaced);
        if (c.replaced) {
            EXPECT_EQ(info.st_size, Preferences::kFileSize);
            prefs->setMusicOn(0);
            EXPECT_TRUE(prefs->save());
        } else {
            testing::internal::CaptureStdout();
            EXPECT_FALSE(prefs->save()) << "nothing is saved over what could not be read";
            const std::string refused = testing::internal::GetCapturedStdout();
            EXPECT_NE(refused.find("nothing is saved over it until it can be read"), std::string::npos) << refused;
        }
    }
    struct stat outside;
    ASSERT_EQ(lstat((root + "/outside.fifo").c_str(), &outside), 0);
    EXPECT_TRUE(S_ISFIFO(outside.st_mode)) << "the FIFO behind the link is left as it was";
}

// Whatever stands at a temporary's old fixed name, or at the file's own name as a link, a save
// writes a file of its own and renames it into place: nothing outside the folder is written through
// a planted link, the planted thing is left alone, and the file is a regular, whole record.
TEST_F(PreferencesTest, ASaveNeverWritesThroughWhatIsPlantedBesideTheFile)
{
    const std::string outside = root + "/outside.txt";
    const std::string legacy = path() + ".tmp";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<bool()> leftAlone;
    };
    auto isLinkTo = [](const std::string& link, const std::string& target) {
        std::error_code error;
        return std::filesystem::is_symlink(link) && std::filesystem::read_symlink(link, error) == target;
    };
    const Case cases[] = {
        {"the old temporary name, a link to a file outside", [&] { std::filesystem::create_symlink(outside, legacy); },
         [&] { return isLinkTo(legacy, outside); }},
        {"the old temporary name, a link to no file yet",
         [&] { std::filesystem::create_symlink(root + "/made-through-link", legacy); },
         [&] { return !std::filesystem::exists(root + "/made-through-link") && std::filesystem::is_symlink(legacy); }},
        {"the old temporary name, a folder", [&] { std::filesystem::create_directory(legacy); },
         [&] { return std::filesystem::is_directory(legacy); }},
        {"the old temporary name, a FIFO", [&] { mkfifo(legacy.c_str(), 0600); },
         [&] { return std::filesystem::is_fifo(legacy); }},
        {"the file itself, a link to a record outside",
         [&] {
             writeBytes(outside, validRecord());
             std::filesystem::create_symlink(outside, path());
         },
         [] { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root + "/Documents");
        std::filesystem::create_directories(root + "/Documents");
        {
            std::ofstream(outside, std::ios::trunc) << "the player's own file";
        }
        c.plant();
        const std::string before = fileText(outside);
        Preferences* prefs = fresh();
        prefs->setSoundOn(0);
        EXPECT_TRUE(prefs->save());
        EXPECT_EQ(fileText(outside), before) << "the file outside was written through a link";
        EXPECT_TRUE(c.leftAlone());
        struct stat info;
        ASSERT_EQ(lstat(path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        const Bytes b = fileBytes();
        ASSERT_EQ(b.size(), 1365u);
        EXPECT_EQ(u32At(b, 1), 0u);
    }
}

// Temporaries a killed save left behind are removed at the next start, by name only (a link's
// target stays), and only those of processes that no longer run that are older than any save.
TEST_F(PreferencesTest, TemporariesOfSavesThatDiedAreRemovedAtTheNextStart)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(getpid());
    const std::string outside = root + "/outside.txt";
    {
        std::ofstream(outside) << "outside";
    }
    struct Entry {
        std::string name;
        bool link;
        bool old;
        bool removed;
    };
    const Entry entries[] = {
        {"pref.ini.tmp-" + dead + "-0-1f", false, true, true},   {"pref.ini.tmp-" + dead + "-1-2f", true, true, true},
        {"pref.ini.tmp-" + dead + "-2-3f", false, false, false}, // still being written, perhaps
        {"pref.ini.tmp-" + alive + "-0-4f", false, true, false}, {"pref.ini.tmp", false, true, false},
        {"pref.ini.tmp-x" + dead + "-0-5f", false, true, false}, {"other.tmp-" + dead + "-0-6f", false, true, false},
    };
    const std::string documents = root + "/Documents/";
    for (const Entry& e : entries) {
        if (e.link)
            ASSERT_EQ(symlink(outside.c_str(), (documents + e.name).c_str()), 0);
        else
            std::ofstream(documents + e.name) << "partial";
        if (e.old) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (documents + e.name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    Preferences::getInstance();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        struct stat info;
        EXPECT_EQ(lstat((documents + e.name).c_str(), &info) != 0, e.removed);
    }
    EXPECT_EQ(fileText(outside), "outside");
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

// Two processes save into one folder as fast as they can while this one reads the file over and
// over: every read is one whole record of one save (1,365 bytes whose stamps agree), and neither
// process sees a save fail (each writes a temporary of its own, so neither renames nor truncates the
// other's).
TEST_F(PreferencesTest, TwoProcessesSavingIntoOneFolderLeaveAWholeRecordAtEveryRead)
{
    Preferences::getInstance();
    Preferences::destroyInstance();
    constexpr uint32_t kSaves = 400;
    std::vector<pid_t> writers;
    for (uint32_t writer = 1; writer <= 2; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Preferences* prefs = Preferences::getInstance();
            for (uint32_t i = 1; i <= kSaves; ++i) {
                const uint32_t v = writer << 24 | i;
                for (int level = 1; level <= 16; ++level)
                    prefs->setLevelScore(level, v);
                for (int level = 100; level <= 103; ++level)
                    prefs->setLevelScore(level, v);
                if (!prefs->save())
                    _exit(2);
            }
            _exit(0);
        }
        writers.push_back(child);
    }
    size_t reads = 0;
    std::vector<std::string> faults;
    std::vector<int> statuses;
    while (statuses.size() < writers.size()) {
        const Bytes b = fileBytes();
        ++reads;
        if (b.size() != 1365u) {
            faults.push_back("a read of " + std::to_string(b.size()) + " bytes");
        } else {
            const uint32_t v = u32At(b, 418 + 4);
            for (size_t at : {size_t(418 + 4 * 16), size_t(1349), size_t(1361)})
                if (u32At(b, at) != v)
                    faults.push_back("a record mixing two saves");
        }
        for (pid_t& writer : writers) {
            int status = 0;
            if (writer > 0 && waitpid(writer, &status, WNOHANG) == writer) {
                statuses.push_back(status);
                writer = 0;
            }
        }
    }
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a writer's save failed (status " << status << ")";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults in " << reads << " reads, the first: " << faults[0];
    const Bytes last = fileBytes();
    ASSERT_EQ(last.size(), 1365u);
    EXPECT_EQ(u32At(last, 418 + 4) & 0xFFFFFFu, kSaves) << "the last rename is one writer's last save";
    for (const auto& entry : std::filesystem::directory_iterator(root + "/Documents"))
        EXPECT_EQ(entry.path().filename(), "pref.ini") << "no temporary is left behind";
}

} // namespace
