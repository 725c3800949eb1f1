// A worker thread reads files by absolute path while the main thread resolves names.
#include "kiln/core/FileUtils.h"

#include "host/Folders.h"
#include "tests/support/core/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace kiln;
namespace fs = std::filesystem;

namespace {

// The texture loader's pattern: a worker reads the absolute paths the main thread resolved, while
// the main thread keeps resolving (and caching) new names. The reads must not touch lookup state.
TEST(FileUtilsThreads, WorkerReadsAbsolutePathsWhileMainThreadResolves)
{
    test::TempFolder folder("kiln-threads");
    const std::string root = folder.root();
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) {
        fs::create_directories(root + "/ipad");
        std::ofstream(root + "/ipad/f" + std::to_string(i) + ".png") << "image " << i;
    }
    host::setBundleRoot(root);
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({"ipad"});
    const std::string first = files->fullPathForFilename("f0.png");
    ASSERT_EQ(first[0], '/');

    std::atomic<bool> done{false};
    int attempts = 0, reads = 0;
    std::thread loader([&] {
        for (; attempts < 200 || !done.load(); ++attempts)
            reads += files->getDataFromFile(first).getSize() == 7;
    });
    for (int i = 1; i < kFiles; ++i) {
        std::string name = "f" + std::to_string(i) + ".png";
        EXPECT_EQ(files->fullPathForFilename(name), root + "/ipad/" + name);
    }
    done = true;
    loader.join();
    EXPECT_EQ(reads, attempts);

    FileUtils::destroyInstance();
}

} // namespace
