// The game screen's resources and board: sheets, background, the board built from the level's table,
// the worker, and the helpers that turn frame names into sprites and animations. A missing sheet,
// frame or picture is logged by name and leaves an empty sprite or a plain pause in its place.
#include "game/play/GameScene.h"

#include "kiln/core/Log.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/sprites/Animate.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The frame of a fixed-picture cell, or null for cells built otherwise or not at all.
const char* pictureOf(int code)
{
    switch (code) {
    case GameScene::PLAYER_START:
    case GameScene::FLOOR:
        return "ground.png";
    case GameScene::HATCH:
        return "trunko_elevator0001.png";
    case GameScene::EMPTY_BOX:
        return "box_empty.png";
    case GameScene::STOPPER:
        return "stopper.png";
    case GameScene::STOPPER2:
        return "stopper2.png";
    case GameScene::BOX_CHOCLAT:
        return "box_choclat.png";
    case GameScene::BOX_CYAN:
        return "box_cyan.png";
    case GameScene::BOX_RED:
        return "box_red.png";
    case GameScene::BOX_ORANGE:
        return "box_orange.png";
    case GameScene::BOX_PINK:
        return "box_pink.png";
    case GameScene::BOX_HEAVY:
        return "box_heavy.png";
    case GameScene::BOX_EXPLOSIVE:
        return "box_explode.png";
    case GameScene::ROBOT_RIGHT:
    case GameScene::ROBOT_LEFT:
    case GameScene::ROBOT_UP:
    case GameScene::ROBOT_DOWN:
        return "tk_robot_idle0001.png";
    default:
        return nullptr;
    }
}

// The stem of an animated cell, with its frame count and cycle length.
struct Looping {
    const char* stem = nullptr;
    int frames = 0;
    float duration = 0.0f;
};

Looping loopingOf(int code)
{
    switch (code) {
    case GameScene::CONVEYOR_RIGHT_END:
    case GameScene::CONVEYOR_LEFT_END:
        return {"tk_conveyor_right_end00", 7, 0.4f};
    case GameScene::CONVEYOR_RIGHT_MIDDLE:
    case GameScene::CONVEYOR_LEFT_MIDDLE:
        return {"tk_conveyor_right_middle00", 7, 0.4f};
    case GameScene::CONVEYOR_RIGHT_START:
    case GameScene::CONVEYOR_LEFT_START:
        return {"tk_conveyor_right_start00", 7, 0.4f};
    case GameScene::TELEPORT:
        return {"tk_teleport_blue_idle_100", 24, 1.0f};
    case GameScene::BOOSTER_POINTS:
        return {"tk_points_booster_idle00", 30, 0.8f};
    case GameScene::BOOSTER_SPEED:
        return {"tk_speed_booster_idle00", 30, 0.8f};
    case GameScene::BOOSTER_STRENGTH:
        return {"tk_strenght_booster_idle00", 30, 0.8f};
    case GameScene::BOOSTER_TIME:
        return {"tk_time_booster_idle00", 30, 0.8f};
    default:
        return {};
    }
}

} // namespace

// ---- Frames

kiln::Sprite* GameScene::frameSprite(const std::string& frameName)
{
    // The result is never null on either path, so callers such as loadResources use it without a
    // check. The name goes into reportedMissing, and insert(...).second is true only the first
    // time, so each missing name is logged once per screen.
    if (kiln::Sprite* sprite = kiln::Sprite::createWithSpriteFrameName(frameName))
        return sprite;
    if (reportedMissing.insert(frameName).second)
        kiln::log("GameScene: missing frame %s", frameName.c_str());
    return kiln::Sprite::create();
}

kiln::FiniteTimeAction* GameScene::frameAnimation(const char* stem, int first, int last, float delay,
                                                  unsigned int loops)
{
    kiln::SpriteFrameCache* cache = kiln::SpriteFrameCache::getInstance();
    kiln::Vector<kiln::SpriteFrame*> frames;
    // Lets the loop run up or down. For first 7 and last 1, step is -1.
    const int step = first <= last ? 1 : -1;
    // The stop test comes after the frame is handled, so `last` itself is included in both
    // directions.
    for (int i = first;; i += step) {
        char name[128];
        // %02d pads the number to two digits. Stem "tk_conveyor_right_end00" with i = 3 gives
        // "tk_conveyor_right_end0003.png".
        std::snprintf(name, sizeof name, "%s%02d.png", stem, i);
        if (kiln::SpriteFrame* frame = cache->getSpriteFrameByName(name))
            frames.pushBack(frame);
        else if (reportedMissing.insert(name).second)
            kiln::log("GameScene: missing frame %s", name);
        if (i == last)
            break;
    }
    // The number of frames asked for, counting missing ones. For first 7, last 1: (1 - 7) x -1 + 1
    // = 7.
    const int count = (last - first) * step + 1;
    // With no frame found, the pause lasts as long as one pass would have, delay x count. A
    // sequence waiting on this action still reaches its next step.
    if (frames.empty())
        return kiln::DelayTime::create(delay * float(count));
    kiln::Animation* animation = kiln::Animation::createWithSpriteFrames(frames, delay, loops);
    return kiln::Animate::create(animation);
}

