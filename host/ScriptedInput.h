// A file of timed input for runs without a person: touches, life-cycle changes, typed text, frame
// captures and quitting, one event a line:
//   <time> down ID X Y | move ID X Y | up ID X Y | cancel ID    a finger (points, origin top left)
//   <time> tap X Y                                             down now, up one refresh later
//   <time> resign | activate | background | foreground | quit  the application's life cycle
//   <time> text WORDS... | backspace                           typed into the first responder
//   <time> capture NAME                                        the next frame as NAME.png
//   <time> url URL                                             an incoming URL
// <time> is seconds of the run loop's clock ("2.5", the refresh nearest to it) or a refresh number
// ("150f"). Empty lines and lines starting with '#' are skipped. Events run in time order, and in
// file order at one time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ScriptedEvent {
    enum class Kind {
        Down,
        Move,
        Up,
        Cancel,
        Tap,
        Resign,
        Activate,
        Background,
        Foreground,
        Quit,
        Text,
        Backspace,
        Capture,
        URL
    };
    uint64_t refresh = 0;
    Kind kind = Kind::Quit;
    uint64_t id = 0;
    double x = 0.0;
    double y = 0.0;
    std::string text;
    int line = 0;
};

class ScriptedInput {
public:
    // The largest script read: far beyond any run a person would script, small enough to hold.
    static constexpr size_t kMaxScriptBytes = size_t(16) << 20;

    // False, with "FILE: reason" or "FILE:LINE: reason", when the file is not a regular file, is larger
    // than kMaxScriptBytes, cannot be read or has a line that does not parse.
    bool load(const std::string& path, std::string* error);
    bool parse(const std::string& text, std::string* error, const std::string& source = "script");

    // The events due by refresh that were not taken yet, in order.
    std::vector<ScriptedEvent> take(uint64_t refresh);
    // The next event due by refresh, taken; null when none is due. Valid until the next load or parse.
    const ScriptedEvent* takeNext(uint64_t refresh);
    bool finished() const { return _next >= _events.size(); }
    size_t size() const { return _events.size(); }

private:
    std::vector<ScriptedEvent> _events;
    size_t _next = 0;
};

} // namespace host
