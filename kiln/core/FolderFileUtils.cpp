/*
 * Resolves resource names to regular files under a bundle folder, gives the documents folder as
 * the writable path, and passes property-list reads and writes to the PropertyList functions. A
 * relative lookup runs checkFileExists, then getFullPathForDirectoryAndFilename, then
 * candidatePath, which joins directory and filename and normalises them with confined. A name that
 * climbs above the bundle is refused, while absolute directories and paths are used as given. Both
 * folders are read through the virtual getters on every call, and parse faults are logged per file
 * through logAssetFault.
 */
#include "kiln/core/FolderFileUtils.h"

#include "kiln/core/Log.h"
#include "kiln/core/PropertyList.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

namespace kiln {

namespace {

// False when stat fails, whether the path is missing or unreadable, and also for directories and
// other non-regular entries. Because stat follows symbolic links, a link to a regular file counts.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "a/./b/../c" as "a/c"; "" when the name climbs above its start or is empty.
std::string confined(const std::string& relative)
{
    std::filesystem::path out;
    // depth counts the components kept so far, and a '..' with nothing left to pop takes it below
    // zero. For example, "a/../../b" reaches -1 at its second '..' and is refused.
    int depth = 0;
    for (const auto& part : std::filesystem::path(relative)) {
        // A root component "/" is skipped, so a leading slash is read as relative to the start.
        // Empty parts come from a trailing separator.
        if (part.empty() || part == "." || part == "/")
            continue;
        if (part == "..") {
            if (--depth < 0)
                return std::string();
            out = out.parent_path();
            continue;
        }
        ++depth;
        out /= part;
    }
    return out.string();
}

} // namespace

FolderFileUtils::FolderFileUtils(std::string bundle, std::string documents)
    : _bundle(std::move(bundle)), _documents(std::move(documents))
{}

std::string FolderFileUtils::getWritablePath() const
{
    const std::string documents = documentsFolder();
    // With no documents folder there is no writable path, so the result is empty rather than "/".
    if (documents.empty())
        return std::string();
    // Made again if it went away since start-up: the progress store writes here without checking.
    std::error_code ignored;
    // A failure to create the folder is not reported, and the path is still returned.
    std::filesystem::create_directories(documents, ignored);
    return documents + "/";
}

// A file that could not be read was reported by the read.
ValueMap FolderFileUtils::getValueMapFromFile(const std::string& filename)
{
    const Data data = getDataFromFile(filename);
    const char* fault = nullptr;
    ValueMap map = data.isNull() ? ValueMap() : valueMapFromPropertyList(data, &fault);
    // The parser sets fault only when there were bytes to parse, and logAssetFault names each file
    // at most once per process.
    if (fault)
        logAssetFault(filename.c_str(), fault);
    return map;
}

ValueVector FolderFileUtils::getValueVectorFromFile(const std::string& filename)
{
    const Data data = getDataFromFile(filename);
    const char* fault = nullptr;
    ValueVector vector = data.isNull() ? ValueVector() : valueVectorFromPropertyList(data, &fault);
    if (fault)
        logAssetFault(filename.c_str(), fault);
    return vector;
}

bool FolderFileUtils::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath)
{
    return writePropertyList(dict, fullPath);
}

bool FolderFileUtils::checkFileExists(const std::string& path) const
{
    if (path.empty())
        return false;
    if (isAbsolutePath(path))
        return isRegularFile(path);
    // A relative path is looked up in the bundle with no directory, and it exists only when that
    // lookup yields a full path.
    return !getFullPathForDirectoryAndFilename(std::string(), path).empty();
}

std::string FolderFileUtils::candidatePath(const std::string& directory, const std::string& filename) const
{
    // A name ending in '/' names a folder, so no candidate is made.
    if (filename.empty() || filename.back() == '/')
        return std::string();
    // The two are joined exactly as given, with no separator added and no confinement applied.
    if (isAbsolutePath(directory))
        return directory + filename;
    // A '/' is added only when the directory lacks one, and then the whole name is confined. For
    // example, "sub" with "a/../b.png" gives "sub/b.png", while "" with "../x" gives "" and so no
    // path.
    const std::string inside =
        confined(directory.empty() || directory.back() == '/' ? directory + filename : directory + "/" + filename);
    const std::string bundle = bundleFolder();
    if (inside.empty() || bundle.empty())
        return std::string();
    return bundle + "/" + inside;
}

std::string FolderFileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                                const std::string& filename) const
{
    const std::string path = candidatePath(directory, filename);
    // Only a candidate that stat shows to be a regular file is returned.
    return !path.empty() && isRegularFile(path) ? path : std::string();
}

} // namespace kiln
