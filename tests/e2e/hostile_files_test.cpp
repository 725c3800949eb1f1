// The gorbel executable over hostile files in the documents and capture folders, each case its own
// short run: links planted at a save's or a capture's names are never written through, what stands
// at pref.ini's name (a FIFO, a loop of links) is named with its cause while the game starts, two
// processes saving into one folder never leave pref.ini empty or short, a pref.ini that cannot be
// read at the start keeps the player's progress once it can be, a capture that fails says so in one
// line that holds libpng's words, and a record FIFO whose reader takes nothing holds the game only
// until a quit signal.
#include "tests/support/core/Eventually.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/e2e/GameProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::test::Launch;
using e2e::test::start;
using Bytes = std::vector<uint8_t>;

// The main menu's levers, in the points of the touches file.
constexpr const char* kSoundLever = "955 633";
constexpr const char* kMusicLever = "955 717";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes readBytes(const fs::path& path)
{
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

uint32_t u32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void putU32(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A player's pref.ini: four levels won, the switches on, launched long ago, reserved bytes of its own.
Bytes playersRecord()
{
    Bytes b(1365, 0);
    putU32(b, 1, 1);
    putU32(b, 5, 1);
    for (uint32_t level = 1; level <= 4; ++level) {
        putU32(b, 18 + 4 * level, 3);
        putU32(b, 418 + 4 * level, 1000 * level);
    }
    putU32(b, 1218, 4);
    for (size_t i = 1222; i < 1341; ++i)
        b[i] = uint8_t(i * 5);
    for (size_t i = 0; i < 8; ++i)
        b[1341 + i] = uint8_t(uint64_t(1300000000) >> (8 * i));
    return b;
}

// The player's record with the two switches as given.
Bytes withSwitches(Bytes b, uint32_t sound, uint32_t music)
{
    putU32(b, 1, sound);
    putU32(b, 5, music);
    return b;
}

// The exit status, or -1 when the program did not exit by itself.
int finish(pid_t child)
{
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const Launch& launch) { return finish(start(launch)); }

class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(docs); }

    // A touches file of the given lines, ending in a quit one second after the last.
    fs::path touches(const std::string& name, const std::string& lines) const
    {
        const fs::path file = root / name;
        std::ofstream(file) << lines;
        return file;
    }
    std::vector<std::string> arguments(const fs::path& script) const
    {
        return {"--headless", "--frames", "1200", "--documents", docs.string(), "--touches", script.string()};
    }

    kiln::test::TempFolder folder{"kiln-hostile"};
    const fs::path root{folder.root()};
    const fs::path docs{root / "docs"};
};

