// The game screen's creation, build order, frame hook and sounds.
#include "game/play/GameScene.h"

#include "game/Preferences.h"
#include "game/SystemUtils.h"
#include "game/screens/Navigation.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/core/Log.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/Scene.h"

#include <cstdio>

kiln::Scene* Navigation::levelScene(int level) { return GameScene::createScene(level); }

GameScene::GameScene(int level) : level(level)
{
    // The screen being left may still play; whatever it plays is not this screen's.
    stopAllSoundEffects();
}

// No effect is stopped here: the screen is destroyed after the next one has started its own loops,
// and its own loops stopped when it began to leave.
GameScene::~GameScene() = default;

void GameScene::onExitTransitionDidStart()
{
    // Whichever of the two exit hooks runs first stops the loops and zeroes their ids. After that,
    // leaving makes startLoop return 0.
    leaving = true;
    stopOwnLoops();
    BaseScene::onExitTransitionDidStart();
}

void GameScene::onExit()
{
    leaving = true;
    stopOwnLoops();
    BaseScene::onExit();
}

const int32_t* GameScene::boardTable() const
{
    int table = -1;
    // Level 1 takes table 0 or 1 by tutorial phase, and any other phase gives none. Levels 2 to 16
    // take their own table, so level 5 reads LEVEL_GRIDS[5].
    if (level == 1) {
        if (tutorialPhase == 0 || tutorialPhase == 1)
            table = tutorialPhase;
    } else if (level >= 2 && level <= 16) {
        table = level;
    }
    return table < 0 ? nullptr : &LEVEL_GRIDS[table][0][0];
}

void GameScene::buildScene(float w, float h)
{
    if (level < 1 || level > 16)
        kiln::log("GameScene: level %d has no table; the board is empty", level);
    loadResources(w, h);
    secondFraction = 0.0f;
    // Level 1 has no countdown; onFrame ticks the timer only above level 1.
    secondsLeft = level == 1 ? 0 : 120;
    updateTimeLabel();
    setScore(0);
    if (level == 1)
        showTutorialStep();
    toDeliver = 0;
    // Counts the coloured boxes the board starts with. Belt pieces and leaving objects fail
    // isCellIndex on their tags and are never counted.
    for (kiln::Node* child : objectsLayer->getChildren()) {
        const int tag = child->getTag();
        if (isCellIndex(tag) && isColoured(grid[tag]))
            ++toDeliver;
    }
    playMusic(GAME_MUSIC);
    SystemUtils::getInstance()->fetchAd("Gorbel Banner", false);
    char event[32];
    // "level_start_16" fits the 32-byte buffer.
    std::snprintf(event, sizeof event, "level_start_%d", level);
    SystemUtils::getInstance()->logEvent(event);
}

void GameScene::onFrame(float dt)
{
    steerTutorial();
    // Belts step even while paused or after the end; a box stepped under the pause panel is paused
    // at once.
    stepConveyors();
    if (!gameEnded && !pauseOverlay) {
        if (level > 1)
            tickTimer(dt);
        checkRobotContact();
        stepIdle(dt);
    } else {
        followResultPanel(dt);
    }
}

// ---- Sound

unsigned int GameScene::sound(const char* path, bool loop)
{
    const unsigned int id = playEffect(path, loop);
    // With sound switched off a failed effect is not logged; otherwise each path is logged once.
    if (id == 0 && Preferences::getInstance()->isSoundOn() && reportedMissing.insert(path).second)
        kiln::log("GameScene: cannot play %s", path);
    return id;
}

unsigned int GameScene::startLoop(const char* path) { return leaving ? 0 : sound(path, true); }

void GameScene::stopAllSoundEffects()
{
    KilnAudio::SimpleAudioEngine::getInstance()->stopAllEffects();
    // Stops every effect of the engine, and every id this screen holds becomes 0.
    timerSoundId = walkSoundId = conveyorSoundId = robotSoundId = 0;
    lampSoundIds[0] = lampSoundIds[1] = lampSoundIds[2] = 0;
}

void GameScene::stopOwnLoops()
{
    // Only the ids this screen holds are stopped, and each is zeroed after its stop.
    for (unsigned int* id : {&timerSoundId, &walkSoundId, &conveyorSoundId, &robotSoundId, &lampSoundIds[0],
                             &lampSoundIds[1], &lampSoundIds[2]}) {
        stopEffect(*id);
        *id = 0;
    }
}
