// Set-up shared by the tests of scenes, layers, transitions, menus and progress timers: the sprite
// tests' drawing fixture plus a clock the test steps, display-link ticks, and touches fed through
// the director's view as the platform would.
#pragma once

#include "kiln/scene/input/Acceleration.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventKeyboard.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/Scene.h"
#include "tests/support/scene/DirectorFixture.h"
#include "tests/support/scene/SpriteFixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiln::test {

class SceneTest : public SpriteGLTest, protected DirectorClock {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        attachClock(director);
    }
};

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
    void onAcceleration(Acceleration* a, Event*) override
    {
        calls.push_back("acceleration:" + std::to_string(int(a->x)));
    }
    void onKeyPressed(EventKeyboard::KeyCode, Event*) override { calls.push_back("keyPressed"); }
    void onKeyReleased(EventKeyboard::KeyCode, Event*) override { calls.push_back("keyReleased"); }

    std::vector<std::string> calls;
};

class LayerTest : public SceneTest {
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

} // namespace kiln::test
