#include "host/MotionManager.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventKeyboard.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/platform/ios/KLAccelerometerDispatcher.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiln;
using kiln::test::RGBA;

namespace {

// A layer that records what reaches its handlers.
class RecordingLayer : public Layer {
public:
    static RecordingLayer* create()
    {
        auto* layer = new RecordingLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch* touch, Event* event) override
    {
        calls.push_back("began");
        return Layer::onTouchBegan(touch, event);
    }
    void onTouchEnded(Touch*, Event*) override { calls.push_back("ended"); }
    void onTouchesBegan(const std::vector<Touch*>& touches, Event*) override
    {
        calls.push_back("touchesBegan:" + std::to_string(touches.size()));
    }
    void onAcceleration(Acceleration* a, Event*) override { calls.push_back("acceleration:" + std::to_string(int(a->x))); }
    void onKeyPressed(EventKeyboard::KeyCode, Event*) override { calls.push_back("keyPressed"); }
    void onKeyReleased(EventKeyboard::KeyCode, Event*) override { calls.push_back("keyReleased"); }

    std::vector<std::string> calls;
};

class LayerTest : public kiln::test::SceneTest {
protected:
    // Runs a scene holding node and brings it on stage.
    Scene* runWith(Node* node)
    {
        Scene* scene = Scene::create();
        scene->addChild(node);
        director->runWithScene(scene);
        ticks(2);
        return scene;
    }
    bool registered(const std::string& id) { return director->getEventDispatcher()->hasEventListener(id); }
};

TEST_F(LayerTest, ScenesAndLayersCoverTheWindow)
{
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    for (Node* node : {static_cast<Node*>(scene), static_cast<Node*>(layer)}) {
        EXPECT_EQ(node->getContentSize(), Size(1024, 768));
        EXPECT_EQ(node->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_TRUE(node->isIgnoreAnchorPointForPosition());
    }
    EXPECT_EQ(scene->getScene(), scene);
    scene->addChild(layer);
    EXPECT_EQ(layer->getScene(), scene);
    EXPECT_EQ(layer->getTouchMode(), Layer::ALL_AT_ONCE);
    EXPECT_TRUE(layer->isSwallowsTouches());
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    EXPECT_EQ(layer->getDescription(), "<Layer | Tag = -1>");
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
}

TEST_F(LayerTest, TouchListenerFollowsEnablingModeAndSwallowing)
{
    Layer* layer = Layer::create();
    const std::string& allAtOnce = EventListenerTouchAllAtOnce::LISTENER_ID;
    const std::string& oneByOne = EventListenerTouchOneByOne::LISTENER_ID;

    struct Row {
        const char* step;
        void (*apply)(Layer*);
        bool allAtOnce, oneByOne, swallows;
    };
    const Row rows[] = {
        {"enable in the default mode", [](Layer* l) { l->setTouchEnabled(true); }, true, false, false},
        {"enable again", [](Layer* l) { l->setTouchEnabled(true); }, true, false, false},
        {"one at a time", [](Layer* l) { l->setTouchMode(Layer::ONE_BY_ONE); }, false, true, true},
        {"stop swallowing", [](Layer* l) { l->setSwallowsTouches(false); }, false, true, false},
        {"disable", [](Layer* l) { l->setTouchEnabled(false); }, false, false, false},
        {"mode change while disabled", [](Layer* l) { l->setTouchMode(Layer::ALL_AT_ONCE); }, false, false, false},
    };
    EventListener* previous = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        row.apply(layer);
        EXPECT_EQ(registered(allAtOnce), row.allAtOnce);
        EXPECT_EQ(registered(oneByOne), row.oneByOne);
        EventListener* listener = layer->getTouchListener();
        ASSERT_EQ(listener != nullptr, row.allAtOnce || row.oneByOne);
        if (row.oneByOne) {
            EXPECT_EQ(static_cast<EventListenerTouchOneByOne*>(listener)->isSwallowTouches(), row.swallows);
        }
        if (std::string(row.step) == "enable again") {
            EXPECT_EQ(listener, previous);
        }
        previous = listener;
    }
}

TEST_F(LayerTest, TouchesReachTheHandlersOfARunningLayer)
{
    RecordingLayer* layer = RecordingLayer::create();
    layer->setTouchMode(Layer::ONE_BY_ONE);
    layer->setTouchEnabled(true);
    runWith(layer);

    // A listener after every node's: a plain one-by-one layer claims and swallows the touch.
    int later = 0;
    auto* behind = EventListenerTouchOneByOne::create();
    behind->onTouchBegan = [&later](Touch*, Event*) { return ++later > 0; };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 1);

