/*
 * Answers device queries from host settings and the process environment: the configured system
 * version and its numeric reading, the idiom from the pad flag, the preferred language from the
 * locale variables, and a language code cut from a locale identifier. Each language candidate
 * passes through localeName, which strips encoding and modifier parts and turns the C and POSIX
 * locales into an empty string, so an empty result means the next source is tried.
 */
#include "host/DeviceFacts.h"

#include "host/HostConfig.h"

#include <cctype>
#include <cstdlib>

namespace host {

namespace {

// Cuts at the first '.' or '@': "pt_BR.UTF-8" gives "pt_BR", "de_DE@euro" gives "de_DE", and
// "C.UTF-8" gives "C", which then yields "".
std::string localeName(std::string value)
{
    const size_t cut = value.find_first_of(".@");
    if (cut != std::string::npos)
        value.resize(cut);
    if (value == "C" || value == "POSIX")
        return "";
    return value;
}

} // namespace

std::string systemVersion() { return hostConfig().systemVersion; }

double systemVersionNumber(const std::string& version)
{
    // Only digits and one point count: "10.3.1" reads as 10.3.
    size_t i = 0;
    double major = 0.0;
    bool digits = false;
    // Digits after the point add at falling places: "7.12" gives 7 + 0.1 + 0.02 = 7.12, while
    // "abc" returns 0 at once.
    for (; i < version.size() && isdigit(static_cast<unsigned char>(version[i])); ++i) {
        major = major * 10.0 + (version[i] - '0');
        digits = true;
    }
    if (!digits)
        return 0.0;
    double minor = 0.0;
    double place = 0.1;
    if (i < version.size() && version[i] == '.') {
        for (++i; i < version.size() && isdigit(static_cast<unsigned char>(version[i])); ++i) {
            minor += (version[i] - '0') * place;
            place /= 10.0;
        }
    }
    return major + minor;
}

UserInterfaceIdiom userInterfaceIdiom()
{
    return hostConfig().padIdiom ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

std::vector<std::string> preferredLanguages()
{
    std::string first;
    if (const char* language = getenv("LANGUAGE"); language && *language) {
        const std::string list = language;
        // Only the text before the first ':' is used, so "fr:en" gives "fr"; a first entry of "C"
        // leaves first empty, and the other variables are then tried.
        first = localeName(list.substr(0, list.find(':')));
    }
    if (first.empty()) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = getenv(variable);
            if (value && *value) {
                // The first variable set decides, even when it names the C locale.
                first = localeName(value);
                break;
            }
        }
    }
    if (first.empty())
        first = "en";
    return {first};
}

std::string languageCodeOfLocale(const std::string& identifier)
{
    // With no separator find_first_of returns npos and substr keeps the whole string: "EN" gives
    // "en".
    std::string code = identifier.substr(0, identifier.find_first_of("_-"));
    for (char& c : code)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return code;
}

} // namespace host
