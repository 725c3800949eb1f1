// The game's platform services on this platform: results shared through the social client (its
// native dialog when it offers one, else the web feed dialog), analytics events, ads by named space
// on the root view controller's view, and a busy overlay over the key window. The overlay's views
// are held only while it shows.
#pragma once

#include "game/SystemUtils.h"

#include <memory>

namespace host {
class ActivityIndicatorView;
class View;
} // namespace host

class SystemUtilsIOS : public SystemUtils {
public:
    // The page the share link points to: a setting, on a reserved domain that never resolves.
    static const char* const kShareLink;

    SystemUtilsIOS();
    ~SystemUtilsIOS() override;

    void share(int level) override;
    void reservedOperation1() override {}
    void reservedOperation2() override {}
    void reservedOperation3() override {}
    void logEvent(const char* name) override;
    void logEventWithParameter(const char* name, const char* key, const char* value) override;
    void endTimedEvent(const char* name) override;
    void fetchAd(const char* space, bool fullScreen) override;
    void displayAd(const char* space) override;
    void removeAd(const char* space) override;
    void showActivityIndicator() override;
    void hideActivityIndicator() override;

    bool isOverlayShown() const { return overlayShown; }
    const std::shared_ptr<host::View>& overlay() const { return overlayView; }
    const std::shared_ptr<host::ActivityIndicatorView>& spinner() const { return overlaySpinner; }

private:
    bool overlayShown = false;
    std::shared_ptr<host::View> overlayView;                     // held while shown
    std::shared_ptr<host::ActivityIndicatorView> overlaySpinner; // held while shown
};
