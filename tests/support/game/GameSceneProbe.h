// The game screen opened to its tests: its state and operations made public, and a board built from
// a table of the test's own (the cell codes no built-in level uses can only be tried that way).
#pragma once

#include "game/play/GameScene.h"
#include "kiln/scene/main/Scene.h"

#include <cstdint>

namespace game::test {

class GameSceneProbe : public GameScene {
public:
    // A screen of level on table (null: the level's own table), initialised and autoreleased.
    static GameSceneProbe* make(int level, const int32_t* table = nullptr)
    {
        auto* probe = new GameSceneProbe(level, table);
        if (!probe->init()) {
            delete probe;
            return nullptr;
        }
        probe->autorelease();
        return probe;
    }
    // The screen inside a fresh scene, as createScene makes it.
    static kiln::Scene* scene(GameSceneProbe* probe)
    {
        kiln::Scene* s = kiln::Scene::create();
        s->addChild(probe);
        return s;
    }

    using GameScene::BELT_TAG_BASE;
    using GameScene::LEAVING_TAG;

    using GameScene::applyMerge;
    using GameScene::checkLevelComplete;
    using GameScene::checkRobotContact;
    using GameScene::closePausePanel;
    using GameScene::collectBooster;
    using GameScene::electrocutePlayer;
    using GameScene::explodeBox;
    using GameScene::findConveyorRecord;
    using GameScene::gameOver;
    using GameScene::isOnJoystick;
    using GameScene::movePlayerHorizontally;
    using GameScene::movePlayerVertically;
    using GameScene::objectAt;
    using GameScene::openPausePanel;
    using GameScene::registerMerge;
    using GameScene::steerJoystick;
    using GameScene::tickTimer;

    using GameScene::boardLayer;
    using GameScene::boardOrigin;
    using GameScene::boxesInFlight;
    using GameScene::cellCentres;
    using GameScene::cellHeight;
    using GameScene::cellWidth;
    using GameScene::conveyorBoxes;
    using GameScene::conveyorSoundId;
    using GameScene::delivered;
    using GameScene::facing;
    using GameScene::gameEnded;
    using GameScene::grid;
    using GameScene::guideButton;
    using GameScene::hatches;
    using GameScene::heldDown;
    using GameScene::heldLeft;
    using GameScene::heldRight;
    using GameScene::heldUp;
    using GameScene::hudBar;
    using GameScene::idleAnimating;
    using GameScene::joystickBase;
    using GameScene::joystickKnob;
    using GameScene::joystickLocked;
    using GameScene::mergeCounts;
    using GameScene::mergedBoxes;
    using GameScene::objectsLayer;
    using GameScene::packed;
    using GameScene::pauseButton;
    using GameScene::pauseOverlay;
    using GameScene::playButton;
    using GameScene::player;
    using GameScene::playerBusy;
    using GameScene::playerCol;
    using GameScene::playerDead;
    using GameScene::playerRow;
    using GameScene::pressedButton;
    using GameScene::ratingLamps;
    using GameScene::ratingTarget;
    using GameScene::resultOverlay;
    using GameScene::resultPanel;
    using GameScene::robots;
    using GameScene::robotSoundId;
    using GameScene::score;
    using GameScene::secondFraction;
    using GameScene::secondsLeft;
    using GameScene::shareButton;
    using GameScene::strengthActive;
    using GameScene::timeLabel;
    using GameScene::timerSoundId;
    using GameScene::toDeliver;
    using GameScene::walkSoundId;
    using GameScene::won;

protected:
    const int32_t* boardTable() const override { return table ? table : GameScene::boardTable(); }

private:
    GameSceneProbe(int level, const int32_t* table) : GameScene(level), table(table) {}

    const int32_t* table; // not owned: the test keeps it alive for the screen's life
};

} // namespace game::test
