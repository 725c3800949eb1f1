// The harness's settings from the command line and the environment, the scripted input file, and the
// device facts: version numbers and the preferred language from the locale variables.
#include "host/DeviceFacts.h"
#include "host/HostConfig.h"
#include "host/ScriptedInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds an argv as a real main would see it, with a program name in the first slot and then each
// word as a char*. The words are taken by value, so the pointers from data() stay valid for the
// whole call.
bool parse(std::vector<std::string> words, host::HostConfig& config, std::string* error)
{
    std::vector<char*> argv{const_cast<char*>("gorbel")};
    for (std::string& w : words)
        argv.push_back(w.data());
    return host::parseHostArguments(static_cast<int>(argv.size()), argv.data(), config, error);
}

// One full command line sets every field at once. Then each malformed case is parsed into a fresh
// config, and each must both fail and leave a message.
TEST(HostConfigTest, OptionsSetTheRunAndBadOnesAreRefused)
{
    host::HostConfig config;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--frames", "120", "--size", "1136x640", "--scale", "2", "--ads-delay", "never",
                       "--share-result", "ok", "--idiom", "phone", "--orientation", "4", "--capture", "/tmp/c"},
                      config, &error))
        << error;
    EXPECT_TRUE(config.headless);
    EXPECT_EQ(config.frames, 120);
    EXPECT_EQ(config.width, 1136);
    EXPECT_EQ(config.height, 640);
    EXPECT_EQ(config.scale, 2);
    // The word "never" for the ads delay is expected to read as -1.
    EXPECT_EQ(config.adsDelay, -1);
    // The word "ok" maps to ShareResult::Completed, and "phone" leaves padIdiom false.
    EXPECT_EQ(config.shareResult, host::ShareResult::Completed);
    EXPECT_FALSE(config.padIdiom);
    EXPECT_EQ(config.orientation, 4);
    EXPECT_EQ(config.captureDir, "/tmp/c");

    // Each entry breaks one rule: a negative or non-numeric count, a zero dimension, a size with
    // no 'x', a fractional scale, orientation 5, an unknown word for an option with fixed choices,
    // an option with no value, an unknown option and a bare word. The last is the only case that
    // pairs two options, 8192x8192 with scale 2, so its refusal can come from the pair.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "-1"},
        {"--frames", "12x"},
        {"--size", "0x768"},
        {"--size", "1024"},
        {"--scale", "0.5"},
        {"--orientation", "5"},
        {"--share-result", "maybe"},
        {"--system-version", "beta"},
        {"--idiom", "watch"},
        {"--frames"},
        {"--unknown"},
        {"stray"},
        {"--size", "8192x8192", "--scale", "2"},
    };
    for (const auto& words : bad) {
        // Labels the failing case in the test output by its first one or two words.
        SCOPED_TRACE(words.front() + (words.size() > 1 ? " " + words[1] : ""));
        // A fresh config for each case, so a value set by an earlier case cannot hide a failure.
        host::HostConfig c;
        // The error is cleared so that the non-empty check below sees only this case's message.
        error.clear();
        EXPECT_FALSE(parse(words, c, &error));
        EXPECT_FALSE(error.empty());
    }
}

// The process environment is changed here, so every variable set is unset at the end to keep later
// tests unaffected.
TEST(HostConfigTest, TheEnvironmentIsReadAndTheCommandLineWins)
{
    setenv("KILN_FRAMES", "30", 1);
    setenv("KILN_ADS_DELAY", "5", 1);
    host::HostConfig config;
    std::string error;
    ASSERT_TRUE(host::readHostEnvironment(config, &error)) << error;
    EXPECT_EQ(config.frames, 30);
    EXPECT_EQ(config.adsDelay, 5);
    // Parsing --frames after reading the environment replaces 30 with 40. The command line wins
    // only because it is applied second.
    ASSERT_TRUE(parse({"--frames", "40"}, config, &error));
    EXPECT_EQ(config.frames, 40);
    // A non-numeric scale must fail, and the message must name the variable.
    setenv("KILN_SCALE", "nan", 1);
    EXPECT_FALSE(host::readHostEnvironment(config, &error));
    EXPECT_NE(error.find("KILN_SCALE"), std::string::npos);
    unsetenv("KILN_FRAMES");
    unsetenv("KILN_ADS_DELAY");
    unsetenv("KILN_SCALE");
}

