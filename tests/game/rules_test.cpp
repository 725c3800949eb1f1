// The rules of one step and of the special cells, on small tables made here (the cell codes no
// built-in level uses included): what a step does to the worker, the boxes, the grid, the score and
// the counts; merges; explosions; boosters; robots; the joystick's bands.
#include "tests/support/game/GameSceneFixture.h"

#include "kiln/scene/text/LabelTTF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace game::test {
namespace {

using G = GameScene;
constexpr int kNone = -99; // a cell the case does not set or check

// A pink box far from the action keeps the level running after a delivery.
Table keeperTable()
{
    Table t;
    t.set(7, 10, G::BOX_PINK);
    return t;
}

struct StepCase {
    const char* name;
    char direction; // 'r' or 'd'
    int startRow, startCol;
    int first;  // code of the cell stepped into (i)
    int second; // code of the cell behind it (j), kNone to leave floor
    bool strength;
    // Outcome.
    bool workerMoves;
    bool boxMoves;     // the object of i stands in j afterwards
    const char* sound; // an effect the step plays, or null
    int gridI, gridJ;  // codes after the step (kNone: not checked)
    int score, packed, delivered;
    bool dies;
};

class StepOutcomes : public GameSceneTest {};

TEST_F(StepOutcomes, OneStepByWhatLiesAhead)
{
    const StepCase cases[] = {
        {"floor walk", 'r', 3, 3, G::FLOOR, kNone, false, true, false, "audio/walk.mp3", G::FLOOR, G::FLOOR, 0, 0, 0,
         false},
        {"stopper", 'r', 3, 3, G::STOPPER, kNone, false, false, false, nullptr, G::STOPPER, G::FLOOR, 0, 0, 0, false},
        {"heavy box, no strength", 'r', 3, 3, G::BOX_HEAVY, kNone, false, false, false, nullptr, G::BOX_HEAVY, G::FLOOR,
         0, 0, 0, false},
        {"heavy box with strength", 'r', 3, 3, G::BOX_HEAVY, kNone, true, true, true, "audio/push.mp3", G::FLOOR,
         G::BOX_HEAVY, 0, 0, 0, false},
        {"empty into empty", 'r', 3, 3, G::EMPTY_BOX, G::EMPTY_BOX, false, false, false, nullptr, G::EMPTY_BOX,
         G::EMPTY_BOX, 0, 0, 0, false},
        {"red into red merges", 'r', 3, 3, G::BOX_RED, G::BOX_RED, false, true, false, "audio/merge.mp3", G::FLOOR,
         G::BOX_RED, 10, 1, 0, false},
        {"red into orange", 'r', 3, 3, G::BOX_RED, G::BOX_ORANGE, false, false, false, nullptr, G::BOX_RED,
         G::BOX_ORANGE, 0, 0, 0, false},
        {"into the hatch", 'r', 3, 3, G::BOX_RED, G::HATCH, false, true, false, "audio/door.mp3", G::FLOOR, G::HATCH,
         50, 0, 1, false},
        {"into a hole", 'r', 3, 3, G::BOX_RED, G::VOID, false, true, false, "audio/fall.mp3", G::FLOOR, G::VOID, 0, 0,
         0, false},
        {"against the board edge", 'r', 3, 9, G::BOX_RED, kNone, false, false, false, nullptr, G::BOX_RED, kNone, 0, 0,
         0, false},
        {"onto a belt start, its way", 'r', 3, 3, G::BOX_RED, G::CONVEYOR_RIGHT_START, false, true, true, nullptr,
         G::FLOOR, G::BOX_RED, 0, 0, 0, false},
        {"onto a belt start, the wrong way", 'r', 3, 3, G::BOX_RED, G::CONVEYOR_LEFT_START, false, false, false,
         nullptr, G::BOX_RED, G::CONVEYOR_LEFT_START, 0, 0, 0, false},
        {"onto a belt's middle", 'r', 3, 3, G::BOX_RED, G::CONVEYOR_RIGHT_MIDDLE, false, false, false, nullptr,
         G::BOX_RED, G::CONVEYOR_RIGHT_MIDDLE, 0, 0, 0, false},
        {"box into an explosive box", 'r', 3, 3, G::BOX_RED, G::BOX_EXPLOSIVE, false, true, true, "audio/explosion.mp3",
         G::FLOOR, G::BOX_RED, 0, 0, 0, false},
        {"walking into an explosive box", 'r', 3, 3, G::BOX_EXPLOSIVE, kNone, false, false, false,
         "audio/explosion.mp3", G::FLOOR, kNone, 0, 0, 0, true},
        {"explosive box at the board edge", 'r', 3, 9, G::BOX_EXPLOSIVE, kNone, false, false, false,
         "audio/explosion.mp3", G::FLOOR, kNone, 0, 0, 0, true},
        {"points booster", 'r', 3, 3, G::BOOSTER_POINTS, kNone, false, true, false, "audio/powerup.mp3", G::FLOOR,
         kNone, 100, 0, 0, false},
        {"box into a stopper", 'r', 3, 3, G::BOX_RED, G::STOPPER, false, false, false, nullptr, G::BOX_RED, G::STOPPER,
         0, 0, 0, false},
        {"box into a booster", 'r', 3, 3, G::BOX_RED, G::BOOSTER_SPEED, false, false, false, nullptr, G::BOX_RED,
         G::BOOSTER_SPEED, 0, 0, 0, false},
        {"box into a teleport", 'r', 3, 3, G::BOX_RED, G::TELEPORT, false, false, false, nullptr, G::BOX_RED,
         G::TELEPORT, 0, 0, 0, false},
        {"down, box onto floor", 'd', 3, 3, G::BOX_CYAN, kNone, false, true, true, "audio/push.mp3", G::FLOOR,
         G::BOX_CYAN, 0, 0, 0, false},
        {"down, box onto a belt start", 'd', 3, 3, G::BOX_CYAN, G::CONVEYOR_RIGHT_START, false, false, false, nullptr,
         G::BOX_CYAN, G::CONVEYOR_RIGHT_START, 0, 0, 0, false},
        {"down, out of the board", 'd', 6, 3, G::BOX_CYAN, kNone, false, false, false, nullptr, G::BOX_CYAN, kNone, 0,
         0, 0, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool across = c.direction == 'r';
        const int i = across ? cell(c.startRow, c.startCol + 1) : cell(c.startRow + 1, c.startCol);
        const int j = across ? cell(c.startRow, c.startCol + 2) : cell(c.startRow + 2, c.startCol);
        const bool jOnBoard = across ? c.startCol + 2 < G::COLUMNS : c.startRow + 2 < G::ROWS;
        Table table = keeperTable();
        table.set(c.startRow, c.startCol, G::PLAYER_START);
        table.cells[i] = c.first;
        if (c.second != kNone && jOnBoard)
            table.cells[j] = c.second;
        if (c.second == G::CONVEYOR_RIGHT_START && across)
            table.set(c.startRow, c.startCol + 3, G::VOID); // the box waits on the start piece

        GameSceneProbe* game = start(5, &table);
        ASSERT_NE(game, nullptr);
        game->strengthActive = c.strength;
        kiln::Node* box = game->objectAt(i);
        audio.clear();
        if (across)
            game->movePlayerHorizontally(1);
        else
            game->movePlayerVertically(1);
        const int reached = across ? game->playerCol : game->playerRow;
        const int from = across ? c.startCol : c.startRow;
        EXPECT_EQ(reached, c.workerMoves ? from + 1 : from);
        advance(1.2);
        if (c.sound) {
            EXPECT_GE(audio.countStartingWith(std::string("playEffect ") + c.sound), 1);
        }
        if (!c.workerMoves) {
            EXPECT_EQ(audio.count("playEffect audio/push.mp3 loop=0"), 0);
        }
        if (c.boxMoves) {
            EXPECT_EQ(game->objectAt(j), box);
        }
        if (c.gridI != kNone) {
            EXPECT_EQ(game->grid[i], c.gridI);
        }
        if (c.gridJ != kNone && jOnBoard) {
            EXPECT_EQ(game->grid[j], c.gridJ);
        }
        EXPECT_EQ(game->score, c.score);
        EXPECT_EQ(game->packed, c.packed);
        EXPECT_EQ(game->delivered, c.delivered);
        EXPECT_EQ(game->playerDead, c.dies);
        expectTagsAgree(game);
    }
}

TEST_F(StepOutcomes, AMergedBoxLeavesWhenTheStepEndsAndTheTargetKeepsItsCell)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(3, 4, G::BOX_RED).set(3, 5, G::BOX_RED);
    GameSceneProbe* game = start(5, &table);
    kiln::Node* target = game->objectAt(cell(3, 5));
    const ssize_t children = game->objectsLayer->getChildrenCount();
    game->movePlayerHorizontally(1);
    // During the step the absorbed box is no longer found by its cell.
    EXPECT_EQ(game->objectAt(cell(3, 5)), target);
    advance(0.55);
    EXPECT_EQ(game->objectsLayer->getChildrenCount(), children - 1);
    EXPECT_EQ(game->objectAt(cell(3, 5)), target);
    EXPECT_EQ(game->mergeCounts.size(), 1u);
}

TEST_F(StepOutcomes, MergeChainThenDelivery)
{
    // Three red boxes in a row and the hatch after them: A into B, B into C, C into the hatch.
    Table table;
    table.set(3, 1, G::PLAYER_START)
        .set(3, 2, G::BOX_RED)
        .set(3, 3, G::BOX_RED)
        .set(3, 4, G::BOX_RED)
        .set(3, 5, G::HATCH);
    GameSceneProbe* game = start(5, &table);
    EXPECT_EQ(game->toDeliver, 3);
    step(game, 'r');
    EXPECT_EQ(game->packed, 1);
    EXPECT_EQ(game->score, 10);
    step(game, 'r');
    EXPECT_EQ(game->packed, 3);
    EXPECT_EQ(game->score, 30);
    step(game, 'r');
    advance(0.6);
    EXPECT_EQ(game->delivered, 3);
    EXPECT_EQ(game->score, 80);
    EXPECT_TRUE(game->mergedBoxes.empty());
    EXPECT_TRUE(game->gameEnded);
    EXPECT_TRUE(game->won);
}

TEST_F(StepOutcomes, VerticalPushesOrderTheWorkerAndTheBox)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(4, 3, G::BOX_CYAN).set(2, 3, G::BOX_ORANGE);
    GameSceneProbe* game = start(5, &table);
    kiln::Node* below = game->objectAt(cell(4, 3));
    kiln::Node* above = game->objectAt(cell(2, 3));
    // Down: the box takes its new row at once, the worker only when the step ends.
    game->movePlayerVertically(1);
    EXPECT_EQ(below->getLocalZOrder(), 5);
    EXPECT_EQ(game->player->getLocalZOrder(), 3);
    advance(0.55);
    EXPECT_EQ(game->player->getLocalZOrder(), 4);
    // Up twice: the worker's order changes at the start of each step.
    step(game, 'u');
    game->movePlayerVertically(-1);
    EXPECT_EQ(game->player->getLocalZOrder(), 2);
    EXPECT_EQ(above->getLocalZOrder(), 1);
    advance(0.55);
}

