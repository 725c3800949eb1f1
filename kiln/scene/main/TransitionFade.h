// The fade transition: a colour layer covers the outgoing scene, the scenes swap while the screen
// is fully covered, and the layer uncovers the incoming scene.
#pragma once

#include "kiln/scene/main/TransitionScene.h"

#include <cstdint>

namespace kiln {

class TransitionFade : public TransitionScene {
public:
    // The tag of the covering layer, a child of the transition while it runs.
    static constexpr int kFadeLayerTag = static_cast<int32_t>(0xFADEFADEu);

    // Null when the transition cannot be made (see TransitionScene::initWithDuration).
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    // Through black.
    static TransitionFade* create(float duration, Scene* scene);

    void onEnter() override;
    void onExit() override;

protected:
    TransitionFade() = default;

    Color4B _color;
};

} // namespace kiln
