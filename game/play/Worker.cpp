// The worker under the joystick: touch handling in play mode, one-cell steps with their pushes,
// merges, deliveries and falls, and the idle animation. Every step ends in finishStep, which chains
// the next one while a direction is held and the level runs.
#include "game/play/GameScene.h"

#include "kiln/core/Log.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Sets the drawing offset of frames stem01..stemNN in the cache (they are shared by every sprite).
void offsetFrames(const char* stem, int count, const kiln::Vec2& offsetInPixels)
{
    kiln::SpriteFrameCache* cache = kiln::SpriteFrameCache::getInstance();
    for (int i = 1; i <= count; ++i) {
        char name[128];
        std::snprintf(name, sizeof name, "%s%02d.png", stem, i);
        if (kiln::SpriteFrame* frame = cache->getSpriteFrameByName(name))
            frame->setOffsetInPixels(offsetInPixels);
    }
}

void showFrame(kiln::Sprite* sprite, const char* name)
{
    if (kiln::SpriteFrame* frame = kiln::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        sprite->setSpriteFrame(frame);
}

// A pushed box of code k joins the box of code k2 it is pushed into: same kind, and not empty.
bool isMerge(int k, int k2) { return k2 == k && k != Cells::EMPTY_BOX; }

} // namespace

// ---- Touches in play mode

bool GameScene::handleTouchBegan(kiln::Touch* touch, kiln::Event*)
{
    if (pauseOverlay || resultOverlay)
        return panelTouchBegan(touch);
    if (guideButton && guideButton->isVisible() && isTouchInside(guideButton, touch)) {
        pressedButton = guideButton;
        guideButton->setPositionY(guideButton->getPositionY() - 0.05f * guideButton->getBoundingBox().size.height);
        return true;
    }
    if (level == 1 || !isOnJoystick(touch))
        return true;
    if (idleAnimating) {
        idleAnimating = false;
        if (player)
            player->stopAllActions();
    }
    const kiln::Vec2 at = touch->getLocation();
    steerJoystick(at.x, at.y);
    return true;
}

void GameScene::handleTouchMoved(kiln::Touch* touch, kiln::Event*)
{
    if (pauseOverlay || resultOverlay) {
        panelTouchMoved(touch);
        return;
    }
    if (guideButton && guideButton->isVisible() && pressedButton == guideButton && !isTouchInside(guideButton, touch)) {
        guideButton->setPositionY(guideButton->getPositionY() + 0.05f * guideButton->getBoundingBox().size.height);
        pressedButton = nullptr;
        return;
    }
    if (level == 1 || !isOnJoystick(touch))
        return;
    const kiln::Vec2 at = touch->getLocation();
    steerJoystick(at.x, at.y);
}

void GameScene::handleTouchEnded(kiln::Touch* touch, kiln::Event*)
{
    if (pauseOverlay || resultOverlay) {
        panelTouchEnded(touch);
    } else if (guideButton && pressedButton == guideButton) {
        if (guideButton->isVisible() && isTouchInside(guideButton, touch)) {
            tapGuideButton();
        } else {
            // Lifted elsewhere, with no move reported on the way out: the button comes back up
            // here, or the next press would lower it further.
            guideButton->setPositionY(guideButton->getPositionY() + 0.05f * guideButton->getBoundingBox().size.height);
        }
        pressedButton = nullptr;
    }
    resetJoystick();
}

void GameScene::resetJoystick()
{
    if (joystickBase && joystickKnob) {
        const kiln::Size base = joystickBase->getBoundingBox().size;
        joystickKnob->setPosition(0.5f * base.width, 0.5f * base.height);
    }
    heldLeft = heldRight = heldUp = heldDown = false;
}

bool GameScene::isOnJoystick(kiln::Touch* touch) const
{
    if (!joystickBase || !touch)
        return false;
    const kiln::Size base = joystickBase->getBoundingBox().size;
    const kiln::Vec2 at = touch->getLocation();
    const int dx = int(at.x - joystickBase->getPositionX());
    const int dy = int(at.y - joystickBase->getPositionY());
    return float(std::abs(dx)) < base.width && float(std::abs(dy)) < base.height;
}

// ---- Steering and steps

