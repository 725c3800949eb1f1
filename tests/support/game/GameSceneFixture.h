// What the game screen's tests share: a level (or a table of the test's own) started on the headless
// director, the worker placed and stepped, the joystick touched, and the check that the scene graph
// and the grid agree on which object stands in which cell.
#pragma once

#include "game/play/GameScene.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/game/GameFixture.h"
#include "tests/support/game/GameSceneProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace game::test {

// An 8 x 11 table, all floor unless set otherwise.
struct Table {
    int32_t cells[GameScene::CELL_COUNT];
    explicit Table(int32_t fill = GameScene::FLOOR) { std::fill(cells, cells + GameScene::CELL_COUNT, fill); }
    Table& set(int row, int col, int32_t code)
    {
        cells[col + GameScene::COLUMNS * row] = code;
        return *this;
    }
    const int32_t* data() const { return cells; }
};

inline int cell(int row, int col) { return col + GameScene::COLUMNS * row; }

class GameSceneTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // A real start loads "common" (the splash does) before any game screen.
        ASSERT_TRUE(loadSheet("common"));
    }

    // Level on its own table, or on table when given; table must outlive the screen.
    GameSceneProbe* start(int level, const Table* table = nullptr)
    {
        GameSceneProbe* game = GameSceneProbe::make(level, table ? table->data() : nullptr);
        EXPECT_NE(game, nullptr);
        if (!game)
            return nullptr;
        // replaceScene starts the first scene as well; the first frame after a start has no time
        // step and is skipped whole, so the second frame is the screen's first.
        director->replaceScene(GameSceneProbe::scene(game));
        tick();
        tick();
        return game;
    }

    // Puts the worker on a cell at once, as if he had walked there.
    static void placeWorker(GameSceneProbe* game, int row, int col)
    {
        game->playerRow = row;
        game->playerCol = col;
        const kiln::Vec2& centre = game->cellCentres[size_t(cell(row, col))];
        game->player->setPosition(centre.x, centre.y + 0.15f * game->player->getBoundingBox().size.height);
        game->player->setLocalZOrder(row);
    }

    // One step of the worker ('r', 'l', 'u', 'd'), then time for it to end.
    void step(GameSceneProbe* game, char direction)
    {
        switch (direction) {
        case 'r':
            game->movePlayerHorizontally(1);
            break;
        case 'l':
            game->movePlayerHorizontally(-1);
            break;
        case 'd':
            game->movePlayerVertically(1);
            break;
        default:
            game->movePlayerVertically(-1);
            break;
        }
        advance(0.55);
    }
    void steps(GameSceneProbe* game, const std::string& directions)
    {
        for (char d : directions)
            step(game, d);
    }

    // A point on the joystick in the direction given, inside its zone.
    static kiln::Vec2 joystickPoint(GameSceneProbe* game, char direction)
    {
        const kiln::Vec2 base = game->joystickBase->getPosition();
        switch (direction) {
        case 'r':
            return base + kiln::Vec2(60.0f, 0.0f);
        case 'l':
            return base + kiln::Vec2(-60.0f, 0.0f);
        case 'u':
            return base + kiln::Vec2(0.0f, 60.0f);
        default:
            return base + kiln::Vec2(0.0f, -60.0f);
        }
    }
    // One step through the joystick: a touch that comes down and lifts at once, then the step's time.
    void joystickStep(GameSceneProbe* game, char direction)
    {
        const kiln::Vec2 at = joystickPoint(game, direction);
        tap(at.x, at.y);
        advance(0.55);
    }

    // Every child of the objects layer whose tag is a cell is the one object the grid places there:
    // no two share a cell tag, and the cell holds an object's code.
    static void expectTagsAgree(GameSceneProbe* game)
    {
        std::set<int> seen;
        for (kiln::Node* child : game->objectsLayer->getChildren()) {
            const int tag = child->getTag();
            if (tag < 0 || tag >= GameScene::CELL_COUNT)
                continue;
            EXPECT_TRUE(seen.insert(tag).second) << "two objects tagged " << tag;
            const int code = game->grid[tag];
            const bool object = (code >= GameScene::EMPTY_BOX && code <= GameScene::BOX_EXPLOSIVE) ||
                                (code >= GameScene::ROBOT_RIGHT && code <= GameScene::ROBOT_DOWN) ||
                                (code >= GameScene::BOOSTER_POINTS && code <= GameScene::BOOSTER_TIME);
            EXPECT_TRUE(object) << "cell " << tag << " holds " << code << " under a tagged object";
        }
    }
};

} // namespace game::test
