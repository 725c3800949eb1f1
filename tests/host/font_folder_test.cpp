// The bundle's font folder as the text service takes it in: its configuration and each font file
// that the configuration names or the folder holds, checked without blocking on what stands in a
// file's place, and each one that cannot be used named once with its cause.
#include "host/Log.h"
#include "host/TextBitmap.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/core/WithoutPrivilege.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kiln::test::WithoutPrivilege;

// Holds the lines reported during a check. It is a function-local static so that collect, a plain
// function pointer with no captures, can reach it.
std::vector<std::string>& reports()
{
    static std::vector<std::string> lines;
    return lines;
}

// Here file is a full path: each expected report is the case's folder plus "/" plus "name: cause".
void collect(const char* file, const char* cause) { reports().push_back(std::string(file) + ": " + cause); }

// The bytes of a font the system has, for a folder to hold.
std::string systemFontBytes()
{
    // Asks fontconfig for the best match for the family, applying the configured and default
    // substitutions first, as a match needs. If nothing matches, path stays empty, the stream
    // fails and "" is returned, which the size check in the test catches.
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcChar8* file = nullptr;
    std::string path;
    if (got && FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    // The pattern got may be null, so it is destroyed only when a match came back.
    if (got)
        FcPatternDestroy(got);
    FcPatternDestroy(want);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A configuration as the baker writes it: the folder named as its own, and a scan rule for each
// font that gives it the game's name.
std::string rulesNaming(const std::vector<std::string>& files)
{
    // The relative dir names the folder that holds the configuration itself. Each rule matches,
    // during scanning, a file whose path contains "/name" and appends the family "kiln face". The
    // slash keeps "Good.ttf" from matching a name that merely ends in it.
    std::string rules = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                        "<fontconfig>\n  <dir prefix=\"relative\">.</dir>\n";
    for (const std::string& file : files)
        rules += "  <match target=\"scan\"><test name=\"file\" compare=\"contains\"><string>/" + file +
                 "</string></test><edit name=\"family\" mode=\"append_last\"><string>kiln face</string></edit>"
                 "</match>\n";
    return rules + "</fontconfig>\n";
}

// Each test gets its own temporary folder, a cleared report list and collect installed as the
// reporter. TearDown removes the reporter so that faults in later tests go to standard error.
class FontFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mode 0755 lets another user read and enter the folder, which the unprivileged case
        // needs.
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        reports().clear();
        host::setAssetFaultReporter(&collect);
    }
    void TearDown() override { host::setAssetFaultReporter(nullptr); }

    kiln::test::TempFolder folder{"kiln-fonts"};
    const std::string root{folder.root()};
};

