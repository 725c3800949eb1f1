// Temporary bundles for tests and benchmarks, and folder file utilities over them.
#include "tests/support/core/TempBundle.h"

#include "kiln/core/FolderFileUtils.h"
#include "kiln/core/PropertyList.h"

#include <filesystem>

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
    // Dropped first, so the next getInstance() builds an instance over the new folders.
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

TempBundle::TempBundle(const char* stem) : _folder(stem)
{
    // Only bundle/ is made here; documents/ is not.
    std::filesystem::create_directories(bundle());
    useFolderFileUtils(bundle(), documents());
}

// The TempFolder member's destructor then removes the folders.
TempBundle::~TempBundle() { stopFolderFileUtils(); }

bool TempBundle::plist(const std::string& name, const ValueMap& dictionary) const
{
    // Makes the folders above name first; "levels/a.plist" needs bundle/levels.
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    return writePropertyList(dictionary, path(name));
}

} // namespace kiln::test
