#include "kiln/scene/main/TransitionScene.h"

#include "kiln/core/Log.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/main/Director.h"

namespace kiln {

namespace {

void resetScene(Scene* scene, bool visible)
{
    scene->setVisible(visible);
    scene->setPosition(Vec2(0.0f, 0.0f));
    scene->setScale(1.0f);
    scene->setRotation(0.0f);
    scene->setAdditionalTransform(nullptr);
}

} // namespace

TransitionScene::~TransitionScene()
{
    if (_inScene)
        _inScene->release();
    if (_outScene)
        _outScene->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* scene)
{
    Director* director = Director::getInstance();
    Scene* running = director->getRunningScene();
    if (!scene || scene == running || scene->getTransitionInScene())
        return false;
    if (running && running->getTransitionInScene()) {
        log("A scene transition was refused: another one is still running.");
        return false;
    }
    if (!Scene::init())
        return false;

    _duration = duration;
    _inScene = scene;
    _inScene->retain();
    _outScene = running ? running : Scene::create();
    if (!_outScene)
        return false;
    _outScene->retain();
    sceneOrder();
    return true;
}

void TransitionScene::sceneOrder() { _isInSceneOnTop = true; }

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    Scene* first = _isInSceneOnTop ? _outScene : _inScene;
    Scene* second = _isInSceneOnTop ? _inScene : _outScene;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

void TransitionScene::onEnter()
{
    Scene::onEnter();
    _eventDispatcher->setEnabled(false);
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
}

void TransitionScene::onExit()
{
    Scene::onExit();
    _eventDispatcher->setEnabled(true);
    _outScene->onExit();
    if (_handedOver) {
        _inScene->onEnterTransitionDidFinish();
        return;
    }
    // Another scene replaced the transition before its end: the incoming scene leaves the stage
    // for good as well, with its actions and timers. Should the director run it next after all,
    // it enters it afresh.
    _inScene->onExitTransitionDidStart();
    _inScene->onExit();
    _inScene->cleanup();
    resetScene(_inScene, true);
    resetScene(_outScene, true);
    _cutShort = true;
}

void TransitionScene::cleanup()
{
    Scene::cleanup();
    // The director cleans up a transition only when it leaves for good, and the outgoing scene
    // never comes back: its actions and timers go with it.
    _outScene->cleanup();
}

void TransitionScene::finish()
{
    resetScene(_inScene, true);
    resetScene(_outScene, false);
    scheduleWithInterval(timerSelector(&TransitionScene::setNewScene), 0.0f);
}

void TransitionScene::setNewScene(float)
{
    unschedule(timerSelector(&TransitionScene::setNewScene));
    _handedOver = true;
    Director::getInstance()->replaceScene(_inScene);
    _outScene->setVisible(true);
}

void TransitionScene::hideOutShowIn()
{
    _inScene->setVisible(true);
    _outScene->setVisible(false);
}

} // namespace kiln
