/*
 * Builds the run's settings from two sources that share one parser: KILN_* variables and
 * command-line options are each mapped to a setting name, and apply() parses and stores the value
 * for that name. Variables go through a name table and options through a "--name value" form or a
 * fixed flag table. A bad value stops the overlay at that point and keeps the settings already
 * applied. After each overlay, checkPixels tests the screen's size and scale together.
 */
#include "host/HostConfig.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace host {

namespace {

// The limit in pixels for one side. The size check holds each side in points to it, and
// checkPixels holds points times scale to it.
constexpr double kMaxScreenSide = 8192.0;

bool fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what;
    return false;
}

// Accepts the whole text as one base-10 integer no smaller than minimum. Trailing characters, or
// an overflow (errno set), reject it. Out is written only on success.
bool parseLong(const std::string& text, long minimum, long* out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < minimum)
        return false;
    *out = value;
    return true;
}

// The whole text must parse, and infinities, NaN and overflowing values are refused. The exponent
// forms strtod takes, such as "1e3", are accepted.
bool parseDouble(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double value = strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Only these exact lowercase words count; anything else, "True" included, is a bad value.
bool parseBool(const std::string& text, bool* out)
{
    if (text == "1" || text == "yes" || text == "true" || text == "on") {
        *out = true;
        return true;
    }
    if (text == "0" || text == "no" || text == "false" || text == "off") {
        *out = false;
        return true;
    }
    return false;
}

// The value of one setting, by name (shared by the variable and the option of that name).
bool apply(HostConfig& config, const std::string& name, const std::string& value, std::string* error)
{
    // Records the message and yields false, so each "parse || bad()" line returns the parse result
    // and explains a failure.
    const auto bad = [&] { return fail(error, "bad value for " + name + ": \"" + value + "\""); };
    if (name == "headless")
        return parseBool(value, &config.headless) || bad();
    if (name == "frames")
        return parseLong(value, 0, &config.frames) || bad();
    // "WxH" with either side a decimal from 1 to 8192, floored after the check: "1024.7x768" gives
    // 1024 x 768. "x768" fails because the empty width does not parse.
    if (name == "size") {
        const size_t x = value.find('x');
        double w = 0, h = 0;
        if (x == std::string::npos || !parseDouble(value.substr(0, x), &w) || !parseDouble(value.substr(x + 1), &h) ||
            w < 1.0 || h < 1.0 || w > kMaxScreenSide || h > kMaxScreenSide)
            return bad();
        config.width = std::floor(w);
        config.height = std::floor(h);
        return true;
    }
    if (name == "scale") {
        double s = 0;
        if (!parseDouble(value, &s) || s < 1.0 || s > 4.0)
            return bad();
        config.scale = s;
        return true;
    }
    if (name == "bundle")
        return value.empty() ? bad() : (config.bundleDir = value, true);
    if (name == "documents")
        return value.empty() ? bad() : (config.documentsDir = value, true);
    // The text is kept as given, so "7.0" keeps its trailing zero; the parse only checks that it
    // is a non-negative number.
    if (name == "system-version") {
        double v = 0;
        // Only numbers: the app shell reads the version as one.
        if (!parseDouble(value, &v) || v < 0.0)
            return bad();
        config.systemVersion = value;
        return true;
    }
    if (name == "idiom") {
        if (value != "pad" && value != "phone")
            return bad();
        config.padIdiom = value == "pad";
        return true;
    }
    if (name == "orientation") {
        long o = 0;
        // parseLong enforces the lower bound 1 and the test here the upper bound, so only 1 to 4
        // pass.
        if (!parseLong(value, 1, &o) || o > 4)
            return bad();
        config.orientation = static_cast<int>(o);
        return true;
    }
    if (name == "capture")
        return value.empty() ? bad() : (config.captureDir = value, true);
    if (name == "capture-every")
        return parseLong(value, 0, &config.captureEvery) || bad();
    if (name == "touches")
        return value.empty() ? bad() : (config.touchesFile = value, true);
    // "never" is stored as -1; any other value must be a count of 0 or more.
    if (name == "ads-delay") {
        if (value == "never") {
            config.adsDelay = -1;
            return true;
        }
        return parseLong(value, 0, &config.adsDelay) || bad();
    }
    if (name == "share-result") {
        if (value == "ok")
            config.shareResult = ShareResult::Completed;
        else if (value == "cancel")
            config.shareResult = ShareResult::Cancelled;
        else if (value == "error")
            config.shareResult = ShareResult::Failed;
        else
            return bad();
        return true;
    }
    if (name == "native-share")
        return parseBool(value, &config.nativeShareAvailable) || bad();
    if (name == "keyboard-notifications")
        return parseBool(value, &config.keyboardNotifications) || bad();
    if (name == "record")
        return value.empty() ? bad() : (config.recordFile = value, true);
    // Reached only by options, since every table entry names a setting handled above.
    return fail(error, "unknown setting " + name);
}

struct Variable {
    const char* variable;
    const char* setting;
};

// Applied in this order; the first variable with a bad value ends the read, so the ones after it
// are not applied.
constexpr Variable kVariables[] = {
    {"KILN_HEADLESS", "headless"},
    {"KILN_FRAMES", "frames"},
    {"KILN_SIZE", "size"},
    {"KILN_SCALE", "scale"},
    {"KILN_BUNDLE_DIR", "bundle"},
    {"KILN_DOCUMENTS_DIR", "documents"},
    {"KILN_SYSTEM_VERSION", "system-version"},
    {"KILN_IDIOM", "idiom"},
    {"KILN_ORIENTATION", "orientation"},
    {"KILN_CAPTURE_DIR", "capture"},
    {"KILN_CAPTURE_EVERY", "capture-every"},
    {"KILN_TOUCHES", "touches"},
    {"KILN_ADS_DELAY", "ads-delay"},
    {"KILN_SHARE_RESULT", "share-result"},
    {"KILN_NATIVE_SHARE", "native-share"},
    {"KILN_KEYBOARD_NOTIFICATIONS", "keyboard-notifications"},
    {"KILN_RECORD_FILE", "record"},
};

// Options that take no value, and the value they stand for.
struct Flag {
    const char* option;
    const char* setting;
    const char* value;
};

// These are matched exactly before the "--name value" form. Any setting, those of the flags
// included, can still be given that way, as in "--headless no".
constexpr Flag kFlags[] = {
    {"--headless", "headless", "1"},
    {"--native-share", "native-share", "1"},
    {"--no-keyboard-notifications", "keyboard-notifications", "0"},
};

// The window is the screen's size in pixels.
bool checkPixels(const HostConfig& config, std::string* error)
{
    // Example: width 4096 at scale 2 gives 8192 and passes, while at scale 2.5 it gives 10240 and
    // fails. The check runs after a whole overlay because size and scale may arrive in either
    // order.
    if (config.width * config.scale > kMaxScreenSide || config.height * config.scale > kMaxScreenSide)
        return fail(error, "the screen is larger than 8192 pixels a side");
    return true;
}

} // namespace

