// Resource lookup and whole-file reads: turns a name such as "splash.png" or "audio/tap.mp3" into a
// full path through the search paths, resolution directories and aliases, and reads files whole.
#pragma once

#include "kiln/core/Data.h"
#include "kiln/core/Value.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiln {

// The platform subclass answers whether a file exists, where the writable folder is, and reads and
// writes property lists. One instance per process, used from the main thread; only the reads of
// absolute paths (which touch no lookup state) may run on other threads.
//
// Names come from the application bundle's own data; nothing here is meant for downloaded or
// user-supplied names.
class FileUtils {
public:
    // Whole-file and zip-member reads larger than this fail.
    static constexpr std::int64_t kMaxReadSize = std::int64_t(256) << 20;

    // Made on first use by the installed factory (the platform's, or a test's), or, while none is
    // installed, a FolderFileUtils without folders (absolute paths only). Null only when the new
    // instance's init fails.
    static FileUtils* getInstance();
    static void destroyInstance();

    // What getInstance makes. Null uninstalls it; an instance already made stays until destroyed.
    using Factory = FileUtils* (*)();
    static void setFactory(Factory factory);
    static Factory getFactory();

    virtual ~FileUtils();
    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    virtual void purgeCachedEntries();

    // The text up to its first zero byte; "" when the file cannot be read or is empty.
    virtual std::string getStringFromFile(const std::string& filename);
    // Every byte; a null Data when the file cannot be read, is not a regular file, is empty or is
    // larger than kMaxReadSize.
    virtual Data getDataFromFile(const std::string& filename);
    // The file's bytes in a malloc'd buffer that the caller frees, and their count in *size; null on
    // failure. Only read modes ("r", "rb", "rt") are accepted: this never creates or truncates.
    virtual unsigned char* getFileBytes(const std::string& filename, const char* mode, std::int64_t* size);
    // A member of a zip archive, found by its exact (case-sensitive) name, in a malloc'd buffer;
    // null when the member is missing, empty, too large, short or fails its checksum.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              std::int64_t* size);

    // True for a relative name that stays below the folder it is joined to: not absolute, no ".."
    // component. Names read from data files (sheets, fonts) must pass it before they are opened.
    static bool isConfinedRelativeName(const std::string& name);

    // The full path of a resource: absolute names pass unchanged; hits are cached under the name
    // asked for; a name found nowhere comes back unchanged.
    virtual std::string fullPathForFilename(const std::string& filename);
    // What a read of the name opens: fullPathForFilename, but a name with no regular file anywhere in
    // the search comes back as the full path of the first place where something else stands (a
    // folder, a FIFO, a link loop, a name too long), so that the read names what is there rather
    // than calling the file missing. Such a place is not cached.
    std::string fullPathForReading(const std::string& filename);
    // Loads aliases from a version-1 alias property list ("metadata" with "version" 1, "filenames");
    // any other file is ignored.
    virtual void loadFilenameLookupFromFile(const std::string& filename);
    virtual void setFilenameLookup(const ValueMap& filenameLookupDict);
    // The directory of relativeFile (up to its last "/") followed by the aliased name.
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    virtual void setResolutionDirectories(const std::vector<std::string>& searchResolutionsOrder);
    // Does not clear the cache: earlier answers stay until purgeCachedEntries.
    virtual void addResolutionDirectory(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getResolutionDirectories() const { return _searchResolutionsOrder; }
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths() const { return _searchPathArray; }

    // A folder the program may write to, ending in "/".
    virtual std::string getWritablePath() const = 0;
    virtual bool fileExists(const std::string& filename);
    virtual bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    virtual void setSharedFlag(bool flag) { s_sharedFlag = flag; }
    virtual bool getSharedFlag() const { return s_sharedFlag; }

    // Property lists; the platform subclass reads and writes them, the base gives empty results.
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath);
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool init();

protected:
    FileUtils() = default;

    virtual std::string lookupFilename(const std::string& filename) const;
    virtual bool checkFileExists(const std::string& path) const = 0;
    // The name split at its last "/"; the directory part becomes searchPath + dir + resolutionDirectory.
    virtual std::string composePath(const std::string& filename, const std::string& resolutionDirectory,
                                    const std::string& searchPath) const;
    // The path composePath looks at, whatever is there; "" when it looks at none.
    std::string composeCandidate(const std::string& filename, const std::string& resolutionDirectory,
                                 const std::string& searchPath) const;
    // The path a lookup of filename in directory looks at; "" when it may look at none.
    virtual std::string candidatePath(const std::string& directory, const std::string& filename) const;
    // candidatePath when a file exists there.
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;

    // The two search loops shared by fullPathForFilename and fileExists; "" when nothing is found.
    // With a miss, *unusable (when given and still "") becomes the first absolute place looked at
    // where something that is not a regular file stands, or whose look failed other than by absence.
    std::string searchFullPath(const std::string& filename, std::string* unusable = nullptr);
    // The absolute path a read opens, or "" when the name cannot be found: a miss is never opened
    // relative to the working directory.
    std::string resolveForReading(const std::string& filename);

    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrder;
    std::vector<std::string> _searchPathArray;
    std::string _defaultResRootPath;
    std::unordered_map<std::string, std::string> _fullPathCache;

    static FileUtils* s_sharedFileUtils;
    static Factory s_factory;
    static bool s_sharedFlag;
};

} // namespace kiln