TEST_F(HostileFilesTest, LinksPlantedAtASavesOrACapturesNamesAreNeverWrittenThrough)
{
    const fs::path outside = root / "outside.txt";
    const fs::path frames = root / "frames";
    struct Case {
        const char* name;
        std::vector<fs::path> links; // each to the file outside
        std::string script;
        fs::path written;           // a regular file afterwards
        size_t firstBytes;          // its size, or 0: a PNG
        std::vector<fs::path> kept; // links left as they were
    };
    const Case cases[] = {
        {"pref.ini.tmp, at a first launch and a lever flip",
         {docs / "pref.ini.tmp"},
         std::string("4 tap ") + kSoundLever + "\n5 quit\n",
         docs / "pref.ini",
         1365,
         {docs / "pref.ini.tmp"}},
        {"a capture's .part and the capture's own name",
         {frames / "shot.png.part", frames / "shot.png"},
         "4 capture shot\n5 quit\n",
         frames / "shot.png",
         0,
         {frames / "shot.png.part"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(docs);
        fs::remove_all(frames);
        fs::create_directories(docs);
        fs::create_directories(frames);
        {
            std::ofstream(outside, std::ios::trunc) << "the player's own file";
        }
        for (const fs::path& link : c.links)
            fs::create_symlink(outside, link);
        std::vector<std::string> words = arguments(touches("run.touches", c.script));
        words.insert(words.end(), {"--capture", frames.string()});
        const fs::path log = root / "run.log";
        ASSERT_EQ(run({words, log}), 0) << readFile(log);
        EXPECT_EQ(readFile(outside), "the player's own file") << "written through a planted link";
        EXPECT_EQ(fs::symlink_status(c.written).type(), fs::file_type::regular);
        const std::string written = readFile(c.written);
        if (c.firstBytes)
            EXPECT_EQ(written.size(), c.firstBytes);
        else
            EXPECT_EQ(written.substr(0, 8), "\x89PNG\r\n\x1a\n");
        for (const fs::path& link : c.kept)
            EXPECT_EQ(fs::read_symlink(link), outside) << link;
        EXPECT_EQ(occurrences(readFile(log), "Preferences:") + occurrences(readFile(log), "capture:"), 0u)
            << readFile(log);
    }
}

TEST_F(HostileFilesTest, WhatStandsAtPrefIniIsNamedInOneLineAndTheGameRunsToItsQuit)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> plant;
        std::string line;
        bool replaced; // a regular pref.ini with the flip saved afterwards
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
         "is a FIFO, not a regular file; the defaults stand in for it and a save replaces it", true},
        {"a link to itself", [](const fs::path& file) { fs::create_symlink("pref.ini", file); },
         std::string("cannot be read (") + std::strerror(ELOOP) + "); the defaults stand in for it", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(docs);
        fs::create_directories(docs);
        const fs::path file = docs / "pref.ini";
        c.plant(file);
        const fs::path log = root / "run.log";
        ASSERT_EQ(run({arguments(touches("run.touches", std::string("4 tap ") + kSoundLever + "\n5 quit\n")), log}), 0)
            << "the scripted quit ends the run\n"
            << readFile(log);
        const std::string text = readFile(log);
        EXPECT_EQ(occurrences(text, "Preferences: " + file.string() + " " + c.line), 1u) << text;
        if (c.replaced) {
            EXPECT_EQ(occurrences(text, "Preferences:"), 1u) << text;
            ASSERT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
            const Bytes saved = readBytes(file);
            ASSERT_EQ(saved.size(), 1365u);
            EXPECT_EQ(u32At(saved, 1), 0u) << "the lever flip is saved";
        } else {
            // The flip's save is refused, in one more line, and the link is kept.
            EXPECT_EQ(occurrences(text, "nothing is saved over it until it can be read"), 1u) << text;
            EXPECT_TRUE(fs::is_symlink(file));
        }
    }
}

