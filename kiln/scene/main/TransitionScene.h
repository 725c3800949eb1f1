// A scene that the director runs in place of the next scene for a while: it holds the scene that
// was running and the one that will run, draws both, animates between them and finally hands the
// incoming scene to the director. Touches reach neither scene while it runs.
#pragma once

#include "kiln/scene/main/Scene.h"

namespace kiln {

class TransitionScene : public Scene {
public:
    ~TransitionScene() override;

    // The incoming scene, and the running scene (or a new empty one) as the outgoing scene. False
    // for a null scene, for the scene that already runs, for another transition, and while a
    // transition runs: a second one would take the first as its outgoing scene and lose a scene.
    bool initWithDuration(float duration, Scene* scene);

    // Sets the incoming scene to be drawn over the outgoing one.
    virtual void sceneOrder();

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Null once the transition was cut short (left before it handed over): the director then
    // enters whatever comes next itself.
    Scene* getTransitionInScene() const override { return _cutShort ? nullptr : _inScene; }

    // Resets both scenes and hands the incoming one to the director at the next scheduler step.
    void finish();
    // Shows the incoming scene and hides the outgoing one.
    void hideOutShowIn();

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }
    bool isInSceneOnTop() const { return _isInSceneOnTop; }

protected:
    TransitionScene() = default;

    Scene* _inScene = nullptr;  // retained
    Scene* _outScene = nullptr; // retained
    float _duration = 0.0f;
    bool _isInSceneOnTop = false;

private:
    // The incoming scene was handed to the director; until then, leaving cuts the transition short.
    bool _handedOver = false;
    bool _cutShort = false;

    void setNewScene(float delta);
};

} // namespace kiln
