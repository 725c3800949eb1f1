// The stand-ins for the outside services: every call recorded in order and, with a record file, as
// JSON lines (the key masked) to a file, a pipe or a device, a record file that cannot be written
// given up with one line; ads loaded after their delay or never; dialogs completing on a later turn
// of the run loop; incoming URLs refused.
#include "host/AdClient.h"
#include "host/AnalyticsClient.h"
#include "host/CallRecorder.h"
#include "host/HostConfig.h"
#include "host/QuitSignal.h"
#include "host/RunLoop.h"
#include "host/SocialClient.h"
#include "tests/support/core/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RunLoop::main().reset();
        host::RunLoop::main().setTime(host::RunLoop::Time::Virtual);
        host::CallRecorder::clear();
        host::CallRecorder::setFile("");
        host::AdClient::reset();
        host::AnalyticsClient::reset();
    }
    void TearDown() override
    {
        host::RunLoop::main().reset();
        host::hostConfig() = host::HostConfig();
    }
};

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ServicesTest, AnalyticsCallsAreRecordedInOrderAndWrittenAsJSONLinesWithTheKeyMasked)
{
    char path[] = "/tmp/kiln-record-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    host::CallRecorder::setFile(path);

    host::AnalyticsClient::startSession("ABCDEFGHIJ0123456789");
    host::AnalyticsClient::logEvent("level_start_3");
    host::AnalyticsClient::logEvent("share", {{"state", "win"}});
    host::AnalyticsClient::logEvent("odd \"name\"\n");
    EXPECT_TRUE(host::AnalyticsClient::isSessionStarted());

    const auto& calls = host::CallRecorder::calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].arg("key"), "ABCDEFGHIJ0123456789");
    EXPECT_EQ(calls[2].parameters, (host::CallArguments{{"state", "win"}}));

    const std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              R"({"refresh":0,"service":"analytics","call":"startSession","args":{"key":"ABCD****************"}})");
    EXPECT_EQ(lines[1], R"({"refresh":0,"service":"analytics","call":"logEvent","args":{"name":"level_start_3"}})");
    EXPECT_EQ(
        lines[2],
        R"({"refresh":0,"service":"analytics","call":"logEvent","args":{"name":"share"},"parameters":{"state":"win"}})");
    EXPECT_EQ(lines[3], R"({"refresh":0,"service":"analytics","call":"logEvent","args":{"name":"odd \"name\"\n"}})");
    unlink(path);
}

// The record file is an output stream: a FIFO or pipe that someone reads and a device are written
// as a regular file is; what cannot be written (no reader, a folder, a reader that went away) is
// given up with one line, without holding the caller, and the calls are kept all the same.
TEST_F(ServicesTest, TheRecordFileIsAnOutputStreamAndOneThatCannotBeWrittenIsGivenUpWithOneLine)
{
    char pattern[] = "/tmp/kiln-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root + "/read pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root + "/deserted pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((root + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("loop", (root + "/loop").c_str()), 0);
    // A socket with a listener refuses an open with ENXIO, as a FIFO without a reader does.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const int reader = open((root + "/read pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Read while the first call is written, gone before the second.
    int deserter = open((root + "/deserted pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(deserter, 0);
    struct Case {
        std::string file;
        const char* cause; // null: both calls written
    };
    const Case cases[] = {
        {root + "/read pipe", nullptr},
        {"/dev/null", nullptr},
        {root + "/pipe", "no one reads it"},
        {root + "/deserted pipe", "Broken pipe"},
        {root + "/folder", "Is a directory"},
        {socketPath, "No such device or address"},
        {root + "/loop", "Too many levels of symbolic links"},
        {root + "/" + std::string(300, 'n'), "File name too long"},
        {root + "/no folder/calls.jsonl", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::CallRecorder::clear();
        host::CallRecorder::setFile(c.file);
        testing::internal::CaptureStderr();
        // The FIFO has no reader: an open that waited for one would never return, and a write to a
        // reader that went away would end the process with SIGPIPE.
        host::AnalyticsClient::startSession("ABCDEFGHIJ0123456789");
        if (deserter >= 0 && c.file == root + "/deserted pipe")
            close(deserter), deserter = -1;
        host::AnalyticsClient::logEvent("level_start_1");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.cause
                           ? "record: cannot write " + c.file + ": " + c.cause + "; no more calls are written to it\n"
                           : "");
        EXPECT_EQ(host::CallRecorder::calls().size(), 2u) << "the calls are kept all the same";
    }
    host::CallRecorder::setFile("");
    std::string read(4096, '\0');
    const ssize_t n = ::read(reader, &read[0], read.size());
    ASSERT_GT(n, 0);
    read.resize(static_cast<size_t>(n));
    EXPECT_EQ(read, R"({"refresh":0,"service":"analytics","call":"startSession","args":{"key":"ABCD****************"}})"
                    "\n"
                    R"({"refresh":0,"service":"analytics","call":"logEvent","args":{"name":"level_start_1"}})"
                    "\n");
    close(reader);
    close(listener);
    EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

// A pipe whose reader is slow gets every line whole, in order; one whose reader takes nothing holds
// the writer until a quit signal, which drops the line being written whole. Lines longer than a
// pipe's atomic write and longer than the pipe itself are among them.
class RecordPipeTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        char pattern[] = "/tmp/kiln-record-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
        reader = open((root + "/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The smallest pipe there is: a page.
        ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 1), 0);
        host::CallRecorder::setFile(root + "/pipe");
    }
    void TearDown() override
    {
        host::CallRecorder::setFile("");
        host::releaseQuitSignals();
        if (reader >= 0)
            close(reader);
        EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
        ServicesTest::TearDown();
    }

    // Calls of many sizes, from a few bytes to twice the page the pipe starts at; the recorder is
    // used from this thread only while they are made.
    static void makeCalls(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i % 5 == 4)
                host::SocialClient::handleOpenURL("gorbel://" + std::string(size_t(i) * 97 % 9000, 'u'), "test");
            else
                host::AnalyticsClient::logEvent("event_" + std::to_string(i));
        }
    }

    // Everything the pipe holds now.
    std::string drain() const
    {
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        return text;
    }

    // The text as whole lines, each the JSON line of the call made at its place, in order; the
    // number of lines.
    static size_t expectWholeLinesOfTheCalls(const std::string& text)
    {
        const auto& calls = host::CallRecorder::calls();
        size_t line = 0;
        for (size_t at = 0; at < text.size(); ++line) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "a line cut short: " << text.substr(at, 80);
                break;
            }
            if (line >= calls.size() || text.compare(at, end - at, host::toJSONLine(calls[line])) != 0) {
                ADD_FAILURE() << "line " << line << " is not the call made there: " << text.substr(at, 80);
                break;
            }
            at = end + 1;
        }
        return line;
    }

    std::string root;
    int reader = -1;
};