// Two game processes flip levers on one documents folder while a thread here reads pref.ini over
// and over. Every read must be a whole record: 1,365 bytes, the player's progress and reserved bytes
// as they were, and each switch 0 or 1 (a read of a truncated or half-written file fails one of these).
TEST_F(HostileFilesTest, TwoProcessesFlippingLeversNeverLeavePrefIniEmptyOrShort)
{
    const Bytes player = playersRecord();
    writeBytes(docs / "pref.ini", player);
    std::string script;
    for (int flip = 0; flip < 60; ++flip)
        script += std::to_string(240 + 8 * flip) + "f tap " + (flip % 2 ? kMusicLever : kSoundLever) + "\n";
    script += std::to_string(240 + 8 * 60 + 60) + "f quit\n";
    const fs::path levers = touches("levers.touches", script);

    std::atomic<bool> running{true};
    size_t reads = 0;
    std::vector<std::string> faults;
    // What is wrong with a read of the file; empty when it is the player's whole record.
    const auto fault = [&player](const Bytes& b) -> std::string {
        if (b.size() != player.size())
            return "a read of " + std::to_string(b.size()) + " bytes";
        const bool switches = u32At(b, 1) <= 1 && u32At(b, 5) <= 1;
        if (!switches || !std::equal(b.begin() + 9, b.end(), player.begin() + 9) || b[0] != player[0])
            return "a read that is not the player's record";
        return std::string();
    };
    std::thread reader([&] {
        while (running.load()) {
            ++reads;
            const std::string wrong = fault(readBytes(docs / "pref.ini"));
            if (!wrong.empty())
                faults.push_back(wrong);
        }
    });
    const pid_t first = start({arguments(levers), root / "first.log"});
    const pid_t second = start({arguments(levers), root / "second.log"});
    const int firstStatus = finish(first);
    const int secondStatus = finish(second);
    running = false;
    reader.join();

    for (const char* log : {"first.log", "second.log"}) {
        SCOPED_TRACE(log);
        const std::string text = readFile(root / log);
        EXPECT_EQ(occurrences(text, "Preferences:"), 0u) << "a save failed\n" << text;
    }
    EXPECT_EQ(firstStatus, 0) << readFile(root / "first.log");
    EXPECT_EQ(secondStatus, 0) << readFile(root / "second.log");
    EXPECT_GT(reads, 0u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << reads << " reads, the first: " << faults[0];
    // The last rename wins with a whole record. Which switches it holds depends on when each process
    // first read the file, which the other may have saved over by then.
    EXPECT_EQ(fault(readBytes(docs / "pref.ini")), "");
}

// Whether the system call a process is in can be read (/proc/PID/syscall; some sandboxes hide it).
bool systemCallsReadable()
{
    std::ifstream in("/proc/self/syscall");
    long number = -1;
    return bool(in >> number);
}

// The main thread of a process is blocked writing count bytes to its standard output.
bool blockedWritingOutput(pid_t pid, size_t* count)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd, buffer, size;
    if (!(in >> number >> fd >> buffer >> size) || number != SYS_write || fd != "0x1")
        return false;
    *count = size_t(std::stoull(size, nullptr, 16));
    return true;
}

