#include "host/CallRecorder.h"

#include "host/HostConfig.h"
#include "host/RegularFile.h"
#include "host/RunLoop.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

struct Recorder {
    std::vector<RecordedCall> calls;
    std::string file;
    bool fileChosen = false;
};

// Appends a whole line or nothing: a line cut short (a full disk) is taken back off the file. On
// failure *error is the cause. Only a regular file is written: a FIFO in its place would hold the
// start until someone read it, and a device or a folder is no record.
bool appendLine(const std::string& path, const std::string& line, std::string* error)
{
    const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, error);
    if (fd < 0)
        return false;
    const off_t before = lseek(fd, 0, SEEK_END);
    size_t done = 0;
    int failure = before < 0 ? errno : 0;
    while (!failure && done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (failure && before >= 0 && ftruncate(fd, before) != 0) {
        // The cut line stays: the file cannot be mended either.
    }
    if (close(fd) != 0 && !failure)
        failure = errno;
    if (failure)
        *error = errorWords(failure);
    return !failure;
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
    if (!r.file.empty() && !appendLine(r.file, toJSONLine(entry, fileArgs) + "\n", &error)) {
        // Said once: the file is given up, as every later line would fail the same way.
        fprintf(stderr, "record: cannot write %s: %s; no more calls are written to it\n", r.file.c_str(),
                error.c_str());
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
    recorder().file = path;
    recorder().fileChosen = true;
}

} // namespace host