// The rules of a step do not depend on its way: each case is played right, left, down and up from
// the middle of the board, and must end alike apart from the axis.
struct Way {
    char name;
    int dRow, dCol, facing;
};
std::ostream& operator<<(std::ostream& out, const Way& w) { return out << w.name; }

class FourWays : public GameSceneTest, public testing::WithParamInterface<Way> {};

TEST_P(FourWays, TheSameRulesEveryWay)
{
    struct Case {
        const char* name;
        int first, second;
        bool strength;
        bool workerMoves, boxStays; // boxStays: the pushed box stands in j afterwards
        const char* sound;
        int gridI, gridJ;
        int score, packed, delivered;
        bool dies;
    } cases[] = {
        {"floor walk", G::FLOOR, G::FLOOR, false, true, false, "audio/walk.mp3", G::FLOOR, G::FLOOR, 0, 0, 0, false},
        {"stopper", G::STOPPER, G::FLOOR, false, false, false, nullptr, G::STOPPER, G::FLOOR, 0, 0, 0, false},
        {"heavy box, no strength", G::BOX_HEAVY, G::FLOOR, false, false, false, nullptr, G::BOX_HEAVY, G::FLOOR, 0, 0,
         0, false},
        {"heavy box with strength", G::BOX_HEAVY, G::FLOOR, true, true, true, "audio/push.mp3", G::FLOOR, G::BOX_HEAVY,
         0, 0, 0, false},
        {"empty box onto floor", G::EMPTY_BOX, G::FLOOR, false, true, true, "audio/push.mp3", G::FLOOR, G::EMPTY_BOX, 0,
         0, 0, false},
        {"empty into empty", G::EMPTY_BOX, G::EMPTY_BOX, false, false, false, nullptr, G::EMPTY_BOX, G::EMPTY_BOX, 0, 0,
         0, false},
        {"red into red merges", G::BOX_RED, G::BOX_RED, false, true, false, "audio/merge.mp3", G::FLOOR, G::BOX_RED, 10,
         1, 0, false},
        {"red into orange", G::BOX_RED, G::BOX_ORANGE, false, false, false, nullptr, G::BOX_RED, G::BOX_ORANGE, 0, 0, 0,
         false},
        {"into the hatch", G::BOX_RED, G::HATCH, false, true, false, "audio/door.mp3", G::FLOOR, G::HATCH, 50, 0, 1,
         false},
        {"into a hole", G::BOX_RED, G::VOID, false, true, false, "audio/fall.mp3", G::FLOOR, G::VOID, 0, 0, 0, false},
        {"box into an explosive box", G::BOX_RED, G::BOX_EXPLOSIVE, false, true, true, "audio/explosion.mp3", G::FLOOR,
         G::BOX_RED, 0, 0, 0, false},
        {"walking into an explosive box", G::BOX_EXPLOSIVE, G::FLOOR, false, false, false, "audio/explosion.mp3",
         G::FLOOR, G::FLOOR, 0, 0, 0, true},
        {"points booster", G::BOOSTER_POINTS, G::FLOOR, false, true, false, "audio/powerup.mp3", G::FLOOR, G::FLOOR,
         100, 0, 0, false},
        {"box into a stopper", G::BOX_RED, G::STOPPER2, false, false, false, nullptr, G::BOX_RED, G::STOPPER2, 0, 0, 0,
         false},
        {"box into a booster", G::BOX_RED, G::BOOSTER_SPEED, false, false, false, nullptr, G::BOX_RED, G::BOOSTER_SPEED,
         0, 0, 0, false},
        {"box into a teleport", G::BOX_RED, G::TELEPORT, false, false, false, nullptr, G::BOX_RED, G::TELEPORT, 0, 0, 0,
         false},
    };
    const Way w = GetParam();
    const int row = 3, col = 5;
    const int i = cell(row + w.dRow, col + w.dCol);
    const int j = cell(row + 2 * w.dRow, col + 2 * w.dCol);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table = keeperTable();
        table.set(row, col, G::PLAYER_START);
        table.cells[i] = c.first;
        table.cells[j] = c.second;
        GameSceneProbe* game = start(5, &table);
        ASSERT_NE(game, nullptr);
        game->strengthActive = c.strength;
        kiln::Node* box = game->objectAt(i);
        audio.clear();
        step(game, w.name);
        advance(0.6);
        EXPECT_EQ(game->playerRow, c.workerMoves ? row + w.dRow : row);
        EXPECT_EQ(game->playerCol, c.workerMoves ? col + w.dCol : col);
        EXPECT_EQ(game->facing, w.facing);
        if (!c.dies) {
            EXPECT_FALSE(game->playerBusy);
            EXPECT_EQ(game->walkSoundId, 0u);
            EXPECT_EQ(game->player->getLocalZOrder(), game->playerRow);
            EXPECT_EQ(game->player->isFlippedX(), w.name == 'r');
        }
        if (c.sound) {
            EXPECT_GE(audio.countStartingWith(std::string("playEffect ") + c.sound), 1);
        }
        // Only a box that goes onto floor, into its twin or into a spent explosive sounds pushed.
        const bool pushSound = c.workerMoves && c.first != G::FLOOR && c.first != G::BOOSTER_POINTS &&
                               c.second != G::HATCH && c.second != G::VOID;
        EXPECT_EQ(audio.count("playEffect audio/push.mp3 loop=0"), pushSound ? 1 : 0);
        if (c.boxStays) {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(game->objectAt(j), box);
            // The box stands on its new cell as the board places boxes, and is drawn by its row.
            const kiln::Vec2& centre = game->cellCentres[size_t(j)];
            EXPECT_NEAR(box->getPositionX(), centre.x, 0.01f);
            EXPECT_NEAR(box->getPositionY(), centre.y + 0.18f * box->getBoundingBox().size.height, 0.01f);
            EXPECT_EQ(box->getLocalZOrder(), j / G::COLUMNS);
        }
        EXPECT_EQ(game->grid[i], c.gridI);
        EXPECT_EQ(game->grid[j], c.gridJ);
        EXPECT_EQ(game->score, c.score);
        EXPECT_EQ(game->packed, c.packed);
        EXPECT_EQ(game->delivered, c.delivered);
        EXPECT_EQ(game->playerDead, c.dies);
        expectTagsAgree(game);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, FourWays,
                         testing::Values(Way{'r', 0, 1, 1}, Way{'l', 0, -1, 3}, Way{'d', 1, 0, 2}, Way{'u', -1, 0, 0}),
                         [](const testing::TestParamInfo<Way>& info) { return std::string(1, info.param.name); });

