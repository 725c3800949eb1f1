// What the device says about itself, shaped after the platform's device and user-defaults queries:
// the system version, the idiom and the user's preferred languages. The version and the idiom come
// from the host settings (host/HostConfig.h); the languages from the locale variables.
#pragma once

#include <string>
#include <vector>

namespace host {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// "7.0" unless configured.
std::string systemVersion();
// The version read as a number, as the app shell reads it: the leading "major.minor" (0 when it
// does not start with a number).
double systemVersionNumber(const std::string& version);
UserInterfaceIdiom userInterfaceIdiom();

// The preferred languages, first the one to use ("AppleLanguages"): the first entry of LANGUAGE
// (a colon list), else LC_ALL, LC_MESSAGES or LANG, whichever is set first; without the
// ".encoding" and "@modifier" parts. "C", "POSIX" or nothing at all give "en".
std::vector<std::string> preferredLanguages();
// The language code of a locale identifier ("pt_BR", "zh-Hans"): the part before the first '_' or
// '-', lower-cased; "" for an empty identifier.
std::string languageCodeOfLocale(const std::string& identifier);

} // namespace host