TEST_F(RecordPipeTest, ASlowReaderGetsEveryLineWhole)
{
    constexpr int kCalls = 60;
    testing::internal::CaptureStderr();
    auto writer = std::async(std::launch::async, [] { makeCalls(kCalls); });
    std::string text;
    // A few hundred bytes a poll: the writer waits for this reader again and again.
    ASSERT_TRUE(kiln::test::eventually([&] {
        const bool ended = kiln::test::isReady(writer);
        char chunk[256];
        const ssize_t n = read(reader, chunk, sizeof chunk);
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
        return ended && n <= 0;
    })) << "the writer never ended";
    writer.get();
    EXPECT_EQ(expectWholeLinesOfTheCalls(text), size_t(kCalls));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RecordPipeTest, AQuitSignalEndsTheWaitForAReaderThatTakesNothingAndDropsTheLineWhole)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        host::CallRecorder::clear();
        host::CallRecorder::setFile(root + "/pipe");
        host::catchQuitSignals();
        constexpr int kCalls = 60; // far more than the pipe holds
        testing::internal::CaptureStderr();
        auto writer = std::async(std::launch::async, [] { makeCalls(kCalls); });
        // Once the pipe holds something the reader does not take, the writer soon waits on it; the
        // signal may come before or after it does.
        int queued = 0;
        ASSERT_TRUE(kiln::test::eventually([&] { return ioctl(reader, FIONREAD, &queued) == 0 && queued > 0; }));
        kill(getpid(), signal);
        // Polled: the signal, passed on to this thread, may cut any one wait short.
        if (!kiln::test::eventually([&] { return kiln::test::isReady(writer); })) {
            ADD_FAILURE() << "the quit signal did not end the wait for the reader";
            std::fflush(nullptr);
            std::_Exit(1); // the writer holds the recorder for good
        }
        EXPECT_TRUE(host::quitSignalled());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "record: cannot write " + root +
                      "/pipe: the program is quitting and its reader takes no more; no more calls are written to "
                      "it\n");
        EXPECT_EQ(host::CallRecorder::calls().size(), size_t(kCalls)) << "the calls are kept all the same";
        const size_t lines = expectWholeLinesOfTheCalls(drain());
        EXPECT_GT(lines, 0u);
        EXPECT_LT(lines, size_t(kCalls));
        host::releaseQuitSignals();
        EXPECT_FALSE(host::quitSignalled());
    }
}

