#include "host/CallRecorder.h"

#include "host/HostConfig.h"
#include "host/RegularFile.h"
#include "host/RunLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

struct Recorder {
    std::vector<RecordedCall> calls;
    std::string file;
    bool fileChosen = false;
    int fd = -1;          // the file, once opened
    bool regular = false; // a regular file, where a line cut short can be taken back
};

// The record file opened as an output stream, appending: a regular file (made when missing), a pipe
// or a FIFO that someone reads, a terminal, a device. The open does not wait for a reader, so a FIFO
// that no one reads fails at once; writes then wait for the reader as on any output stream. -1 with
// *error saying why.
int openStream(const std::string& path, bool& regular, std::string* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno == ENXIO ? "no one reads it" : errorWords(errno);
        return -1;
    }
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || fstat(fd, &st) != 0) {
        *error = errorWords(errno);
        close(fd);
        return -1;
    }
    regular = S_ISREG(st.st_mode);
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

// Appends a whole line: to a regular file, one cut short (a full disk) is taken back off it. On
// failure *error is the cause.
bool appendLine(Recorder& r, const std::string& line, std::string* error)
{
    if (r.fd < 0 && (r.fd = openStream(r.file, r.regular, error)) < 0)
        return false;
    const off_t before = r.regular ? lseek(r.fd, 0, SEEK_END) : 0;
    size_t done = 0;
    int failure = before < 0 ? errno : 0;
    while (!failure && done < line.size()) {
        const ssize_t n = writeWithoutSigpipe(r.fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (failure && r.regular && before >= 0 && ftruncate(r.fd, before) != 0) {
        // The cut line stays: the file cannot be mended either.
    }
    if (failure)
        *error = errorWords(failure);
    return !failure;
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
    if (!r.file.empty() && !appendLine(r, toJSONLine(entry, fileArgs) + "\n", &error)) {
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