void GameScene::steerJoystick(float x, float y)
{
    if (joystickLocked || !joystickBase)
        return;
    const float a = float(
        std::atan2(double(y - joystickBase->getPositionY()), double(x - joystickBase->getPositionX())) * 57.29578);
    heldLeft = heldRight = heldUp = heldDown = false;
    const kiln::Size base = joystickBase->getBoundingBox().size;
    kiln::Vec2 knob;
    if (a >= -34.0f && a < 40.0f) {
        heldRight = true;
        knob = kiln::Vec2(0.9f * base.width, 0.5f * base.height);
    } else if (a >= 40.0f && a < 130.0f) {
        heldUp = true;
        knob = kiln::Vec2(0.5f * base.width, 0.9f * base.height);
    } else if (a >= 130.0f || a < -130.0f) {
        heldLeft = true;
        knob = kiln::Vec2(0.1f * base.width, 0.5f * base.height);
    } else {
        heldDown = true;
        knob = kiln::Vec2(0.5f * base.width, 0.1f * base.height);
    }
    if (joystickKnob)
        joystickKnob->setPosition(knob);
    if (!playerBusy)
        startHeldStep();
}

void GameScene::startHeldStep()
{
    // A finger still on the joystick when the level ends moves nothing more.
    if (gameEnded)
        return;
    if (heldRight)
        movePlayerHorizontally(1);
    else if (heldLeft)
        movePlayerHorizontally(-1);
    else if (heldDown)
        movePlayerVertically(1);
    else if (heldUp)
        movePlayerVertically(-1);
}

void GameScene::movePlayerHorizontally(int d) { stepWorker(Axis::HORIZONTAL, d); }

void GameScene::movePlayerVertically(int d) { stepWorker(Axis::VERTICAL, d); }

// One step of the worker: onto an open cell, against the board's edge or a wall, into an explosive
// box, or against a box that he pushes one cell on when the cell behind it takes it.
void GameScene::stepWorker(Axis axis, int d)
{
    if (playerDead || gameEnded || !player)
        return;
    facing = axis == Axis::HORIZONTAL ? (d >= 1 ? 1 : 3) : (d > 0 ? 2 : 0);
    const int i = cellAhead(axis, d, 1);
    if (i < 0) {
        standWorker(axis, d);
        return;
    }
    const int k = grid[i];
    if (isWalkable(k)) {
        walkWorker(axis, d, i, placeAlong(axis, i), false);
        if (isBooster(k))
            collectBooster(i);
        return;
    }
    if (k == BOX_EXPLOSIVE) {
        explodeBox(i, true);
        standWorker(axis, d);
        return;
    }
    const int j = pushTarget(axis, d, k);
    if (j < 0 || !pushBoxAhead(axis, d, i, j))
        standWorker(axis, d);
}

int GameScene::cellAhead(Axis axis, int d, int n) const
{
    // The board's edge blocks before the grid is read.
    const bool across = axis == Axis::HORIZONTAL;
    const int col = across ? playerCol + n * d : playerCol;
    const int row = across ? playerRow : playerRow + n * d;
    return isOnBoard(col, row) ? indexOf(col, row) : -1;
}

int GameScene::placeAlong(Axis axis, int cellIndex)
{
    return axis == Axis::HORIZONTAL ? columnOf(cellIndex) : rowOf(cellIndex);
}

int GameScene::pushTarget(Axis axis, int d, int k) const
{
    const bool pushable = k == EMPTY_BOX || isColoured(k) || (k == BOX_HEAVY && strengthActive);
    const int j = pushable ? cellAhead(axis, d, 2) : -1;
    if (j < 0)
        return -1;
    const int k2 = grid[j];
    // Belts run across: a box enters one only from the side, where pushBox takes or refuses it by the
    // belt's way; from above or below a belt blocks.
    const bool ontoBelt = axis == Axis::HORIZONTAL && isBelt(k2);
    const bool open = k2 == VOID || k2 == FLOOR || isMerge(k, k2) || ontoBelt || k2 == HATCH || k2 == BOX_EXPLOSIVE;
    return open ? j : -1;
}

kiln::Vec2 GameScene::pushDestination(Axis axis, kiln::Node* box, int j) const
{
    // Across the box keeps its height above the cell; up or down it keeps its column and stands as
    // high above its new cell as the board places boxes.
    const kiln::Vec2& centre = cellCentres[size_t(j)];
    if (axis == Axis::HORIZONTAL)
        return kiln::Vec2(centre.x, box->getPositionY());
    return kiln::Vec2(box->getPositionX(), centre.y + 0.18f * box->getBoundingBox().size.height);
}