// pref.ini stands there at the start but cannot be read, and holds the player's progress. A lever
// flip must not replace it with the defaults the game started on: when the file is made readable while
// the game runs, the flip's save takes the progress in and keeps it; while it stays unreadable, the
// save is refused. Either way the next start reads the progress, and its own flip keeps it too.
//
// A file made readable "while the game runs" must be made so after the start's read and before the
// flip: the program's standard output is a pipe filled to the brim, so its first line, the one that
// says the file cannot be read, holds the program until the file is fixed and the pipe drained.
TEST_F(HostileFilesTest, APrefIniUnreadableAtTheStartKeepsThePlayersProgress)
{
    const Bytes player = playersRecord();
    const fs::path file = docs / "pref.ini";
    // More links in a row than the system follows.
    auto chainOfLinks = [&] {
        writeBytes(docs / "real", player);
        for (int i = 0; i < 45; ++i)
            fs::create_symlink(i + 1 < 45 ? "link" + std::to_string(i + 1) : std::string("real"),
                               i == 0 ? file : docs / ("link" + std::to_string(i)));
    };
    const std::string loop = std::string("cannot be read (") + std::strerror(ELOOP) + ")";
    struct Case {
        const char* name;
        std::function<void()> hide;
        std::string cause;
        bool fixedWhileRunning;
        std::function<void()> fix;
    };
    const Case cases[] = {
        {"a folder in its place, the player's file put back while the game runs",
         [&] { fs::create_directories(file / "inside"); }, "is a folder, not a regular file", true,
         [&] {
             fs::remove_all(file);
             writeBytes(file, player);
         }},
        {"a chain of links too long, shortened while the game runs", chainOfLinks, loop, true,
         [&] { fs::rename(docs / "real", file); }},
        {"a chain of links too long, shortened after the run", chainOfLinks, loop, false,
         [&] { fs::rename(docs / "real", file); }},
    };
    const bool gateable = systemCallsReadable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fixedWhileRunning && !gateable)
            continue;
        fs::remove_all(docs);
        fs::create_directories(docs);
        c.hide();
        const std::string startLine =
            "kiln: Preferences: " + file.string() + " " + c.cause + "; the defaults stand in for it\n";
        const fs::path log = root / "first.log";
        const Launch first = {arguments(touches("sound.touches", std::string("4 tap ") + kSoundLever + "\n5 quit\n")),
                              log};
        std::string output;
        int status = -1;
        if (!c.fixedWhileRunning) {
            status = run(first);
            output = readFile(log);
            c.fix();
        } else {
            int pipeEnds[2];
            ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
            // Brim full: the program's first write waits until this side reads.
            ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
            const std::string brim(4096, '.');
            size_t filled = 0;
            for (ssize_t n; (n = write(pipeEnds[1], brim.data(), brim.size())) > 0;)
                filled += size_t(n);
            ASSERT_EQ(errno, EAGAIN);
            ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, 0), 0);
            Launch gated = first;
            gated.output = pipeEnds[1];
            const pid_t child = start(gated);
            close(pipeEnds[1]);
            size_t count = 0;
            bool exited = false;
            ASSERT_TRUE(kiln::test::eventually([&] {
                return blockedWritingOutput(child, &count) || (exited = waitpid(child, &status, WNOHANG) == child);
            })) << "the program neither wrote its first line nor ended";
            ASSERT_FALSE(exited) << "the program ended before its first line\n" << readFile(log);
            EXPECT_EQ(count, startLine.size()) << "the program's first line is not the store's";
            c.fix();
            std::string all;
            char chunk[4096];
            for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
                all.append(chunk, size_t(n));
            close(pipeEnds[0]);
            status = finish(child);
            ASSERT_GE(all.size(), filled);
            output = all.substr(filled);
            EXPECT_EQ(output.rfind(startLine, 0), 0u) << "the line that held the program is the store's\n" << output;
            output += readFile(log);
        }
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(occurrences(output, startLine), 1u) << output;
        if (c.fixedWhileRunning) {
            EXPECT_EQ(occurrences(output, "Preferences: " + file.string() + " can be read now"), 1u) << output;
            EXPECT_EQ(readBytes(file), withSwitches(player, 0, 1)) << "the progress and the flip are both saved";
        } else {
            EXPECT_EQ(occurrences(output, "nothing is saved over it until it can be read"), 1u) << output;
        }
        EXPECT_EQ(occurrences(output, "Preferences:"), 2u) << output;
        EXPECT_FALSE(fs::exists(docs / "pref.ini.unread"));

        // The next start reads the progress: its own flip saves it back with the switches.
        const fs::path next = root / "next.log";
        ASSERT_EQ(run({arguments(touches("music.touches", std::string("4 tap ") + kMusicLever + "\n5 quit\n")), next}),
                  0)
            << readFile(next);
        EXPECT_EQ(occurrences(readFile(next), "Preferences:"), 0u) << readFile(next);
        EXPECT_EQ(readBytes(file), withSwitches(player, c.fixedWhileRunning ? 0 : 1, 0));
    }
    if (!gateable)
        GTEST_SKIP() << "the cases fixed while the game runs need /proc/PID/syscall, which cannot be read here";
}

// A disk that fills during captures: one line, which holds libpng's own words, and nothing libpng
// prints beside it; no partial file is left.
TEST_F(HostileFilesTest, ACaptureOnAFullDiskSaysSoInOneLineWithLibpngsWords)
{
    const fs::path frames = root / "frames";
    const fs::path log = root / "run.log";
    // Files of the program may grow to 16 KiB; a frame is larger.
    ASSERT_EQ(run({{"--headless", "--frames", "120", "--capture-every", "30", "--capture", frames.string(),
                    "--documents", docs.string()},
                   log,
                   -1,
                   16 * 1024}),
              0)
        << readFile(log);
    const std::string text = readFile(log);
    EXPECT_EQ(occurrences(text, "capture: cannot write"), 1u) << text;
    EXPECT_EQ(occurrences(text, std::string(std::strerror(EFBIG)) + " (libpng: Write Error)"), 1u) << text;
    EXPECT_EQ(occurrences(text, "libpng"), 1u) << "libpng printed beside the program's line\n" << text;
    for (const auto& entry : fs::directory_iterator(frames))
        ADD_FAILURE() << "a partial file is left: " << entry.path();
}

