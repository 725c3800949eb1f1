// A temporary bundle and documents folder made the host's, so that the platform's file utilities
// (made afresh) serve them; dropped, with the instance, when the object goes.
#pragma once

#include "host/Folders.h"
#include "kiln/core/FileUtils.h"
#include "tests/support/core/TempFolder.h"

#include <filesystem>
#include <string>

namespace kiln::test {

class HostBundle {
public:
    explicit HostBundle(const char* stem = "kiln-host") : _folder(stem)
    {
        std::filesystem::create_directories(bundle());
        host::setBundleRoot(bundle());
        host::setDocumentsDir(documents());
        FileUtils::destroyInstance();
    }
    ~HostBundle() { FileUtils::destroyInstance(); }

    const std::string& root() const { return _folder.root(); }
    std::string bundle() const { return root() + "/bundle"; }
    std::string documents() const { return root() + "/documents"; }

private:
    TempFolder _folder;
};

} // namespace kiln::test