// A box standing on a belt is a box like any other to the worker's push: a push the belt refuses
// leaves it and its record as they were, and a push off the belt gives the piece back to the grid and
// drops the record, across or up and down.
TEST_F(StepOutcomes, PushingABoxThatStandsOnABelt)
{
    struct Case {
        const char* name;
        int workerRow, workerCol; // where the worker pushes from once the box waits on the end piece
        char way;
        bool leaves; // the box leaves the belt
    } cases[] = {
        {"against the belt, onto its middle piece", 3, 6, 'l', false},
        {"down off the belt", 2, 5, 'd', true},
        {"up off the belt", 4, 5, 'u', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A belt to the right over columns 3 to 5 of row 3; the red box goes on from column 2.
        Table table = keeperTable();
        table.set(3, 1, G::PLAYER_START).set(3, 2, G::BOX_RED);
        table.set(3, 3, G::CONVEYOR_RIGHT_START).set(3, 4, G::CONVEYOR_RIGHT_MIDDLE).set(3, 5, G::CONVEYOR_RIGHT_END);
        GameSceneProbe* game = start(5, &table);
        ASSERT_NE(game, nullptr);
        kiln::Node* box = game->objectAt(cell(3, 2));
        step(game, 'r');
        ASSERT_NE(game->findConveyorRecord(box), nullptr);
        // The worker on the cell after the belt holds the box on the end piece; elsewhere a stopper does.
        if (c.workerRow == 3 && c.workerCol == 6)
            placeWorker(game, 3, 6);
        else
            game->grid[cell(3, 6)] = G::STOPPER;
        advance(2.0);
        ASSERT_EQ(game->objectAt(cell(3, 5)), box);
        ASSERT_EQ(game->grid[cell(3, 5)], G::BOX_RED);
        placeWorker(game, c.workerRow, c.workerCol);
        step(game, c.way);
        advance(1.0);
        if (!c.leaves) {
            EXPECT_EQ(game->playerCol, c.workerCol);
            EXPECT_EQ(game->objectAt(cell(3, 5)), box);
            EXPECT_EQ(game->grid[cell(3, 4)], G::CONVEYOR_RIGHT_MIDDLE);
            EXPECT_EQ(game->grid[cell(3, 5)], G::BOX_RED);
            const GameScene::ConveyorBox* record = game->findConveyorRecord(box);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->under, G::CONVEYOR_RIGHT_END);
            // Its record intact, the box rides on once the worker steps aside.
            placeWorker(game, 1, 6);
            advance(1.0);
            EXPECT_EQ(game->objectAt(cell(3, 6)), box);
            EXPECT_EQ(game->grid[cell(3, 6)], G::BOX_RED);
        } else {
            const int to = cell(c.way == 'd' ? 4 : 2, 5);
            EXPECT_EQ(game->objectAt(to), box);
            EXPECT_EQ(game->grid[to], G::BOX_RED);
            EXPECT_EQ(box->getLocalZOrder(), to / G::COLUMNS);
        }
        EXPECT_EQ(game->grid[cell(3, 5)], G::CONVEYOR_RIGHT_END);
        EXPECT_EQ(game->findConveyorRecord(box), nullptr);
        EXPECT_TRUE(game->conveyorBoxes.empty());
        expectTagsAgree(game);
    }
}

