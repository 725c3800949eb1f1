// The pause panel (resume, home, restart, the sound and music switches) and the buttons of both
// panels, pause and result. A button is pressed when a finger comes down on it, acts when the finger
// is lifted on it, and is released without acting when the finger leaves it. No pointer into the
// pause panel outlives it, and a tap that leaves the screen acts once.
#include "game/play/GameScene.h"

#include "game/Preferences.h"
#include "game/SystemUtils.h"
#include "game/screens/Navigation.h"
#include "kiln/core/Color.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/menus/MenuItemSprite.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/LabelTTF.h"

#include <cstdio>
#include <utility>

namespace {

constexpr const char* kBanner = "Gorbel Banner";
constexpr const char* kTapSound = "audio/tap.mp3";
constexpr const char* kPanelFont = "ceriph 07_65";
constexpr float kPressDepth = 0.05f; // a pressed button sinks by this part of its height
constexpr float kUndersideDrop = 0.418f;
constexpr float kCloseDelay = 0.2f; // from the tap on resume or close to the panel going
constexpr float kLeverGap = 0.87f;  // the on lever's offset to the left, in lever widths

void sink(kiln::Node* button)
{
    button->setPositionY(button->getPositionY() - kPressDepth * button->getBoundingBox().size.height);
}
void raise(kiln::Node* button)
{
    button->setPositionY(button->getPositionY() + kPressDepth * button->getBoundingBox().size.height);
}

void addLabel(kiln::Node* parent, const char* text, float size, float x, float y, const kiln::Color3B& colour)
{
    kiln::LabelTTF* label = kiln::LabelTTF::create(text, kPanelFont, size);
    label->setPosition(x, y);
    label->setColor(colour);
    parent->addChild(label);
}

// True when node lies in the subtree under root (root included).
bool isWithin(const kiln::Node* node, const kiln::Node* root)
{
    for (; node; node = node->getParent())
        if (node == root)
            return true;
    return false;
}

// A switch shows on when its on lever (the off lever's user data) and its on picture are visible and
// its off lever is hidden.
} // namespace

void GameScene::openPausePanel(kiln::Ref*)
{
    // One panel at a time, and none over a level that has ended: its result panel owns the buttons.
    if (pauseOverlay || resultOverlay || gameEnded || isChangingScene())
        return;

    stopAllSoundEffects();
    // The children first: paused after the overlay, the panel's own buttons would never run the
    // delayed close.
    for (kiln::Node* child : objectsLayer->getChildren())
        child->pauseSchedulerAndActions();
    for (kiln::Node* child : getChildren())
        child->pauseSchedulerAndActions();
    if (pauseButton)
        pauseButton->setEnabled(false);

    pauseOverlay = kiln::LayerColor::create(kiln::Color4B(0, 0, 0, 190), float(sceneWidth), float(sceneHeight));
    addChild(pauseOverlay);

    kiln::Sprite* panel = frameSprite("trunko_pause_panel.png");
    panel->setPosition(float(sceneWidth / 2), float(sceneHeight / 2));
    pauseOverlay->addChild(panel);
    const kiln::Size size = panel->getBoundingBox().size;
    const float pw = size.width;
    const float ph = size.height;

    playButton = addPanelButton(0.525f * pw - 0.24f * pw, 0.08f * ph, panel, "trunko_button_play.png");
    homeButton = addPanelButton(0.525f * pw, 0.08f * ph, panel, "trunko_button_home.png");
    restartButton = addPanelButton(0.525f * pw + 0.24f * pw, 0.08f * ph, panel, "trunko_button_restart.png");

    kiln::Sprite* close = frameSprite("trunko_button_close.png");
    close->setPosition(0.975f * pw, 0.915f * ph);
    kiln::Sprite* closeUnderside = frameSprite("trunko_button_close_underside.png");
    closeUnderside->setPosition(0.975f * pw, 0.915f * ph - kUndersideDrop * close->getBoundingBox().size.height);
    panel->addChild(closeUnderside);
    panel->addChild(close);
    closeButton = close;

    addLabel(panel, "PAUSE", 0.12f * ph, 0.535f * pw, 0.775f * ph, kiln::Color3B(237, 255, 123));
    addLabel(panel, "Sound", 0.065f * ph, 0.31f * pw, 0.52f * ph, kiln::Color3B(207, 255, 248));
    addLabel(panel, "Music", 0.065f * ph, 0.31f * pw, 0.31f * ph, kiln::Color3B(207, 255, 248));

    kiln::Sprite* soundOff = frameSprite("trunko_sound_off.png");
    soundOff->setPosition(0.52f * pw, 0.53f * ph);
    panel->addChild(soundOff);
    kiln::Sprite* soundOn = frameSprite("trunko_sound_on.png");
    soundOn->setPosition(0.52f * pw, 0.53f * ph);
    panel->addChild(soundOn);
    soundOnSprite = soundOn;
    kiln::Sprite* musicOff = frameSprite("trunko_music_off.png");
    musicOff->setPosition(0.52f * pw, 0.32f * ph);
    panel->addChild(musicOff);
    kiln::Sprite* musicOn = frameSprite("trunko_music_on.png");
    musicOn->setPosition(0.52f * pw, 0.32f * ph);
    panel->addChild(musicOn);
    musicOnSprite = musicOn;

    addLabel(panel, "on", 0.055f * ph, 0.67f * pw, 0.593f * ph, kiln::Color3B(149, 255, 63));
    addLabel(panel, "on", 0.055f * ph, 0.67f * pw, 0.388f * ph, kiln::Color3B(149, 255, 63));
    addLabel(panel, "off", 0.055f * ph, 0.86f * pw, 0.593f * ph, kiln::Color3B(255, 51, 63));
    addLabel(panel, "off", 0.055f * ph, 0.86f * pw, 0.388f * ph, kiln::Color3B(255, 51, 63));

    addLevers(pw, ph, panel);

    SystemUtils::getInstance()->displayAd(kBanner);
}

