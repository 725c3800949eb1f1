/*
 * Decides after each present whether the frame is wanted, reads it from the bound read
 * framebuffer, and hands it to an observer and to PNG files. All requests live in one static
 * State: a period, a set of refresh numbers, and a list of names for the next frame read.
 * afterPresent consumes them and reads pixels only when a file or the observer needs them;
 * readFrame flips GL's bottom-up rows. writePNG encodes into a freshly created temporary file
 * beside the target, syncs it and renames it into place, collecting libpng's messages instead of
 * letting it print them.
 */
#include "host/FrameCapture.h"

#include "host/Folders.h"
#include "host/RunLoop.h"

#include <GLES3/gl3.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

struct State {
    std::string directory;
    // 0 turns periodic capture off; setEvery keeps the value non-negative.
    long every = 0;
    std::set<uint64_t> refreshes;
    std::vector<std::string> names;
    std::function<void(const CapturedFrame&)> observer;
    // Set after the first failed write, so later failures stay quiet until reset.
    bool failureReported = false;
};

State& state()
{
    static State s;
    return s;
}

bool plainName(const std::string& name)
{
    // With no '/' allowed and no leading '.', a name cannot leave the folder or be ".." or a
    // hidden file.
    if (name.empty() || name.size() > 128 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

CapturedFrame readFrame(int width, int height)
{
    CapturedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.refresh = RunLoop::main().refreshCount();
    // Four bytes per RGBA pixel. Pack alignment 1 keeps rows tight, so row * height bytes hold the
    // whole image, and the caller's alignment is restored afterwards.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    frame.pixels.resize(bottomUp.size());
    // GL's row 0 is the bottom one: with height 3, output row 0 is copied from source row 2, and
    // output row 2 from source row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[row * static_cast<size_t>(height - 1 - y)], row,
                    &frame.pixels[row * static_cast<size_t>(y)]);
    return frame;
}

void save(const CapturedFrame& frame, const std::string& name)
{
    State& s = state();
    if (s.directory.empty())
        return;
    // Made on each save, so a folder removed while running is made again.
    makeDirectories(s.directory);
    const std::string path = s.directory + "/" + name + ".png";
    std::string fault;
    if (!writePNG(path, frame.pixels.data(), frame.width, frame.height, &fault) && !s.failureReported) {
        // Said once: a full disk or a lost folder fails every later capture too.
        fprintf(stderr, "capture: cannot write %s: %s; later captures that fail are not reported\n", path.c_str(),
                fault.c_str());
        s.failureReported = true;
    }
}

// What libpng said while writing: kept for the caller's one line, never printed by libpng itself.
struct PngMessages {
    std::string error;
    std::string warning;
};

void onPngError(png_structp png, png_const_charp message)
{
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    // Only the first error is kept; png_longjmp then unwinds to the setjmp in writePNG and never
    // returns here.
    if (messages && messages->error.empty())
        messages->error = message ? message : "";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message)
{
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    // A warning does not stop the write; only the first one is kept for the fault text.
    if (messages && messages->warning.empty())
        messages->warning = message ? message : "";
}

// Creates the file a PNG is written into before its rename: a name of its own beside path, made
// afresh (O_EXCL: never a file or a link that stands there already, so nothing outside the folder
// is written through a planted link).
int createTemporary(const std::string& path, std::string* temporary)
{
    static unsigned counter = 0;
    // The counter carries on across calls, and the loop repeats only on EEXIST; any other open
    // failure returns -1 at once with errno set.
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[64];
        snprintf(suffix, sizeof suffix, ".part-%ld-%u", static_cast<long>(getpid()), counter++);
        *temporary = path + suffix;
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::string refreshName(uint64_t refresh)
{
    char name[32];
    // Zero-padded to six digits so the names sort by refresh: refresh 42 gives "frame-000042", and
    // larger numbers grow wider.
    snprintf(name, sizeof name, "frame-%06llu", static_cast<unsigned long long>(refresh));
    return name;
}

} // namespace

void FrameCapture::setDirectory(const std::string& directory) { state().directory = directory; }

const std::string& FrameCapture::directory() { return state().directory; }

// Negative values count as 0, which is off.
void FrameCapture::setEvery(long refreshes) { state().every = std::max(0L, refreshes); }

void FrameCapture::requestAtRefresh(uint64_t refresh) { state().refreshes.insert(refresh); }

bool FrameCapture::requestNamed(const std::string& name)
{
    if (!plainName(name))
        return false;
    state().names.push_back(name);
    return true;
}

void FrameCapture::setObserver(std::function<void(const CapturedFrame&)> observer)
{
    state().observer = std::move(observer);
}

void FrameCapture::reset() { state() = State(); }

void FrameCapture::afterPresent(int width, int height)
{
    State& s = state();
    const uint64_t refresh = RunLoop::main().refreshCount();
    // With every set to 30, refreshes 0, 30, 60 and so on are periodic.
    const bool periodic = s.every > 0 && refresh % static_cast<uint64_t>(s.every) == 0;
    // erase removes the request as it matches, so each asked refresh is taken once, even when no
    // folder is set.
    const bool asked = s.refreshes.erase(refresh) > 0;
    const bool toFile = !s.directory.empty() && (periodic || asked || !s.names.empty());
    // A named request waits while nothing reads frames; once a frame is read, the names are
    // cleared below whether or not a folder let them be saved.
    if (width <= 0 || height <= 0 || (!toFile && !s.observer))
        return;
    const CapturedFrame frame = readFrame(width, height);
    // The observer sees the frame before any file is written.
    if (s.observer)
        s.observer(frame);
    if (!s.directory.empty()) {
        if (periodic || asked)
            save(frame, refreshName(refresh));
        for (const std::string& name : s.names)
            save(frame, name);
    }
    s.names.clear();
}

bool writePNG(const std::string& path, const uint8_t* rgba, int width, int height, std::string* fault)
{
    std::string ignored;
    // Messages go to the caller's string, or to a local one when fault is null, so the code below
    // never tests for null.
    std::string& why = fault ? *fault : ignored;
    why.clear();
    if (!rgba || width <= 0 || height <= 0) {
        why = "no pixels";
        errno = EINVAL;
        return false;
    }
    int error = 0;
    std::string temporary;
    const int fd = createTemporary(path, &temporary);
    // If fdopen fails, the descriptor that is still open is closed and its file removed, so no
    // temporary is left.
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        error = errno;
        if (fd >= 0) {
            close(fd);
            unlink(temporary.c_str());
        }
        why = strerror(error);
        errno = error;
        return false;
    }
    PngMessages messages;
    // messages is passed as the error pointer so that both callbacks can record into it.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Set between setjmp and a possible longjmp: volatile keeps it from being clobbered.
    volatile bool encoded = false;
    // Cleared so that, after a longjmp, errno reflects only a call that failed during encoding; 0
    // means libpng stopped on its own.
    errno = 0;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 3);
        png_write_info(png, info);
        // Rows are tight, width * 4 bytes each, written top row first.
        for (int y = 0; y < height; ++y)
            png_write_row(png, rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
        png_write_end(png, nullptr);
        encoded = true;
    }
    if (!encoded)
        error = errno;
    png_destroy_write_struct(&png, &info);
    bool ok = encoded;
    // The data reaches the disk before the rename, so path never names a file whose contents are
    // still only in memory.
    if (ok && (fflush(file) != 0 || ferror(file) || fsync(fileno(file)) != 0)) {
        error = errno ? errno : EIO;
        ok = false;
    }
    if (fclose(file) != 0 && ok) {
        error = errno;
        ok = false;
    }
    // The temporary lies in the same folder as path, so the rename stays on one file system and
    // replaces path in a single step.
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        // errno's words when a call failed, and libpng's own, which it would otherwise print.
        std::string said = !messages.error.empty()     ? "libpng: " + messages.error
                           : !messages.warning.empty() ? "libpng warned: " + messages.warning
                                                       : std::string();
        // With errno at 0 the fault is libpng's message alone, or EIO's words; otherwise libpng's
        // text, if any, follows errno's words in parentheses.
        if (error == 0)
            why = said.empty() ? strerror(EIO) : said;
        else
            why = said.empty() ? std::string(strerror(error)) : std::string(strerror(error)) + " (" + said + ")";
        errno = error ? error : EIO;
        return false;
    }
    // The rename reaches the disk with the folder.
    const size_t slash = path.rfind('/');
    // "out/a.png" gives "out/" and a bare "a.png" gives "."; a failed open or fsync of the folder
    // does not fail the write.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace host
