/*
 * Resolves the bundle and documents folders once each, from environment variables or defaults, and
 * turns every path into an absolute, normalized one before storing it. The documents folder is
 * created lazily on the first documentsDir call, and a flag records that this was done. The
 * setters overwrite the stored paths, and setDocumentsDir creates its folder at once.
 * makeDirectories and normalizePath are the path helpers the rest builds on.
 */
#include "host/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

std::string absolute(const std::string& path)
{
    // A relative path is joined to the working directory; if getcwd fails, it is treated as if
    // rooted at "/".
    if (!path.empty() && path[0] == '/')
        return normalizePath(path);
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return normalizePath("/" + path);
    return normalizePath(std::string(cwd) + "/" + path);
}

std::string executableDir()
{
    char buffer[PATH_MAX];
    // One byte is held back and the length from readlink is used, since readlink does not
    // terminate the string; without the link, the current directory stands in.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return absolute(".");
    std::string exe(buffer, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

std::string& bundle()
{
    // The lambda runs on the first call only; setBundleRoot later replaces the stored string in
    // place.
    static std::string root = [] {
        const char* env = getenv("KILN_BUNDLE_DIR");
        return env && *env ? absolute(env) : executableDir() + "/bundle";
    }();
    return root;
}

struct Documents {
    std::string path;
    bool made = false;
};

// The folder is made only when it is first used, so a run told to use another never makes the
// default one.
Documents& documents()
{
    static Documents documents = [] {
        const char* env = getenv("KILN_DOCUMENTS_DIR");
        if (env && *env)
            return Documents{absolute(env)};
        const char* xdg = getenv("XDG_DATA_HOME");
        const char* home = getenv("HOME");
        // Without XDG_DATA_HOME or HOME the base becomes "/tmp/.local/share".
        std::string base =
            xdg && *xdg ? std::string(xdg) : std::string(home && *home ? home : "/tmp") + "/.local/share";
        return Documents{absolute(base + "/gorbel/Documents")};
    }();
    return documents;
}

} // namespace

const std::string& bundleRoot() { return bundle(); }
const std::string& documentsDir()
{
    Documents& d = documents();
    // made is set whatever makeDirectories returns, so creation is attempted once per path.
    if (!d.made) {
        makeDirectories(d.path);
        d.made = true;
    }
    return d.path;
}

void setBundleRoot(const std::string& path) { bundle() = absolute(path); }

void setDocumentsDir(const std::string& path)
{
    // Marked as made and created on the next line, so documentsDir does not create it again.
    documents() = Documents{absolute(path), true};
    makeDirectories(documents().path);
}

bool makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts one past pos, so a leading '/' is never a cut: "/a/b" tries "/a" and
        // then, at npos, the whole "/a/b".
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // mkdir also reports EEXIST for an existing file, so the final stat confirms that a directory
    // stands there.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string normalizePath(const std::string& path)
{
    const bool rooted = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets the part after the last '/' be read; empty parts from "//" or a trailing '/' are
    // skipped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // Surplus ".." above a rooted path is dropped ("/../a" gives "/a"). For a relative
            // path the whole result becomes "", as with "a/../../b".
            if (parts.empty()) {
                if (!rooted)
                    return "";
            } else {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

} // namespace host