// The existing note pairs 0.5 s with refresh 30, and 2.0 s gives 120 below, so a time in seconds
// is counted at 60 refreshes per second. A time with an 'f' suffix is a refresh count. The comment
// and the blank line add no events, so 10 lines give 8 events.
TEST(ScriptedInputTest, EventsParseAndComeOutInTimeOrder)
{
    host::ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.parse("# a comment\n"
                             "\n"
                             "2.0 tap 855 490\n"
                             "0.5 down 1 10 20\n"
                             "30f move 1 11 21\n"
                             "0.5 up 1 12 22\n"
                             "3 capture menu-1\n"
                             "4 text hello world\n"
                             "5 background\n"
                             "6 quit\n",
                             &error))
        << error;
    ASSERT_EQ(script.size(), 8u);
    using Kind = host::ScriptedEvent::Kind;
    // The tap comes first in the file but is due at 2.0 s, so it is not returned here. The events
    // come out by time, not by file position.
    const auto first = script.take(30);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].kind, Kind::Down); // 0.5 s = refresh 30, in file order
    EXPECT_EQ(first[1].kind, Kind::Move);
    EXPECT_EQ(first[2].kind, Kind::Up);
    EXPECT_DOUBLE_EQ(first[2].x, 12.0);
    // Draining the rest gives tap 120, capture 180, text 240, background 300 and quit 360.
    const auto rest = script.take(1000);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(rest[0].kind, Kind::Tap);
    EXPECT_EQ(rest[0].refresh, 120u);
    EXPECT_EQ(rest[1].text, "menu-1");
    // A text event keeps the rest of the line, inner spaces included.
    EXPECT_EQ(rest[2].text, "hello world");
    EXPECT_TRUE(script.finished());
}

TEST(ScriptedInputTest, BadLinesAreRefusedWithTheirNumber)
{
    // In order, these are: a non-numeric time, too few coordinates, a non-numeric finger id, an
    // unknown verb, a negative time, a word after quit, a capture with no name, a coordinate of
    // 1e9 and a time of 1e12. The last two are refused even though they parse as numbers.
    const std::vector<std::string> bad = {"x tap 1 2",  "1 tap 1",   "1 down a 1 2",   "1 dance",  "-1 quit",
                                          "1 quit now", "1 capture", "1 down 1 1e9 0", "1e12 quit"};
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        host::ScriptedInput script;
        std::string error;
        EXPECT_FALSE(script.parse("1 quit\n" + line + "\n", &error, "t.touches"));
        EXPECT_EQ(error.rfind("t.touches:2:", 0), 0u) << error;
    }
}

// Only the first two parts count, so "5.1.1" reads as 5.1, and an empty string reads as 0.
TEST(DeviceFactsTest, VersionsReadAsNumbers)
{
    EXPECT_DOUBLE_EQ(host::systemVersionNumber("7.0"), 7.0);
    EXPECT_DOUBLE_EQ(host::systemVersionNumber("6.0"), 6.0);
    EXPECT_DOUBLE_EQ(host::systemVersionNumber("5.1.1"), 5.1);
    EXPECT_DOUBLE_EQ(host::systemVersionNumber("10.3"), 10.3);
    EXPECT_DOUBLE_EQ(host::systemVersionNumber(""), 0.0);
}

// LANGUAGE beats LC_ALL and LANG, and only the first entry of its list is kept. LC_ALL beats LANG.
// Suffixes after '.' or '@' are dropped. "C", "POSIX" or no variable at all give "en". Exactly one
// language is expected each time.
TEST(DeviceFactsTest, ThePreferredLanguageComesFromTheLocaleVariables)
{
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"pt_BR:en", nullptr, "de_DE.UTF-8", "pt_BR"},
        {nullptr, nullptr, "ja_JP.UTF-8", "ja_JP"},
        {nullptr, "sv_SE@euro", "de_DE", "sv_SE"},
        {nullptr, "C", "de_DE", "en"},
        {nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // LC_MESSAGES is cleared although no case sets it, so a value from the outer environment
        // cannot leak in.
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(v);
        if (c.language)
            setenv("LANGUAGE", c.language, 1);
        if (c.lcAll)
            setenv("LC_ALL", c.lcAll, 1);
        if (c.lang)
            setenv("LANG", c.lang, 1);
        const auto languages = host::preferredLanguages();
        ASSERT_EQ(languages.size(), 1u);
        EXPECT_EQ(languages[0], c.expected);
    }
    // Only the part before '-' or '_' is kept, in lower case, so "PT_br" gives "pt".
    EXPECT_EQ(host::languageCodeOfLocale("zh-Hans"), "zh");
    EXPECT_EQ(host::languageCodeOfLocale("PT_br"), "pt");
    EXPECT_EQ(host::languageCodeOfLocale(""), "");
}

} // namespace
