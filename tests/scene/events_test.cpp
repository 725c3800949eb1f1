// The event kinds besides touches: keyboard, acceleration and custom events, each reaching only its
// own listeners.
#include "kiln/scene/input/EventAcceleration.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventKeyboard.h"
#include "kiln/scene/input/EventListenerAcceleration.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/input/EventListenerKeyboard.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// Checks how the event dispatcher routes keyboard, acceleration and custom events, and how each
// listener kind decides whether it can be registered. Each test builds listeners with create(),
// registers them with a fixed priority, dispatches events that live on the stack and compares what
// the callbacks recorded. The fixture gives every test a fresh, enabled dispatcher. TearDown
// releases it and then empties PoolManager's current pool, so the listeners a test created do not
// carry over into the next one.
class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture owns the dispatcher through this one reference, and TearDown balances it
        // with release().
        dispatcher = new EventDispatcher();
        // Enabled explicitly so the tests do not depend on the dispatcher's initial state.
        dispatcher->setEnabled(true);
    }
    void TearDown() override
    {
        dispatcher->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    EventDispatcher* dispatcher = nullptr;
};

TEST_F(Events, ListenerKindsIdentifiersAndAvailability)
{
    // One listener kind per row: how to build it, and the type, listener ID and availability it
    // must report.
    struct Row {
        const char* name;
        std::function<EventListener*()> make;
        EventListener::Type type;
        const char* listenerID;
        bool available;
    };
    // Availability follows the callbacks that are set. A one-by-one touch listener needs
    // onTouchBegan, and onTouchMoved alone is not enough. onTouchesCancelled alone makes an
    // all-at-once listener available, and onKeyReleased alone a keyboard listener. An acceleration
    // listener counts as available even with a null callback, a custom one does not. A custom
    // listener's ID is its event name.
    const std::vector<Row> rows = {
        {"one-by-one, no began", [] { return EventListenerTouchOneByOne::create(); },
         EventListener::Type::TOUCH_ONE_BY_ONE, "__kl_touch_one_by_one", false},
        {"one-by-one, only moved",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             l->onTouchMoved = [](Touch*, Event*) {};
             return l;
         },
         EventListener::Type::TOUCH_ONE_BY_ONE, "__kl_touch_one_by_one", false},
        {"one-by-one, began",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             l->onTouchBegan = [](Touch*, Event*) { return true; };
             return l;
         },
         EventListener::Type::TOUCH_ONE_BY_ONE, "__kl_touch_one_by_one", true},
        {"all-at-once, none", [] { return EventListenerTouchAllAtOnce::create(); },
         EventListener::Type::TOUCH_ALL_AT_ONCE, "__kl_touch_all_at_once", false},
        {"all-at-once, cancelled",
         [] {
             auto* l = EventListenerTouchAllAtOnce::create();
             l->onTouchesCancelled = [](const std::vector<Touch*>&, Event*) {};
             return l;
         },
         EventListener::Type::TOUCH_ALL_AT_ONCE, "__kl_touch_all_at_once", true},
        {"keyboard, none", [] { return EventListenerKeyboard::create(); }, EventListener::Type::KEYBOARD,
         "__kl_keyboard", false},
        {"keyboard, released",
         [] {
             auto* l = EventListenerKeyboard::create();
             l->onKeyReleased = [](EventKeyboard::KeyCode, Event*) {};
             return l;
         },
         EventListener::Type::KEYBOARD, "__kl_keyboard", true},
        {"acceleration, empty callback", [] { return EventListenerAcceleration::create(nullptr); },
         EventListener::Type::ACCELERATION, "__kl_acceleration", true},
        {"custom, empty callback", [] { return EventListenerCustom::create("tick", nullptr); },
         EventListener::Type::CUSTOM, "tick", false},
        {"custom", [] { return EventListenerCustom::create("tick", [](EventCustom*) {}); }, EventListener::Type::CUSTOM,
         "tick", true},
    };
    for (const Row& row : rows) {
        // Each row builds a new listener, so no state carries between rows.
        EventListener* listener = row.make();
        EXPECT_EQ(listener->getType(), row.type) << row.name;
        EXPECT_EQ(listener->getListenerID(), row.listenerID) << row.name;
        EXPECT_EQ(listener->checkAvailable(), row.available) << row.name;
        // A listener starts paused and enabled before any dispatcher has seen it.
        EXPECT_TRUE(listener->isPaused()) << row.name;
        EXPECT_TRUE(listener->isEnabled()) << row.name;

        // Only an available listener is registered.
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        // Registering an unavailable listener is skipped without error: it stays unregistered and
        // its ID never appears in the dispatcher.
        EXPECT_EQ(listener->isRegistered(), row.available) << row.name;
        EXPECT_EQ(dispatcher->hasEventListener(row.listenerID), row.available) << row.name;
        dispatcher->removeEventListener(listener);
        // After removal no entry is left under the ID for any row, including the rows that were
        // never added.
        EXPECT_FALSE(dispatcher->hasEventListener(row.listenerID)) << row.name;

        // A clone is of the same kind and as available.
        EventListener* copy = listener->clone();
        // Availability comes from the callbacks, so a clone that reports the same availability
        // must have carried them over.
        ASSERT_NE(copy, nullptr) << row.name;
        EXPECT_NE(copy, listener);
        EXPECT_EQ(copy->getType(), row.type) << row.name;
        EXPECT_EQ(copy->getListenerID(), row.listenerID) << row.name;
        EXPECT_EQ(copy->checkAvailable(), row.available) << row.name;
    }
}