HostConfig& hostConfig()
{
    // Built once, on the first call. A bad variable's reason is discarded here; the settings
    // applied before it remain.
    static HostConfig config = [] {
        HostConfig c;
        std::string ignored;
        readHostEnvironment(c, &ignored);
        return c;
    }();
    return config;
}

bool readHostEnvironment(HostConfig& config, std::string* error)
{
    for (const Variable& v : kVariables) {
        const char* value = getenv(v.variable);
        // An unset or empty variable leaves the setting at its current value.
        if (!value || !*value)
            continue;
        if (!apply(config, v.setting, value, error)) {
            // Prefixes the variable name, giving for example "KILN_SCALE: bad value for scale:
            // \"5\"".
            if (error)
                *error = std::string(v.variable) + ": " + *error;
            return false;
        }
    }
    return checkPixels(config, error);
}

bool parseHostArguments(int argc, char** argv, HostConfig& config, std::string* error)
{
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        bool isFlag = false;
        for (const Flag& flag : kFlags) {
            if (option == flag.option) {
                apply(config, flag.setting, flag.value, error);
                isFlag = true;
            }
        }
        if (isFlag)
            continue;
        // Refuses a bare "--" and any argument without the leading dashes.
        if (option.compare(0, 2, "--") != 0 || option.size() == 2)
            return fail(error, "unknown argument " + option);
        const std::string name = option.substr(2);
        // The next argument is always taken as the value, even one that starts with "--".
        if (i + 1 >= argc)
            return fail(error, option + " needs a value");
        // The increment consumes the value, so the loop resumes at the argument after it.
        if (!apply(config, name, argv[++i], error))
            return false;
    }
    return checkPixels(config, error);
}

} // namespace host
