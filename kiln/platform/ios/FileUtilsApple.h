// The program's file utilities: resources from the application bundle, the documents folder as the
// writable path, and property lists read and written through libplist.
#pragma once

#include "kiln/core/FileUtils.h"
#include "kiln/core/PropertyList.h"

namespace kiln {

// Every path it returns is absolute. Relative lookups stay inside the bundle (".." may not climb
// out of it) and only regular files count as existing.
class FileUtilsApple : public FileUtils {
public:
    // Property lists nested deeper than this are cut: deeper containers are left out.
    static constexpr int kMaxPlistDepth = kMaxPropertyListDepth;

    // The file utilities' factory (FileUtils::setFactory): a new, uninitialised instance.
    static FileUtils* newInstance();

    std::string getWritablePath() const override;

    // XML or binary property lists. A file that cannot be read or parsed, or whose root is of the
    // other kind, gives an empty container. Reals read as DOUBLE; integers are cut to 32 bits;
    // dates and data are left out.
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    // Writes an XML property list at fullPath (no lookup) through a temporary file and a rename.
    // NONE, BYTE and integer-keyed maps are left out. False when the file cannot be written.
    bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) override;

protected:
    bool checkFileExists(const std::string& path) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;

private:
    FileUtilsApple() = default;
};

} // namespace kiln