TEST_F(FontFolderTest, EachFontOrConfigurationThatCannotBeUsedIsNamedOnceWithItsCause)
{
    const std::string font = systemFontBytes();
    // A real font is copied so the intact case has a usable file to contrast with the empty and
    // garbage ones.
    ASSERT_GT(font.size(), 1000u) << "a system font to copy (fonts-dejavu-core)";
    // A name of 300 characters plus its extension, which the system refuses as too long, as the
    // expected cause shows.
    const std::string overLong = std::string(300, 'n') + ".ttf";
    using Make = std::function<void(const std::string& folder)>;
    // The stream is a temporary closed at the end of the statement, so the bytes are on disk
    // before the check runs.
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const auto good = [&](const std::string& f) {
        write(f + "/fonts.conf", rulesNaming({"Good.ttf"}));
        write(f + "/Good.ttf", font);
    };
    struct Case {
        const char* name;
        Make make;
        std::vector<std::string> reports; // below the folder, in order
        bool unprivileged = false;        // checked as a user who may not read what the case locks
    };
    // An intact folder must report nothing. The "fonts removed" case shows that each file the
    // configuration names is checked even when it is absent.
    const Case cases[] = {
        {"intact", good, {}},
        {"fonts removed",
         [&](const std::string& f) {
             write(f + "/fonts.conf", rulesNaming({"Good.ttf", "Other.ttf"}));
         },
         {"Good.ttf: missing", "Other.ttf: missing"}},
        {"configuration of garbage",
         [&](const std::string& f) {
             good(f);
             write(f + "/fonts.conf", "garbage <<<");
         },
         {"fonts.conf: not a configuration fontconfig can parse"}},
        {"configuration missing",
         [&](const std::string& f) {
             good(f);
             unlink((f + "/fonts.conf").c_str());
         },
         {"fonts.conf: missing"}},
        {"configuration a FIFO",
         [&](const std::string& f) {
             write(f + "/Good.ttf", font);
             mkfifo((f + "/fonts.conf").c_str(), 0600);
         },
         {"fonts.conf: not a regular file"}},
        {"configuration a folder",
         [&](const std::string& f) {
             write(f + "/Good.ttf", font);
             mkdir((f + "/fonts.conf").c_str(), 0700);
         },
         {"fonts.conf: not a regular file"}},
        {"font a FIFO",
         [&](const std::string& f) {
             write(f + "/fonts.conf", rulesNaming({"Good.ttf"}));
             mkfifo((f + "/Good.ttf").c_str(), 0600);
         },
         {"Good.ttf: not a regular file"}},
        {"font a folder",
         [&](const std::string& f) {
             write(f + "/fonts.conf", rulesNaming({"Good.ttf"}));
             mkdir((f + "/Good.ttf").c_str(), 0700);
         },
         {"Good.ttf: not a regular file"}},
        {"font a link loop",
         [&](const std::string& f) {
             write(f + "/fonts.conf", rulesNaming({"Good.ttf"}));
             // A link named for itself, so opening it fails with the link-loop error whose text is
             // the expected cause.
             symlink("Good.ttf", (f + "/Good.ttf").c_str());
         },
         {"Good.ttf: Too many levels of symbolic links"}},
        {"font named past the longest name",
         [&](const std::string& f) { write(f + "/fonts.conf", rulesNaming({overLong})); },
         {overLong + ": File name too long"}},
        {"font unreadable",
         [&](const std::string& f) {
             good(f);
             // Mode 0 stops reading only for a user without the privilege to override permissions,
             // which is why this case sets unprivileged.
             chmod((f + "/Good.ttf").c_str(), 0);
         },
         {"Good.ttf: Permission denied"},
         true},
        {"font empty",
         [&](const std::string& f) {
             good(f);
             write(f + "/Good.ttf", "");
         },
         {"Good.ttf: an empty font"}},
        {"font of garbage",
         [&](const std::string& f) {
             good(f);
             write(f + "/Good.ttf", std::string(4096, 'g'));
         },
         {"Good.ttf: not a font FreeType can read"}},
        {"a FIFO the configuration does not name",
         [&](const std::string& f) {
             good(f);
             // This file is checked although the configuration does not name it, because it sits
             // in the folder.
             mkfifo((f + "/Extra.otf").c_str(), 0600);
         },
         {"Extra.otf: not a regular file"}},
    };
    // Each case gets its own numbered subfolder, so what one case leaves behind cannot affect the
    // next.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root + "/" + std::to_string(number++);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        c.make(folder);
        // Cleared after make, so only the check's own reports are compared.
        reports().clear();
        {
            // The null pointer leaves the check at the test's own privilege. The block closes
            // before the comparison.
            std::unique_ptr<WithoutPrivilege> user(c.unprivileged ? new WithoutPrivilege : nullptr);
            // A FIFO has no writer: a blocking open of it would never return.
            host::checkFontFolder(folder);
        }
        std::vector<std::string> expected;
        for (const std::string& report : c.reports)
            expected.push_back(folder + "/" + report);
        EXPECT_EQ(reports(), expected);
    }
}

// With no reporter, the fault goes to standard error as one line starting "Asset: ". A folder that
// does not exist reports only its configuration as missing.
TEST_F(FontFolderTest, WithNoReporterInstalledTheLineGoesToStandardError)
{
    host::setAssetFaultReporter(nullptr);
    testing::internal::CaptureStderr();
    host::checkFontFolder(root + "/none");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Asset: " + root + "/none/fonts.conf: missing\n");
}

} // namespace
