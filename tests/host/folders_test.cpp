// The host's folders: path normalisation, and absolute bundle and documents folders (the documents
// folder made on first use).
#include "host/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// At the root, ".." stays at "/". For a relative path, a ".." that climbs above its start gives
// "", as in "a/../../b" and "../a", and "a/.." also gives "".
TEST(Folders, NormalizePath)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a//b/", "/a/b"},
        {"/..", "/"},
        {"/../x", "/x"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"../a", ""},
        {"a/../../b", ""},
        {"./a/./b", "a/b"},
        {"", ""},
        {"a/b/../../c", "c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::normalizePath(c.in), c.out) << c.in;
}

// mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's path. Setting the
// documents folder must create the x/y parents, the bundle root is stored normalised, and an empty
// path is refused.
TEST(Folders, FoldersAreAbsoluteAndTheDocumentsFolderIsCreated)
{
    char pattern[] = "/tmp/kiln-folders-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    host::setDocumentsDir(root + "/x/y/Documents");
    EXPECT_EQ(host::documentsDir(), root + "/x/y/Documents");
    EXPECT_TRUE(std::filesystem::is_directory(host::documentsDir()));
    host::setBundleRoot(root + "/bundle/./ipad/..");
    EXPECT_EQ(host::bundleRoot(), root + "/bundle");
    EXPECT_FALSE(host::makeDirectories(""));
    EXPECT_TRUE(host::makeDirectories(root + "/p/q"));
    std::filesystem::remove_all(root);
}

} // namespace
