/*
 * Answers the social client's calls locally, recording each one with its arguments under the
 * "social" service. The two dialogs read the configured share result when called and deliver it
 * through performLater, so a completion runs at the end of the next run-loop turn, never inside
 * the call. canPresentShareDialog answers from the host setting, and handleOpenURL always answers
 * false.
 */
#include "host/SocialClient.h"

#include "host/CallRecorder.h"
#include "host/HostConfig.h"
#include "host/RunLoop.h"

namespace host {

namespace {

constexpr const char* kService = "social";
constexpr const char* kErrorText = "The operation couldn't be completed. (stand-in error)";
// What the native dialog hands back, in the words of the feed dialog's return URL.
constexpr const char* kSharedResults = "{shared = 1}";
constexpr const char* kNotSharedResults = "{shared = 0}";

} // namespace

bool SocialClient::canPresentShareDialog(const ShareLinkParameters& parameters)
{
    const bool can = hostConfig().nativeShareAvailable;
    // The answer is recorded alongside the parameters, so the record shows both what was asked and
    // what was said.
    CallRecorder::record(kService, "canPresentShareDialog",
                         {{"link", parameters.link},
                          {"name", parameters.name},
                          {"caption", parameters.caption},
                          {"description", parameters.linkDescription},
                          {"answer", can ? "yes" : "no"}});
    return can;
}

void SocialClient::presentShareDialog(const std::string& link, ShareCompletion completion)
{
    CallRecorder::record(kService, "presentShareDialog", {{"link", link}});
    // The result is read at call time and captured by value, so a setting changed before the next
    // turn does not alter this dialog.
    const ShareResult result = hostConfig().shareResult;
    RunLoop::main().performLater([completion = std::move(completion), result] {
        // An empty completion is allowed: the call is still recorded, and nothing is called back.
        if (!completion)
            return;
        if (result == ShareResult::Failed) {
            // The error string lives only for the call, so a completion that keeps it must copy
            // it.
            const std::string error = kErrorText;
            completion(&error, "");
        } else {
            // Only Completed yields the shared results; Cancelled hands back the not-shared
            // results, also with no error.
            completion(nullptr, result == ShareResult::Completed ? kSharedResults : kNotSharedResults);
        }
    });
}

void SocialClient::presentFeedDialog(const std::map<std::string, std::string>& parameters, FeedCompletion completion)
{
    // The feed parameters are recorded in key order, as the map holds them.
    CallRecorder::record(kService, "presentFeedDialog", {}, CallArguments(parameters.begin(), parameters.end()));
    const ShareResult result = hostConfig().shareResult;
    RunLoop::main().performLater([completion = std::move(completion), result] {
        if (!completion)
            return;
        switch (result) {
        case ShareResult::Completed:
            // Completed hands back a fixed return URL; Cancelled gives NotCompleted with an empty
            // URL and no error.
            completion(FeedDialogResult::Completed, "gorbel-share://done?shared=1", nullptr);
            break;
        case ShareResult::Cancelled:
            completion(FeedDialogResult::NotCompleted, "", nullptr);
            break;
        case ShareResult::Failed: {
            const std::string error = kErrorText;
            completion(FeedDialogResult::Error, "", &error);
            break;
        }
        }
    });
}

void SocialClient::activateApp() { CallRecorder::record(kService, "activateApp", {}); }

bool SocialClient::handleOpenURL(const std::string& url, const std::string& sourceApplication)
{
    CallRecorder::record(kService, "handleOpenURL", {{"url", url}, {"sourceApplication", sourceApplication}});
    return false;
}

} // namespace host
