// The vocabulary of the board: the grid's size, the cell codes a level table holds, what each code
// is (belt, robot, booster, coloured box, a cell the worker may enter), the arithmetic between a cell
// index and its column and row, and the game's last level.
#pragma once

#include "game/Preferences.h"

#include <cstdint>

struct Cells {
    static constexpr int ROWS = 8;
    static constexpr int COLUMNS = 11;
    static constexpr int CELL_COUNT = ROWS * COLUMNS;
    // Levels run from 1 to LAST_LEVEL; the level after it is the menu.
    static constexpr int LAST_LEVEL = int(Preferences::kLevelCount);

    // What a cell of the grid holds; 23 to 29 and above 33 build nothing and behave like walls.
    enum CellCode : int32_t {
        PLAYER_START = -2,
        VOID = -1,
        FLOOR = 0,
        HATCH = 1,
        EMPTY_BOX = 2,
        STOPPER = 3,
        STOPPER2 = 4,
        BOX_CHOCLAT = 5,
        BOX_CYAN = 6,
        BOX_RED = 7,
        BOX_ORANGE = 8,
        BOX_PINK = 9,
        BOX_HEAVY = 10,
        BOX_EXPLOSIVE = 11,
        CONVEYOR_RIGHT_END = 12,
        CONVEYOR_RIGHT_MIDDLE = 13,
        CONVEYOR_RIGHT_START = 14,
        CONVEYOR_LEFT_END = 15,
        CONVEYOR_LEFT_MIDDLE = 16,
        CONVEYOR_LEFT_START = 17,
        TELEPORT = 18,
        ROBOT_RIGHT = 19,
        ROBOT_LEFT = 20,
        ROBOT_UP = 21,
        ROBOT_DOWN = 22,
        BOOSTER_POINTS = 30,
        BOOSTER_SPEED = 31,
        BOOSTER_STRENGTH = 32,
        BOOSTER_TIME = 33,
    };

    static constexpr bool isColoured(int code) { return code >= BOX_CHOCLAT && code <= BOX_PINK; }
    static constexpr bool isBelt(int code) { return code >= CONVEYOR_RIGHT_END && code <= CONVEYOR_LEFT_START; }
    static constexpr bool isRobot(int code) { return code >= ROBOT_RIGHT && code <= ROBOT_DOWN; }
    static constexpr bool isBooster(int code) { return code >= BOOSTER_POINTS && code <= BOOSTER_TIME; }
    // A cell the worker can step onto: open floor, a teleport, a robot's cell or a booster.
    static constexpr bool isWalkable(int code)
    {
        return code == FLOOR || code == TELEPORT || isRobot(code) || isBooster(code);
    }

    static constexpr bool isOnBoard(int col, int row) { return col >= 0 && col < COLUMNS && row >= 0 && row < ROWS; }
    static constexpr bool isCellIndex(int index) { return index >= 0 && index < CELL_COUNT; }
    // Row-major: column + COLUMNS x row.
    static constexpr int indexOf(int col, int row) { return col + COLUMNS * row; }
    static constexpr int columnOf(int index) { return index % COLUMNS; }
    static constexpr int rowOf(int index) { return index / COLUMNS; }
};
