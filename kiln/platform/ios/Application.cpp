/*
 * Implements the platform application around one shared instance pointer, which construction sets
 * and the destructor clears only when it still points at this object. run installs the main run
 * loop's clock on the director before launching the game, and starts the frame driver only if the
 * launch succeeds. shutdown works only when a frame driver already exists: it ends the director,
 * runs one more caller pass and empties the current autorelease pool. Both language queries rely
 * on currentLanguageCode, which checks the host's first preferred language.
 */
#include "kiln/platform/ios/Application.h"

#include "host/DeviceFacts.h"
#include "host/RunLoop.h"
#include "kiln/core/Ref.h"
#include "kiln/platform/ios/KLDirectorCaller.h"
#include "kiln/scene/main/Director.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace kiln {

namespace {

// The language code of the first preferred language: letters only, at most three, lower case;
// "en" when there is none.
std::string currentLanguageCode()
{
    // An empty preference list gives an empty code, which fails the letter check below and falls
    // back to "en".
    const std::vector<std::string> languages = host::preferredLanguages();
    std::string code = languages.empty() ? "" : host::languageCodeOfLocale(languages.front());
    // The unsigned char cast keeps isalpha defined for bytes above 127; a code of four or more
    // characters, or one with a digit or hyphen, fails and gives "en".
    const bool letters = !code.empty() && code.size() <= 3 && std::all_of(code.begin(), code.end(), [](char c) {
        return isalpha(static_cast<unsigned char>(c));
    });
    return letters ? code : "en";
}

} // namespace

Application* Application::s_instance = nullptr;

// The most recently constructed application becomes the shared one.
Application::Application() { s_instance = this; }

Application::~Application()
{
    // Checked so that destroying an application a later one replaced leaves the later one shared.
    if (s_instance == this)
        s_instance = nullptr;
}

Application* Application::getInstance() { return s_instance; }

int Application::run()
{
    // Installed before the launch so that the game's launch code already runs on this clock; the
    // callback reports success every time.
    Director::getInstance()->setClock([](int64_t* microseconds) {
        *microseconds = host::RunLoop::main().nowMicroseconds();
        return true;
    });
    // A failed launch starts no frame driver, yet run still returns 0.
    if (applicationDidFinishLaunching())
        KLDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void Application::shutdown()
{
    // existingDirectorCaller is used rather than sharedDirectorCaller so that shutdown never
    // creates a caller; with none, it does nothing.
    KLDirectorCaller* caller = KLDirectorCaller::existingDirectorCaller();
    if (!caller)
        return;
    Director::getInstance()->end();
    caller->doCaller();
    // Empties the current pool of what the final pass autoreleased.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Application::setAnimationInterval(double interval)
{
    KLDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

LanguageType Application::getCurrentLanguage()
{
    // A code's position in this table is the LanguageType returned, so the order must match the
    // enum's; a code not listed gives ENGLISH.
    static const char* const kCodes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru",
                                         "ko", "ja", "hu", "pt", "ar", "nb", "pl"};
    const std::string code = currentLanguageCode();
    for (int i = 0; i < static_cast<int>(sizeof kCodes / sizeof kCodes[0]); ++i) {
        if (code == kCodes[i])
            return static_cast<LanguageType>(i);
    }
    return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode()
{
    // Four bytes: a three-letter code ("fil") would change language if cut to two.
    static char code[4];
    const std::string current = currentLanguageCode();
    // Copies at most three characters; the next line terminates the string because strncpy adds no
    // terminator when the source fills the limit. Every call overwrites the same static buffer.
    std::strncpy(code, current.c_str(), sizeof code - 1);
    code[sizeof code - 1] = '\0';
    return code;
}

Platform Application::getTargetPlatform()
{
    // Every idiom other than Pad reports OS_IPHONE.
    return host::userInterfaceIdiom() == host::UserInterfaceIdiom::Pad ? Platform::OS_IPAD : Platform::OS_IPHONE;
}

void Application::applicationScreenSizeChanged(int /*width*/, int /*height*/) {}

} // namespace kiln
