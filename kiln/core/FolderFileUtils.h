// File utilities over two plain folders: resources are regular files inside the bundle folder (a
// relative name may not climb out of it), the writable path is the documents folder, and property
// lists go through the engine's own reader and writer. What FileUtils::getInstance() gives while no
// platform has installed its own (with no folders: absolute paths only, nothing writable), and what
// the tests of the layers below the platform serve their bundles with.
#pragma once

#include "kiln/core/FileUtils.h"

#include <string>

namespace kiln {

class FolderFileUtils : public FileUtils {
public:
    // Either folder may be "": no bundle (relative names are never found), nothing writable.
    FolderFileUtils(std::string bundle, std::string documents);

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) override;

protected:
    bool checkFileExists(const std::string& path) const override;
    std::string candidatePath(const std::string& directory, const std::string& filename) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;

    // The two folders, read at every lookup: a platform whose folders can move answers its own.
    virtual std::string bundleFolder() const { return _bundle; }
    virtual std::string documentsFolder() const { return _documents; }

private:
    std::string _bundle;
    std::string _documents;
};

} // namespace kiln
