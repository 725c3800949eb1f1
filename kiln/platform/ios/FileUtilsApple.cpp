#include "kiln/platform/ios/FileUtilsApple.h"

#include "kiln/core/PropertyList.h"

#include "host/Folders.h"

#include <sys/stat.h>

namespace kiln {

FileUtils* FileUtilsApple::newInstance() { return new FileUtilsApple(); }

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bundle's resource `filename` in the bundle-relative `directory`, as an absolute path, or ""
// when there is none, when the name is empty or when the path would leave the bundle.
std::string bundlePath(const std::string& directory, const std::string& filename)
{
    if (filename.empty() || filename.back() == '/')
        return std::string();
    std::string relative = directory.empty() || directory.back() == '/' ? directory + filename
                                                                         : directory + "/" + filename;
    std::string inside = host::normalizePath(relative);
    if (inside.empty())
        return std::string();
    std::string full = host::bundleRoot() + "/" + inside;
    return isRegularFile(full) ? full : std::string();
}

} // namespace

std::string FileUtilsApple::getWritablePath() const
{
    // Recreated if it went away since start-up: the progress store writes here without checking.
    host::makeDirectories(host::documentsDir());
    return host::documentsDir() + "/";
}

bool FileUtilsApple::checkFileExists(const std::string& path) const
{
    if (path.empty())
        return false;
    if (isAbsolutePath(path))
        return isRegularFile(path);
    return !bundlePath(std::string(), path).empty();
}

std::string FileUtilsApple::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const
{
    if (!isAbsolutePath(directory))
        return bundlePath(directory, filename);
    if (filename.empty())
        return std::string();
    // Search paths and resolution directories end in "/", so the parts join as they are.
    std::string path = directory + filename;
    return isRegularFile(path) ? path : std::string();
}

ValueMap FileUtilsApple::getValueMapFromFile(const std::string& filename)
{
    return valueMapFromPropertyList(getDataFromFile(filename));
}

ValueVector FileUtilsApple::getValueVectorFromFile(const std::string& filename)
{
    return valueVectorFromPropertyList(getDataFromFile(filename));
}

bool FileUtilsApple::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath)
{
    return writePropertyList(dict, fullPath);
}

} // namespace kiln