// ---- Explosions, boosters, robots

class SpecialCells : public GameSceneTest {};

TEST_F(SpecialCells, AnExplodedBoxLosesItsCellAtOnceAndGoesAfterItsAnimation)
{
    Table table = keeperTable();
    table.set(0, 0, G::BOX_EXPLOSIVE).set(0, 1, G::BOX_RED).set(3, 3, G::PLAYER_START);
    GameSceneProbe* game = start(5, &table);
    kiln::Node* bomb = game->objectAt(cell(0, 0));
    const ssize_t children = game->objectsLayer->getChildrenCount();
    game->explodeBox(cell(0, 0), false);
    // Cell 0 is a cell like any other: the dying box is not found there.
    EXPECT_EQ(game->objectAt(0), nullptr);
    EXPECT_EQ(bomb->getTag(), GameSceneProbe::LEAVING_TAG);
    EXPECT_EQ(game->grid[0], G::FLOOR);
    EXPECT_FALSE(game->playerDead);
    advance(17.0 / 24.0 + 0.05);
    EXPECT_EQ(game->objectsLayer->getChildrenCount(), children - 1);
    // An explosion where nothing stands does nothing.
    game->explodeBox(cell(5, 5), false);
    EXPECT_EQ(game->grid[cell(5, 5)], G::FLOOR);
}

