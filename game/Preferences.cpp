#include "game/Preferences.h"

#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// What stands at the file's name, and what could be read of it.
struct FileState {
    enum class Kind {
        Read,          // a regular file: size bytes of it were read
        Missing,       // nothing there
        HoldsNoRecord, // a FIFO, a socket or a device: nothing stored, and a rename replaces the entry
        Unreadable,    // there, and may hold a record, but not readable now (a permission, a folder)
    };
    Kind kind = Kind::Missing;
    size_t size = 0;
    // What the file is or why it cannot be read, after its path: "cannot be read (Permission
    // denied)", "is a folder, not a regular file".
    std::string said;
};

const char* nonRegularKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

FileState unreadable(int error)
{
    FileState state;
    state.kind = FileState::Kind::Unreadable;
    state.said = std::string("cannot be read (") + std::strerror(error) + ")";
    return state;
}

FileState nonRegular(mode_t mode)
{
    FileState state;
    if (S_ISDIR(mode)) {
        state.kind = FileState::Kind::Unreadable;
        state.said = "is a folder, not a regular file";
    } else {
        state.kind = FileState::Kind::HoldsNoRecord;
        state.said = std::string("is ") + nonRegularKind(mode) + ", not a regular file";
    }
    return state;
}

// Up to capacity bytes of the file. Opened without blocking, so that a FIFO with no writer is
// refused at once instead of holding the start for good.
FileState readUpTo(const std::string& path, uint8_t* bytes, size_t capacity)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return FileState();
        // A socket cannot be opened at all; it is still no record.
        struct stat info;
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return nonRegular(info.st_mode);
        return unreadable(error);
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return unreadable(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return nonRegular(info.st_mode);
    }
    size_t total = 0;
    while (total < capacity) {
        const ssize_t got = ::read(fd, bytes + total, capacity - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return unreadable(error);
        }
        if (got == 0)
            break;
        total += size_t(got);
    }
    ::close(fd);
    FileState state;
    state.kind = FileState::Kind::Read;
    state.size = total;
    return state;
}

// Temporaries are named "pref.ini.tmp-PID-N-STAMP": the process that made one can be told from it.
const char kTemporaryMark[] = ".tmp-";

// Creates a file of this save's own beside path and opens it for writing: never one that stands
// there already, and never through a link planted at its name (O_EXCL refuses both). Two processes
// saving into one folder each write their own and the last rename wins with a whole record.
int createTemporary(const std::string& path, std::string* temporary)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char suffix[80];
        std::snprintf(suffix, sizeof suffix, "%s%ld-%u-%lx", kTemporaryMark, long(::getpid()), counter++,
                      static_cast<unsigned long>(now.tv_nsec));
        *temporary = path + suffix;
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes the temporaries that saves killed part-way left behind: only those of processes that no
// longer run, and only when older than any save takes (a process of another machine or container
// sharing the folder may still be writing one). Never opened: unlink takes the name, not what it
// points to. The old fixed name "pref.ini.tmp" is not of this form and is left alone.
void removeStaleTemporaries(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporaryMark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    constexpr time_t kStaleSeconds = 600;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (errno != 0 || pid <= 0 || *end != '-' || pid_t(pid) != pid)
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string stale = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat info;
        if (::lstat(stale.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || now - info.st_mtime < kStaleSeconds)
            continue;
        ::unlink(stale.c_str());
    }
    ::closedir(dir);
}

// The record of a new store: every field zero but the two switches, which are on.
void defaultRecord(uint8_t* bytes)
{
    std::memset(bytes, 0, size_t(Preferences::kFileSize));
    const Writer w(bytes);
    w.u32(kSoundAt, 1);
    w.u32(kMusicAt, 1);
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
    removeStaleTemporaries(path);
    uint8_t bytes[kFileSize];
    const FileState file = readUpTo(path, bytes, sizeof bytes);
    switch (file.kind) {
    case FileState::Kind::Read:
        decode(bytes, file.size);
        break;
    case FileState::Kind::Missing:
        break;
    case FileState::Kind::HoldsNoRecord:
        kiln::log("Preferences: %s %s; the defaults stand in for it and a save replaces it", path.c_str(),
                  file.said.c_str());
        break;
    case FileState::Kind::Unreadable:
        kiln::log("Preferences: %s %s; the defaults stand in for it", path.c_str(), file.said.c_str());
        break;
    }
    fileUnread = file.kind == FileState::Kind::Unreadable;
    if (firstLaunchTime == 0) {
        firstLaunchTime = int64_t(std::time(nullptr));
        // A file that exists but cannot be read may still hold progress: the first-launch save must
        // not replace it. A later save takes it in first, once it can be read.
        if (!fileUnread)
            save();
    }
}

