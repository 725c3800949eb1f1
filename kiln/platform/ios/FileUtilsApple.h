// The program's file utilities: resources from the application bundle, the documents folder as the
// writable path, and property lists read and written through libplist.
#pragma once

#include "kiln/core/FolderFileUtils.h"
#include "kiln/core/PropertyList.h"

namespace kiln {

// Every path it returns is absolute. Relative lookups stay inside the bundle (".." may not climb
// out of it) and only regular files count as existing. Property lists: XML or binary; a file that
// cannot be read or parsed, or whose root is of the other kind, gives an empty container; reals
// read as DOUBLE, integers are cut to 32 bits, dates and data are left out; written as XML through
// a temporary file and a rename, without NONE, BYTE and integer-keyed maps.
class FileUtilsApple : public FolderFileUtils {
public:
    // Property lists nested deeper than this are refused whole.
    static constexpr int kMaxPlistDepth = kMaxPropertyListDepth;

    // The file utilities' factory (FileUtils::setFactory): a new, uninitialised instance.
    static FileUtils* newInstance();

protected:
    // The host's bundle and documents folders, as they stand at each lookup.
    std::string bundleFolder() const override;
    std::string documentsFolder() const override;

private:
    FileUtilsApple() : FolderFileUtils(std::string(), std::string()) {}
};

} // namespace kiln
