// The file layer's report of damaged and missing data: each read that fails names the file and the
// cause in one log line, once for the file however often it is asked for (what stands in a file's
// place named as what it is, never as missing), and quiet reads (a probe, a store in the documents
// folder before its first save) say nothing.
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "tests/support/core/TempBundle.h"
#include "tests/support/core/WithoutPrivilege.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kiln;

namespace {

using kiln::test::WithoutPrivilege;

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class AssetFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAssetFaults();
        test::useFolderFileUtils(bundle.bundle(), bundle.documents());
    }
    void TearDown() override
    {
        test::stopFolderFileUtils();
        resetAssetFaults();
    }

    test::TempBundle bundle;
};

} // namespace

TEST_F(AssetFaultsTest, EachFailedReadNamesTheFileAndItsCauseOnce)
{
    bundle.put("empty.png", "");
    bundle.put("garbage.plist", "<plist><dict><key>frames");
    bundle.put("list.plist", "<plist><array><string>a</string></array></plist>");
    bundle.put("good.plist", "<plist><dict><key>a</key><string>b</string></dict></plist>");
    ASSERT_EQ(mkfifo(bundle.path("pipe.plist").c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool propertyList; // read as a dictionary, else as bytes
        const char* line;
    };
    const std::string full = bundle.bundle() + "/";
    const Case cases[] = {
        {"missing.png", false, "Asset: missing.png: missing"},
        {"empty.png", false, "empty.png: empty"},
        {"garbage.plist", true, "garbage.plist: not a property list"},
        {"list.plist", true, "list.plist: a property list whose root is not a dictionary"},
        {"missing.plist", true, "Asset: missing.plist: missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileUtils* files = FileUtils::getInstance();
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) {
            if (c.propertyList)
                EXPECT_TRUE(files->getValueMapFromFile(files->fullPathForFilename(c.name)).empty());
            else
                EXPECT_TRUE(files->getDataFromFile(c.name).isNull());
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(occurrences(log, c.line), 1u) << log;
        EXPECT_EQ(occurrences(log, "kiln: "), 1u) << "one line for the file, however often it is read\n" << log;
    }

    // A FIFO is refused without blocking; a good file, a probe for a missing one and a missing
    // absolute path (a store not saved yet) say nothing.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FileUtils::getInstance()->getDataFromFile(full + "pipe.plist").isNull());
    EXPECT_FALSE(FileUtils::getInstance()->getValueMapFromFile(full + "good.plist").empty());
    EXPECT_FALSE(FileUtils::getInstance()->fileExists("absent.png"));
    EXPECT_TRUE(FileUtils::getInstance()->getDataFromFile(bundle.documents() + "/pref.ini").isNull());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(log, "pipe.plist: not a regular file"), 1u) << log;
    EXPECT_EQ(occurrences(log, "kiln: "), 1u) << log;
}

TEST_F(AssetFaultsTest, WhatStandsInAFilesPlaceIsNamedWithTheTrueCause)
{
    ASSERT_EQ(mkfifo(bundle.path("pipe.plist").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(bundle.path("folder.png").c_str(), 0700), 0);
    ASSERT_EQ(symlink("loop.png", bundle.path("loop.png").c_str()), 0);
    // Only the file itself is closed to others.
    const std::string locked = bundle.put("locked.png", "bytes nobody may read");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(bundle.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(bundle.bundle().c_str(), 0755), 0);
    const std::string overLong = std::string(300, 'n') + ".png";
    struct Case {
        std::string name;
        bool propertyList;
        bool unprivileged; // read as a user who may not read the file
        std::string line;
    };
    const std::string full = "Asset: " + bundle.bundle() + "/";
    const Case cases[] = {
        {"pipe.plist", true, false, full + "pipe.plist: not a regular file"},
        {"folder.png", false, false, full + "folder.png: not a regular file"},
        {"loop.png", false, false, full + "loop.png: Too many levels of symbolic links"},
        {overLong, false, false, full + overLong + ": File name too long"},
        {"locked.png", false, true, full + "locked.png: Permission denied"},
        {"absent.png", false, false, "Asset: absent.png: missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FileUtils* files = FileUtils::getInstance();
        bool exists = false;
        int failed = 0;
        // Nothing is checked while the output is captured: a failure's own text would join the log.
        testing::internal::CaptureStdout();
        {
            std::unique_ptr<WithoutPrivilege> user(c.unprivileged ? new WithoutPrivilege : nullptr);
            // The FIFO has no writer: a blocking open would never return.
            for (int i = 0; i < 2; ++i)
                failed += c.propertyList ? files->getValueMapFromFile(files->fullPathForFilename(c.name)).empty()
                                         : files->getDataFromFile(c.name).isNull();
            exists = files->fileExists(c.name);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(failed, 2);
        EXPECT_EQ(exists, c.unprivileged) << "only a regular file exists for the lookup, readable or not";
        EXPECT_EQ(occurrences(log, c.line + "\n"), 1u) << log;
        EXPECT_EQ(occurrences(log, "kiln: "), 1u) << log;
    }
}

TEST_F(AssetFaultsTest, ARegularFileFurtherOnTheSearchIsReadOverAFolderInItsPlace)
{
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({"ipad"});
    ASSERT_EQ(mkdir(bundle.path("ipad").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(bundle.path("ipad/splash.png").c_str(), 0700), 0);
    bundle.put("splash.png", "picture");
    testing::internal::CaptureStdout();
    const Data data = files->getDataFromFile("splash.png");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(data.isNull()) << log;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize())), "picture");
    EXPECT_EQ(log, "");
}
