// The social network's client, standing in for the platform's: the native share dialog (when it can
// be shown), the web feed dialog, the app-activation report and the hand-back of incoming URLs.
// Nothing leaves the machine and no browser opens: a dialog records the post and completes on a
// later turn of the run loop with the result the host settings choose (--share-result: cancelled
// unless set); every call is recorded (host/CallRecorder.h, service "social"). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace host {

struct ShareLinkParameters {
    std::string link;
    std::string name;
    std::string caption;
    std::string linkDescription;
};

enum class FeedDialogResult { Completed, NotCompleted, Error };

class SocialClient {
public:
    // error: the error's description, or null; results: what the dialog returned, "{shared = 1}" when
    // the link was posted and "{shared = 0}" when the dialog was cancelled.
    using ShareCompletion = std::function<void(const std::string* error, const std::string& results)>;
    // error is set only with FeedDialogResult::Error.
    using FeedCompletion =
        std::function<void(FeedDialogResult result, const std::string& url, const std::string* error)>;

    // Whether the native dialog can share these: the host setting --native-share (false by default).
    static bool canPresentShareDialog(const ShareLinkParameters& parameters);
    static void presentShareDialog(const std::string& link, ShareCompletion completion);
    // The web feed dialog with its parameters ("name", "caption", "description", "link").
    static void presentFeedDialog(const std::map<std::string, std::string>& parameters, FeedCompletion completion);
    static void activateApp();
    // Incoming URLs are never acted on: recorded and answered false.
    static bool handleOpenURL(const std::string& url, const std::string& sourceApplication);
};

} // namespace host