// The record file is a FIFO of one page whose reader holds it open. A reader that is merely slow gets
// every line, the lines a regular file gets. One that takes nothing holds the game in its record
// call once the pipe is full, and a quit signal (a service manager's SIGTERM, a terminal's Ctrl+C)
// still ends the game as any quit does: it exits by itself, saying once that it gave the file up,
// and the reader, when it reads at last, finds only whole lines.
TEST_F(HostileFilesTest, ARecordFIFOHoldsTheGameOnlyWhileItsReaderReadsOrUntilAQuitSignal)
{
    // Forty incoming URLs in one refresh, each line longer than a third of the pipe.
    const std::string url = "gorbel://" + std::string(1500, 'u');
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "10f url " + url + "\n";
    const fs::path script = touches("urls.touches", lines + "2 quit\n");
    const fs::path fifo = root / "calls";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto withRecord = [&](const fs::path& file) {
        std::vector<std::string> words = arguments(script);
        words.insert(words.end(), {"--record", file.string()});
        return words;
    };
    auto openReader = [&](int* capacity) {
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        *capacity = reader < 0 ? -1 : fcntl(reader, F_SETPIPE_SZ, 4096);
        return reader;
    };
    auto readAll = [](int reader) {
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
            text.append(chunk, size_t(n));
        return text;
    };

    const fs::path regular = root / "calls.jsonl";
    const fs::path log = root / "run.log";
    ASSERT_EQ(run({withRecord(regular), log}), 0) << readFile(log);
    const std::string expected = readFile(regular);
    ASSERT_EQ(occurrences(expected, url), 40u) << expected;

    {
        SCOPED_TRACE("a slow reader");
        int capacity = 0;
        const int reader = openReader(&capacity);
        ASSERT_GE(reader, 0);
        ASSERT_GT(capacity, 0);
        const pid_t child = start({withRecord(fifo), log});
        std::string text;
        int status = 0;
        // A few hundred bytes a poll: the game waits for the reader again and again.
        ASSERT_TRUE(kiln::test::eventually([&] {
            char chunk[256];
            const ssize_t n = read(reader, chunk, sizeof chunk);
            if (n > 0)
                text.append(chunk, size_t(n));
            return n == 0 && waitpid(child, &status, WNOHANG) == child;
        })) << "the game never ended";
        close(reader);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << readFile(log);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(occurrences(readFile(log), "record: "), 0u) << readFile(log);
    }

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        int capacity = 0;
        const int reader = openReader(&capacity);
        ASSERT_GE(reader, 0);
        ASSERT_GT(capacity, 0);
        const pid_t child = start({withRecord(fifo), log});
        // Full: no further URL's line fits, so the game waits in its record call, or is about to.
        int queued = 0;
        int status = 0;
        bool exited = false;
        ASSERT_TRUE(kiln::test::eventually([&] {
            return (ioctl(reader, FIONREAD, &queued) == 0 && queued > capacity - int(url.size())) ||
                   (exited = waitpid(child, &status, WNOHANG) == child);
        }));
        ASSERT_FALSE(exited) << "the game ended though no one read its calls\n" << readFile(log);
        ASSERT_EQ(kill(child, signal), 0);
        if (!kiln::test::eventually([&] { return waitpid(child, &status, WNOHANG) == child; })) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the quit signal did not end the game";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << readFile(log);
        const std::string text = readAll(reader);
        close(reader);
        EXPECT_EQ(expected.rfind(text, 0), 0u) << "not whole lines, the first of the calls:\n" << text;
        EXPECT_EQ(text.empty() ? '\n' : text.back(), '\n') << text;
        EXPECT_GE(occurrences(text, url), 1u) << text;
        EXPECT_EQ(occurrences(readFile(log), "record: cannot write " + fifo.string() +
                                                 ": the program is quitting and its reader takes no more; no more "
                                                 "calls are written to it\n"),
                  1u)
            << readFile(log);
        EXPECT_EQ(occurrences(readFile(log), "record: "), 1u) << readFile(log);
    }
}

} // namespace
