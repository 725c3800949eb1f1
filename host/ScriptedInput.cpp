/*
 * Reads a touches script from a regular file of bounded size and parses it line by line into
 * events, each tagged with the refresh it is due at. The events are then sorted stably by refresh,
 * so events at one time keep file order. load checks and reads the file, then hands the text to
 * parse, which replaces the held events only when every line parses and resets the cursor. take
 * and takeNext advance that one cursor through the sorted list, handing out each event at most
 * once as the refresh count passes its time.
 */
#include "host/ScriptedInput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Long enough for any run a person would script (a day of refreshes).
constexpr double kMaxSeconds = 86400.0;
constexpr double kMaxCoordinate = 100000.0;

// A word ending in 'f' is a refresh number; anything else is seconds rounded to the nearest
// refresh, so "2.5" gives llround(150.0) = 150 and "0.01" gives llround(0.6) = 1. Both forms are
// capped at a day: 86400 s, or 5184000 refreshes.
bool parseTime(const std::string& word, uint64_t* refresh)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    if (word.back() == 'f') {
        const unsigned long long n = strtoull(word.c_str(), &end, 10);
        // end must stop exactly at the 'f', so "150xf" fails; the '-' test is needed because
        // strtoull accepts a leading minus and wraps it.
        if (errno != 0 || end != word.c_str() + word.size() - 1 || word[0] == '-' || n > kMaxSeconds * 60)
            return false;
        *refresh = n;
        return true;
    }
    const double seconds = strtod(word.c_str(), &end);
    // strtod accepts "inf" and "nan", which isfinite refuses; *end must be the terminator, so "2s"
    // fails.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxSeconds)
        return false;
    *refresh = static_cast<uint64_t>(std::llround(seconds * 60.0));
    return true;
}

// The next word as a finite number of magnitude at most 100000; false when the line has no word
// left, the word has trailing text or it is out of range.
bool parseCoordinate(std::istringstream& in, double* value)
{
    std::string word;
    if (!(in >> word))
        return false;
    errno = 0;
    char* end = nullptr;
    *value = strtod(word.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value) && std::fabs(*value) <= kMaxCoordinate;
}

bool parseId(std::istringstream& in, uint64_t* id)
{
    std::string word;
    // A leading '-' is refused because strtoull would wrap it into a huge id; errno catches values
    // past 64 bits.
    if (!(in >> word) || word.empty() || word[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    *id = strtoull(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The remainder of the line with leading blanks and tabs dropped and inner spacing kept, so "text
// hello world" yields "hello world".
std::string rest(std::istringstream& in)
{
    std::string text;
    std::getline(in, text);
    const size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

} // namespace

bool ScriptedInput::load(const std::string& path, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    // Non-blocking, so that a FIFO with no writer does not hold the start-up; fstat then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(std::string("cannot be read (") + strerror(errno) + ")");
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail("is not a regular file: a touches file cannot be a folder, a device or a pipe");
    }
    // Read up to one byte past the bound, whatever the size claims: a file may grow while it is read.
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        // Stopping once the total passes the bound keeps at most one buffer beyond kMaxScriptBytes
        // in memory, even if the file keeps growing.
        if (text.size() > kMaxScriptBytes)
            break;
    }
    close(fd);
    if (text.size() > kMaxScriptBytes)
        return fail("is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB, the limit for a touches file");
    return parse(text, error, path);
}

bool ScriptedInput::parse(const std::string& text, std::string* error, const std::string& source)
{
    using Kind = ScriptedEvent::Kind;
    std::vector<ScriptedEvent> events;
    std::istringstream lines(text);
    std::string lineText;
    // Every line is counted, blank and comment lines included, so error messages name the file's
    // own line.
    int number = 0;
    while (std::getline(lines, lineText)) {
        ++number;
        std::istringstream in(lineText);
        std::string time;
        // A blank line yields no first word, and only a first word starting with '#' marks a
        // comment.
        if (!(in >> time) || time[0] == '#')
            continue;
        const auto bad = [&](const std::string& why) {
            if (error)
                *error = source + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        ScriptedEvent event;
        event.line = number;
        if (!parseTime(time, &event.refresh))
            return bad("bad time \"" + time + "\"");
        std::string name;
        if (!(in >> name))
            return bad("no event");
        if (name == "down" || name == "move" || name == "up") {
            event.kind = name == "down" ? Kind::Down : name == "move" ? Kind::Move : Kind::Up;
            if (!parseId(in, &event.id) || !parseCoordinate(in, &event.x) || !parseCoordinate(in, &event.y))
                return bad(name + " needs ID X Y");
        } else if (name == "cancel") {
            event.kind = Kind::Cancel;
            if (!parseId(in, &event.id))
                return bad("cancel needs ID");
        } else if (name == "tap") {
            event.kind = Kind::Tap;
            if (!parseCoordinate(in, &event.x) || !parseCoordinate(in, &event.y))
                return bad("tap needs X Y");
        } else if (name == "resign") {
            event.kind = Kind::Resign;
        } else if (name == "activate") {
            event.kind = Kind::Activate;
        } else if (name == "background") {
            event.kind = Kind::Background;
        } else if (name == "foreground") {
            event.kind = Kind::Foreground;
        } else if (name == "quit") {
            event.kind = Kind::Quit;
        } else if (name == "backspace") {
            event.kind = Kind::Backspace;
        } else if (name == "text" || name == "capture" || name == "url") {
            // These take the rest of the line as one argument, spaces kept, so they are exempt
            // from the check for leftover words below.
            event.kind = name == "text" ? Kind::Text : name == "capture" ? Kind::Capture : Kind::URL;
            event.text = rest(in);
            if (event.text.empty())
                return bad(name + " needs an argument");
        } else {
            return bad("unknown event \"" + name + "\"");
        }
        // Any leftover word is an error here, so "1 quit now" fails with unexpected "now".
        if (event.kind != Kind::Text && event.kind != Kind::Capture && event.kind != Kind::URL) {
            std::string extra;
            if (in >> extra)
                return bad("unexpected \"" + extra + "\"");
        }
        events.push_back(event);
    }
    // The sort is stable so that events at one refresh keep file order: "2 tap" and "120f up" both
    // fall at refresh 120 and run in the order they were written.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.refresh < b.refresh; });
    // Events are replaced only after the whole text parsed, so a failed parse leaves the earlier
    // script and cursor as they were.
    _events = std::move(events);
    _next = 0;
    return true;
}

std::vector<ScriptedEvent> ScriptedInput::take(uint64_t refresh)
{
    std::vector<ScriptedEvent> due;
    // Because the list is sorted, the loop stops at the first later event; events passed while
    // nobody took them come out together.
    while (_next < _events.size() && _events[_next].refresh <= refresh)
        due.push_back(_events[_next++]);
    return due;
}

const ScriptedEvent* ScriptedInput::takeNext(uint64_t refresh)
{
    if (_next >= _events.size() || _events[_next].refresh > refresh)
        return nullptr;
    // The pointer points into _events, so replacing the list by load or parse leaves it dangling.
    return &_events[_next++];
}

} // namespace host
