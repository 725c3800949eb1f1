/*
 * Implements the shared screen base. The constructor connects a one-by-one touch listener to the
 * virtual handle* hooks. init schedules update and builds the screen. update advances elapsedTime,
 * retries any deferred scene change, and then runs onFrame. The music cross-fade is a small state
 * machine in onFrame, driven by fadingOut, fadingIn, fadeStartTime and fadeDuration, which
 * crossFadeMusic sets up. changeScene hands the next scene to the director behind a fade, or keeps
 * it in deferredScene while this screen is still fading in, so that update retries it each frame;
 * currentMusicTrack is static and shared by every screen.
 */
#include "game/screens/BaseScene.h"

#include "game/Preferences.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/core/Log.h"
#include "kiln/core/Scheduler.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/main/TransitionFade.h"
#include "kiln/scene/sprites/Sprite.h"

#include <cstring>

using KilnAudio::SimpleAudioEngine;

namespace {

// Length of the scene-change fade passed to TransitionFade, in seconds.
constexpr float kSceneFadeSeconds = 1.0f;
// The shortest fade phase: a zero length would make the fade fraction 0/0 on its first frame.
constexpr float kShortestFade = 1.1920929e-7f;

} // namespace

// Starts as NO_MUSIC, so the first playMusic call for the menu or game track never returns early
// on the same-track check.
int BaseScene::currentMusicTrack = BaseScene::NO_MUSIC;

BaseScene::BaseScene()
{
    touchListener = kiln::EventListenerTouchOneByOne::create();
    // Held by this screen until the destructor removes it from the dispatcher and releases it.
    touchListener->retain();
    touchListener->setSwallowTouches(true);
    // The lambdas capture this, so the listener must leave the dispatcher before the screen is
    // destroyed; the destructor does that first.
    touchListener->onTouchBegan = [this](kiln::Touch* t, kiln::Event* e) { return onTouchBegan(t, e); };
    touchListener->onTouchMoved = [this](kiln::Touch* t, kiln::Event* e) { onTouchMoved(t, e); };
    touchListener->onTouchEnded = [this](kiln::Touch* t, kiln::Event* e) { onTouchEnded(t, e); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);
}

BaseScene::~BaseScene()
{
    _eventDispatcher->removeEventListener(touchListener);
    // deferredScene is set only by changeScene and cleared by update, so a non-null value here
    // still holds the reference taken for it.
    touchListener->release();
    if (deferredScene)
        deferredScene->release();
}

bool BaseScene::init()
{
    if (!Layer::init())
        return false;
    schedule(kiln::timerSelector(&BaseScene::update));
    const kiln::Size size = kiln::Director::getInstance()->getWinSize();
    // Truncated to whole points, e.g. a width of 1136.7 gives 1136.
    sceneWidth = int(size.width);
    sceneHeight = int(size.height);
    // Runs after sceneWidth and sceneHeight are set, so an override can already read them.
    buildScene(size.width, size.height);
    return true;
}

void BaseScene::update(float dt)
{
    elapsedTime += dt;
    // While a change waits, each frame tries the fade again. Once the director accepts it, the
    // scene is released and the pointer cleared so the fade is not started twice.
    if (deferredScene && startFade(deferredScene)) {
        deferredScene->release();
        deferredScene = nullptr;
    }
    onFrame(dt);
}

// Each listener callback forwards to a handle* virtual. Only began, moved and ended are bound by
// the constructor.
bool BaseScene::onTouchBegan(kiln::Touch* touch, kiln::Event* event) { return handleTouchBegan(touch, event); }
void BaseScene::onTouchMoved(kiln::Touch* touch, kiln::Event* event) { handleTouchMoved(touch, event); }
void BaseScene::onTouchEnded(kiln::Touch* touch, kiln::Event* event) { handleTouchEnded(touch, event); }
void BaseScene::onTouchCancelled(kiln::Touch* touch, kiln::Event* event) { handleTouchCancelled(touch, event); }