TEST_F(SpecialCells, WalkingIntoAnExplosiveBoxEndsTheLevelOnce)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(3, 4, G::BOX_EXPLOSIVE);
    GameSceneProbe* game = start(5, &table);
    game->movePlayerHorizontally(1);
    EXPECT_TRUE(game->playerDead);
    advance(50.0 / 24.0 - 0.2);
    EXPECT_FALSE(game->gameEnded);
    advance(0.4);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_FALSE(game->won);
    EXPECT_EQ(services.count("logEvent level_failed_5"), 1);
    // Nothing moves a dead worker.
    game->movePlayerHorizontally(-1);
    EXPECT_EQ(game->playerCol, 3);
}

TEST_F(SpecialCells, Boosters)
{
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"points", G::BOOSTER_POINTS}, {"speed", G::BOOSTER_SPEED}, {"time", G::BOOSTER_TIME}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table = keeperTable();
        table.set(3, 3, G::PLAYER_START).set(3, 4, c.code);
        GameSceneProbe* game = start(5, &table);
        const int seconds = game->secondsLeft;
        step(game, 'r');
        EXPECT_EQ(game->grid[cell(3, 4)], G::FLOOR);
        EXPECT_EQ(game->score, c.code == G::BOOSTER_POINTS ? 100 : 0);
        EXPECT_EQ(game->secondsLeft, c.code == G::BOOSTER_TIME ? seconds + 30 : seconds);
        EXPECT_FALSE(game->strengthActive);
        advance(1.3);
        expectTagsAgree(game);
    }
}