    touch("began", 1, 100, 100);
    touch("ended", 1, 100, 100);
    EXPECT_EQ(layer->calls, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(later, 0);

    // All at once nothing is swallowed: one-by-one listeners see the touch first.
    layer->setTouchMode(Layer::ALL_AT_ONCE);
    touch("began", 2, 100, 100);
    EXPECT_EQ(layer->calls.back(), "touchesBegan:1");
    EXPECT_EQ(later, 1);
    director->getEventDispatcher()->removeEventListener(behind);
}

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

TEST_F(LayerTest, LayerColorFillsItsRectangleWithBlending)
{
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 128), 100, 50);
    ASSERT_NE(layer, nullptr);
    layer->setPosition(10, 20);
    EXPECT_EQ(layer->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(layer->getContentSize(), Size(100, 50));

    EXPECT_EQ(drawFrame(layer), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 4);
    // Layers ignore the anchor point: the lower-left corner sits at the position.
    for (auto [x, y] : {std::pair{10, 20}, {109, 69}, {60, 45}}) {
        const RGBA p = pixelAt(x, y);
        EXPECT_NEAR(p[0], 128, 1) << x << "," << y;
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
    }
    for (auto [x, y] : {std::pair{9, 45}, {110, 45}, {60, 19}, {60, 70}})
        EXPECT_EQ(pixelAt(x, y), (RGBA{0, 0, 0, 255})) << x << "," << y;

    // Colour and opacity reach all four corners.
    layer->setOpacity(255);
    layer->setColor(Color3B(0, 255, 0));
    for (int i = 0; i < 4; ++i) {
        const Color4F& c = layer->getSquareColors()[i];
        EXPECT_EQ((std::array<float, 4>{c.r, c.g, c.b, c.a}), (std::array<float, 4>{0, 1, 0, 1}));
    }
    clear();
    drawFrame(layer);
    EXPECT_EQ(pixelAt(60, 45), (RGBA{0, 255, 0, 255}));
}

TEST_F(LayerTest, LayerColorCornersFollowTheParentTransform)
{
    Node* parent = Node::create();
    parent->setPosition(300, 300);
    parent->setScale(2.0f);
    parent->setRotation(90.0f); // clockwise
    LayerColor* layer = LayerColor::create(Color4B(255, 255, 255, 255), 40, 20);
    parent->addChild(layer);
    drawFrame(parent);

    // (40, 0) lands at (300, 220) and (0, 20) at (340, 300).
    const Vec3* corners = layer->getWorldVertices();
    EXPECT_NEAR(corners[1].x, 300, 1e-3);
    EXPECT_NEAR(corners[1].y, 220, 1e-3);
    EXPECT_NEAR(corners[2].x, 340, 1e-3);
    EXPECT_NEAR(corners[2].y, 300, 1e-3);
    EXPECT_EQ(pixelAt(320, 260), (RGBA{255, 255, 255, 255}));
    for (auto [x, y] : {std::pair{320, 305}, {320, 215}, {295, 260}, {345, 260}})
        EXPECT_EQ(pixelAt(x, y), (RGBA{0, 0, 0, 255})) << x << "," << y;
}

} // namespace