void BaseScene::buildScene(float, float) {}
void BaseScene::reservedHook() {}
// The default claims no touch, so a screen that does not override it never receives the moves or
// the end.
bool BaseScene::handleTouchBegan(kiln::Touch*, kiln::Event*) { return false; }
void BaseScene::handleTouchMoved(kiln::Touch*, kiln::Event*) {}
void BaseScene::handleTouchEnded(kiln::Touch*, kiln::Event*) {}
void BaseScene::handleTouchCancelled(kiln::Touch*, kiln::Event*) {}

void BaseScene::onFrame(float)
{
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    if (fadingOut) {
        // A start of 0 marks a phase that has not begun. The first frame of the fade-out stamps
        // the current clock.
        if (fadeStartTime == 0.0f)
            fadeStartTime = elapsedTime;
        // Fraction of the phase elapsed, e.g. 0.5 s into a 2 s fade gives t = 0.25 and a volume of
        // 0.75.
        float t = (elapsedTime - fadeStartTime) / fadeDuration;
        // Clamped so the volume ends at exactly 0. The same frame ends the fade-out.
        if (t > 1.0f) {
            t = 1.0f;
            fadingOut = false;
        }
        audio->setBackgroundMusicVolume(1.0f - t);
        // At the end of the fade-out the old music stops, the next path plays once unless it is
        // empty, and the fade-in starts from this frame's clock with the volume at 0.
        if (!fadingOut) {
            audio->stopBackgroundMusic();
            if (nextMusicPath[0] != '\0')
                audio->playBackgroundMusic(nextMusicPath, false);
            fadingIn = true;
            fadeStartTime = elapsedTime;
        }
    } else if (fadingIn) {
        float t = (elapsedTime - fadeStartTime) / fadeDuration;
        if (t > 1.0f) {
            t = 1.0f;
            fadingIn = false;
        }
        // The volume rises linearly from 0 to 1 over fadeDuration.
        audio->setBackgroundMusicVolume(t);
    }
}

bool BaseScene::isTouchInside(kiln::Node* node, kiln::Touch* touch) const
{
    if (!node || !touch)
        return false;
    const kiln::Size size = node->getBoundingBox().size;
    const kiln::Vec2 p = node->convertTouchToNodeSpace(touch);
    // Points on the edge count as outside.
    return p.x > 0.0f && p.x < size.width && p.y > 0.0f && p.y < size.height;
}

bool BaseScene::startFade(kiln::Scene* next)
{
    kiln::TransitionFade* fade = kiln::TransitionFade::create(kSceneFadeSeconds, next);
    // A null fade is reported as failure. changeScene then defers or drops the request, and update
    // retries on the next frame.
    if (!fade)
        return false;
    kiln::Director::getInstance()->replaceScene(fade);
    return true;
}

void BaseScene::changeScene(kiln::Scene* next)
{
    // Only logged. sceneChangeRequested stays false, so a later valid call still works.
    if (!next) {
        kiln::log("BaseScene: no scene to change to");
        return;
    }
    // A second change from the same screen (a second tap, a late callback) would build a scene for
    // nothing and take the first one back, or stack a transition on the running one.
    if (sceneChangeRequested) {
        kiln::log("BaseScene: this screen is already changing scene; the later change is ignored");
        return;
    }
    // Replacing a scene that is still pending releases it, and with it this screen: keep the
    // screen alive until the frame ends.
    retain();
    autorelease();
    // Only a started fade marks the request. A failed start with no fade-in to wait on leaves the
    // screen free to try again.
    if (startFade(next)) {
        sceneChangeRequested = true;
        return;
    }
    // Another transition runs. If it is bringing this screen in, the change waits for it to end;
    // if it is taking this screen out, a change is already under way and this one is dropped.
    kiln::Scene* running = kiln::Director::getInstance()->getRunningScene();
    // Both scenes must exist. A screen not yet in a scene falls through to the drop.
    if (running && getScene() && running->getTransitionInScene() == getScene()) {
        sceneChangeRequested = true;
        // deferredScene holds a reference, released by update once the fade starts or by the
        // destructor.
        kiln::setRetained(deferredScene, next);
        return;
    }
    kiln::log("BaseScene: a scene change is already under way; this one is dropped");
}