TEST_F(Events, KeyboardRoutesPressedAndReleasedWhenSet)
{
    std::vector<std::string> log;
    // Registered at priority 1, and the log shows it is called before the priority-2 listener for
    // the same key press.
    auto* both = EventListenerKeyboard::create();
    both->onKeyPressed = [&](EventKeyboard::KeyCode key, Event*) { log.push_back("down " + std::to_string(int(key))); };
    both->onKeyReleased = [&](EventKeyboard::KeyCode key, Event*) { log.push_back("up " + std::to_string(int(key))); };
    // Has no onKeyReleased, so key releases pass it by.
    auto* pressOnly = EventListenerKeyboard::create();
    pressOnly->onKeyPressed = [&](EventKeyboard::KeyCode, Event*) { log.push_back("press only"); };
    dispatcher->addEventListenerWithFixedPriority(both, 1);
    dispatcher->addEventListenerWithFixedPriority(pressOnly, 2);

    // The flag is true for pressed and false for released: ESCAPE goes down, SPACE comes up.
    EventKeyboard down(EventKeyboard::KeyCode::KEY_ESCAPE, true);
    EventKeyboard up(EventKeyboard::KeyCode::KEY_SPACE, false);
    dispatcher->dispatchEvent(&down);
    dispatcher->dispatchEvent(&up);
    const std::string escape = std::to_string(int(EventKeyboard::KeyCode::KEY_ESCAPE));
    const std::string space = std::to_string(int(EventKeyboard::KeyCode::KEY_SPACE));
    // The press reaches both listeners in priority order, and the release reaches only the one
    // with onKeyReleased, giving three entries.
    EXPECT_EQ(log, (std::vector<std::string>{"down " + escape, "press only", "up " + space}));
}

TEST_F(Events, AccelerationListenerGetsTheEventsCopyOfTheSample)
{
    Acceleration seen;
    Acceleration* pointer = nullptr;
    // Keeps both a copy of the sample and the pointer the dispatcher passed, to tell which storage
    // the callback sees.
    auto* listener = EventListenerAcceleration::create([&](Acceleration* acc, Event*) {
        seen = *acc;
        pointer = acc;
    });
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    // The arguments are x, y, z and timestamp, as the checks below read them back.
    Acceleration sample(0.25, -0.5, 1.0, 12.5);
    EventAcceleration event(sample);
    sample.x = 9; // the event holds its own copy
    dispatcher->dispatchEvent(&event);
    // The callback's pointer is the event's own sample, not the local one changed above.
    EXPECT_EQ(pointer, event.getAcceleration());
    // Seeing 0.25 rather than 9 confirms the copy was taken when the event was built.
    EXPECT_DOUBLE_EQ(seen.x, 0.25);
    EXPECT_DOUBLE_EQ(seen.y, -0.5);
    EXPECT_DOUBLE_EQ(seen.z, 1.0);
    EXPECT_DOUBLE_EQ(seen.timestamp, 12.5);
}

TEST_F(Events, CustomEventsMatchByNameAndCarryUserData)
{
    std::vector<std::string> log;
    // Lives on the stack; the event stores only its address, which the tick callback casts back to
    // int.
    int data = 7;
    auto* tick = EventListenerCustom::create(
        "tick", [&](EventCustom* e) { log.push_back("tick " + std::to_string(*static_cast<int*>(e->getUserData()))); });
    auto* tock = EventListenerCustom::create("tock", [&](EventCustom*) { log.push_back("tock"); });
    dispatcher->addEventListenerWithFixedPriority(tick, 1);
    // Both listeners share priority 1, yet only the one whose name matches the event's is called.
    dispatcher->addEventListenerWithFixedPriority(tock, 1);
    EventCustom event("tick");
    event.setUserData(&data);
    dispatcher->dispatchEvent(&event);
    // An event name with no listeners is dispatched without effect, so the log keeps its single
    // entry.
    EventCustom nobody("nobody");
    dispatcher->dispatchEvent(&nobody);
    EXPECT_EQ(log, (std::vector<std::string>{"tick 7"}));
    EXPECT_EQ(event.getCurrentTarget(), nullptr); // a fixed-priority listener has no node
}

TEST_F(Events, CustomEventNamedLikeABuiltInGroupReachesNoListenerOfAnotherKind)
{
    int keys = 0, customs = 0;
    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyPressed = [&](EventKeyboard::KeyCode, Event*) { ++keys; };
    auto* touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [](Touch*, Event*) { return true; };
    // Its name equals the keyboard listeners' ID, so both sit under the same key in the
    // dispatcher.
    auto* custom = EventListenerCustom::create("__kl_keyboard", [&](EventCustom*) { ++customs; });
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    dispatcher->addEventListenerWithFixedPriority(touch, 1);
    dispatcher->addEventListenerWithFixedPriority(custom, 2);

    // These custom events are named like the keyboard and one-by-one touch IDs.
    EventCustom asKeyboard("__kl_keyboard");
    EventCustom asTouch("__kl_touch_one_by_one");
    dispatcher->dispatchEvent(&asKeyboard);
    dispatcher->dispatchEvent(&asTouch); // the touch listener has no generic entry point
    // For the keyboard-named event only the custom listener ran, even though the keyboard listener
    // sits under the same ID. The touch-named event called nothing.
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(customs, 1);

    EventKeyboard key(EventKeyboard::KeyCode::KEY_ENTER, true);
    // A real keyboard event reaches the keyboard listener and leaves alone the custom listener
    // that shares its ID.
    dispatcher->dispatchEvent(&key);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(customs, 1);
}

} // namespace
