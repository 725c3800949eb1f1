// The special cells: teleports that carry the worker to the other pad, robots that patrol the floor
// and electrocute the worker on contact, boosters, and explosive boxes. Objects on their way out
// carry LEAVING_TAG at once, so no lookup by cell finds them.
#include "game/play/GameScene.h"

#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include <cmath>
#include <cstdlib>

// ---- Teleports

void GameScene::teleportIn(kiln::Node* worker)
{
    // Fades the worker out while a beam, anchored at its bottom centre, is placed half its height
    // below him. The beam fades in over 0.8 s, then squashes to zero height in 0.2 s while rising
    // a tenth of its height, and is handed to teleportOut.
    sound("audio/teleport_in.mp3");
    worker->runAction(kiln::FadeTo::create(0.8f, 0));
    kiln::Sprite* beam = frameSprite("tq_char_teleport.png");
    beam->setPosition(worker->getPosition());
    boardLayer->addChild(beam);
    beam->setOpacity(0);
    beam->setAnchorPoint(kiln::Vec2(0.5f, 0.0f));
    // A 100-unit beam starts 50 below the worker and rises 10 while it squashes.
    const float height = beam->getBoundingBox().size.height;
    beam->setPositionY(beam->getPositionY() - 0.5f * height);
    beam->runAction(
        kiln::Sequence::create(kiln::FadeTo::create(0.8f, 255),
                               kiln::Spawn::create(kiln::ScaleTo::create(0.2f, 1.0f, 0.0f),
                                                   kiln::MoveBy::create(0.2f, kiln::Vec2(0.0f, 0.1f * height))),
                               kiln::CallFuncN::create(this, &GameScene::teleportOut)));
}

void GameScene::teleportOut(kiln::Node* effect)
{
    sound("audio/teleport_out.mp3");
    const int here = indexOf(playerCol, playerRow);
    // With no other pad the worker comes back where he stood.
    int destination = here;
    // The first other pad in grid order wins, so with three pads the worker reaches the
    // lowest-indexed one that is not his own.
    for (int i = 0; i < CELL_COUNT; ++i) {
        if (grid[i] == TELEPORT && i != here) {
            destination = i;
            break;
        }
    }
    const kiln::Vec2& centre = cellCentres[size_t(destination)];
    player->setPosition(centre.x, centre.y + 0.15f * player->getBoundingBox().size.height);
    player->runAction(kiln::Sequence::create(kiln::DelayTime::create(0.2f), kiln::FadeTo::create(0.8f, 255)));
    playerRow = rowOf(destination);
    playerCol = columnOf(destination);
    player->setLocalZOrder(playerRow);
    // Scale goes back to 1 before measuring, because the beam arrives squashed to zero height and
    // would measure 0. It is then squashed again so the ScaleTo grows it back from nothing.
    effect->setScaleY(1.0f);
    effect->setPosition(player->getPositionX(), player->getPositionY() - 0.5f * effect->getBoundingBox().size.height);
    effect->setScaleY(0.0f);
    effect->runAction(kiln::Sequence::create(kiln::ScaleTo::create(0.2f, 1.0f, 1.0f), kiln::FadeTo::create(0.8f, 0),
                                             kiln::CallFuncN::create(this, &GameScene::finishTeleport)));
}

void GameScene::finishTeleport(kiln::Node* effect)
{
    effect->removeFromParentAndCleanup(true);
    // The joystick comes free once the beam has faded at the far pad, the last step of the
    // teleport.
    joystickLocked = false;
}

// ---- Robots

void GameScene::stepRobot(kiln::Node* robot)
{
    // Each step clears the robot's pending actions, so an idle loop or a waiting delay never runs
    // beside the next move.
    robot->stopAllActions();
    auto* state = static_cast<RobotState*>(robot->getUserData());
    if (!state || gameEnded)
        return;
    // The robot's tag holds its cell index; a tag that is not a cell index stops the patrol.
    const int i = robot->getTag();
    if (!isCellIndex(i))
        return;
    const int col = columnOf(i), row = rowOf(i);
    // A robot moves only onto FLOOR. When blocked, it reverses its heading, idles for one second
    // and tries again, so a robot boxed in on both sides turns back and forth every second.
    switch (state->heading) {
    case ROBOT_RIGHT:
        if (col <= COLUMNS - 2 && grid[i + 1] == FLOOR)
            return moveRobot(robot, i + 1);
        state->heading = ROBOT_LEFT;
        break;
    case ROBOT_LEFT:
        if (col >= 1 && grid[i - 1] == FLOOR)
            return moveRobot(robot, i - 1);
        state->heading = ROBOT_RIGHT;
        break;
    case ROBOT_UP:
        if (row >= 1 && grid[i - COLUMNS] == FLOOR)
            return moveRobot(robot, i - COLUMNS);
        state->heading = ROBOT_DOWN;
        break;
    // Any heading other than right, left or up is treated as down.
    default:
        if (row <= ROWS - 2 && grid[i + COLUMNS] == FLOOR)
            return moveRobot(robot, i + COLUMNS);
        state->heading = ROBOT_UP;
        break;
    }
    robot->runAction(
        kiln::Sequence::create(kiln::DelayTime::create(1.0f), kiln::CallFuncN::create(this, &GameScene::stepRobot)));
    playRobotIdle(robot);
}