bool GameScene::pushBoxAhead(Axis axis, int d, int i, int j)
{
    const bool across = axis == Axis::HORIZONTAL;
    const int k = grid[i], k2 = grid[j];
    kiln::Node* target = objectAt(j);
    kiln::Node* box = objectAt(i);
    if (!box) {
        kiln::log("GameScene: no box at cell %d although the grid holds %d", i, k);
        return false;
    }
    if (k2 == BOX_EXPLOSIVE)
        explodeBox(j, false);
    const kiln::Vec2 destination = pushDestination(axis, box, j);
    const kiln::Vec2 targetCell(float(columnOf(j)), float(rowOf(j)));
    // Read before anything moves: a box that stood on a belt gives its piece back, and its record
    // goes once the box has left, not before (a refused push leaves both as they were). pushBox only
    // appends records, so the index stays good.
    const ConveyorBox* record = findConveyorRecord(box);
    const int under = record ? record->under : int(FLOOR);
    const long recordIndex = record ? long(record - conveyorBoxes.data()) : -1;
    if (across) {
        // The box is asked first: a belt start entered against its way refuses it, and the worker
        // then stays where he is.
        if (!pushBox(box, destination, targetCell, k2, j, d))
            return false;
        walkWorker(axis, d, i, placeAlong(axis, i), true);
    } else {
        // Up or down the worker sets off first. Nothing that got this far refuses the box: pushBox
        // refuses belt pieces only, and those blocked above.
        walkWorker(axis, d, i, placeAlong(axis, i), true);
        pushBox(box, destination, targetCell, k2, j, d);
    }
    if (recordIndex >= 0)
        conveyorBoxes.erase(conveyorBoxes.begin() + recordIndex);
    box->setTag(j);
    grid[i] = under;
    if (k2 != VOID && k2 != HATCH)
        grid[j] = k;
    else
        box->setTag(LEAVING_TAG);
    if (isMerge(k, k2))
        mergePushedBox(box, target, j);
    else if (!across)
        box->setLocalZOrder(placeAlong(axis, j)); // drawn by its new row; a box pushed across keeps its row
    return true;
}

void GameScene::mergePushedBox(kiln::Node* box, kiln::Node* target, int j)
{
    const int n = registerMerge(box, target);
    box->setTag(LEAVING_TAG);
    pendingMergedBox = box;
    applyMerge(cellCentres[size_t(j)], n);
}

void GameScene::walkHorizontally(int d, int cellIndex, int newCol, bool pushing)
{
    walkWorker(Axis::HORIZONTAL, d, cellIndex, newCol, pushing);
}

void GameScene::walkVertically(int d, int cellIndex, int newRow, bool pushing)
{
    walkWorker(Axis::VERTICAL, d, cellIndex, newRow, pushing);
}

void GameScene::walkWorker(Axis axis, int d, int cellIndex, int newPlace, bool pushing)
{
    if (playerDead || !player)
        return;
    const bool across = axis == Axis::HORIZONTAL;
    playerBusy = true;
    if (walkSoundId == 0)
        walkSoundId = startLoop("audio/walk.mp3");
    // The worker owns his new cell from the start of the step.
    (across ? playerCol : playerRow) = newPlace;
    const kiln::Vec2& centre = cellCentres[size_t(cellIndex)];
    auto* move = kiln::MoveTo::create(
        0.5f, across ? kiln::Vec2(centre.x, player->getPositionY())
                     : kiln::Vec2(player->getPositionX(), centre.y + 0.15f * player->getBoundingBox().size.height));
    // The sideways frames face left and are mirrored for a step to the right; up and down have frames
    // of their own. Pushing draws the worker closer to the box, except pushing up.
    char stem[64];
    std::snprintf(stem, sizeof stem, "tk_char_%s_%s00", pushing ? "push" : "walk",
                  across  ? "left"
                  : d < 1 ? "up"
                          : "down");
    if (pushing && across)
        offsetFrames(stem, 24, kiln::Vec2(-20.0f, 0.0f));
    else if (pushing && d >= 1)
        offsetFrames(stem, 24, kiln::Vec2(0.0f, -25.0f));
    player->setFlippedX(across && d == 1);
    if (!across) {
        if (pushing && d >= 1) {
            // Stepping down in front of the box: the worker comes forward only once the box has.
            pendingPlayerZ = newPlace;
        } else {
            pendingPlayerZ = -1;
            player->setLocalZOrder(newPlace);
        }
    }
    player->runAction(kiln::Sequence::create(kiln::Spawn::create(move, frameAnimation(stem, 1, 24, 1.0f / 48.0f)),
                                             kiln::CallFuncN::create(this, &GameScene::finishStep)));
}