void BaseScene::playMusic(int track)
{
    // With the music off, even the track is not recorded, so currentMusicTrack keeps the last
    // track actually started.
    if (!Preferences::getInstance()->isMusicOn())
        return;
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    // The same track still playing is left alone, so returning to a screen does not restart it.
    if (track == currentMusicTrack && audio->isBackgroundMusicPlaying())
        return;
    currentMusicTrack = track;
    audio->stopBackgroundMusic();
    // Resets the volume, which a cross-fade may have left below 1.
    audio->setBackgroundMusicVolume(1.0f);
    if (track == GAME_MUSIC)
        audio->playBackgroundMusic("audio/game.mp3", true);
    else if (track == MENU_MUSIC)
        audio->playBackgroundMusic("audio/bg.mp3", true);
}

unsigned int BaseScene::playEffect(const char* path, bool loop)
{
    if (!Preferences::getInstance()->isSoundOn())
        return 0;
    const unsigned int id = SimpleAudioEngine::getInstance()->playEffect(path, loop, 1.0f, 0.0f, 1.0f);
    // The game treats 0 as "no sound", and restarts a loop only when its id is 0.
    if (id == SimpleAudioEngine::EFFECT_NOT_LOADED || id == SimpleAudioEngine::EFFECT_NO_SOURCE)
        return 0;
    return id;
}

void BaseScene::stopEffect(unsigned int soundId)
{
    // 0 is what playEffect returns for no sound, so it is never passed on.
    if (soundId != 0)
        SimpleAudioEngine::getInstance()->stopEffect(soundId);
}

void BaseScene::crossFadeMusic(const char* nextPath, float duration)
{
    if (!Preferences::getInstance()->isMusicOn())
        return;
    // Null is treated as an empty path: the music fades out and back in with nothing new playing.
    const char* path = nextPath ? nextPath : "";
    // The path and its terminator must fit the 300-byte buffer, so 299 characters is the longest
    // path accepted.
    if (std::strlen(path) >= sizeof nextMusicPath) {
        kiln::log("BaseScene: music path too long for a cross-fade: %.40s...", path);
        return;
    }
    // Zero, negative or NaN durations all fail the test and use the tiny floor. The fade-out then
    // ends on its second frame.
    fadeDuration = duration > 0.0f ? duration : kShortestFade;
    std::strcpy(nextMusicPath, path);
    // Restarts the fade-out even mid-fade. onFrame checks fadingOut first, so a fade-in under way
    // is suspended.
    fadingOut = true;
    fadeStartTime = 0.0f;
}

void BaseScene::placeLever(kiln::Node* panel, kiln::Sprite* off, kiln::Sprite* on, float x, float y, float gap)
{
    off->setPosition(x, y);
    panel->addChild(off);
    on->setFlippedX(true);
    // E.g. gap 0.865 and an off lever 40 points wide put the on lever 34.6 points to the left.
    on->setPosition(x - gap * off->getBoundingBox().size.width, y);
    panel->addChild(on);
    // showLever finds the on lever through this user data.
    off->setUserData(on);
}

void BaseScene::showLever(kiln::Node* offLever, kiln::Node* onLabel, bool on)
{
    if (!offLever || !onLabel)
        return;
    offLever->setVisible(!on);
    // A lever without user data shows or hides only its off sprite.
    if (auto* onLever = static_cast<kiln::Node*>(offLever->getUserData()))
        onLever->setVisible(on);
    onLabel->setVisible(on);
}

void BaseScene::switchMusic(bool on, int track)
{
    Preferences* store = Preferences::getInstance();
    // Stored before the music is touched, so the isMusicOn check in playMusic sees the new value.
    store->setMusicOn(on ? 1 : 0);
    if (on)
        playMusic(track);
    else
        SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    store->save();
}

void BaseScene::switchSound(bool on)
{
    Preferences* store = Preferences::getInstance();
    // Only stored. Effects already playing are not stopped.
    store->setSoundOn(on ? 1 : 0);
    store->save();
}