void GameScene::moveRobot(kiln::Node* robot, int cellIndex)
{
    auto* state = static_cast<RobotState*>(robot->getUserData());
    const kiln::Vec2 target(cellCentres[size_t(cellIndex)].x, cellCentres[size_t(cellIndex)].y + robotYOffset);
    // The grid changes at the start of the one-second move: the old cell frees at once and the new
    // one holds the heading value, so other code sees the robot already at its target.
    grid[robot->getTag()] = FLOOR;
    robot->setTag(cellIndex);
    grid[cellIndex] = state->heading;
    // Only vertical moves change the row, so only they need a new z-order.
    if (state->heading == ROBOT_UP || state->heading == ROBOT_DOWN)
        robot->setLocalZOrder(rowOf(cellIndex));
    robot->runAction(kiln::Sequence::create(
        kiln::Spawn::create(kiln::MoveTo::create(1.0f, target), frameAnimation("tk_robot_move00", 1, 20, 1.0f / 24.0f)),
        kiln::CallFuncN::create(this, &GameScene::stepRobot)));
}

void GameScene::playRobotIdle(kiln::Node* robot)
{
    // The idle animation runs until the next stepRobot clears the robot's actions.
    robot->runAction(frameAnimation("tk_robot_idle00", 1, 34, 1.0f / 35.0f, 4294967295u));
}

void GameScene::checkRobotContact()
{
    if (!player || playerDead)
        return;
    const kiln::Size size = player->getBoundingBox().size;
    for (kiln::Node* robot : robots) {
        // Offsets are truncated to whole units before comparing, and contact needs an overlap on
        // both axes. For a worker 40 wide, contact needs |dx| under 24: 23.9 truncates to 23 and
        // touches, while 24.5 truncates to 24 and does not.
        const int dx = int(player->getPositionX() - robot->getPositionX());
        const int dy = int(player->getPositionY() - robot->getPositionY());
        if (float(std::abs(dx)) < 0.6f * size.width && float(std::abs(dy)) < 0.6f * size.height) {
            electrocutePlayer();
            return;
        }
    }
}

void GameScene::electrocutePlayer()
{
    // Setting playerDead first keeps checkRobotContact from starting the shock again on later
    // frames.
    playerDead = true;
    player->stopAllActions();
    player->setFlippedX(!player->isFlippedX());
    player->setPositionY(player->getPositionY() + 10.0f);
    player->runAction(kiln::Sequence::create(frameAnimation("tk_char_electrocution00", 1, 28, 1.0f / 24.0f),
                                             kiln::CallFuncN::create(this, &GameScene::onPlayerDead)));
    sound("audio/shock.mp3");
}

void GameScene::onPlayerDead(kiln::Node*) { gameOver(); }

// ---- Explosions

void GameScene::explodeBox(int cellIndex, bool touchedByWorker)
{
    // With no object at the cell, nothing explodes and the grid is left as it was.
    kiln::Node* box = objectAt(cellIndex);
    if (!box)
        return;
    sound("audio/explosion.mp3");
    // Retagging first hides the box from cell lookups during its 17-frame animation, while the
    // cell becomes floor at once.
    box->setTag(LEAVING_TAG);
    grid[cellIndex] = FLOOR;
    box->runAction(kiln::Sequence::create(frameAnimation("tk_box_explosive00", 1, 17, 1.0f / 24.0f),
                                          kiln::CallFuncN::create(this, &GameScene::removeExplodedBox)));
    if (touchedByWorker && player) {
        player->stopAllActions();
        player->setFlippedX(!player->isFlippedX());
        // The first burned frame is set before the animation so the worker's look changes at once;
        // if the cache lacks that frame, the current one stays.
        if (kiln::SpriteFrame* frame =
                kiln::SpriteFrameCache::getInstance()->getSpriteFrameByName("tk_char_burned0001.png"))
            player->setSpriteFrame(frame);
        player->setPositionY(player->getPositionY() + 30.0f);
        player->runAction(kiln::Sequence::create(frameAnimation("tk_char_burned00", 1, 50, 1.0f / 24.0f),
                                                 kiln::CallFuncN::create(this, &GameScene::onPlayerDead)));
        playerDead = true;
    }
}

void GameScene::removeExplodedBox(kiln::Node* box) { box->removeFromParentAndCleanup(true); }

// ---- Boosters

void GameScene::collectBooster(int cellIndex)
{
    kiln::Node* booster = objectAt(cellIndex);
    // The kind is read before the cell is cleared, since clearing overwrites it.
    const int k = grid[cellIndex];
    grid[cellIndex] = FLOOR;
    const char* stem = nullptr;
    switch (k) {
    case BOOSTER_POINTS:
        stem = "tk_points_booster_taken00";
        break;
    case BOOSTER_SPEED:
        stem = "tk_speed_booster_taken00";
        break;
    case BOOSTER_STRENGTH:
        stem = "tk_strenght_booster_taken00";
        break;
    default:
        stem = "tk_time_booster_taken00";
        break;
    }
    // A booster cell without a sprite still clears and still grants its effect.
    if (booster) {
        booster->setTag(LEAVING_TAG);
        booster->stopAllActions();
        booster->runAction(kiln::Sequence::create(frameAnimation(stem, 1, 30, 1.0f / 24.0f),
                                                  kiln::CallFuncN::create(this, &GameScene::removeTakenBooster)));
    }
    switch (k) {
    case BOOSTER_POINTS:
        setScore(score + 100);
        break;
    case BOOSTER_STRENGTH:
        strengthActive = true;
        break;
    case BOOSTER_TIME:
        // Adds 30 seconds: 12 left become 42.
        secondsLeft += 30;
        break;
    default:
        break; // speed: taken, and nothing else changes
    }
    sound("audio/powerup.mp3");
}

void GameScene::removeTakenBooster(kiln::Node* booster) { booster->removeFromParentAndCleanup(true); }
