#include "kiln/scene/main/TransitionFade.h"

#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/LayerColor.h"

namespace kiln {

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color)
{
    TransitionFade* transition = new TransitionFade();
    if (!transition->initWithDuration(duration, scene)) {
        delete transition;
        return nullptr;
    }
    transition->_color = Color4B(color.r, color.g, color.b, 0);
    transition->autorelease();
    return transition;
}

TransitionFade* TransitionFade::create(float duration, Scene* scene)
{
    return create(duration, scene, Color3B(0, 0, 0));
}

void TransitionFade::onEnter()
{
    TransitionScene::onEnter();

    LayerColor* layer = LayerColor::create(_color);
    if (!layer) {
        // Nothing to fade with: hand over at once rather than never.
        finish();
        return;
    }
    _inScene->setVisible(false);
    addChild(layer, 2, kFadeLayerTag);
    // The steps call back into the transition without retaining it: onExit stops them with the layer.
    layer->runAction(Sequence::create(FadeIn::create(_duration / 2.0f), CallFunc::create([this]() { hideOutShowIn(); }),
                                      FadeOut::create(_duration / 2.0f), CallFunc::create([this]() { finish(); })));
}

void TransitionFade::onExit()
{
    TransitionScene::onExit();
    // With cleanup, so that a transition that ends before its fade does leaves no action behind.
    removeChildByTag(kFadeLayerTag, true);
}

} // namespace kiln
