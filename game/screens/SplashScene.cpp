#include "game/screens/SplashScene.h"

#include "game/screens/Navigation.h"
#include "game/screens/ScreenArt.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Sprite.h"

const char* const SplashScene::MENU_ATLAS_NAMES[MENU_ATLAS_COUNT] = {"common", "main0", "main1"};

void SplashScene::buildScene(float width, float height)
{
    // The pictures only decorate: without them the screen still loads the sheets and moves on.
    kiln::Sprite* background = ScreenArt::picture("SplashScene", "splash.png");
    if (!background)
        return;
    background->setPosition(width / 2, height / 2);
    addChild(background);
    // The first step of 0.01 that covers the width; the picture has a width, so this ends.
    while (background->getBoundingBox().size.width < width)
        background->setScale(background->getScale() + 0.01f);

    kiln::Sprite* logo = ScreenArt::picture("SplashScene", "splash_logo.png");
    if (!logo)
        return;
    if (background->getScale() > 1.0f)
        logo->setScale(0.9f * background->getScale());
    const kiln::Size logoSize = logo->getBoundingBox().size;
    logo->setPosition(width - 0.7f * logoSize.width, height - 0.5f * logoSize.height);
    addChild(logo);
}

void SplashScene::onFrame(float)
{
    if (finished)
        return;
    const float t = getElapsedTime();
    if (!preloaded && t > 1.0f) {
        preloaded = true;
        preloadMenuAtlases();
    }
    if (t > 2.0f) {
        finished = true;
        Navigation::toMenu(*this);
    }
}

void SplashScene::preloadMenuAtlases()
{
    for (const char* name : MENU_ATLAS_NAMES)
        ScreenArt::loadSheet(this, name, "%s.pvr.gz");
}