void GameScene::finishStep(kiln::Node*)
{
    if (!player)
        return;
    if (pendingPlayerZ != -1) {
        player->setLocalZOrder(pendingPlayerZ);
        pendingPlayerZ = -1;
    }
    if (pendingMergedBox) {
        pendingMergedBox->removeFromParentAndCleanup(true);
        pendingMergedBox = nullptr;
    }
    if (grid[indexOf(playerCol, playerRow)] == TELEPORT && !gameEnded) {
        heldLeft = heldRight = heldUp = heldDown = false;
        joystickLocked = true;
        standVertical(1);
        player->runAction(kiln::Sequence::create(kiln::DelayTime::create(0.3f),
                                                 kiln::CallFuncN::create(this, &GameScene::teleportIn)));
        return;
    }
    if (!gameEnded && (heldRight || heldLeft || heldDown || heldUp)) {
        startHeldStep();
        return;
    }
    switch (facing) {
    case 0:
        standVertical(-1);
        break;
    case 1:
        standSideways(1);
        break;
    case 2:
        standVertical(1);
        break;
    default:
        standSideways(-1);
        break;
    }
}

void GameScene::standSideways(int d) { standWorker(Axis::HORIZONTAL, d); }

void GameScene::standVertical(int d) { standWorker(Axis::VERTICAL, d); }

void GameScene::standWorker(Axis axis, int d)
{
    // A worker who burned or was electrocuted keeps his last frame.
    if (playerDead || !player)
        return;
    playerBusy = false;
    stopEffect(walkSoundId);
    walkSoundId = 0;
    if (axis == Axis::HORIZONTAL) {
        showFrame(player, "tk_char_walk_left0007.png");
        player->setFlippedX(d == 1);
    } else {
        showFrame(player, d < 0 ? "tk_char_walk_up0007.png" : "tk_char_idle_act0001.png");
    }
}

// ---- Pushing

bool GameScene::pushBox(kiln::Node* box, const kiln::Vec2& destination, const kiln::Vec2& targetCell, int targetCode,
                        int targetIndex, int d)
{
    auto* move = kiln::MoveTo::create(0.5f, destination);
    if (targetCode == HATCH) {
        kiln::Node* hatch = nullptr;
        for (kiln::Node* h : hatches)
            if (h->getTag() == targetIndex)
                hatch = h;
        openHatch(hatch);
        box->setUserData(hatch);
        box->stopAllActions();
        ++boxesInFlight;
        box->runAction(kiln::Sequence::create(move, kiln::CallFuncN::create(this, &GameScene::sinkIntoHatch)));
        return true;
    }
    if (isBelt(targetCode)) {
        if (!((targetCode == CONVEYOR_RIGHT_START && d > 0) || (targetCode == CONVEYOR_LEFT_START && d < 0)))
            return false;
        const int from = box->getTag();
        const int kind = isCellIndex(from) ? grid[from] : int(FLOOR);
        box->stopAllActions();
        box->runAction(kiln::Sequence::create(move, kiln::CallFuncN::create(this, &GameScene::conveyorArrived)));
        ConveyorBox record;
        record.box = box;
        record.col = int(targetCell.x);
        record.row = int(targetCell.y);
        record.moving = true;
        record.dir = d;
        record.under = targetCode;
        record.kind = kind;
        conveyorBoxes.push_back(record);
        return true;
    }
    if (targetCode == VOID) {
        box->stopAllActions();
        ++boxesInFlight;
        box->runAction(kiln::Sequence::create(move, kiln::CallFuncN::create(this, &GameScene::fallIntoHole)));
        return true;
    }
    sound("audio/push.mp3");
    box->stopAllActions();
    box->runAction(move);
    return true;
}

// ---- Merges

int GameScene::takeMergeCount(kiln::Node* box)
{
    for (size_t e = 0; e < mergedBoxes.size(); ++e) {
        if (mergedBoxes[e] == box) {
            const int count = mergeCounts[e];
            mergedBoxes.erase(mergedBoxes.begin() + long(e));
            mergeCounts.erase(mergeCounts.begin() + long(e));
            return count;
        }
    }
    return 0;
}