TEST_F(SpecialCells, TheStrengthBoosterOfLevel14OpensTheHeavyBox)
{
    GameSceneProbe* game = start(14);
    // The heavy box at (3, 2), pushed down from (2, 2): refused before the booster, taken after.
    placeWorker(game, 2, 2);
    step(game, 'd');
    EXPECT_EQ(game->playerRow, 2);
    EXPECT_EQ(game->grid[cell(3, 2)], G::BOX_HEAVY);
    placeWorker(game, 1, 7);
    step(game, 'r');
    EXPECT_TRUE(game->strengthActive);
    placeWorker(game, 2, 2);
    step(game, 'd');
    EXPECT_EQ(game->grid[cell(3, 2)], G::FLOOR);
    EXPECT_EQ(game->grid[cell(4, 2)], G::BOX_HEAVY);
}

TEST_F(SpecialCells, ATimeBoosterStopsTheWarningAtTheNextSecond)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(3, 4, G::BOOSTER_TIME);
    GameSceneProbe* game = start(5, &table);
    game->secondsLeft = 11;
    game->secondFraction = 0.0f;
    advance(1.02);
    EXPECT_EQ(game->secondsLeft, 10);
    EXPECT_EQ(game->timeLabel->getColor().r, 220);
    EXPECT_NE(game->timerSoundId, 0u);
    const unsigned int warning = game->timerSoundId;
    game->movePlayerHorizontally(1);
    EXPECT_EQ(game->secondsLeft, 40);
    advance(1.0);
    EXPECT_EQ(game->secondsLeft, 39);
    EXPECT_NE(game->timeLabel->getColor().r, 220);
    EXPECT_EQ(game->timerSoundId, 0u);
    EXPECT_EQ(audio.count("stopEffect " + std::to_string(warning)), 1);
}

TEST_F(SpecialCells, Level15RobotsPatrolFloorOnly)
{
    GameSceneProbe* game = start(15);
    ASSERT_EQ(game->robots.size(), 3u);
    kiln::Node* left = nullptr;
    kiln::Node* down = nullptr;
    for (kiln::Node* robot : game->robots) {
        const int heading = static_cast<GameScene::RobotState*>(robot->getUserData())->heading;
        if (heading == G::ROBOT_LEFT)
            left = robot;
        else if (heading == G::ROBOT_DOWN)
            down = robot;
    }
    ASSERT_NE(left, nullptr);
    ASSERT_NE(down, nullptr);
    const int downStart = down->getTag();
    // Started at (1, 5): one cell a second to column 1, then a turn and a second's wait.
    std::vector<int> cells;
    for (int frame = 0; frame < 60 * 7; ++frame) {
        tick();
        cells.push_back(left->getTag());
        std::set<int> taken;
        for (kiln::Node* robot : game->robots) {
            const int at = robot->getTag();
            ASSERT_TRUE(at >= 0 && at < G::CELL_COUNT);
            // A robot's cell holds a robot's code (the heading it moved in: a turn changes no cell).
            EXPECT_TRUE(game->grid[at] >= G::ROBOT_RIGHT && game->grid[at] <= G::ROBOT_DOWN);
            EXPECT_TRUE(taken.insert(at).second);
        }
        if (game->gameEnded)
            break;
    }
    // Its moves: 4, 3, 2, 1 (the cell is taken at the start of each one-second move), a wait at 1, then 2.
    std::vector<int> visited;
    for (int c : cells)
        if (visited.empty() || visited.back() != c)
            visited.push_back(c);
    const std::vector<int> expected = {cell(1, 4), cell(1, 3), cell(1, 2), cell(1, 1), cell(1, 2), cell(1, 3)};
    ASSERT_GE(visited.size(), expected.size());
    EXPECT_EQ(std::vector<int>(visited.begin(), visited.begin() + long(expected.size())), expected);
    // Column 1 is held from 3 s (move starts) to 5 s (1 s move, 1 s wait).
    const long atOne = std::count(cells.begin(), cells.end(), cell(1, 1));
    EXPECT_NEAR(double(atOne) / 60.0, 2.0, 0.1);
    // The robot of (2, 1) heads down its column.
    EXPECT_EQ(downStart, cell(3, 1));
    EXPECT_EQ(down->getTag() % G::COLUMNS, 1);
}

