/*
 * Shows the backdrop, silences the music and asks for an ad. onFrame then waits until the screen's
 * clock passes delaySeconds and navigates once, guarded by finished.
 */
#include "game/screens/LoadingScene.h"

#include "game/SystemUtils.h"
#include "game/screens/LoadingBackdrop.h"
#include "game/screens/Navigation.h"
#include "kiln/scene/main/Scene.h"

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
    Navigation::toLevel(*this, level);
}
