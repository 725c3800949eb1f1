// The game's one door to the services only the host platform offers: sharing a result, analytics
// events and named ad spaces. The base class does nothing at all, so the game runs unchanged where
// none of these services exist; it is the instance until the program sets its own.
#pragma once

class SystemUtils {
public:
    // Not owned: the caller keeps the object alive while it is the instance. Null puts the
    // do-nothing base class back.
    static void setInstance(SystemUtils* instance);
    // Never null.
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
