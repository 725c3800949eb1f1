// The game's one door to the services only the host platform offers: sharing a result, analytics
// events and named ad spaces. The base class does nothing at all, so the game runs unchanged where
// none of these services exist; the game never tests the instance for null, so one is set before
// the first screen is built.
#pragma once

class SystemUtils {
public:
    // Not owned: the caller keeps the object alive while it is the instance.
    static void setInstance(SystemUtils* instance);
    static SystemUtils* getInstance();

    SystemUtils() = default;
    virtual ~SystemUtils() {}

    // The strings passed below live only for the call: an implementation that works later copies them.

    // level: a won level's number, or 0 for the text that names no level.
    virtual void share(int /*level*/) {}
    virtual void reservedOperation1() {}
    virtual void reservedOperation2() {}
    virtual void reservedOperation3() {}
    virtual void logEvent(const char* /*name*/) {}
    virtual void logEventWithParameter(const char* /*name*/, const char* /*key*/, const char* /*value*/) {}
    virtual void endTimedEvent(const char* /*name*/) {}
    virtual void fetchAd(const char* /*space*/, bool /*fullScreen*/) {}
    // Shows the space's ad only if one is loaded.
    virtual void displayAd(const char* /*space*/) {}
    virtual void removeAd(const char* /*space*/) {}
    virtual void showActivityIndicator() {}
    virtual void hideActivityIndicator() {}
};
