#include "kiln/core/FileUtils.h"

#include "kiln/core/FolderFileUtils.h"
#include "kiln/core/Log.h"

#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiln {

FileUtils* FileUtils::s_sharedFileUtils = nullptr;
FileUtils::Factory FileUtils::s_factory = nullptr;
bool FileUtils::s_sharedFlag = true;

namespace {

std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// Where a lookup looks for a name under one search path and resolution directory: the name split
// at its last "/", its directory part becoming searchPath + dir + resolutionDirectory.
struct SearchPlace {
    std::string directory;
    std::string file;
};

SearchPlace searchPlace(const std::string& filename, const std::string& resolutionDirectory,
                        const std::string& searchPath)
{
    const size_t slash = filename.rfind('/');
    if (slash == std::string::npos)
        return {searchPath + resolutionDirectory, filename};
    return {searchPath + filename.substr(0, slash + 1) + resolutionDirectory, filename.substr(slash + 1)};
}

// errno's own words for error; safe from any thread, as the reads may run off the main thread.
std::string errorWords(int error)
{
    char buffer[256];
    // The GNU strerror_r: the words may be a constant string rather than the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

// Something the lookup cannot use stands at path: a folder, a FIFO, a device, a link loop, a name
// too long, a folder on the way that may not be searched. A plain absence is not.
bool unusableEntryAt(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return !S_ISREG(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

// Opens a regular file for reading, without blocking on what may stand at the name instead (a FIFO
// with no writer); fstat then refuses what is not a regular file. -1 when it cannot be opened, and
// *fault then says why, or stays "" when the file is not there at all.
int openRegularFile(const char* path, std::string* fault)
{
    fault->clear();
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO)
            *fault = "not a regular file";
        else if (errno != ENOENT && errno != ENOTDIR)
            *fault = errorWords(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        *fault = errorWords(errno);
    else if (!S_ISREG(st.st_mode))
        *fault = "not a regular file";
    if (!fault->empty()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads a regular file whole into a malloc'd buffer with one spare byte for a terminator.
// Directories, FIFOs, devices and files over the cap fail without blocking; a file that shrinks
// while it is read gives the bytes that were there. *count is the number of bytes read.
// On failure *fault says why (errno's own words where the open or the read failed), or stays ""
// when the file is not there at all.
unsigned char* readRegularFile(const std::string& path, std::int64_t* count, std::string* fault)
{
    *count = 0;
    fault->clear();
    if (path.empty())
        return nullptr;
    const int fd = openRegularFile(path.c_str(), fault);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0)
        *fault = errorWords(errno);
    else if (st.st_size <= 0)
        *fault = "empty";
    else if (st.st_size > FileUtils::kMaxReadSize)
        *fault = "larger than 256 MiB";
    if (!fault->empty()) {
        close(fd);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    auto* buffer = static_cast<unsigned char*>(malloc(size + 1));
    if (!buffer) {
        *fault = "too large for memory";
        close(fd);
        return nullptr;
    }
    size_t done = 0;
    int failure = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done == 0) {
        *fault = failure ? errorWords(failure) : "cannot be read";
        free(buffer);
        return nullptr;
    }
    buffer[done] = 0;
    *count = static_cast<std::int64_t>(done);
    return buffer;
}

// A read of the program's data that failed, named once: a name the lookup did not find is missing;
// an absolute path that is not there is left quiet, as a store in the documents folder is absent
// before its first save.
void reportFailedRead(const std::string& name, const std::string& path, const std::string& fault)
{
    if (path.empty() && !name.empty())
        logAssetFault(name.c_str(), "missing");
    else if (!fault.empty())
        logAssetFault(path.c_str(), fault.c_str());
}

// minizip's own stdio functions, but opening the archive as the reads above do: a FIFO in its
// place would otherwise block in fopen.
voidpf openZipArchive(voidpf, const void* filename, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !filename)
        return nullptr;
    std::string ignored;
    const int fd = openRegularFile(static_cast<const char*>(filename), &ignored);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = s_factory ? s_factory() : new FolderFileUtils(std::string(), std::string());
        if (s_sharedFileUtils && !s_sharedFileUtils->init()) {
            delete s_sharedFileUtils;
            s_sharedFileUtils = nullptr;
        }
    }
    return s_sharedFileUtils;
}

void FileUtils::setFactory(Factory factory) { s_factory = factory; }

FileUtils::Factory FileUtils::getFactory() { return s_factory; }

void FileUtils::destroyInstance()
{
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

FileUtils::~FileUtils() = default;

bool FileUtils::init()
{
    _searchPathArray.assign(1, _defaultResRootPath);
    _searchResolutionsOrder.assign(1, "");
    return true;
}

void FileUtils::purgeCachedEntries() { _fullPathCache.clear(); }

// --- Lookup ---

std::string FileUtils::lookupFilename(const std::string& filename) const
{
    auto it = _filenameLookupDict.find(filename);
    return it != _filenameLookupDict.end() ? it->second.asString() : filename;
}

std::string FileUtils::composePath(const std::string& filename, const std::string& resolutionDirectory,
                                   const std::string& searchPath) const
{
    const SearchPlace place = searchPlace(filename, resolutionDirectory, searchPath);
    return getFullPathForDirectoryAndFilename(place.directory, place.file);
}

std::string FileUtils::composeCandidate(const std::string& filename, const std::string& resolutionDirectory,
                                        const std::string& searchPath) const
{
    const SearchPlace place = searchPlace(filename, resolutionDirectory, searchPath);
    return candidatePath(place.directory, place.file);
}

std::string FileUtils::candidatePath(const std::string& directory, const std::string& filename) const
{
    return withTrailingSlash(directory) + filename;
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const
{
    std::string path = candidatePath(directory, filename);
    return !path.empty() && checkFileExists(path) ? path : std::string();
}

std::string FileUtils::searchFullPath(const std::string& filename, std::string* unusable)
{
    const std::string name = lookupFilename(filename);
    for (const std::string& searchPath : _searchPathArray) {
        for (const std::string& resolution : _searchResolutionsOrder) {
            std::string path = composePath(name, resolution, searchPath);
            if (!path.empty()) {
                _fullPathCache.emplace(filename, path);
                return path;
            }
            if (unusable && unusable->empty()) {
                std::string candidate = composeCandidate(name, resolution, searchPath);
                if (isAbsolutePath(candidate) && unusableEntryAt(candidate))
                    *unusable = std::move(candidate);
            }
        }
    }
    return std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& filename)
{
    if (filename.empty() || isAbsolutePath(filename))
        return filename;
    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end())
        return cached->second;
    std::string path = searchFullPath(filename);
    return path.empty() ? filename : path;
}

std::string FileUtils::fullPathForReading(const std::string& filename)
{
    std::string path = fullPathForFilename(filename);
    if (path != filename || filename.empty() || isAbsolutePath(filename))
        return path;
    // A miss: looked at again for what stands in the file's place.
    std::string unusable;
    path = searchFullPath(filename, &unusable);
    return !path.empty() ? path : !unusable.empty() ? unusable : filename;
}

bool FileUtils::fileExists(const std::string& filename)
{
    if (isAbsolutePath(filename))
        return checkFileExists(filename);
    if (filename.empty())
        return false;
    if (_fullPathCache.count(filename))
        return true;
    return !searchFullPath(filename).empty();
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile)
{
    size_t slash = relativeFile.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return directory + lookupFilename(filename);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    _fullPathCache.clear();
    _searchPathArray.clear();
    bool hasRoot = false;
    for (const std::string& entry : searchPaths) {
        std::string path = withTrailingSlash(isAbsolutePath(entry) ? entry : _defaultResRootPath + entry);
        hasRoot = hasRoot || path == _defaultResRootPath;
        _searchPathArray.push_back(std::move(path));
    }
    if (!hasRoot)
        _searchPathArray.push_back(_defaultResRootPath);
}

void FileUtils::setResolutionDirectories(const std::vector<std::string>& searchResolutionsOrder)
{
    _fullPathCache.clear();
    _searchResolutionsOrder.clear();
    bool hasEmpty = false;
    for (const std::string& entry : searchResolutionsOrder) {
        hasEmpty = hasEmpty || entry.empty();
        _searchResolutionsOrder.push_back(withTrailingSlash(entry));
    }
    if (!hasEmpty)
        _searchResolutionsOrder.emplace_back();
}

void FileUtils::addResolutionDirectory(const std::string& order, bool front)
{
    std::string directory = withTrailingSlash(order);
    if (front)
        _searchResolutionsOrder.insert(_searchResolutionsOrder.begin(), std::move(directory));
    else
        _searchResolutionsOrder.push_back(std::move(directory));
}

void FileUtils::setFilenameLookup(const ValueMap& filenameLookupDict)
{
    _fullPathCache.clear();
    if (&filenameLookupDict == &_filenameLookupDict)
        return;
    _filenameLookupDict = filenameLookupDict;
}

void FileUtils::loadFilenameLookupFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty())
        return;
    const ValueMap dict = getValueMapFromFile(fullPath);
    auto metadata = dict.find("metadata");
    auto filenames = dict.find("filenames");
    if (metadata == dict.end() || filenames == dict.end() || metadata->second.getType() != Value::Type::MAP ||
        filenames->second.getType() != Value::Type::MAP)
        return;
    const ValueMap& meta = metadata->second.asValueMap();
    auto version = meta.find("version");
    if (version == meta.end() || version->second.asInt() != 1)
        return;
    setFilenameLookup(filenames->second.asValueMap());
}

// --- Reads ---

std::string FileUtils::resolveForReading(const std::string& filename)
{
    std::string path = filename.empty() ? filename : fullPathForReading(filename);
    return isAbsolutePath(path) ? path : std::string();
}

std::string FileUtils::getStringFromFile(const std::string& filename)
{
    Data data = getDataFromFile(filename);
    if (data.isNull())
        return std::string();
    const char* text = reinterpret_cast<const char*>(data.getBytes());
    return std::string(text, strnlen(text, static_cast<size_t>(data.getSize())));
}

// The spare byte after the data holds a zero, so the bytes also read as a C string. Linux has no
// separate text mode.
Data FileUtils::getDataFromFile(const std::string& filename)
{
    Data data;
    std::int64_t count = 0;
    std::string fault;
    const std::string path = resolveForReading(filename);
    if (unsigned char* bytes = readRegularFile(path, &count, &fault))
        data.fastSet(bytes, count);
    else
        reportFailedRead(filename, path, fault);
    return data;
}

unsigned char* FileUtils::getFileBytes(const std::string& filename, const char* mode, std::int64_t* size)
{
    std::int64_t ignored;
    std::int64_t& count = size ? *size : ignored;
    count = 0;
    if (!mode || mode[0] != 'r' || strchr(mode, '+'))
        return nullptr;
    std::string fault;
    const std::string path = resolveForReading(filename);
    unsigned char* bytes = readRegularFile(path, &count, &fault);
    if (!bytes)
        reportFailedRead(filename, path, fault);
    return bytes;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             std::int64_t* size)
{
    std::int64_t ignored;
    std::int64_t& count = size ? *size : ignored;
    count = 0;
    if (zipFilePath.empty() || filename.empty())
        return nullptr;
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    io.zopen64_file = openZipArchive;
    unzFile zip = unzOpen2_64(zipFilePath.c_str(), &io);
    if (!zip)
        return nullptr;

    unsigned char* buffer = nullptr;
    char memberName[260];
    unz_file_info64 info;
    if (unzLocateFile(zip, filename.c_str(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo64(zip, &info, memberName, sizeof memberName, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size > 0 && info.uncompressed_size <= static_cast<ZPOS64_T>(kMaxReadSize) &&
        // Stored or deflated only: minizip hands any other method's bytes over raw, unchecked.
        (info.compression_method == 0 || info.compression_method == Z_DEFLATED) && unzOpenCurrentFile(zip) == UNZ_OK) {
        const size_t expected = static_cast<size_t>(info.uncompressed_size);
        buffer = static_cast<unsigned char*>(malloc(expected));
        size_t done = 0;
        while (buffer && done < expected) {
            // Read in chunks: the read length is an unsigned int.
            unsigned chunk = static_cast<unsigned>(std::min<size_t>(expected - done, 1u << 30));
            int n = unzReadCurrentFile(zip, buffer + done, chunk);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // The checksum is verified when the member is closed after a complete read.
        const bool crcGood = unzCloseCurrentFile(zip) == UNZ_OK;
        if (buffer && (done != expected || !crcGood)) {
            free(buffer);
            buffer = nullptr;
        }
        if (buffer)
            count = static_cast<std::int64_t>(done);
    }
    unzClose(zip);
    return buffer;
}

// --- Property lists: the platform subclass reads and writes them ---

ValueMap FileUtils::getValueMapFromFile(const std::string&) { return ValueMap(); }

bool FileUtils::writeValueMapToFile(const ValueMap&, const std::string&) { return false; }

ValueVector FileUtils::getValueVectorFromFile(const std::string&) { return ValueVector(); }

bool FileUtils::isConfinedRelativeName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace kiln
