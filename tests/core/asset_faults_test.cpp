// The file layer's report of damaged and missing data: each read that fails names the file and the
// cause in one log line, once for the file however often it is asked for, and quiet reads (a probe,
// a store in the documents folder before its first save) say nothing.
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "tests/support/core/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace kiln;

namespace {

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
