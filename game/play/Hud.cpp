// The HUD along the bottom edge, the level timer with its warning, the level's end and the result
// panel. A level ends once: the first end wins, later callers (a belt delivery, a death animation, a
// box still sinking) find it ended, and the panel shows the values frozen at that moment. The end
// also waits for boxes still sinking into the hatch or falling into a hole.
#include "game/play/GameScene.h"

#include "game/Preferences.h"
#include "game/SystemUtils.h"
#include "kiln/core/Log.h"
#include "kiln/scene/actions/ActionEase.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/menus/Menu.h"
#include "kiln/scene/menus/MenuItemSprite.h"
#include "kiln/scene/sprites/ProgressTimer.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/LabelTTF.h"

#include <cstdio>
#include <string>

namespace {

const char* const kFont55 = "ceriph 07_55";
const char* const kFont65 = "ceriph 07_65";

// Builds a centred, top-aligned label with no fixed box and places it at `at` in the parent's
// coordinates. It returns nullptr when creation fails, and callers store that result as it is. A
// null parent leaves the label unattached.
kiln::LabelTTF* makeLabel(const std::string& text, const char* font, float size, const kiln::Vec2& at,
                          const kiln::Color3B& colour, kiln::Node* parent)
{
    kiln::LabelTTF* label = kiln::LabelTTF::create(text, font, size, kiln::Size::ZERO, kiln::TextHAlignment::CENTER,
                                                   kiln::TextVAlignment::TOP);
    if (!label)
        return nullptr;
    label->setPosition(at);
    label->setColor(colour);
    if (parent)
        parent->addChild(label);
    return label;
}

std::string decimal(int value)
{
    // Sixteen bytes hold any 32-bit int in decimal: at most eleven characters with the sign, plus
    // the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

} // namespace

// ---- HUD

void GameScene::buildHud(float w, float h)
{
    // The bar is centred horizontally with its bottom on the scene's bottom edge. Every label
    // below is its child, so label positions are fractions of the bar's own size.
    hudBar = frameSprite("ui_ingame.png");
    const kiln::Size bar = hudBar->getBoundingBox().size;
    hudBar->setPosition(0.5f * w, 0.5f * bar.height);
    addChild(hudBar);
    // `s` is the caption size and `below` is the drop from a caption to its value, both scaled by
    // the scene height. Each value label is drawn at 1.37 times the caption size.
    const float s = 0.021f * h;
    const float below = 0.032f * h;

    const kiln::Color3B levelColour(140, 237, 74);
    const kiln::Vec2 levelAt(0.29f * bar.width, 0.52f * bar.height);
    levelCaption = makeLabel("Level", kFont55, s, levelAt, levelColour, hudBar);
    levelLabel =
        makeLabel(decimal(level), kFont55, 1.37f * s, kiln::Vec2(levelAt.x, levelAt.y - below), levelColour, hudBar);

    const kiln::Color3B scoreColour(237, 255, 122);
    const kiln::Vec2 scoreAt(0.475f * bar.width, levelAt.y);
    scoreCaption = makeLabel("Score", kFont55, s, scoreAt, scoreColour, hudBar);
    scoreLabel =
        makeLabel("1234567", kFont55, 1.37f * s, kiln::Vec2(scoreAt.x, scoreAt.y - below), scoreColour, hudBar);

    const kiln::Color3B timeColour(153, 255, 254);
    const kiln::Vec2 timeAt(0.72f * bar.width, 0.55f * bar.height);
    timeCaption = makeLabel("Time", kFont55, s, timeAt, timeColour, hudBar);
    timeLabel = makeLabel("00:00", kFont55, 1.37f * s, kiln::Vec2(timeAt.x, timeAt.y - below), timeColour, hudBar);

    // The menu sits at the origin, so its item is positioned in scene coordinates.
    kiln::Menu* menu = kiln::Menu::create();
    menu->setPosition(0.0f, 0.0f);
    addChild(menu);
    pauseButton = kiln::MenuItemSprite::create(frameSprite("pause_btn.png"), frameSprite("pause_btn_pressed.png"), this,
                                               &GameScene::openPausePanel);
    if (pauseButton) {
        menu->addChild(pauseButton);
        const kiln::Size button = pauseButton->getContentSize();
        // The button sits 0.7 of its own width in from the right edge and 0.7 of its height up
        // from the bottom.
        pauseButton->setPosition(w - 0.7f * button.width, 0.7f * button.height);
        // Level 1 replays a tutorial demo instead of ending (see checkLevelComplete), and it gets
        // no usable pause button.
        if (level == 1) {
            pauseButton->setEnabled(false);
            pauseButton->setVisible(false);
        }
    }
}

void GameScene::setScore(int value)
{
    // The value is stored even without a label, because gameOver freezes `score` itself.
    score = value;
    if (scoreLabel)
        scoreLabel->setString(decimal(value));
}

void GameScene::updateTimeLabel()
{
    char text[16];
    // Shows minutes and seconds with two digits each, for example 125 seconds as "02:05".
    std::snprintf(text, sizeof text, "%02d:%02d", secondsLeft / 60, secondsLeft % 60);
    if (timeLabel)
        timeLabel->setString(text);
}

// ---- Timer

void GameScene::tickTimer(float dt)
{
    // Once the count reaches zero the timer stops for good, so gameOver is reached from here at
    // most once.
    if (secondsLeft <= 0)
        return;
    secondFraction += dt;
    if (secondFraction < 1.0f)
        return;
    // What a long frame gathered beyond the second is dropped.
    secondFraction = 0.0f;
    const int before = secondsLeft;
    secondsLeft = before - 1;
    // The test uses the count before the decrement. At 16 the warning stays off and the label
    // shows 00:15; at 15 it starts while the label shows 00:14, and it then lasts to zero.
    if (before > 15)
        stopTimeWarning();
    else
        startTimeWarning();
    updateTimeLabel();
    if (secondsLeft == 0)
        gameOver();
}

void GameScene::startTimeWarning()
{
    // A sound id of zero means no loop is running, so the timer loop starts only once even though
    // this runs every second.
    if (timerSoundId == 0)
        timerSoundId = startLoop("audio/timer.mp3");
    // A red value of 220 marks the blink as already running, so the per-second calls don't stack
    // another repeating action.
    if (!timeLabel || timeLabel->getColor().r == 220)
        return;
    timeLabel->setColor(kiln::Color3B(220, 0, 0));
    // Each blink cycle lasts 0.6 s: fade out for 0.2 s, fade back in for 0.2 s, then hold for 0.2
    // s.
    timeLabel->runAction(kiln::RepeatForever::create(kiln::Sequence::create(
        kiln::FadeTo::create(0.2f, 0), kiln::FadeTo::create(0.2f, 255), kiln::DelayTime::create(0.2f))));
}

void GameScene::stopTimeWarning()
{
    // Only a label that is red is undone; otherwise this is called every second above 15 and does
    // nothing.
    if (!timeLabel || timeLabel->getColor().r != 220)
        return;
    stopEffect(timerSoundId);
    timerSoundId = 0;
    timeLabel->stopAllActions();
    // Stopping mid-fade would leave the label part-transparent, so full opacity is restored and
    // its colour is copied back from the caption.
    timeLabel->setOpacity(255);
    if (timeCaption)
        timeLabel->setColor(timeCaption->getColor());
}

// ---- End of the level

void GameScene::checkLevelComplete()
{
    if (gameEnded || !objectsLayer)
        return;
    // A box still sinking or falling decides the outcome when it lands.
    if (boxesInFlight > 0)
        return;
    // Every child whose tag is a grid cell is checked. A coloured box still on the board keeps the
    // level going.
    for (kiln::Node* child : objectsLayer->getChildren()) {
        const int tag = child->getTag();
        if (isCellIndex(tag) && isColoured(grid[tag]))
            return;
    }
    // The level counts as won when everything to deliver was delivered; a board with nothing to
    // deliver counts as won (0 == 0).
    won = delivered == toDeliver;
    if (level == 1) {
        // On level 1 the board restarts its demo after 1.5 s instead of ending. The action is
        // tagged so it can be found by that tag.
        kiln::Action* restart = runAction(kiln::Sequence::create(
            kiln::DelayTime::create(1.5f), kiln::CallFuncN::create([this](kiln::Node*) { restartTutorialDemo(); })));
        if (restart)
            restart->setTag(TUTORIAL_ACTION_TAG);
        return;
    }
    gameOver();
}

void GameScene::gameOver()
{
    // This guard is what makes the first end win. Later callers return here without touching the
    // frozen values or the panel.
    if (gameEnded)
        return;
    gameEnded = true;
    // The values the panel shows and stores: nothing that lands later changes them.
    finalScore = score;
    finalDelivered = delivered;
    finalPacked = packed;
    finalSecondsLeft = secondsLeft;
    // Releasing the held directions stops input-driven movement once the level has ended.
    heldLeft = heldRight = heldUp = heldDown = false;

    Preferences* preferences = Preferences::getInstance();
    preferences->gameOverCount += 1;
    // An ad is fetched on every second end: the 2nd, 4th, 6th and so on.
    if (preferences->gameOverCount % 2 == 0)
        SystemUtils::getInstance()->fetchAd("Gorbel Inter", true);
    stopAllSoundEffects();
    for (kiln::Node* robot : robots) {
        robot->stopAllActions();
        playRobotIdle(robot);
    }
    if (pauseButton)
        pauseButton->setEnabled(false);
    // The overlay starts fully transparent and darkens to alpha 190 over 0.5 s. Only then does
    // showResults build the panel.
    resultOverlay = kiln::LayerColor::create(kiln::Color4B(0, 0, 0, 0), float(sceneWidth), float(sceneHeight));
    addChild(resultOverlay);
    resultOverlay->runAction(kiln::Sequence::create(kiln::FadeTo::create(0.5f, 190),
                                                    kiln::CallFuncN::create(this, &GameScene::showResults)));
    char event[40];
    if (won) {
        sound("audio/you_win.mp3");
        // This produces event names such as "level_finished_7"; 40 bytes leave room for any int
        // level.
        std::snprintf(event, sizeof event, "level_finished_%d", level);
    } else {
        sound("audio/you_lose.mp3");
        std::snprintf(event, sizeof event, "level_failed_%d", level);
    }
    SystemUtils::getInstance()->logEvent(event);
}

// ---- Result panel

void GameScene::showResults(kiln::Node*)
{
    // The panel is built once, and only over an existing overlay.
    if (!resultOverlay || resultPanel)
        return;
    const float sh = float(sceneHeight);
    const float halfWidth = float(sceneWidth / 2);

    kiln::ProgressTimer* bar =
        kiln::ProgressTimer::create(frameSprite("trunko_lvl_complete_level_indicator_sirup.png"));
    if (bar) {
        // With change rate (0, 1) and the midpoint at the bottom, the bar fills from the bottom
        // up, starting at 0 %.
        bar->setType(kiln::ProgressTimer::Type::BAR);
        bar->setBarChangeRate(kiln::Vec2(0.0f, 1.0f));
        bar->setMidpoint(kiln::Vec2(0.0f, 0.0f));
        bar->setPercentage(0.0f);
        // Under the fill, a dark copy of it: the tube's empty part is dark glass, not the board.
        kiln::Sprite* glass = frameSprite("trunko_lvl_complete_level_indicator_sirup.png");
        glass->setColor(kiln::Color3B(22, 28, 36));
        glass->setPosition(0.5f * bar->getContentSize().width, 0.5f * bar->getContentSize().height);
        bar->addChild(glass, -1);
        resultOverlay->addChild(bar);
    }
    // The share button and the bar are children of the overlay, not of the panel.
    // followResultPanel moves them along with the sliding panel.
    kiln::Sprite* share = frameSprite("trunko_button_share.png");
    resultOverlay->addChild(share);
    shareButton = share;

    kiln::Sprite* panel = frameSprite("trunko_lvl_complete_panel.png");
    const kiln::Size size = panel->getBoundingBox().size;
    const float pw = size.width, ph = size.height;

    // The smoke stays hidden until the rating fill reaches its target.
    smokeSprite = frameSprite("tk_level_failed_smoke0001.png");
    smokeSprite->setPosition(halfWidth + 0.451f * pw, 0.52f * sh + 0.575f * ph);
    resultOverlay->addChild(smokeSprite);
    smokeSprite->setVisible(false);

    // The panel starts entirely above the scene and later slides down to 0.52 of its height.
    panel->setPosition(halfWidth, sh + 0.5f * ph);
    resultOverlay->addChild(panel);
    char text[48];
    std::snprintf(text, sizeof text, "Level %d", level);
    makeLabel(text, kFont65, 0.06f * ph, kiln::Vec2(0.524f * pw, 0.84f * ph), kiln::Color3B(191, 0, 0), panel);
    kiln::Sprite* title = frameSprite(won ? "trunko_lvl_complete.png" : "trunko_lvl_failed.png");
    title->setPosition(0.524f * pw, 0.69f * ph);
    panel->addChild(title);
    const kiln::Color3B valueColour(153, 255, 244);
    std::snprintf(text, sizeof text, "Delivered: %d", finalDelivered);
    makeLabel(text, kFont55, 0.041f * ph, kiln::Vec2(0.53f * pw, 0.52f * ph), valueColour, panel);
    std::snprintf(text, sizeof text, "Packed: %d", finalPacked);
    makeLabel(text, kFont55, 0.041f * ph, kiln::Vec2(0.53f * pw, 0.46f * ph), valueColour, panel);
    // The bonus is 2 points per second left, and only on a win. For example, score 1500 with 40 s
    // left gives a bonus of 80; with 6 of 8 delivered the total is 1500 + 80 × 0.75 = 1560,
    // truncated by the int cast.
    const int bonus = won ? 2 * finalSecondsLeft : 0;
    std::snprintf(text, sizeof text, "Time Bouns: %d", bonus);
    makeLabel(text, kFont55, 0.041f * ph, kiln::Vec2(0.53f * pw, 0.40f * ph), valueColour, panel);
    makeLabel("Total Score", kFont55, 0.05f * ph, kiln::Vec2(0.53f * pw, 0.31f * ph), kiln::Color3B(255, 188, 0),
              panel);
    // A board without coloured boxes has no share to scale the bonus by.
    const float deliveredShare = toDeliver > 0 ? float(finalDelivered) / float(toDeliver) : 0.0f;
    const int total = int(float(finalScore) + float(bonus) * deliveredShare);
    makeLabel(decimal(total), kFont65, 0.09f * ph, kiln::Vec2(0.53f * pw, 0.23f * ph), valueColour, panel);

    resultPanel = panel;
    // The bar is stored in the panel's user data; followResultPanel reads it back from there.
    panel->setUserData(bar);
    // The panel slides in over 0.27 s and waits 0.5 s before the rating fill starts.
    panel->runAction(kiln::Sequence::create(
        kiln::EaseSineInOut::create(kiln::MoveTo::create(0.27f, kiln::Vec2(halfWidth, 0.52f * sh))),
        kiln::DelayTime::create(0.5f), kiln::CallFuncN::create(this, &GameScene::startRatingFill)));

    // These are the lamp positions from bottom to top, matching the fill thresholds in
    // followResultPanel.
    const kiln::Vec2 lamps[3] = {{0.047f * pw, 0.225f * ph}, {0.029f * pw, 0.407f * ph}, {0.019f * pw, 0.627f * ph}};
    for (int i = 0; i < 3; ++i) {
        ratingLamps[i] = frameSprite("trunko_lvl_complete_indicator_lamp_light.png");
        ratingLamps[i]->setPosition(lamps[i]);
        panel->addChild(ratingLamps[i]);
        ratingLamps[i]->setVisible(false);
    }

    const float cx = 0.525f * pw, y = 0.085f * ph;
    // A win gets three buttons spaced 0.15 of the panel width apart. A loss has no play button, so
    // `playButton` is cleared, and its two buttons sit 0.08 either side of centre.
    if (won) {
        playButton = addPanelButton(cx - 0.15f * pw, y, panel, "trunko_button_play.png");
        homeButton = addPanelButton(cx, y, panel, "trunko_button_home.png");
        restartButton = addPanelButton(cx + 0.15f * pw, y, panel, "trunko_button_restart.png");
    } else {
        playButton = nullptr;
        homeButton = addPanelButton(cx - 0.08f * pw, y, panel, "trunko_button_home.png");
        restartButton = addPanelButton(cx + 0.08f * pw, y, panel, "trunko_button_restart.png");
    }

    // A lost level stores nothing.
    if (!won)
        return;
    Preferences* preferences = Preferences::getInstance();
    const uint32_t previous = preferences->getLevelScore(level);
    // The ticket appears only when an earlier score exists and the new total beats it, so a first
    // completion shows none. The 64-bit comparison keeps a negative total from turning into a huge
    // unsigned value.
    if (previous > 0 && int64_t(previous) < int64_t(total)) {
        highscoreTicket = frameSprite("tk_new_highscore_ticket0001.png");
        highscoreTicket->setPosition(0.96f * pw, 0.27f * ph);
        panel->addChild(highscoreTicket);
        highscoreTicket->setVisible(false);
    }
    // The rating is 3 for more than one packed, 2 for exactly one and 1 for none.
    const uint32_t rating = finalPacked > 1 ? 3 : finalPacked == 1 ? 2 : 1;
    // These stored values replace the previous ones even when they are lower. startRatingFill
    // reads the rating back later, once the panel has landed.
    preferences->setLevelRating(level, rating);
    preferences->setLevelTimeLeft(level, uint32_t(finalSecondsLeft));
    preferences->setLevelScore(level, uint32_t(total < 0 ? 0 : total));
    preferences->setLastLevel(uint32_t(level));
    preferences->save();
}

void GameScene::followResultPanel(float dt)
{
    if (!resultPanel)
        return;
    // This runs with a frame time `dt` and pins the share button and the bar to the panel's
    // current position, whether or not a fill is running.
    const kiln::Vec2& at = resultPanel->getPosition();
    const kiln::Size size = resultPanel->getBoundingBox().size;
    if (shareButton)
        shareButton->setPosition(at.x + 0.45f * size.width, at.y - 0.41f * size.height);
    auto* bar = static_cast<kiln::ProgressTimer*>(resultPanel->getUserData());
    if (bar)
        bar->setPosition(at.x - 0.357f * size.width, at.y - 0.078f * size.height);
    if (!ratingFilling || !bar)
        return;
    // The fill rises 50 % per second, so a full 100 % takes two seconds. Passing the target clamps
    // the fill to it, stops filling and plays the smoke and ticket once.
    float f = bar->getPercentage() + 50.0f * dt;
    if (f > float(ratingTarget)) {
        ratingFilling = false;
        playResultSmoke();
        playHighscoreTicket();
        f = float(ratingTarget);
    }
    // The targets 21, 46 and 100 strictly pass one, two or three of these thresholds, lighting
    // that many lamps. A nonzero sound id keeps each lamp's sound to one play.
    const float thresholds[3] = {20.0f, 45.0f, 80.0f};
    for (int i = 0; i < 3; ++i) {
        if (f > thresholds[i]) {
            if (ratingLamps[i])
                ratingLamps[i]->setVisible(true);
            if (lampSoundIds[i] == 0)
                lampSoundIds[i] = sound("audio/lightbulb.mp3");
        }
    }
    bar->setPercentage(f);
}

void GameScene::startRatingFill(kiln::Node*)
{
    // A loss never fills. A stored rating outside 1–3 gives a target of 0, which the first frame
    // overshoots, so the fill ends at once.
    if (!won)
        return;
    ratingFilling = true;
    ratingTarget = 0;
    switch (Preferences::getInstance()->getLevelRating(level)) {
    case 3:
        ratingTarget = 100;
        break;
    case 2:
        ratingTarget = 46;
        break;
    case 1:
        ratingTarget = 21;
        break;
    default:
        break;
    }
}

void GameScene::playResultSmoke()
{
    if (!smokeSprite)
        return;
    smokeSprite->setVisible(true);
    smokeSprite->setOpacity(0);
    // The smoke fades in over 1.8 s while frames 1 to 34 play at 30 per second.
    smokeSprite->runAction(kiln::Spawn::create(
        kiln::FadeIn::create(1.8f), frameAnimation("tk_level_failed_smoke00", 1, 34, 1.0f / 30.0f, 4294967295u)));
}

void GameScene::playHighscoreTicket()
{
    // The ticket exists only for a new highscore. It plays frames 1 to 15 at 24 per second with
    // its sound.
    if (!highscoreTicket)
        return;
    highscoreTicket->setVisible(true);
    highscoreTicket->runAction(frameAnimation("tk_new_highscore_ticket00", 1, 15, 1.0f / 24.0f));
    sound("audio/new_highscore.mp3");
}
