/*
 * Builds the level grid and runs the one-shot level choice. buildScene lays the shared backdrop,
 * the hidden spinner, the loading text and then the panel; any missing picture stops the build and
 * leaves levelsPanel null, so touches do nothing. Touches track one pressed button from began
 * through moved to ended. A release inside an open level's button calls chooseLevel, which sets
 * selectedLevel, flies the panel up, pops the spinner and fades the music; 3 s of actions later
 * startLevel hands over to that level's screen. A non-zero selectedLevel is what locks out further
 * taps.
 */
#include "game/screens/LevelSelectorScene.h"

#include "game/Preferences.h"
#include "game/SystemUtils.h"
#include "game/screens/LoadingBackdrop.h"
#include "game/screens/Navigation.h"
#include "game/screens/ScreenArt.h"
#include "kiln/scene/actions/ActionEase.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Sprite.h"

#include <cstdio>

namespace {

constexpr const char* kScreen = "LevelSelectorScene";

} // namespace

// E.g. a last level of 3 opens levels 1 to 4. Zero and negative levels are never open.
bool LevelSelectorScene::isLevelOpen(int level)
{
    // In 64 bits: a last level of 0xFFFFFFFF must not wrap to 0 and lock level 1.
    return level >= 1 && int64_t(level) <= int64_t(Preferences::getInstance()->getLastLevel()) + 1;
}

void LevelSelectorScene::buildScene(float w, float h)
{
    if (!LoadingBackdrop::build(this, kScreen, w, h))
        return;
    if (!(spinner = LoadingBackdrop::addSpinner(this, kScreen, w, h)))
        return;
    // Scale 0 hides the wheel until chooseLevel grows it.
    spinner->setScale(0.0f);

    kiln::Sprite* text = ScreenArt::picture(kScreen, "loading_text.png");
    if (!text)
        return;
    text->setPosition(0.5f * w, 0.2f * h);
    addChild(text);

    if (!buildLevelsPanel(w, h))
        return;
    // Requested only once the whole screen is built; any failed step skips it.
    SystemUtils::getInstance()->fetchAd("Gorbel Banner", false);
}

bool LevelSelectorScene::buildLevelsPanel(float w, float h)
{
    ScreenArt::loadSheet(this, "selector", "%s.pvr.gz");
    kiln::Sprite* panel = ScreenArt::frame(kScreen, "levels_panel.png");
    // This spare button frame only measures the size and is never added.
    kiln::Sprite* measure = ScreenArt::frame(kScreen, "level_btn.png");
    if (!panel || !measure)
        return false;
    panel->setPosition(0.5f * w, 0.5f * h);
    addChild(panel);
    const kiln::Size panelSize = panel->getBoundingBox().size;
    const float pw = panelSize.width;
    const float ph = panelSize.height;
    const kiln::Size buttonSize = measure->getBoundingBox().size;
    const float bw = buttonSize.width;
    const float bh = buttonSize.height;

    Preferences* prefs = Preferences::getInstance();
    // Centres four buttons with gaps of 0.2 button widths, 4.6 widths in all. With bw 100 and pw
    // 600, x0 = 50 + 300 - 230 = 120, and the centres fall at 120, 240, 360 and 480 around the
    // midpoint 300.
    const float x0 = 0.5f * bw + (0.5f * pw - 0.5f * (4.0f * bw + 3.0f * 0.2f * bw));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Levels run 1 to 16 row by row, e.g. row 1, column 2 is level 7.
            const int level = 4 * r + c + 1;
            char number[32];
            std::snprintf(number, sizeof number, isLevelOpen(level) ? "num_%d_s.png" : "num_%d.png", level);
            kiln::Sprite* button = ScreenArt::frame(kScreen, "level_btn.png");
            kiln::Sprite* numberSprite = ScreenArt::frame(kScreen, number);
            if (!button || !numberSprite)
                return false;
            // The tag carries the level number back to handleTouchEnded.
            button->setTag(level);
            // Rows go down from 0.75 of the panel height, 1.25 button heights apart.
            button->setPosition(x0 + 1.2f * bw * float(c), 0.75f * ph - 1.25f * bh * float(r));
            panel->addChild(button);
            numberSprite->setPosition(0.5f * bw, 0.345f * bh);
            button->addChild(numberSprite);
            // Locked buttons get the lock and no lamps.
            if (!isLevelOpen(level)) {
                kiln::Sprite* lock = ScreenArt::frame(kScreen, "level_btn_lock.png");
                if (!lock)
                    return false;
                lock->setPosition(0.88f * bw, 0.59f * bh);
                button->addChild(lock);
                continue;
            }
            const uint32_t rating = prefs->getLevelRating(level);
            const kiln::Vec2 lamps[3] = {{0.2f * bw, 0.9f * bh}, {0.5f * bw, 0.9f * bh}, {0.78f * bw, 0.89f * bh}};
            for (uint32_t i = 0; i < 3; ++i) {
                kiln::Sprite* lamp = ScreenArt::frame(kScreen, "level_light.png");
                if (!lamp)
                    return false;
                lamp->setPosition(lamps[i]);
                // Lamp i shows when the rating exceeds i, so a rating of 2 lights the first two
                // lamps and any rating above 3 lights all three.
                lamp->setVisible(rating > i);
                button->addChild(lamp);
            }
        }
    }
    // Set only after the whole grid is built, so touches stay inert after any failure.
    levelsPanel = panel;
    return true;
}