TEST_F(ServicesTest, AdsLoadAfterTheirDelayAndShowOnlyWhenLoaded)
{
    const host::Rect frame = host::makeRect(0, 0, 1024, 768);
    host::AdClient::setLoadDelay(3);
    host::AdClient::displayAd("Gorbel Banner", nullptr, nullptr); // before any fetch
    EXPECT_FALSE(host::AdClient::isAdVisible("Gorbel Banner"));

    host::AdClient::fetchAd("Gorbel Banner", frame, host::AdSize::Banner);
    host::RunLoop::main().runFrames(2);
    EXPECT_FALSE(host::AdClient::isAdReady("Gorbel Banner"));
    host::AdClient::fetchAd("Gorbel Banner", frame, host::AdSize::Banner); // restarts the load
    host::RunLoop::main().runFrames(2);
    EXPECT_FALSE(host::AdClient::isAdReady("Gorbel Banner"));
    host::RunLoop::main().runFrames(1);
    EXPECT_TRUE(host::AdClient::isAdReady("Gorbel Banner"));
    host::AdClient::displayAd("Gorbel Banner", nullptr, nullptr);
    EXPECT_TRUE(host::AdClient::isAdVisible("Gorbel Banner"));
    EXPECT_FALSE(host::AdClient::isAdReady("Gorbel Inter"));

    host::AdClient::removeAd("Gorbel Banner");
    EXPECT_FALSE(host::AdClient::isAdVisible("Gorbel Banner"));
    EXPECT_FALSE(host::AdClient::isAdReady("Gorbel Banner"));

    const auto displays = host::CallRecorder::callsOf("ads", "displayAd");
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].arg("shown"), "no");
    EXPECT_EQ(displays[1].arg("shown"), "yes");
    EXPECT_EQ(host::CallRecorder::callsOf("ads", "fetchAd")[0].arg("frame"), "{{0,0},{1024,768}}");

    host::AdClient::setLoadDelay(-1);
    host::AdClient::fetchAd("Gorbel Inter", frame, host::AdSize::FullScreen);
    host::RunLoop::main().runFrames(600);
    EXPECT_FALSE(host::AdClient::isAdReady("Gorbel Inter"));
}

TEST_F(ServicesTest, DialogsCompleteOnALaterTurnWithTheConfiguredResult)
{
    struct Case {
        host::ShareResult setting;
        host::FeedDialogResult feed;
        bool error;
    };
    for (const Case c : {Case{host::ShareResult::Cancelled, host::FeedDialogResult::NotCompleted, false},
                         Case{host::ShareResult::Completed, host::FeedDialogResult::Completed, false},
                         Case{host::ShareResult::Failed, host::FeedDialogResult::Error, true}}) {
        SCOPED_TRACE(static_cast<int>(c.setting));
        host::hostConfig().shareResult = c.setting;
        int completions = 0;
        host::FeedDialogResult result{};
        bool gotError = false;
        host::SocialClient::presentFeedDialog({{"name", "n"}, {"link", "https://x.invalid/"}},
                                              [&](host::FeedDialogResult r, const std::string&, const std::string* e) {
                                                  ++completions;
                                                  result = r;
                                                  gotError = e != nullptr;
                                              });
        EXPECT_EQ(completions, 0) << "completed inside the call";
        host::RunLoop::main().runFrames(2);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(result, c.feed);
        EXPECT_EQ(gotError, c.error);
    }
    const auto feeds = host::CallRecorder::callsOf("social", "presentFeedDialog");
    ASSERT_EQ(feeds.size(), 3u);
    EXPECT_EQ(feeds[0].parameters, (host::CallArguments{{"link", "https://x.invalid/"}, {"name", "n"}}));
}

TEST_F(ServicesTest, NativeShareIsOfferedOnlyWhenConfiguredAndIncomingURLsAreRefused)
{
    host::ShareLinkParameters parameters;
    parameters.link = "https://x.invalid/";
    EXPECT_FALSE(host::SocialClient::canPresentShareDialog(parameters));
    host::hostConfig().nativeShareAvailable = true;
    EXPECT_TRUE(host::SocialClient::canPresentShareDialog(parameters));

    struct Ending {
        host::ShareResult result;
        const char* results;
    };
    for (const Ending ending :
         {Ending{host::ShareResult::Completed, "{shared = 1}"}, Ending{host::ShareResult::Cancelled, "{shared = 0}"}}) {
        SCOPED_TRACE(ending.results);
        host::hostConfig().shareResult = ending.result;
        std::string results;
        host::SocialClient::presentShareDialog(parameters.link, [&](const std::string* error, const std::string& r) {
            EXPECT_EQ(error, nullptr);
            results = r;
        });
        host::RunLoop::main().runFrames(2);
        EXPECT_EQ(results, ending.results);
    }

    EXPECT_FALSE(host::SocialClient::handleOpenURL("gorbel-share://signed-in#session=x", "org.example.other"));
    const auto urls = host::CallRecorder::callsOf("social", "handleOpenURL");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].arg("sourceApplication"), "org.example.other");
}

} // namespace