void Preferences::load()
{
    uint8_t bytes[kFileSize];
    const FileState file = readUpTo(getFilePath(), bytes, sizeof bytes);
    if (file.kind == FileState::Kind::Read) {
        decode(bytes, file.size);
        changed.reset();
        fileUnread = false;
    } else {
        fileUnread = file.kind == FileState::Kind::Unreadable;
    }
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

void Preferences::takeFileUnderChanges(const uint8_t* bytes, size_t size)
{
    uint8_t ours[kFileSize];
    encode(ours);
    const int64_t ownLaunch = firstLaunchTime;
    // As a start would have read it: defaults for whatever a short file cannot supply.
    uint8_t merged[kFileSize];
    defaultRecord(merged);
    decode(merged, sizeof merged);
    decode(bytes, size);
    encode(merged);
    for (size_t i = 0; i < sizeof merged; ++i)
        if (changed[i])
            merged[i] = ours[i];
    decode(merged, sizeof merged);
    if (firstLaunchTime == 0)
        firstLaunchTime = ownLaunch;
}

void Preferences::logSaveFailureOnce(const std::string& message)
{
    if (!saveFailureLogged)
        kiln::log("Preferences: %s", message.c_str());
    saveFailureLogged = true;
}

bool Preferences::mayReplaceFile(const std::string& path)
{
    uint8_t bytes[kFileSize];
    const FileState file = readUpTo(path, bytes, fileUnread ? sizeof bytes : 0);
    switch (file.kind) {
    case FileState::Kind::Unreadable:
        // Progress the player cannot see today (a permission, a folder in its place) is still progress.
        logSaveFailureOnce(path + " " + file.said + "; nothing is saved over it until it can be read");
        return false;
    case FileState::Kind::Read:
        if (fileUnread) {
            takeFileUnderChanges(bytes, file.size);
            kiln::log("Preferences: %s can be read now; the changes since the start are saved over what it holds",
                      path.c_str());
        }
        break;
    case FileState::Kind::Missing:
    case FileState::Kind::HoldsNoRecord:
        // Nothing stored there: the rename puts the record in its place.
        break;
    }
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
    std::string temporary;
    const char* failed = nullptr;
    int error = 0;
    auto fail = [&failed, &error](const char* what) {
        if (!failed) {
            failed = what;
            error = errno;
        }
    };
    const int fd = createTemporary(path, &temporary);
    if (fd < 0) {
        fail("cannot create a temporary file beside");
    } else {
        if (!writeAll(fd, bytes, sizeof bytes))
            fail("cannot write a temporary file beside");
        else if (::fsync(fd) != 0)
            fail("cannot sync a temporary file beside");
        if (::close(fd) != 0)
            fail("cannot close a temporary file beside");
        if (!failed && ::rename(temporary.c_str(), path.c_str()) != 0)
            fail("cannot rename a temporary file over");
        if (failed)
            ::unlink(temporary.c_str());
    }
    if (failed) {
        struct stat info;
        const bool earlierSave = ::lstat(path.c_str(), &info) == 0;
        logSaveFailureOnce(std::string(failed) + " " + path + " (" + std::strerror(error) + "); " + path +
                           (earlierSave ? " keeps its last saved state" : " is not saved: no earlier save exists"));
        return false;
    }
    saveFailureLogged = false;
    changed.reset();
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

void Preferences::markChanged(size_t at, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        changed.set(at + i);
}

void Preferences::setSoundOn(uint32_t on)
{
    soundOn = on;
    markChanged(kSoundAt, 4);
}

void Preferences::setMusicOn(uint32_t on)
{
    musicOn = on;
    markChanged(kMusicAt, 4);
}

uint32_t Preferences::getLevelRating(int level) const
{
    return level >= 0 && level < kLevelSlots ? levelRating[level] : 0;
}

void Preferences::setLevelRating(int level, uint32_t rating)
{
    if (level >= 0 && level < kLevelSlots) {
        levelRating[level] = rating;
        markChanged(kRatingsAt + 4 * size_t(level), 4);
    }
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
    if (level >= 0 && level < kLevelSlots) {
        levelScore[level] = score;
        markChanged(kScoresAt + 4 * size_t(level), 4);
    } else if (level >= kLevelSlots && level < kScoreSlots) {
        levelScoreTail[level - kLevelSlots] = score;
        markChanged(kScoreTailAt + 4 * size_t(level - kLevelSlots), 4);
    }
}

uint32_t Preferences::getLevelTimeLeft(int level) const
{
    return level >= 0 && level < kLevelSlots ? levelTimeLeft[level] : 0;
}

void Preferences::setLevelTimeLeft(int level, uint32_t seconds)
{
    if (level >= 0 && level < kLevelSlots) {
        levelTimeLeft[level] = seconds;
        markChanged(kTimesLeftAt + 4 * size_t(level), 4);
    }
}

void Preferences::setLastLevel(uint32_t level)
{
    lastLevel = clampLastLevel(level);
    markChanged(kLastLevelAt, 4);
}