void LevelSelectorScene::onFrame(float dt) { BaseScene::onFrame(dt); }

bool LevelSelectorScene::handleTouchBegan(kiln::Touch* touch, kiln::Event*)
{
    // Cleared on every new touch, so a stale press never carries into it.
    pressedButton = nullptr;
    // One tap starts one level: once chosen, the buttons answer no more.
    if (!levelsPanel || selectedLevel != 0)
        return true;
    // The panel's children are all level buttons, so the first hit wins.
    for (kiln::Node* button : levelsPanel->getChildren()) {
        if (isTouchInside(button, touch)) {
            pressedButton = button;
            break;
        }
    }
    return true;
}

void LevelSelectorScene::handleTouchMoved(kiln::Touch* touch, kiln::Event*)
{
    // Sliding off cancels the press; sliding back on does not restore it.
    if (pressedButton && !isTouchInside(pressedButton, touch))
        pressedButton = nullptr;
}

void LevelSelectorScene::handleTouchEnded(kiln::Touch* touch, kiln::Event*)
{
    kiln::Node* pressed = pressedButton;
    pressedButton = nullptr;
    // Re-checks, so a release off the button or after a choice does nothing.
    if (!pressed || selectedLevel != 0 || !isTouchInside(pressed, touch))
        return;
    const int level = pressed->getTag();
    // The tags of locked buttons fail here.
    if (isLevelOpen(level))
        chooseLevel(level);
}

void LevelSelectorScene::chooseLevel(int level)
{
    // At two or more game overs in Preferences, the ad is shown before the transition.
    if (Preferences::getInstance()->gameOverCount >= 2)
        SystemUtils::getInstance()->displayAd("Gorbel Banner");
    selectedLevel = level;
    // The panel rises one screen height in 0.5 s and waits 2.5 s, then startLevel runs 3 s after
    // the tap.
    levelsPanel->runAction(kiln::Sequence::create(
        kiln::EaseExponentialIn::create(kiln::MoveBy::create(0.5f, kiln::Vec2(0.0f, float(getSceneHeight())))),
        kiln::DelayTime::create(2.5f), kiln::CallFuncN::create(this, &LevelSelectorScene::startLevel)));
    // After 0.5 s the spinner grows from 0 to full size with a bounce.
    if (spinner)
        spinner->runAction(kiln::Sequence::create(kiln::DelayTime::create(0.5f),
                                                  kiln::EaseBounceOut::create(kiln::ScaleTo::create(1.0f, 1.0f))));
    // An empty path: the music fades out over 2 s and the volume comes back with nothing new
    // playing.
    crossFadeMusic("", 2.0f);
}

void LevelSelectorScene::startLevel(kiln::Node*)
{
    SystemUtils::getInstance()->removeAd("Gorbel Banner");
    Navigation::toLevel(*this, selectedLevel);
}
