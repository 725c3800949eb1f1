#include "host/CallRecorder.h"

#include "host/HostConfig.h"
#include "host/QuitSignal.h"
#include "host/RegularFile.h"
#include "host/RunLoop.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

struct Recorder {
    std::vector<RecordedCall> calls;
    std::string file;
    bool fileChosen = false;
    int fd = -1;          // the file, once opened; O_NONBLOCK, so a full pipe never holds a write
    bool regular = false; // a regular file, where a line cut short can be taken back
    bool pipe = false;    // a pipe or a FIFO, where a line can be handed over whole
};

// The record file opened as an output stream, appending: a regular file (made when missing), a pipe
// or a FIFO that someone reads, a terminal, a device. The open does not wait for a reader, so a FIFO
// that no one reads fails at once. -1 with *error saying why.
int openStream(Recorder& r, std::string* error)
{
    const int fd = ::open(r.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0) {
        // ENXIO is also a terminal with no one to own it and a socket, which have their own words.
        const int cause = errno;
        const bool fifo = cause == ENXIO && stat(r.file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        *error = fifo ? "no one reads it" : errorWords(cause);
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        *error = errorWords(errno);
        close(fd);
        return -1;
    }
    r.regular = S_ISREG(st.st_mode);
    r.pipe = S_ISFIFO(st.st_mode);
    return fd;
}

// write(), with a reader that went away a failed write (EPIPE) rather than a SIGPIPE ending the game.
ssize_t writeWithoutSigpipe(int fd, const char* bytes, size_t size)
{
    sigset_t pipe, old, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = write(fd, bytes, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !pendingBefore) {
        // Taken while blocked, so the signal this write raised is never delivered.
        const struct timespec none = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

// Waits until the stream takes more, or a quit signal came; true for the quit.
bool waitForRoom(int fd)
{
    pollfd fds[2] = {{fd, POLLOUT, 0}, {quitSignalFd(), POLLIN, 0}};
    while (!quitSignalled()) {
        if (poll(fds, fds[1].fd < 0 ? 1 : 2, -1) >= 0 || errno != EINTR)
            return quitSignalled();
    }
    return true;
}

// Waits until a pipe holds nothing, so that a line longer than PIPE_BUF goes in with one write
// rather than in pieces that a quit could leave cut; true for a quit. A pipe says when it has some
// room, never when it is empty: the wait looks again every few milliseconds. A reader that went
// away ends it too, for the write to say so.
bool waitForEmptyPipe(int fd)
{
    pollfd fds[2] = {{fd, 0, 0}, {quitSignalFd(), POLLIN, 0}};
    int queued = 0;
    while (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) {
        if (quitSignalled())
            return true;
        if (poll(fds, fds[1].fd < 0 ? 1 : 2, 5) > 0 && (fds[0].revents & (POLLERR | POLLHUP)))
            return false;
    }
    return false;
}

enum class Append { Written, Failed, Quit };

// Appends a whole line, waiting while a reader is slow. A line is handed to a pipe in one write, so
// a quit signal, which ends the wait, drops the line whole (a line longer than the pipe can be made
// to hold is the exception). To a regular file, a line cut short (a full disk) is taken back off
// it. On failure *error is the cause.
Append appendLine(Recorder& r, const std::string& line, std::string* error)
{
    if (r.fd < 0 && (r.fd = openStream(r, error)) < 0)
        return Append::Failed;
    if (r.pipe && line.size() > PIPE_BUF) {
        // Room for the whole line once the pipe is empty; past what the pipe may grow to, pieces.
        const int size = fcntl(r.fd, F_GETPIPE_SZ);
        if (size >= 0 && static_cast<size_t>(size) < line.size() && line.size() <= INT_MAX)
            fcntl(r.fd, F_SETPIPE_SZ, static_cast<int>(line.size()));
        if (waitForEmptyPipe(r.fd))
            return Append::Quit;
    }
    const off_t before = r.regular ? lseek(r.fd, 0, SEEK_END) : 0;
    size_t done = 0;
    int failure = before < 0 ? errno : 0;
    while (!failure && done < line.size()) {
        const ssize_t n = writeWithoutSigpipe(r.fd, line.data() + done, line.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitForRoom(r.fd))
                return Append::Quit;
        } else if (n == 0 || errno != EINTR)
            failure = n < 0 ? errno : EIO;
    }
    if (failure && r.regular && before >= 0 && ftruncate(r.fd, before) != 0) {
        // The cut line stays: the file cannot be mended either.
    }
    if (failure)
        *error = errorWords(failure);
    return failure ? Append::Failed : Append::Written;
}

void closeFile(Recorder& r)
{
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
}

Recorder& recorder()
{
    static Recorder r;
    return r;
}

void appendEscaped(std::string& out, const std::string& text)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void appendObject(std::string& out, const CallArguments& args)
{
    out += '{';
    bool first = true;
    for (const auto& [key, value] : args) {
        if (!first)
            out += ',';
        first = false;
        appendEscaped(out, key);
        out += ':';
        appendEscaped(out, value);
    }
    out += '}';
}

} // namespace

std::string RecordedCall::arg(const std::string& key) const
{
    for (const auto& [k, v] : args) {
        if (k == key)
            return v;
    }
    return "";
}

std::string toJSONLine(const RecordedCall& call, const CallArguments* fileArgs)
{
    std::string line = "{\"refresh\":" + std::to_string(call.refresh) + ",\"service\":";
    appendEscaped(line, call.service);
    line += ",\"call\":";
    appendEscaped(line, call.call);
    line += ",\"args\":";
    appendObject(line, fileArgs ? *fileArgs : call.args);
    if (!call.parameters.empty()) {
        line += ",\"parameters\":";
        appendObject(line, call.parameters);
    }
    line += '}';
    return line;
}

void CallRecorder::record(const std::string& service, const std::string& call, const CallArguments& args,
                          const CallArguments& parameters, const CallArguments* fileArgs)
{
    Recorder& r = recorder();
    RecordedCall entry{RunLoop::main().refreshCount(), service, call, args, parameters};
    if (!r.fileChosen) {
        r.file = hostConfig().recordFile;
        r.fileChosen = true;
    }
    std::string error;
    const Append appended =
        r.file.empty() ? Append::Written : appendLine(r, toJSONLine(entry, fileArgs) + "\n", &error);
    if (appended == Append::Quit)
        error = "the program is quitting and its reader takes no more";
    if (appended != Append::Written) {
        // Said once: the file is given up, as every later line would fail the same way.
        fprintf(stderr, "record: cannot write %s: %s; no more calls are written to it\n", r.file.c_str(),
                error.c_str());
        closeFile(r);
        r.file.clear();
    }
    r.calls.push_back(std::move(entry));
}

const std::vector<RecordedCall>& CallRecorder::calls() { return recorder().calls; }

std::vector<RecordedCall> CallRecorder::callsOf(const std::string& service, const std::string& call)
{
    std::vector<RecordedCall> found;
    for (const RecordedCall& c : recorder().calls) {
        if (c.service == service && (call.empty() || c.call == call))
            found.push_back(c);
    }
    return found;
}

void CallRecorder::clear() { recorder().calls.clear(); }

void CallRecorder::setFile(const std::string& path)
{
    Recorder& r = recorder();
    closeFile(r);
    r.file = path;
    r.fileChosen = true;
}

} // namespace host