int GameScene::registerMerge(kiln::Node* moved, kiln::Node* target)
{
    const int n = 1 + takeMergeCount(moved);
    if (!target) {
        kiln::log("GameScene: a merge found no box to merge into");
        return n;
    }
    for (size_t e = 0; e < mergedBoxes.size(); ++e)
        if (mergedBoxes[e] == target)
            return mergeCounts[e] += n;
    mergedBoxes.push_back(target);
    mergeCounts.push_back(n);
    return n;
}

void GameScene::applyMerge(const kiln::Vec2& cellCentre, int count)
{
    sound("audio/merge.mp3");
    packed += count;
    setScore(score + 10 * count);
    const bool three = count >= 1 && count % 2 == 0;
    const char* stem = three ? "trunko_marge_3_boxes_demo200" : "trunko_marge_2_boxes_demo200";
    const int frames = three ? 39 : 25;
    char first[64];
    std::snprintf(first, sizeof first, "%s01.png", stem);
    kiln::Sprite* effect = frameSprite(first);
    effect->setPosition(cellCentre.x, cellCentre.y + 0.1f * effect->getBoundingBox().size.height);
    boardLayer->addChild(effect);
    effect->setOpacity(0);
    effect->runAction(kiln::Sequence::create(kiln::DelayTime::create(0.2f), kiln::FadeIn::create(0.01f),
                                             frameAnimation(stem, 1, frames, 1.0f / 24.0f),
                                             kiln::CallFuncN::create(this, &GameScene::removeMergeEffect)));
}

void GameScene::removeMergeEffect(kiln::Node* effect) { effect->removeFromParentAndCleanup(true); }

void GameScene::removeAbsorbedBox(kiln::Node* box) { box->removeFromParentAndCleanup(true); }

// ---- Deliveries and holes

void GameScene::openHatch(kiln::Node* hatch)
{
    if (!hatch)
        return;
    sound("audio/door.mp3");
    hatch->stopAllActions();
    hatch->runAction(frameAnimation("trunko_elevator00", 1, 8, 0.0375f));
}

void GameScene::closeHatch(kiln::Node* hatch)
{
    if (!hatch)
        return;
    sound("audio/door.mp3");
    hatch->stopAllActions();
    hatch->runAction(frameAnimation("trunko_elevator00", 8, 1, 0.0375f));
}

void GameScene::sinkIntoHatch(kiln::Node* box)
{
    const float drop = -0.2f * box->getBoundingBox().size.height;
    box->runAction(kiln::Sequence::create(
        kiln::Spawn::create(kiln::ScaleTo::create(0.5f, 0.0f), kiln::MoveBy::create(0.5f, kiln::Vec2(0.0f, drop))),
        kiln::CallFuncN::create(this, &GameScene::deliverBox)));
}

void GameScene::deliverBox(kiln::Node* box)
{
    // The hatch is read before the box goes.
    kiln::Node* hatch = static_cast<kiln::Node*>(box->getUserData());
    setScore(score + 50);
    delivered += 1 + takeMergeCount(box);
    boxesInFlight = std::max(0, boxesInFlight - 1);
    box->removeFromParentAndCleanup(true);
    closeHatch(hatch);
    checkLevelComplete();
}

void GameScene::fallIntoHole(kiln::Node* box)
{
    sound("audio/fall.mp3");
    const float drop = -0.2f * box->getBoundingBox().size.height;
    box->runAction(kiln::Sequence::create(
        kiln::Spawn::create(kiln::ScaleTo::create(0.5f, 0.0f), kiln::MoveBy::create(0.5f, kiln::Vec2(0.0f, drop))),
        kiln::CallFuncN::create(this, &GameScene::removeFallenBox)));
}

void GameScene::removeFallenBox(kiln::Node* box)
{
    takeMergeCount(box);
    boxesInFlight = std::max(0, boxesInFlight - 1);
    box->removeFromParentAndCleanup(true);
    checkLevelComplete();
}

// ---- Idle

void GameScene::stepIdle(float dt)
{
    if (playerBusy || playerDead || !player) {
        idleTimer = 0.0f;
        return;
    }
    idleTimer += dt;
    if (idleTimer > 6.0f) {
        idleTimer = -6.0f;
        playIdleAnimation();
    }
}

void GameScene::playIdleAnimation()
{
    idleAnimating = true;
    player->runAction(kiln::Sequence::create(frameAnimation("tk_char_idle_act00", 1, 85, 1.0f / 30.0f),
                                             kiln::CallFuncN::create(this, &GameScene::idleAnimationDone)));
}

void GameScene::idleAnimationDone(kiln::Node*) { idleAnimating = false; }
