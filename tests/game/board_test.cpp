// The game screen as built: every level's board, its objects, tags, orders and loops, the geometry,
// the placement on screen read back in pixels, and a bundle with its sheets missing.
#include "tests/support/game/GameSceneFixture.h"

#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "kiln/scene/text/LabelTTF.h"
#include "tests/support/core/GLTestContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace game::test {
namespace {

using G = GameScene;

class Board : public GameSceneTest {};

bool isObject(int code) { return code > G::HATCH && code != G::TELEPORT && code != G::PLAYER_START; }
bool isBelt(int code) { return code >= G::CONVEYOR_RIGHT_END && code <= G::CONVEYOR_LEFT_START; }

TEST_F(Board, EveryLevelBuilds)
{
    const int toDeliver[17] = {0, 1, 3, 4, 10, 8, 7, 11, 11, 7, 9, 11, 7, 8, 4, 5, 6};
    for (int level = 1; level <= 16; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        audio.clear();
        GameSceneProbe* game = start(level);
        ASSERT_NE(game, nullptr);
        const int32_t* table = level == 1 ? &G::LEVEL_GRIDS[0][0][0] : &G::LEVEL_GRIDS[level][0][0];

        EXPECT_EQ(game->cellCentres.size(), 88u);
        EXPECT_EQ(game->toDeliver, toDeliver[level]);
        int startCell = -1;
        for (int i = 0; i < G::CELL_COUNT; ++i)
            if (table[i] == G::PLAYER_START)
                startCell = i;
        ASSERT_GE(startCell, 0);
        EXPECT_EQ(game->playerCol + G::COLUMNS * game->playerRow, startCell);
        EXPECT_EQ(game->grid[startCell], G::FLOOR);

        // Objects: tagged by cell (belt pieces by a tag no cell lookup finds), ordered by row
        // (belt pieces 0), with a floor tile under each but the belt pieces.
        int objects = 0, belts = 0;
        for (kiln::Node* child : game->objectsLayer->getChildren()) {
            const int tag = child->getTag();
            if (tag >= 0 && tag < G::CELL_COUNT) {
                ++objects;
                // Robots have taken their first step; their start cell is not theirs any more.
                const bool robot = game->grid[tag] >= G::ROBOT_RIGHT && game->grid[tag] <= G::ROBOT_DOWN;
                EXPECT_TRUE(isObject(table[tag]) || robot) << "cell " << tag;
                if (!robot) {
                    EXPECT_EQ(child->getLocalZOrder(), tag / G::COLUMNS) << "cell " << tag;
                }
            } else if (tag >= GameSceneProbe::BELT_TAG_BASE) {
                ++belts;
                EXPECT_TRUE(isBelt(table[tag - GameSceneProbe::BELT_TAG_BASE]));
                EXPECT_EQ(child->getLocalZOrder(), 0);
            }
        }
        int expectedObjects = 0, expectedBelts = 0, floors = 0;
        for (int i = 0; i < G::CELL_COUNT; ++i) {
            expectedBelts += isBelt(table[i]);
            expectedObjects += isObject(table[i]) && !isBelt(table[i]);
            floors += table[i] == G::FLOOR || table[i] == G::PLAYER_START || (isObject(table[i]) && !isBelt(table[i]));
        }
        EXPECT_EQ(objects, expectedObjects);
        EXPECT_EQ(belts, expectedBelts);
        int floorTiles = 0;
        for (kiln::Node* child : game->boardLayer->getChildren()) {
            const int tag = child->getTag();
            if (child == game->objectsLayer)
                continue;
            // Tiles under objects carry no tag; the floor cells' own tiles carry their cell.
            if (tag == -1 ||
                (tag >= 0 && tag < G::CELL_COUNT && (table[tag] == G::FLOOR || table[tag] == G::PLAYER_START)))
                ++floorTiles;
        }
        EXPECT_EQ(floorTiles, floors);
        expectTagsAgree(game);

        // Loops: belts on levels 10 and 14, robots on 10 and 15.
        const bool belted = level == 10 || level == 14, robotic = level == 10 || level == 15;
        EXPECT_EQ(audio.count("playEffect audio/convery.mp3 loop=1"), belted ? 1 : 0);
        EXPECT_EQ(audio.count("playEffect audio/robot_walk.mp3 loop=1"), robotic ? 1 : 0);
        EXPECT_EQ(game->conveyorSoundId != 0, belted);
        EXPECT_EQ(game->robotSoundId != 0, robotic);

        // Level 1: the board lower, no joystick, no timer.
        const float shift = level == 1 ? 0.15f * 768.0f : 0.0f;
        EXPECT_FLOAT_EQ(game->boardOrigin.y, 384.0f + 4.0f * game->cellHeight - shift);
        EXPECT_EQ(game->joystickBase->isVisible(), level != 1);
        EXPECT_EQ(game->secondsLeft, level == 1 ? 0 : 120);
        EXPECT_EQ(services.count("logEvent level_start_" + std::to_string(level)), 1);
    }
}

TEST_F(Board, Geometry)
{
    GameSceneProbe* game = start(2);
    // The baked floor tile is 80 x 80: cells 80 wide and 73.6 high, the board centred.
    ASSERT_FLOAT_EQ(game->cellWidth, 80.0f);
    ASSERT_FLOAT_EQ(game->cellHeight, 73.6f);
    EXPECT_FLOAT_EQ(game->cellCentres[0].x, 512.0f - 400.0f);
    EXPECT_FLOAT_EQ(game->cellCentres[0].y, 384.0f + 4.0f * 73.6f);
    EXPECT_FLOAT_EQ(game->cellCentres[87].x, 512.0f + 400.0f);
    EXPECT_FLOAT_EQ(game->cellCentres[87].y, 384.0f - 3.0f * 73.6f);
    EXPECT_EQ(game->timeLabel->getString(), "02:00");
}

// Pixels of a block of the screen, row 0 at the bottom.
std::vector<uint8_t> block(int x, int y, int w, int h) { return kiln::test::readPixels(x, y, w, h); }

TEST_F(Board, PlacementOnScreen)
{
    drawWholeFrames();
    // Level 2 drawn: a cyan box at (3, 4), the worker at (3, 1). Each is drawn again alone at the
    // place the board's geometry gives it, over black and over white: where both agree the art
    // is opaque, and there the level's frame must show exactly the same pixels.
    ASSERT_NE(start(2), nullptr);
    advance(0.1);
    struct Piece {
        const char* frame;
        int row, col;
        float lift; // of the sprite's height above the cell centre
    } pieces[] = {{"box_cyan.png", 3, 4, 0.18f}, {"tk_char_idle_act0001.png", 3, 1, 0.15f}, {"ground.png", 2, 5, 0.0f}};
    struct Capture {
        std::vector<uint8_t> level, black, white;
        int x, y, w, h;
    };
    std::vector<Capture> captures;
    const float ox = 512.0f - 5.0f * 80.0f, oy = 384.0f + 4.0f * 80.0f * 0.92f;
    for (const Piece& p : pieces) {
        kiln::SpriteFrame* frame = kiln::SpriteFrameCache::getInstance()->getSpriteFrameByName(p.frame);
        ASSERT_NE(frame, nullptr) << p.frame;
        const kiln::Size size = frame->getOriginalSize();
        const float cx = ox + 80.0f * float(p.col), cy = oy - 73.6f * float(p.row) + p.lift * size.height;
        Capture c;
        c.w = int(size.width * 0.5f);
        c.h = int(size.height * 0.5f);
        c.x = int(cx) - c.w / 2;
        c.y = int(cy) - c.h / 2;
        c.level = block(c.x, c.y, c.w, c.h);
        captures.push_back(c);
    }
    for (int background = 0; background < 2; ++background) {
        kiln::Scene* alone = kiln::Scene::create();
        const uint8_t v = background ? 255 : 0;
        alone->addChild(kiln::LayerColor::create(kiln::Color4B(v, v, v, 255)));
        for (const Piece& p : pieces) {
            kiln::Sprite* sprite = kiln::Sprite::createWithSpriteFrameName(p.frame);
            const float h = sprite->getContentSize().height;
            sprite->setPosition(ox + 80.0f * float(p.col), oy - 73.6f * float(p.row) + p.lift * h);
            alone->addChild(sprite);
        }
        director->replaceScene(alone);
        tick();
        tick();
        for (size_t k = 0; k < captures.size(); ++k)
            (background ? captures[k].white : captures[k].black) =
                block(captures[k].x, captures[k].y, captures[k].w, captures[k].h);
    }
    for (size_t k = 0; k < captures.size(); ++k) {
        SCOPED_TRACE(pieces[k].frame);
        const Capture& c = captures[k];
        int opaque = 0, same = 0;
        for (size_t i = 0; i + 3 < c.level.size(); i += 4) {
            bool agree = true;
            for (int ch = 0; ch < 3; ++ch)
                agree = agree && c.black[i + ch] == c.white[i + ch];
            if (!agree)
                continue;
            ++opaque;
            bool match = true;
            for (int ch = 0; ch < 3; ++ch)
                match = match && std::abs(int(c.level[i + ch]) - int(c.black[i + ch])) <= 1;
            same += match;
        }
        EXPECT_GT(opaque, c.w * c.h / 4);
        EXPECT_EQ(same, opaque);
    }
}

TEST_F(Board, AMissingBundleIsNamedInTheLogAndTheScreenStillRuns)
{
    kiln::SpriteFrameCache::destroyInstance();
    kiln::FileUtils::getInstance()->setSearchPaths({"nowhere"});
    testing::internal::CaptureStdout();
    GameSceneProbe* game = start(10);
    ASSERT_NE(game, nullptr);
    advance(1.0);
    game->movePlayerHorizontally(1);
    advance(1.0);
    const std::string log = testing::internal::GetCapturedStdout();
    for (const char* named : {"GameScene: sheet game0.pvr.gz did not load", "GameScene: missing frame bkg_2.png",
                              "GameScene: missing frame tk_robot_idle0001.png", "GameScene: missing picture bkg_3.png",
                              "GameScene: missing frame tk_char_walk_left0001.png",
                              "GameScene: the floor pattern bkg_2.png is 0x0 points; none is laid"})
        EXPECT_NE(log.find(named), std::string::npos) << named;
    // Each name once, however often it is asked for.
    EXPECT_EQ(log.find("missing frame ground.png"), log.rfind("missing frame ground.png"));
    // The step still ends (its animation is a plain wait), and the robot still patrols.
    EXPECT_FALSE(game->playerBusy);
    EXPECT_EQ(game->playerCol, 2);
}

TEST_F(Board, ARefusedSoundIsNamedAndNotKeptAsPlaying)
{
    audio.refuseWith = 0xFEEDBAB;
    testing::internal::CaptureStdout();
    GameSceneProbe* game = start(10);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(game->conveyorSoundId, 0u);
    EXPECT_EQ(game->robotSoundId, 0u);
    EXPECT_NE(log.find("GameScene: cannot play audio/convery.mp3"), std::string::npos);
}

TEST_F(Board, RestartKeepsTheNewScreensLoops)
{
    GameSceneProbe* first = start(10);
    const unsigned int oldBelt = first->conveyorSoundId, oldRobot = first->robotSoundId;
    ASSERT_NE(oldBelt, 0u);
    GameSceneProbe* second = GameSceneProbe::make(10);
    second->retain();
    first->changeScene(GameSceneProbe::scene(second));
    advance(1.2);
    // The old screen stopped its own loops as it began to leave, and only those.
    EXPECT_EQ(audio.count("stopEffect " + std::to_string(oldBelt)), 1);
    EXPECT_EQ(audio.count("stopEffect " + std::to_string(oldRobot)), 1);
    advance(2.0); // the old screen is gone by now
    EXPECT_NE(second->conveyorSoundId, 0u);
    EXPECT_NE(second->robotSoundId, 0u);
    EXPECT_EQ(audio.loopingIds.count(second->conveyorSoundId), 1u);
    EXPECT_EQ(audio.loopingIds.count(second->robotSoundId), 1u);
    second->release();
}

} // namespace
} // namespace game::test