TEST_F(SpecialCells, RobotContactThreshold)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(0, 10, G::ROBOT_UP).set(1, 10, G::VOID);
    GameSceneProbe* game = start(5, &table);
    ASSERT_EQ(game->robots.size(), 1u);
    kiln::Node* robot = game->robots[0];
    const kiln::Size worker = game->player->getBoundingBox().size;
    struct Case {
        float dx, dy;
        bool shocks;
    } cases[] = {{std::floor(0.6f * worker.width) - 1.0f, 0.0f, true},
                 {std::ceil(0.6f * worker.width) + 1.0f, 0.0f, false},
                 {0.0f, std::floor(0.6f * worker.height) - 1.0f, true},
                 {0.0f, std::ceil(0.6f * worker.height) + 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        game->playerDead = false;
        game->player->stopAllActions();
        robot->setPosition(500.0f, 400.0f);
        game->player->setPosition(500.0f + c.dx, 400.0f + c.dy);
        game->checkRobotContact();
        EXPECT_EQ(game->playerDead, c.shocks);
    }
}

TEST_F(SpecialCells, ElectrocutionEndsTheLevelLostOnce)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(3, 6, G::ROBOT_LEFT);
    GameSceneProbe* game = start(5, &table);
    // The robot walks into the worker's cell: contact within a second or two, the panel after the animation.
    advance(5.0);
    EXPECT_TRUE(game->playerDead);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_FALSE(game->won);
    EXPECT_EQ(services.count("logEvent level_failed_5"), 1);
    EXPECT_EQ(services.countStartingWith("logEvent level_finished"), 0);
    EXPECT_EQ(Preferences::getInstance()->gameOverCount, 1);
    game->gameOver();
    EXPECT_EQ(Preferences::getInstance()->gameOverCount, 1);
}

TEST_F(SpecialCells, Level14TeleportsBothWays)
{
    GameSceneProbe* game = start(14);
    // Onto the pad at (1, 2) from above.
    placeWorker(game, 0, 2);
    game->movePlayerVertically(1);
    advance(0.55);
    EXPECT_TRUE(game->joystickLocked);
    // The joystick is ignored meanwhile.
    game->steerJoystick(game->joystickBase->getPositionX() + 60.0f, game->joystickBase->getPositionY());
    EXPECT_FALSE(game->heldRight);
    advance(2.4);
    EXPECT_FALSE(game->joystickLocked);
    EXPECT_EQ(game->playerRow, 5);
    EXPECT_EQ(game->playerCol, 8);
    EXPECT_EQ(game->player->getLocalZOrder(), 5);
    // Off and back on: back to (1, 2).
    step(game, 'd');
    step(game, 'u');
    advance(2.4);
    EXPECT_EQ(game->playerRow, 1);
    EXPECT_EQ(game->playerCol, 2);
}

TEST_F(SpecialCells, ALoneTeleportLeavesTheWorkerWhereHeStands)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START).set(3, 4, G::TELEPORT);
    GameSceneProbe* game = start(5, &table);
    step(game, 'r');
    advance(2.4);
    EXPECT_FALSE(game->joystickLocked);
    EXPECT_EQ(game->playerCol, 4);
    EXPECT_EQ(game->player->getOpacity(), 255);
}

// ---- The joystick

class Joystick : public GameSceneTest {};

TEST_F(Joystick, AngleBands)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START);
    GameSceneProbe* game = start(5, &table);
    struct Case {
        double degrees;
        char held;
    } cases[] = {{39.9, 'r'},     {40.001, 'u'}, {-33.999, 'r'}, {-34.1, 'd'}, {130.001, 'l'},
                 {-129.999, 'd'}, {-130.1, 'l'}, {90, 'u'},      {180, 'l'}};
    const kiln::Vec2 base = game->joystickBase->getPosition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double radians = c.degrees / 57.29578;
        game->steerJoystick(base.x + float(50.0 * std::cos(radians)), base.y + float(50.0 * std::sin(radians)));
        const char held = game->heldRight  ? 'r'
                          : game->heldUp   ? 'u'
                          : game->heldLeft ? 'l'
                          : game->heldDown ? 'd'
                                           : '-';
        EXPECT_EQ(held, c.held);
    }
}