void GameScene::closePausePanel(kiln::Node*)
{
    // Resume and close may both have asked for this; the first one closes.
    if (!pauseOverlay)
        return;

    for (kiln::Node* child : objectsLayer->getChildren())
        child->resumeSchedulerAndActions();
    for (kiln::Node* child : getChildren())
        child->resumeSchedulerAndActions();

    // Every pointer into the panel goes with it. A result panel that came up under the pause (a belt
    // delivered the last box) keeps its own buttons.
    for (kiln::Node** field : {&playButton, &homeButton, &restartButton, &closeButton, &musicOnSprite, &soundOnSprite,
                               &musicLever, &soundLever, &musicSwitchArea, &soundSwitchArea, &pressedButton}) {
        if (isWithin(*field, pauseOverlay))
            *field = nullptr;
    }
    removeChild(pauseOverlay, true);
    pauseOverlay = nullptr;

    // The pause stays off over a level that ended meanwhile.
    if (pauseButton && !gameEnded)
        pauseButton->setEnabled(true);
    SystemUtils::getInstance()->removeAd(kBanner);
    SystemUtils::getInstance()->fetchAd(kBanner, false);
}

kiln::Sprite* GameScene::addPanelButton(float x, float y, kiln::Node* parent, const char* frameName)
{
    kiln::Sprite* button = frameSprite(frameName);
    button->setPosition(x, y);
    kiln::Sprite* underside = frameSprite("trunko_lvl_complete_button_underside.png");
    underside->setPosition(x, y - kUndersideDrop * button->getBoundingBox().size.height);
    parent->addChild(underside);
    parent->addChild(button);
    return button;
}

void GameScene::addLevers(float pw, float ph, kiln::Node* panel)
{
    auto lever = [&](float y) {
        kiln::Sprite* off = frameSprite("trunko_lever.png");
        placeLever(panel, off, frameSprite("trunko_lever.png"), 0.83f * pw, y, kLeverGap);
        return off;
    };
    soundLever = lever(0.51f * ph);
    musicLever = lever(0.29f * ph);

    auto area = [&](kiln::Node* fromLever, float x, float y) {
        const kiln::Size size = fromLever->getBoundingBox().size;
        kiln::LayerColor* layer =
            kiln::LayerColor::create(kiln::Color4B(200, 0, 0, 0), 2.0f * size.width, 1.9f * size.height);
        layer->setPosition(x, y);
        panel->addChild(layer);
        return layer;
    };
    soundSwitchArea = area(soundLever, 0.63f * pw, 0.44f * ph);
    musicSwitchArea = area(musicLever, 0.63f * pw, 0.23f * ph);

    const Preferences* store = Preferences::getInstance();
    showLever(soundLever, soundOnSprite, store->isSoundOn());
    showLever(musicLever, musicOnSprite, store->isMusicOn());
}

// ---- Panel-mode touches

