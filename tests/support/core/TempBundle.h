// A temporary bundle for tests: a temporary folder holding bundle/ and documents/, served by the
// file utilities while it lives.
#pragma once

#include "kiln/core/Value.h"
#include "tests/support/core/TempFolder.h"

#include <string>

namespace kiln::test {

// A temporary folder holding bundle/ and documents/, served by a FolderFileUtils for as long as it
// lives: FileUtils::getInstance() looks names up inside bundle/ and writes to documents/.
class TempBundle {
public:
    explicit TempBundle(const char* stem = "kiln-bundle");
    ~TempBundle();

    // The folder that holds bundle/ and documents/.
    const std::string& root() const { return _folder.root(); }
    std::string bundle() const { return root() + "/bundle"; }
    std::string documents() const { return root() + "/documents"; }
    // name inside bundle/.
    std::string path(const std::string& name) const { return bundle() + "/" + name; }
    // Writes bytes at name inside bundle/, making its folders; returns the full path.
    std::string put(const std::string& name, const std::string& bytes) const
    {
        return _folder.write("bundle/" + name, bytes);
    }
    // Writes dictionary as an XML property list at name inside bundle/.
    bool plist(const std::string& name, const ValueMap& dictionary) const;

private:
    TempFolder _folder;
};

// Makes a FolderFileUtils over these folders what FileUtils::getInstance() gives from now on,
// dropping the instance in use.
void useFolderFileUtils(const std::string& bundle, const std::string& documents);
// Drops the instance and uninstalls the factory.
void stopFolderFileUtils();

} // namespace kiln::test
