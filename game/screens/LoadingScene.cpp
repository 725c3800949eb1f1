#include "game/screens/LoadingScene.h"

#include "game/SystemUtils.h"
#include "game/play/GameScene.h"
#include "game/screens/LoadingBackdrop.h"
#include "kiln/scene/main/Scene.h"

LoadingScene* LoadingScene::create(int level)
{
    auto* screen = new LoadingScene(level);
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

kiln::Scene* LoadingScene::createScene(int level)
{
    kiln::Scene* scene = kiln::Scene::create();
    if (LoadingScene* screen = create(level))
        scene->addChild(screen);
    return scene;
}

void LoadingScene::buildScene(float w, float h)
{
    // The pictures only decorate the wait: without them the level still comes.
    if (LoadingBackdrop::build(this, "LoadingScene", w, h))
        LoadingBackdrop::addSpinner(this, "LoadingScene", w, h);
    playMusic(NO_MUSIC);
    SystemUtils::getInstance()->displayAd("Gorbel Inter");
}

void LoadingScene::onFrame(float)
{
    if (finished || !(getElapsedTime() > float(delaySeconds)))
        return;
    finished = true;
    changeScene(GameScene::createScene(level));
}
