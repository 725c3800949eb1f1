// The text-input dispatcher: text goes to the focused receiver, notifications to every receiver.
#include "kiln/scene/input/IMEDispatcher.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using namespace kiln;

namespace {

// Records every call it receives as one string in log, so a test can compare the exact order of
// text and keyboard calls that one receiver heard.
class Receiver : public IMEDelegate {
public:
    // The string is built from text and length, so bytes past length are never read even when the
    // text has no terminator.
    void insertText(const char* text, size_t length) override { log.push_back("insert:" + std::string(text, length)); }
    void deleteBackward() override { log.push_back("delete"); }
    void keyboardWillShow(IMEKeyboardNotificationInfo& info) override
    {
        // The logged height is the end frame's height truncated to int, e.g. "willShow:300" for
        // Rect(0, 0, 1024, 300).
        log.push_back("willShow:" + std::to_string(static_cast<int>(info.end.size.height)));
        // onWillShow lets a test run code, such as detaching another receiver, in the middle of a
        // notification.
        if (onWillShow)
            onWillShow();
    }
    void keyboardDidHide(IMEKeyboardNotificationInfo&) override { log.push_back("didHide"); }

    std::vector<std::string> log;
    std::function<void()> onWillShow;
};

TEST(IMEDispatcherTest, NothingHappensWithoutReceivers)
{
    IMEDispatcher* dispatcher = IMEDispatcher::sharedDispatcher();
    // The test expects repeated calls to return the same instance, so receivers attached in one
    // test are still attached in the next unless detached.
    EXPECT_EQ(dispatcher, IMEDispatcher::sharedDispatcher());
    IMEKeyboardNotificationInfo info;
    dispatcher->dispatchInsertText("abc", 3);
    // A null text pointer with a nonzero length must return without reading anything.
    dispatcher->dispatchInsertText(nullptr, 3);
    dispatcher->dispatchDeleteBackward();
    dispatcher->dispatchKeyboardWillShow(info);
    dispatcher->dispatchKeyboardDidHide(info);
    EXPECT_EQ(dispatcher->getFocusedDelegate(), nullptr);
}

TEST(IMEDispatcherTest, TextGoesToTheFocusNotificationsToAll)
{
    IMEDispatcher* dispatcher = IMEDispatcher::sharedDispatcher();
    Receiver focused, other;
    dispatcher->attachDelegate(&focused);
    dispatcher->attachDelegate(&other);

    // With no focused receiver the text reaches neither receiver, as the expected logs show.
    dispatcher->dispatchInsertText("ignored", 7); // no focus yet
    dispatcher->setFocusedDelegate(&focused);
    const char bytes[] = {'h', 'i', '!', 'X'}; // not terminated: only the length counts
    // A length of 3 takes "hi!" and leaves the 'X'.
    dispatcher->dispatchInsertText(bytes, 3);
    // Neither a zero length nor a null pointer adds an insert entry to the focused log.
    dispatcher->dispatchInsertText(bytes, 0);
    dispatcher->dispatchInsertText(nullptr, 2);
    dispatcher->dispatchDeleteBackward();

    // A receiver that detaches the other one while being told: the other hears nothing more.
    focused.onWillShow = [&]() { dispatcher->detachDelegate(&other); };
    IMEKeyboardNotificationInfo info;
    info.end = Rect(0, 0, 1024, 300);
    // focused was attached first, so it hears this first and detaches other before other is told;
    // other's log therefore stays empty.
    dispatcher->dispatchKeyboardWillShow(info);
    dispatcher->dispatchKeyboardDidHide(info);

    EXPECT_EQ(focused.log, (std::vector<std::string>{"insert:hi!", "delete", "willShow:300", "didHide"}));
    EXPECT_TRUE(other.log.empty());

    // Detaching the focused receiver also clears the focus, leaving the shared dispatcher without
    // pointers to these locals once they go out of scope.
    dispatcher->detachDelegate(&focused);
    EXPECT_EQ(dispatcher->getFocusedDelegate(), nullptr);
}

} // namespace