bool GameScene::panelTouchBegan(kiln::Touch* touch)
{
    pressedButton = nullptr;
    // Once the screen is leaving, a further tap on next, restart or home would start a second change.
    if (isChangingScene())
        return true;
    for (kiln::Node* button : {playButton, homeButton, restartButton, closeButton}) {
        if (button && isTouchInside(button, touch)) {
            pressedButton = button;
            sink(button);
            return true;
        }
    }
    for (kiln::Node* area : {shareButton, musicSwitchArea, soundSwitchArea}) {
        if (area && isTouchInside(area, touch)) {
            pressedButton = area;
            return true;
        }
    }
    return true;
}

void GameScene::panelTouchMoved(kiln::Touch* touch)
{
    kiln::Node* pressed = pressedButton;
    if (!pressed || isTouchInside(pressed, touch))
        return;
    if (pressed == playButton || pressed == homeButton || pressed == restartButton || pressed == closeButton)
        raise(pressed);
    pressedButton = nullptr;
}

void GameScene::panelTouchEnded(kiln::Touch* touch)
{
    kiln::Node* pressed = pressedButton;
    pressedButton = nullptr;
    if (!pressed)
        return;
    const bool sprite =
        pressed == playButton || pressed == homeButton || pressed == restartButton || pressed == closeButton;
    // A sprite button comes back up however the finger left it: released outside with no move
    // reported, it would otherwise sink further at the next press.
    if (sprite)
        raise(pressed);
    if (!isTouchInside(pressed, touch) || isChangingScene())
        return;

    using Tap = void (GameScene::*)();
    const std::pair<kiln::Node*, Tap> taps[] = {
        {playButton, &GameScene::tapPlay},
        {homeButton, &GameScene::tapHome},
        {restartButton, &GameScene::tapRestart},
        {shareButton, &GameScene::tapShare},
        {closeButton, &GameScene::tapClose},
        {musicSwitchArea, &GameScene::tapMusicSwitch},
        {soundSwitchArea, &GameScene::tapSoundSwitch},
    };
    for (const auto& [button, tap] : taps) {
        if (pressed == button) {
            (this->*tap)();
            return;
        }
    }
}

void GameScene::leaveScreen()
{
    // This screen's loops stop before the next screen is built. The screen that replaces it may be a
    // new game screen whose loops get ids the audio engine just freed: stopped by those ids during
    // the fade, this screen's loops would silence the new screen's.
    stopOwnLoops();
    leaving = true;
}

void GameScene::closePanelSoon()
{
    closeButton->runAction(kiln::Sequence::create(kiln::DelayTime::create(kCloseDelay),
                                                  kiln::CallFuncN::create(this, &GameScene::closePausePanel)));
}

// Resume on the pause panel, next level on the result panel.
void GameScene::tapPlay()
{
    sound(kTapSound);
    if (pauseOverlay && isWithin(playButton, pauseOverlay)) {
        closePanelSoon();
        return;
    }
    char next[16];
    std::snprintf(next, sizeof next, "%d", level + 1);
    SystemUtils::getInstance()->logEventWithParameter("gameover", "next", next);
    leaveScreen();
    Navigation::toNextLevel(*this, level);
}

void GameScene::tapHome()
{
    sound(kTapSound);
    SystemUtils::getInstance()->removeAd(kBanner);
    leaveScreen();
    Navigation::toMenu(*this);
}

void GameScene::tapRestart()
{
    SystemUtils* services = SystemUtils::getInstance();
    services->logEvent("gameover-restart");
    sound(kTapSound);
    services->removeAd(kBanner);
    leaveScreen();
    Navigation::toLevel(*this, level);
}

void GameScene::tapShare()
{
    sound(kTapSound);
    SystemUtils* services = SystemUtils::getInstance();
    services->logEventWithParameter("share", "state", won ? "win" : "lose");
    services->share(won ? level : 0);
}

void GameScene::tapClose()
{
    sound(kTapSound);
    closePanelSoon();
}

void GameScene::tapMusicSwitch()
{
    sound(kTapSound);
    const bool turningOn = musicOnSprite && !musicOnSprite->isVisible();
    showLever(musicLever, musicOnSprite, turningOn);
    switchMusic(turningOn, GAME_MUSIC);
}

void GameScene::tapSoundSwitch()
{
    // Played before the switch turns: heard only when the sound was on.
    sound(kTapSound);
    const bool turningOn = soundOnSprite && !soundOnSprite->isVisible();
    showLever(soundLever, soundOnSprite, turningOn);
    switchSound(turningOn);
    if (!turningOn) {
        stopAllSoundEffects();
        return;
    }
    if (hasConveyors && conveyorSoundId == 0)
        conveyorSoundId = startLoop("audio/convery.mp3");
    if (!robots.empty() && robotSoundId == 0)
        robotSoundId = startLoop("audio/robot_walk.mp3");
}
