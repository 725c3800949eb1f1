// A temporary folder for a test: a folder of the test's own under /tmp, removed with everything in
// it when the object goes. It includes nothing of the engine, so the host's tests use it too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kiln::test {

class TempFolder {
public:
    // Makes /tmp/<stem>-XXXXXX; aborts the program when it cannot (a test or benchmark without a
    // folder of its own would write elsewhere).
    explicit TempFolder(const char* stem = "kiln-test")
    {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::fprintf(stderr, "TempFolder: cannot make a temporary folder under /tmp\n");
            std::abort();
        }
        _root = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& root() const { return _root; }
    // name below the folder.
    std::string path(const std::string& name) const { return _root + "/" + name; }
    // Writes bytes at name below the folder, making its folders; returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string full = path(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return full;
    }

private:
    std::string _root;
};

} // namespace kiln::test
