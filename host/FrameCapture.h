// Frames saved as PNG files or handed to a test: read from the renderbuffer the GL context presents,
// right after it is shown. Nothing is read unless a capture is due, so presenting stays cheap.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// RGBA pixels, row 0 at the top.
struct CapturedFrame {
    int width = 0;
    int height = 0;
    uint64_t refresh = 0;
    std::vector<uint8_t> pixels;
};

class FrameCapture {
public:
    // The folder PNG files go to (created when needed); empty: no files.
    static void setDirectory(const std::string& directory);
    static const std::string& directory();
    // Every n-th refresh's frame as frame-NNNNNN.png (the refresh number); 0: none.
    static void setEvery(long refreshes);
    // The frame presented at that refresh, as frame-NNNNNN.png.
    static void requestAtRefresh(uint64_t refresh);
    // The next presented frame as NAME.png. False (nothing asked) unless name is a plain file name:
    // letters, digits, '-', '_' and '.', not starting with '.'.
    static bool requestNamed(const std::string& name);
    // Every presented frame goes to the observer too (tests); null stops it.
    static void setObserver(std::function<void(const CapturedFrame&)> observer);
    // Back to nothing asked (tests).
    static void reset();

    // Called by the presenting context with the presented pixels in the read framebuffer.
    static void afterPresent(int width, int height);
};

// Writes RGBA pixels (row 0 at the top) as an 8-bit RGBA PNG into a temporary file of its own beside
// path ("PATH.part-PID-N", made afresh: nothing standing at a name is written through), synced and
// renamed over path when whole. False, with errno set, the cause in fault (errno's words, and what
// libpng said, which libpng itself does not print) and no file left behind, when it cannot be
// written.
bool writePNG(const std::string& path, const uint8_t* rgba, int width, int height, std::string* fault = nullptr);

} // namespace host
