// Scenes and layers: covering the window, the layer's touch listener and accelerometer switch, and
// the colour layer's fill.
#include "kiln/scene/input/Accelerometer.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventKeyboard.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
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

using kiln::test::LayerTest;
using kiln::test::RecordingLayer;

// The accelerometer the platform would install, recording what layers ask of it.
class RecordingAccelerometer : public Accelerometer {
public:
    // Each call is recorded as text so the test can compare the whole sequence at once.
    void setEnabled(bool enabled) override { calls.push_back(enabled ? "on" : "off"); }
    // The cast to int truncates, so 3.0 is recorded as "interval 3".
    void setInterval(float seconds) override { calls.push_back("interval " + std::to_string(int(seconds))); }
    std::vector<std::string> calls;
};

TEST_F(LayerTest, ScenesAndLayersCoverTheWindow)
{
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    for (Node* node : {static_cast<Node*>(scene), static_cast<Node*>(layer)}) {
        // Both take the fixture's window size. Their anchor is centred, but position ignores it.
        EXPECT_EQ(node->getContentSize(), Size(1024, 768));
        EXPECT_EQ(node->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_TRUE(node->isIgnoreAnchorPointForPosition());
    }
    // A scene is its own scene, and a layer added to it finds the scene through its parent.
    EXPECT_EQ(scene->getScene(), scene);
    scene->addChild(layer);
    EXPECT_EQ(layer->getScene(), scene);
    // By default a layer is in all-at-once mode with swallowing on, but it is disabled and has no
    // listener until it is enabled.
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
    // The rows run in order on one layer, so each row starts from the state the previous rows
    // left. Switching to one-by-one while enabled installs a one-by-one listener that takes the
    // layer's swallow flag, true by default. Disabling removes the listener, and a mode change
    // while disabled registers nothing.
    const Row rows[] = {
        {"enable in the default mode", [](Layer* l) { l->setTouchEnabled(true); }, true, false, false},
        {"enable again", [](Layer* l) { l->setTouchEnabled(true); }, true, false, false},
        {"one at a time", [](Layer* l) { l->setTouchMode(Layer::ONE_BY_ONE); }, false, true, true},
        {"stop swallowing", [](Layer* l) { l->setSwallowsTouches(false); }, false, true, false},
        {"disable", [](Layer* l) { l->setTouchEnabled(false); }, false, false, false},
        {"mode change while disabled", [](Layer* l) { l->setTouchMode(Layer::ALL_AT_ONCE); }, false, false, false},
    };
    // Lets the test check that enabling again keeps the same listener object instead of
    // registering a new one.
    EventListener* previous = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        row.apply(layer);
        EXPECT_EQ(registered(allAtOnce), row.allAtOnce);
        EXPECT_EQ(registered(oneByOne), row.oneByOne);
        EventListener* listener = layer->getTouchListener();
        // When no listener is expected, this stops the row before the cast below.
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
    // Touch listeners take effect once the layer is running.
    runWith(layer);

    // A listener after every node's: a plain one-by-one layer claims and swallows the touch.
    int later = 0;
    // At fixed priority 1 this listener comes after the layer's listener. Its began handler claims
    // every touch and counts it.
    auto* behind = EventListenerTouchOneByOne::create();
    behind->onTouchBegan = [&later](Touch*, Event*) { return ++later > 0; };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 1);

    touch("began", 1, 100, 100);
    touch("ended", 1, 100, 100);
    EXPECT_EQ(layer->calls, (std::vector<std::string>{"began", "ended"}));
    // The one-by-one layer swallowed touch 1, so the later listener never saw it.
    EXPECT_EQ(later, 0);

    // All at once nothing is swallowed: one-by-one listeners see the touch first.
    layer->setTouchMode(Layer::ALL_AT_ONCE);
    touch("began", 2, 100, 100);
    // The layer's all-at-once handler records the touch as touchesBegan:1, while the later
    // one-by-one listener has already counted it.
    EXPECT_EQ(layer->calls.back(), "touchesBegan:1");
    EXPECT_EQ(later, 1);
    // Removed so the counting listener, which holds a reference to a local, does not outlive this
    // test in the dispatcher.
    director->getEventDispatcher()->removeEventListener(behind);
}

TEST_F(LayerTest, TheAccelerometerSwitchReachesTheInstalledAccelerometer)
{
    RecordingAccelerometer accelerometer;
    // The recorder is a local, so it is uninstalled at the end, before the expected calls are
    // checked.
    setAccelerometer(&accelerometer);
    RecordingLayer* layer = RecordingLayer::create();
    layer->setAccelerometerEnabled(true);
    layer->setAccelerometerEnabled(true);
    layer->setAccelerometerInterval(2.0); // not running: kept from the device
    runWith(layer);
    layer->setAccelerometerInterval(3.0);
    layer->setAccelerometerEnabled(false);
    layer->setAccelerometerInterval(4.0); // off: nothing to time
    setAccelerometer(nullptr);
    // Two enables give one "on". "interval 2", set before running, never arrives, nor does
    // "interval 4", set after "off".
    EXPECT_EQ(accelerometer.calls, (std::vector<std::string>{"on", "interval 3", "off"}));
}

TEST_F(LayerTest, LayerColorFillsItsRectangleWithBlending)
{
    // The create call can return null, so it is asserted before use.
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
    // One pixel past each edge stays black.
    for (auto [x, y] : {std::pair{9, 45}, {110, 45}, {60, 19}, {60, 70}})
        EXPECT_EQ(pixelAt(x, y), (RGBA{0, 0, 0, 255})) << x << "," << y;

    // Colour and opacity reach all four corners.
    layer->setOpacity(255);
    layer->setColor(Color3B(0, 255, 0));
    for (int i = 0; i < 4; ++i) {
        const Color4F& c = layer->getSquareColors()[i];
        EXPECT_EQ((std::array<float, 4>{c.r, c.g, c.b, c.a}), (std::array<float, 4>{0, 1, 0, 1}));
    }
    // Redrawn on a cleared frame, the fill is now fully opaque green.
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
    // The frame is drawn before the corners are read.
    drawFrame(parent);

    // (40, 0) lands at (300, 220) and (0, 20) at (340, 300).
    const Vec3* corners = layer->getWorldVertices();
    EXPECT_NEAR(corners[1].x, 300, 1e-3);
    EXPECT_NEAR(corners[1].y, 220, 1e-3);
    EXPECT_NEAR(corners[2].x, 340, 1e-3);
    EXPECT_NEAR(corners[2].y, 300, 1e-3);
    // The centre of the turned rectangle is white.
    EXPECT_EQ(pixelAt(320, 260), (RGBA{255, 255, 255, 255}));
    // Each point is 5 pixels beyond one side of the turned rectangle.
    for (auto [x, y] : {std::pair{320, 305}, {320, 215}, {295, 260}, {345, 260}})
        EXPECT_EQ(pixelAt(x, y), (RGBA{0, 0, 0, 255})) << x << "," << y;
}

} // namespace