kiln::Sprite* GameScene::createLoopingSprite(const char* stem, int frameCount, float duration)
{
    char first[128];
    // The sprite starts on frame 01, the first frame of the cycle it runs.
    std::snprintf(first, sizeof first, "%s%02d.png", stem, 1);
    kiln::Sprite* sprite = frameSprite(first);
    // The delay per frame is duration / frameCount, so one pass lasts `duration`. The teleport's
    // 24 frames over 1.0 s are about 0.042 s apart.
    sprite->runAction(frameAnimation(stem, 1, frameCount, duration / float(frameCount), 4294967295u));
    return sprite;
}

kiln::Node* GameScene::objectAt(int cellIndex) const
{
    // objectsLayer is null after clearBoard. An index outside 0..87 is refused before any lookup.
    if (!objectsLayer || !isCellIndex(cellIndex))
        return nullptr;
    // Objects are tagged with their cell index. Belt pieces (1000 + index) and leaving objects
    // (-2) are never matched.
    return objectsLayer->getChildByTag(cellIndex);
}

// ---- Resources

void GameScene::loadResources(float w, float h)
{
    kiln::SpriteFrameCache* frames = kiln::SpriteFrameCache::getInstance();
    // A sheet's frames are registered only when its texture loaded. With a missing sheet, every
    // frame it holds is reported later by frameSprite.
    for (const char* atlas : ATLAS_NAMES) {
        const std::string texture = std::string(atlas) + ".pvr.gz";
        if (kiln::SpriteBatchNode* batch = kiln::SpriteBatchNode::createWithFile(texture, 29)) {
            addChild(batch);
            frames->addSpriteFramesWithFile(std::string(atlas) + ".plist");
        } else {
            kiln::log("GameScene: sheet %s did not load", texture.c_str());
        }
    }

    // The floor pattern, by whole tiles. A missing tile or one under a point would never step the
    // loop across the screen: there is then no pattern.
    kiln::Sprite* probe = frameSprite("bkg_2.png");
    const kiln::Size tile = probe->getBoundingBox().size;
    const int T = int(tile.height);
    const float W = tile.width;
    if (T < 1 || W < 1.0f) {
        kiln::log("GameScene: the floor pattern bkg_2.png is %gx%g points; none is laid", double(W),
                  double(tile.height));
    } else {
        // The rows start at 0 and run past h by up to one tile. With h = 768 and T = 64, y takes
        // 13 values, 0 to 768.
        for (float y = 0.0f; y < float(T) + h; y += float(T)) {
            for (float x = 0.0f; x < float(T) + w; x += W) {
                kiln::Sprite* piece = frameSprite("bkg_2.png");
                piece->setPosition(x, y);
                addChild(piece);
            }
        }
    }

    // Two copies, at 5 % and 90 % of the width. Each is shifted by half its size so its left edge
    // sits at that fraction and its top at h. With w = 1024 the first left edge is at 51.2.
    for (float across : {0.05f, 0.9f}) {
        kiln::Sprite* top = frameSprite("bkg_1.png");
        const kiln::Size size = top->getBoundingBox().size;
        top->setPosition(across * w + 0.5f * size.width, h - 0.5f * size.height);
        addChild(top);
    }

    // The whole picture is loaded only to measure its height H. The strip then cuts a rect w wide
    // and H high from it.
    if (kiln::Sprite* whole = kiln::Sprite::createWithFile("bkg_3.png")) {
        const int H = int(whole->getBoundingBox().size.height);
        kiln::Sprite* strip =
            kiln::Sprite::createWithFileRect("bkg_3.png", kiln::Rect(0.0f, 0.0f, float(int(w)), float(H)));
        if (strip && strip->getTexture()) {
            // The picture repeats across the width (its sides are a power of two).
            strip->getTexture()->setTexParameters({GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
            // H / 2 is integer division: a height of 101 gives 50.
            strip->setPosition(0.5f * w, float(H / 2));
            addChild(strip);
        }
    } else {
        kiln::log("GameScene: missing picture bkg_3.png");
    }

    buildHud(w, h);

    // boardLayer must exist before buildBoard, because placeCell and placeObject add floor pieces
    // to it.
    boardLayer = kiln::Layer::create();
    addChild(boardLayer);
    // objectsLayer is filled during buildBoard and only then added to boardLayer. It therefore
    // comes after every floor piece among boardLayer's children.
    objectsLayer = kiln::Layer::create();
    buildBoard(w, h);
    boardLayer->addChild(objectsLayer);

    joystickBase = frameSprite("joystick_part_2.png");
    joystickBase->setPosition(0.15f * w, 0.28f * h);
    addChild(joystickBase);
    joystickKnob = frameSprite("joystick_part_3.png");
    const kiln::Size base = joystickBase->getBoundingBox().size;
    // The knob is a child of the base, so its position is in the base's own coordinates: the
    // middle of the base's box.
    joystickKnob->setPosition(0.5f * base.width, 0.5f * base.height);
    joystickBase->addChild(joystickKnob);
    // On level 1 the joystick is built but hidden.
    if (level == 1) {
        joystickBase->setVisible(false);
        joystickKnob->setVisible(false);
    }
}

// ---- Board

// The board of the current level, in order: the cells' size and the board's place, the grid from
// the level's table, a sprite on every cell that shows one, the robots' first steps, the worker,
// and the teleports' glow over whatever stands on them.
void GameScene::buildBoard(float w, float h)
{
    // The order matters. Positions need the cell size and origin first. Robots step only once
    // every cell is in the grid. The worker needs the start cell found by placeCells. The glows
    // come last, after everything else on objectsLayer.
    measureBoard(w, h);
    loadGrid();
    std::vector<kiln::Node*> teleports;
    placeCells(teleports);
    startRobots();
    createPlayer();
    addTeleportGlows(teleports);
}

void GameScene::measureBoard(float w, float h)
{
    kiln::Sprite* probe = frameSprite("ground.png");
    const kiln::Size ground = probe->getBoundingBox().size;
    cellWidth = ground.width;
    // Rows are 0.92 of a ground tile apart, so neighbouring rows overlap. A 80 x 60 tile gives
    // cells 80 wide and 55.2 high.
    cellHeight = ground.height * 0.92f;
    const float shift = level == 1 ? 0.15f * h : 0.0f;
    // Column 5 of 0..10 is centred at w / 2, and row 4 of 0..7 at h / 2. With w = 1024 and
    // cellWidth 80, the origin's x is 112 and column 10 sits at 912. Level 1 moves the board down
    // by 0.15 h.
    boardOrigin = kiln::Vec2(w / 2.0f - 5.0f * cellWidth, h / 2.0f + 4.0f * cellHeight - shift);
}

void GameScene::loadGrid()
{
    // The table is [ROWS][COLUMNS], so its flat order is the grid's index, column + 11 x row.
    if (const int32_t* table = boardTable())
        std::copy(table, table + CELL_COUNT, grid);
    else
        std::fill(grid, grid + CELL_COUNT, int32_t(VOID));
}

void GameScene::placeCells(std::vector<kiln::Node*>& teleports)
{
    cellCentres.clear();
    // Filled in index order, so cellCentres[i] is the centre of cell i. Other code indexes it by
    // cell.
    cellCentres.reserve(CELL_COUNT);
    bool started = false;
    for (int i = 0; i < CELL_COUNT; ++i) {
        const int row = rowOf(i), col = columnOf(i);
        // Columns grow to the right and rows grow downward from the origin. Cell 23 is column 1,
        // row 2.
        const kiln::Vec2 P(boardOrigin.x + float(col) * cellWidth, boardOrigin.y - float(row) * cellHeight);
        const int k = grid[i];
        // With several start cells, the last one in index order sets the worker's place. The grid
        // keeps FLOOR there, but placeCell still gets PLAYER_START, which shows the ground
        // picture.
        if (k == PLAYER_START) {
            playerCol = col;
            playerRow = row;
            playerStartPosition = P;
            grid[i] = FLOOR;
            started = true;
        }
        placeCell(i, k, P, teleports);
        cellCentres.push_back(P);
    }
    if (!started) {
        // No table, or a table without a start: the worker stands on cell 0.
        playerCol = playerRow = 0;
        // cellCentres has all 88 entries by now, so index 0 exists.
        playerStartPosition = cellCentres[0];
    }
}

kiln::Sprite* GameScene::createCellSprite(int code)
{
    if (const char* picture = pictureOf(code))
        return frameSprite(picture);
    const Looping looping = loopingOf(code);
    if (!looping.stem)
        return nullptr;
    kiln::Sprite* sprite = createLoopingSprite(looping.stem, looping.frames, looping.duration);
    // Left belts reuse the right belts' frames, mirrored.
    if (code >= CONVEYOR_LEFT_END && code <= CONVEYOR_LEFT_START)
        sprite->setFlippedX(true);
    return sprite;
}

void GameScene::placeCell(int i, int k, const kiln::Vec2& P, std::vector<kiln::Node*>& teleports)
{
    kiln::Sprite* sprite = createCellSprite(k);
    if (!sprite)
        return;
    if (isBelt(k)) {
        hasConveyors = true;
        // An id of 0 means no belt loop is running yet. startLoop also returns 0 when the screen
        // is leaving or the sound fails, so the next belt tries again.
        if (conveyorSoundId == 0)
            conveyorSoundId = startLoop("audio/convery.mp3");
    }
    // Boxes, stoppers, belts, robots and boosters go to objectsLayer. Ground, start, hatch and
    // teleport pieces go to boardLayer, tagged with their cell index.
    if (k > HATCH && k != TELEPORT) {
        placeObject(sprite, i, k, P);
        return;
    }
    sprite->setPosition(P);
    boardLayer->addChild(sprite, 0, i);
    // Hatches carry their cell index as tag; stepConveyors finds the hatch under a box by that
    // tag.
    if (k == HATCH)
        hatches.push_back(sprite);
    else if (k == TELEPORT)
        teleports.push_back(sprite);
}

void GameScene::placeObject(kiln::Sprite* sprite, int i, int k, const kiln::Vec2& P)
{
    // An object of objectsLayer. Belt pieces carry a tag that no cell lookup finds: a box standing
    // on a piece shares its cell.
    float lift = 0.0f;
    int z = 0, tag = BELT_TAG_BASE + i;
    if (!isBelt(k)) {
        // Every object except a belt piece gets a ground sprite of its own beneath it on
        // boardLayer.
        kiln::Sprite* floor = frameSprite("ground.png");
        floor->setPosition(P);
        boardLayer->addChild(floor);
        // z is the row, so objects on lower rows get the higher z; the worker uses the same
        // scheme.
        z = rowOf(i);
        tag = i;
        const float height = sprite->getBoundingBox().size.height;
        // A sprite 100 high is lifted 18, or 21.6 for robots and boosters.
        lift = (isRobot(k) || isBooster(k)) ? 0.18f * 1.2f * height : 0.18f * height;
    }
    sprite->setPosition(P.x, P.y + lift);
    if (isRobot(k)) {
        // A single field: every robot overwrites it, so it holds the last robot's lift.
        robotYOffset = lift;
        playRobotIdle(sprite);
        // The state lives in its own heap block. The user-data pointer stays valid while
        // robotStates grows.
        robotStates.push_back(std::make_unique<RobotState>());
        robotStates.back()->heading = k;
        sprite->setUserData(robotStates.back().get());
        robots.push_back(sprite);
    }
    objectsLayer->addChild(sprite, z, tag);
}

void GameScene::startRobots()
{
    // Copied: a first step changes nothing in the list, but the list is the screen's, not the loop's.
    const std::vector<kiln::Node*> walkers = robots;
    for (kiln::Node* robot : walkers)
        stepRobot(robot);
    if (!robots.empty() && robotSoundId == 0)
        robotSoundId = startLoop("audio/robot_walk.mp3");
}

void GameScene::addTeleportGlows(const std::vector<kiln::Node*>& teleports)
{
    for (kiln::Node* teleport : teleports) {
        // The glow goes on objectsLayer, untagged, 0.51 of the teleport's height above its centre.
        kiln::Sprite* overlay = createLoopingSprite("tk_teleport_blue_idle_200", 24, 0.8f);
        const kiln::Vec2& at = teleport->getPosition();
        overlay->setPosition(at.x, at.y + 0.51f * teleport->getBoundingBox().size.height);
        objectsLayer->addChild(overlay);
    }
}

void GameScene::createPlayer()
{
    player = frameSprite("tk_char_idle_act0001.png");
    const float height = player->getBoundingBox().size.height;
    // The worker stands 0.15 of its own height above the start cell's centre.
    player->setPosition(playerStartPosition.x, playerStartPosition.y + 0.15f * height);
    objectsLayer->addChild(player, playerRow);
}

void GameScene::clearBoard()
{
    // objectsLayer is itself a child of boardLayer, so clearing boardLayer removes it too.
    // boardLayer stays for the rebuild.
    if (objectsLayer)
        objectsLayer->removeAllChildrenWithCleanup(true);
    if (boardLayer)
        boardLayer->removeAllChildrenWithCleanup(true);
    objectsLayer = nullptr;
    player = nullptr;
    pendingMergedBox = nullptr;
    hatches.clear();
    cellCentres.clear();
    robots.clear();
    robotStates.clear();
    conveyorBoxes.clear();
    mergedBoxes.clear();
    mergeCounts.clear();
    boxesInFlight = 0;
    // A rebuild starts from an all-VOID grid, as loadGrid leaves it without a table.
    std::fill(grid, grid + CELL_COUNT, int32_t(VOID));
}
