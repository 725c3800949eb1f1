// Temporary folders and bundles for tests and benchmarks, and folder file utilities over them.
#include "tests/support/core/TempFolder.h"

#include "kiln/core/FolderFileUtils.h"
#include "kiln/core/PropertyList.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kiln::test {

namespace {

// makeFolderFileUtils takes no arguments, so the folders it serves are kept here until the factory
// calls it.
std::string factoryBundle;
std::string factoryDocuments;

FileUtils* makeFolderFileUtils() { return new FolderFileUtils(factoryBundle, factoryDocuments); }

} // namespace

void useFolderFileUtils(const std::string& bundle, const std::string& documents)
{
    FileUtils::destroyInstance();
    factoryBundle = bundle;
    factoryDocuments = documents;
    FileUtils::setFactory(&makeFolderFileUtils);
}

void stopFolderFileUtils()
{
    FileUtils::destroyInstance();
    FileUtils::setFactory(nullptr);
}

TempFolder::TempFolder(const char* stem)
{
    // mkdtemp replaces the six X's in place and makes a folder with a unique name, so pattern must
    // be a writable buffer, hence &pattern[0].
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::fprintf(stderr, "TempFolder: cannot make a temporary folder under /tmp\n");
        std::abort();
    }
    // Set only after mkdtemp succeeded, so _root holds the name of the folder that was made.
    _root = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload of remove_all does not throw, so a folder that cannot be removed
    // never ends the program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const
{
    const std::string full = path(name);
    // Parents are made first because ofstream does not create folders; name "a/b.bin" makes
    // root/a.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return full;
}

TempBundle::TempBundle(const char* stem) : _folder(stem)
{
    std::filesystem::create_directories(bundle());
    useFolderFileUtils(bundle(), documents());
}

TempBundle::~TempBundle() { stopFolderFileUtils(); }

bool TempBundle::plist(const std::string& name, const ValueMap& dictionary) const
{
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    return writePropertyList(dictionary, path(name));
}

} // namespace kiln::test