TEST_F(Joystick, ZoneEdge)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START);
    GameSceneProbe* game = start(5, &table);
    const kiln::Vec2 base = game->joystickBase->getPosition();
    const float width = game->joystickBase->getBoundingBox().size.width;
    // The zone reaches a base width either side: a finger a whole width away does not steer.
    touch("began", std::floor(base.x) + width + 1.0f, base.y);
    EXPECT_FALSE(game->heldRight);
    touch("ended", std::floor(base.x) + width + 1.0f, base.y);
    touch("began", base.x + width - 1.0f, base.y);
    EXPECT_TRUE(game->heldRight);
    touch("ended", base.x + width - 1.0f, base.y);
    EXPECT_FALSE(game->heldRight);
    EXPECT_FLOAT_EQ(game->joystickKnob->getPositionX(), 0.5f * game->joystickBase->getBoundingBox().size.width);
    EXPECT_FLOAT_EQ(game->joystickKnob->getPositionY(), 0.5f * game->joystickBase->getBoundingBox().size.height);
}

TEST_F(Joystick, HoldingWalksOneCellPerHalfSecondAndLiftingStopsAfterTheStep)
{
    Table table = keeperTable();
    table.set(3, 1, G::PLAYER_START).set(3, 8, G::STOPPER);
    GameSceneProbe* game = start(5, &table);
    const kiln::Vec2 right = joystickPoint(game, 'r');
    touch("began", right.x, right.y);
    advance(1.4);
    EXPECT_EQ(game->playerCol, 4); // the third step is under way
    touch("ended", right.x, right.y);
    advance(0.3);
    EXPECT_EQ(game->playerCol, 4);
    EXPECT_FALSE(game->playerBusy);
    // Against the stopper: walk, blocked, the walk loop stopped.
    touch("began", right.x, right.y);
    advance(2.0);
    EXPECT_EQ(game->playerCol, 7);
    EXPECT_FALSE(game->playerBusy);
    EXPECT_EQ(game->walkSoundId, 0u);
    EXPECT_EQ(game->facing, 1);
    EXPECT_EQ(audio.count("playEffect audio/push.mp3 loop=0"), 0);
    touch("ended", right.x, right.y);
}

TEST_F(Joystick, IdleAnimationAfterSixSecondsThenEveryTwelve)
{
    Table table = keeperTable();
    table.set(3, 3, G::PLAYER_START);
    GameSceneProbe* game = start(5, &table);
    advance(5.9);
    EXPECT_FALSE(game->idleAnimating);
    advance(0.2);
    EXPECT_TRUE(game->idleAnimating);
    advance(85.0 / 30.0 + 0.1);
    EXPECT_FALSE(game->idleAnimating);
    // The next comes 12 s after the first.
    advance(12.0 - 85.0 / 30.0 - 0.4);
    EXPECT_FALSE(game->idleAnimating);
    advance(0.4);
    EXPECT_TRUE(game->idleAnimating);
    // A touch on the joystick cancels it.
    const kiln::Vec2 up = joystickPoint(game, 'u');
    touch("began", up.x, up.y);
    EXPECT_FALSE(game->idleAnimating);
    touch("ended", up.x, up.y);
}

TEST_F(Joystick, AHeldJoystickStartsNoStepOnceTheLevelEnded)
{
    Table table = keeperTable();
    table.set(3, 1, G::PLAYER_START);
    GameSceneProbe* game = start(5, &table);
    game->secondsLeft = 1;
    game->secondFraction = 0.75f;
    const kiln::Vec2 right = joystickPoint(game, 'r');
    touch("began", right.x, right.y);
    advance(2.0);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_EQ(game->playerCol, 2); // the step under way at the end finished; no other began
    touch("ended", right.x, right.y);
}

TEST_F(Joystick, AGuideButtonLiftedElsewhereComesBackUp)
{
    GameSceneProbe* game = start(1);
    ASSERT_NE(game->guideButton, nullptr);
    game->guideButton->setVisible(true);
    const kiln::Vec2 at = game->guideButton->getParent()->convertToWorldSpace(game->guideButton->getPosition());
    const float y = game->guideButton->getPositionY();
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        // Down on the button, up far from it, with no move reported in between.
        touch("began", at.x, at.y);
        EXPECT_EQ(game->pressedButton, game->guideButton);
        EXPECT_LT(game->guideButton->getPositionY(), y);
        touch("ended", 5.0f, 5.0f);
        EXPECT_EQ(game->pressedButton, nullptr);
        EXPECT_FLOAT_EQ(game->guideButton->getPositionY(), y);
    }
}

} // namespace
} // namespace game::test
