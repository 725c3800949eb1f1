#include "game/Preferences.h"

#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

Preferences* s_instance = nullptr; // owned

constexpr int kLevelSlots = 100;
constexpr int kScoreSlots = kLevelSlots + 4;

// Offsets of the file's fields. The file order is not the declaration order, and the 32-bit fields
// stand at odd offsets: the record is packed field by field, little-endian, never as a memory image.
constexpr size_t kHeaderAt = 0;
constexpr size_t kSoundAt = 1;
constexpr size_t kMusicAt = 5;
constexpr size_t kReservedWord1At = 9;
constexpr size_t kReservedWord2At = 13;
constexpr size_t kReservedByte1At = 17;
constexpr size_t kRatingsAt = 18;
constexpr size_t kScoresAt = 418;
constexpr size_t kTimesLeftAt = 818;
constexpr size_t kLastLevelAt = 1218;
constexpr size_t kReservedBlock1At = 1222;
constexpr size_t kReservedBlock2At = 1278;
constexpr size_t kReservedBlock3At = 1300;
constexpr size_t kReservedByte2At = 1340;
constexpr size_t kFirstLaunchAt = 1341;
constexpr size_t kScoreTailAt = 1349;
static_assert(kScoreTailAt + 16 == size_t(Preferences::kFileSize), "the record fills the file exactly");

uint32_t clampLastLevel(uint32_t level) { return level > Preferences::kLevelCount ? Preferences::kLevelCount : level; }

// Reads and writes one field at a fixed offset. A reader only takes fields that lie wholly inside
// the bytes it was given: a field cut off by a short file keeps its current value.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}

    void u8(size_t at, uint8_t& out) const
    {
        if (at + 1 <= size)
            out = bytes[at];
    }
    void u32(size_t at, uint32_t& out) const
    {
        if (at + 4 <= size)
            out = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                  uint32_t(bytes[at + 3]) << 24;
    }
    void i64(size_t at, int64_t& out) const
    {
        if (at + 8 > size)
            return;
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes[at + size_t(i)];
        out = int64_t(value);
    }
    void u32s(size_t at, uint32_t* out, size_t count) const
    {
        for (size_t i = 0; i < count; ++i)
            u32(at + 4 * i, out[i]);
    }
    void block(size_t at, uint8_t* out, size_t count) const
    {
        for (size_t i = 0; i < count; ++i)
            u8(at + i, out[i]);
    }

private:
    const uint8_t* bytes;
    size_t size;
};

class Writer {
public:
    explicit Writer(uint8_t* bytes) : bytes(bytes) {}

    void u8(size_t at, uint8_t value) const { bytes[at] = value; }
    void u32(size_t at, uint32_t value) const
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
    }
    void i64(size_t at, int64_t value) const
    {
        for (size_t i = 0; i < 8; ++i)
            bytes[at + i] = uint8_t(uint64_t(value) >> (8 * i));
    }
    void u32s(size_t at, const uint32_t* values, size_t count) const
    {
        for (size_t i = 0; i < count; ++i)
            u32(at + 4 * i, values[i]);
    }
    void block(size_t at, const uint8_t* values, size_t count) const { std::memcpy(bytes + at, values, count); }

private:
    uint8_t* bytes;
};

bool writeAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Up to capacity bytes of the file; -1 when it cannot be opened or read (a folder, no permission).
ssize_t readUpTo(const std::string& path, uint8_t* bytes, size_t capacity, bool* missing)
{
    *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size_t total = 0;
    while (total < capacity) {
        const ssize_t got = ::read(fd, bytes + total, capacity - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return -1;
        }
        if (got == 0)
            break;
        total += size_t(got);
    }
    ::close(fd);
    return ssize_t(total);
}

} // namespace

Preferences* Preferences::getInstance()
{
    if (!s_instance)
        s_instance = new Preferences();
    return s_instance;
}

void Preferences::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

std::string Preferences::getFilePath() { return kiln::FileUtils::getInstance()->getWritablePath() + "pref.ini"; }

Preferences::Preferences()
{
    const std::string path = getFilePath();
    uint8_t bytes[kFileSize];
    bool missing = false;
    const ssize_t size = readUpTo(path, bytes, sizeof bytes, &missing);
    if (size >= 0)
        decode(bytes, size_t(size));
    else if (!missing)
        kiln::log("Preferences: %s cannot be read; the defaults stand in for it", path.c_str());
    fileUnread = size < 0 && !missing;
    if (firstLaunchTime == 0) {
        firstLaunchTime = int64_t(std::time(nullptr));
        // A file that exists but cannot be read may still hold progress: the first-launch save must
        // not replace it. A later save, asked for by a change, does.
        if (size >= 0 || missing)
            save();
    }
}

void Preferences::load()
{
    uint8_t bytes[kFileSize];
    bool missing = false;
    const ssize_t size = readUpTo(getFilePath(), bytes, sizeof bytes, &missing);
    if (size >= 0)
        decode(bytes, size_t(size));
    fileUnread = size < 0 && !missing;
}

void Preferences::decode(const uint8_t* bytes, size_t size)
{
    const Reader r(bytes, size);
    r.u8(kHeaderAt, headerByte);
    r.u32(kSoundAt, soundOn);
    r.u32(kMusicAt, musicOn);
    r.u32(kReservedWord1At, reservedWord1);
    r.u32(kReservedWord2At, reservedWord2);
    r.u8(kReservedByte1At, reservedByte1);
    r.u32s(kRatingsAt, levelRating, kLevelSlots);
    r.u32s(kScoresAt, levelScore, kLevelSlots);
    r.u32s(kTimesLeftAt, levelTimeLeft, kLevelSlots);
    uint32_t last = lastLevel;
    r.u32(kLastLevelAt, last);
    // An edited or damaged file must neither lock level 1 (a wrap of last + 1) nor open levels the
    // game does not have.
    lastLevel = clampLastLevel(last);
    r.block(kReservedBlock1At, reservedBlock1, sizeof reservedBlock1);
    r.block(kReservedBlock2At, reservedBlock2, sizeof reservedBlock2);
    r.block(kReservedBlock3At, reservedBlock3, sizeof reservedBlock3);
    r.u8(kReservedByte2At, reservedByte2);
    r.i64(kFirstLaunchAt, firstLaunchTime);
    r.u32s(kScoreTailAt, levelScoreTail, 4);
}

