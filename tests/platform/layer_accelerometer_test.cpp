// A layer's accelerometer switch reaching the device's accelerometer, whose samples come back to the
// layer as acceleration events; the keyboard listener beside it.
#include "host/MotionManager.h"
#include "kiln/platform/ios/KLAccelerometerDispatcher.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventKeyboard.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiln;
using kiln::test::LayerTest;
using kiln::test::RecordingLayer;

TEST_F(LayerTest, AccelerometerAndKeyboardListeners)
{
    RecordingLayer* layer = RecordingLayer::create();
    layer->setAccelerometerEnabled(true);
    // Not running yet: the interval is not passed on, so every sample still arrives below.
    layer->setAccelerometerInterval(10.0);
    layer->setKeyboardEnabled(true);
    layer->setKeyboardEnabled(true);
    EXPECT_TRUE(KLAccelerometerDispatcher::sharedAccelerometerDispather()->isAccelerometerEnabled());
    runWith(layer);

    auto sample = [](double x, double timestamp) {
        host::AccelerometerData data;
        data.x = data.y = x;
        data.z = -1.0;
        data.timestamp = timestamp;
        host::MotionManager::injectAccelerometerSample(data);
    };
    sample(1, 1.0);
    sample(1, 1.1);
    ASSERT_EQ(layer->calls.size(), 2u);
    EXPECT_EQ(layer->calls[0].rfind("acceleration", 0), 0u);

    // Running, the interval applies: a sample 0.1 s after the last is dropped.
    layer->setAccelerometerInterval(10.0);
    sample(1, 1.2);
    EXPECT_EQ(layer->calls.size(), 2u);

    EventKeyboard down(EventKeyboard::KeyCode::KEY_BACK, true);
    EventKeyboard up(EventKeyboard::KeyCode::KEY_BACK, false);
    director->getEventDispatcher()->dispatchEvent(&down);
    director->getEventDispatcher()->dispatchEvent(&up);
    EXPECT_EQ(layer->calls, (std::vector<std::string>{layer->calls[0], layer->calls[1], "keyPressed", "keyReleased"}));

    layer->setAccelerometerEnabled(false);
    layer->setKeyboardEnabled(false);
    EXPECT_FALSE(KLAccelerometerDispatcher::sharedAccelerometerDispather()->isAccelerometerEnabled());
    EXPECT_EQ(layer->getAccelerationListener(), nullptr);
    EXPECT_EQ(layer->getKeyboardListener(), nullptr);
    sample(1, 30.0);
    director->getEventDispatcher()->dispatchEvent(&down);
    EXPECT_EQ(layer->calls.size(), 4u);
}