void Preferences::encode(uint8_t* bytes) const
{
    const Writer w(bytes);
    w.u8(kHeaderAt, headerByte);
    w.u32(kSoundAt, soundOn);
    w.u32(kMusicAt, musicOn);
    w.u32(kReservedWord1At, reservedWord1);
    w.u32(kReservedWord2At, reservedWord2);
    w.u8(kReservedByte1At, reservedByte1);
    w.u32s(kRatingsAt, levelRating, kLevelSlots);
    w.u32s(kScoresAt, levelScore, kLevelSlots);
    w.u32s(kTimesLeftAt, levelTimeLeft, kLevelSlots);
    w.u32(kLastLevelAt, lastLevel);
    w.block(kReservedBlock1At, reservedBlock1, sizeof reservedBlock1);
    w.block(kReservedBlock2At, reservedBlock2, sizeof reservedBlock2);
    w.block(kReservedBlock3At, reservedBlock3, sizeof reservedBlock3);
    w.u8(kReservedByte2At, reservedByte2);
    w.i64(kFirstLaunchAt, firstLaunchTime);
    w.u32s(kScoreTailAt, levelScoreTail, 4);
}

void Preferences::logSaveFailureOnce(const std::string& message)
{
    if (!saveFailureLogged)
        kiln::log("Preferences: %s", message.c_str());
    saveFailureLogged = true;
}

bool Preferences::mayReplaceFile(const std::string& path)
{
    uint8_t none[1];
    bool missing = false;
    const bool readable = readUpTo(path, none, 0, &missing) >= 0;
    if (missing) {
        fileUnread = false;
        return true;
    }
    // Progress the player cannot see today (a permission, a folder in its place) is still progress.
    if (!readable) {
        logSaveFailureOnce(path + " exists but cannot be read; nothing is saved over it until it can be");
        return false;
    }
    if (!fileUnread)
        return true;
    // Readable now, but never read by this store: the save would drop what it holds, so it is kept
    // under a name of its own first (a link: never over an earlier copy).
    const std::string kept = path + ".unread";
    if (::link(path.c_str(), kept.c_str()) != 0) {
        logSaveFailureOnce(path + " was never read and cannot be kept as " + kept + "; nothing is saved over it");
        return false;
    }
    kiln::log("Preferences: %s, never read (it could not be), is kept as %s", path.c_str(), kept.c_str());
    fileUnread = false;
    return true;
}

bool Preferences::save()
{
    const std::string path = getFilePath();
    if (!mayReplaceFile(path))
        return false;

    uint8_t bytes[kFileSize];
    encode(bytes);

    // A kill, a crash or a full disk part-way through must leave the old file whole: the record is
    // written beside it, synced, and only then renamed over it.
    const std::string temporary = path + ".tmp";
    const char* failed = nullptr;
    int error = 0;
    auto fail = [&failed, &error](const char* what) {
        if (!failed) {
            failed = what;
            error = errno;
        }
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot create");
    } else {
        if (!writeAll(fd, bytes, sizeof bytes))
            fail("cannot write");
        else if (::fsync(fd) != 0)
            fail("cannot sync");
        if (::close(fd) != 0)
            fail("cannot close");
        if (!failed && ::rename(temporary.c_str(), path.c_str()) != 0)
            fail("cannot rename");
        if (failed)
            ::unlink(temporary.c_str());
    }
    if (failed) {
        struct stat info;
        const bool earlierSave = ::lstat(path.c_str(), &info) == 0;
        logSaveFailureOnce(std::string(failed) + " " + temporary + " (" + std::strerror(error) + "); " + path +
                           (earlierSave ? " keeps its last saved state" : " is not saved: no earlier save exists"));
        return false;
    }
    saveFailureLogged = false;
    // The rename itself reaches the disk with the folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

uint32_t Preferences::getLevelRating(int level) const
{
    return level >= 0 && level < kLevelSlots ? levelRating[level] : 0;
}

void Preferences::setLevelRating(int level, uint32_t rating)
{
    if (level >= 0 && level < kLevelSlots)
        levelRating[level] = rating;
}

uint32_t Preferences::getLevelScore(int level) const
{
    if (level >= 0 && level < kLevelSlots)
        return levelScore[level];
    if (level >= kLevelSlots && level < kScoreSlots)
        return levelScoreTail[level - kLevelSlots];
    return 0;
}

void Preferences::setLevelScore(int level, uint32_t score)
{
    if (level >= 0 && level < kLevelSlots)
        levelScore[level] = score;
    else if (level >= kLevelSlots && level < kScoreSlots)
        levelScoreTail[level - kLevelSlots] = score;
}

uint32_t Preferences::getLevelTimeLeft(int level) const
{
    return level >= 0 && level < kLevelSlots ? levelTimeLeft[level] : 0;
}

void Preferences::setLevelTimeLeft(int level, uint32_t seconds)
{
    if (level >= 0 && level < kLevelSlots)
        levelTimeLeft[level] = seconds;
}

void Preferences::setLastLevel(uint32_t level) { lastLevel = clampLastLevel(level); }
