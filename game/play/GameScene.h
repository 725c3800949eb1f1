// The screen on which one level is played: the board built from the level's table, the worker under
// the joystick, belts, teleports, robots, boosters, the HUD, the level end with its result panel, the
// pause panel and the self-playing tutorial of level 1. A level ends exactly once, and every pointer
// it keeps into its scene graph is cleared before the node it names goes away.
#pragma once

#include "game/play/Cells.h"
#include "game/screens/BaseScene.h"
#include "kiln/core/Vec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace kiln {
class Event;
class FiniteTimeAction;
class LabelTTF;
class Layer;
class LayerColor;
class MenuItemSprite;
class Node;
class Ref;
class Scene;
class Sprite;
class Touch;
} // namespace kiln

class GameScene : public Screen<GameScene>, public Cells {
public:
    static constexpr int TABLE_COUNT = LAST_LEVEL + 1;
    static constexpr int ATLAS_COUNT = 11;

    // Node tags outside the cell indices 0 to 87, so that a lookup by cell never finds these nodes.
    // -1 is the engine's "no tag" and is not used for them.
    static constexpr int LEAVING_TAG = -2;     // exploded, taken or absorbed objects on their way out
    static constexpr int BELT_TAG_BASE = 1000; // belt pieces: BELT_TAG_BASE + their cell index
    // Tags of the screen's own delayed tutorial actions, so a phase change can cancel them.
    static constexpr int TUTORIAL_ACTION_TAG = 7106;

    // One box on a belt. Found again by its box pointer (the vector may grow and shrink meanwhile).
    struct ConveyorBox {
        kiln::Node* box = nullptr; // not retained: a child of objectsLayer while the record exists
        int32_t col = 0;
        int32_t row = 0;
        bool moving = false; // on its way to its cell; not stepped
        int32_t dir = 0;     // +1 to the right, -1 to the left
        int32_t under = 0;   // the code of the belt piece the box covers in the grid
        int32_t kind = 0;    // the box's own code
    };

    // A robot's heading (19 to 22), the robot sprite's user data. Owned by robotStates.
    struct RobotState {
        int32_t heading = 0;
    };

    // The level tables: table 0 and 1 are the tutorial's two phases, table n is level n.
    static const int32_t LEVEL_GRIDS[TABLE_COUNT][ROWS][COLUMNS];
    // The game screen's sprite sheets, in load order.
    static const char* const ATLAS_NAMES[ATLAS_COUNT];

    ~GameScene() override;

    // The screen's looping sounds are its own: they stop as it starts leaving, and the screen that
    // replaces it keeps its own loops.
    void onExitTransitionDidStart() override;
    void onExit() override;

    void buildScene(float w, float h) override;
    void onFrame(float dt) override;
    void reservedHook() override {}
    bool handleTouchBegan(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchMoved(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchEnded(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchCancelled(kiln::Touch*, kiln::Event*) override {}

protected:
    friend class Screen<GameScene>;
    explicit GameScene(int level);

    // The table the board is built from: by level, and on level 1 by tutorial phase; null when no
    // table applies (the board is then all holes). Tests give synthetic tables through it.
    virtual const int32_t* boardTable() const;

    // ---- Board (GameScene.cpp, Board.cpp)
    void loadResources(float w, float h);
    void buildBoard(float w, float h);
    // The steps of buildBoard.
    void measureBoard(float w, float h);
    void loadGrid();
    // Places every cell's sprite, records the cells' centres and the worker's start (cell 0 when the
    // table has none), and collects the teleports for their glow.
    void placeCells(std::vector<kiln::Node*>& teleports);
    // Cell i, of code k, centred at P: floor pieces (hatch, teleport) on boardLayer, objects on
    // objectsLayer (see placeObject); a code that shows nothing places nothing.
    void placeCell(int i, int k, const kiln::Vec2& P, std::vector<kiln::Node*>& teleports);
    void placeObject(kiln::Sprite* sprite, int i, int k, const kiln::Vec2& P);
    // The sprite a cell code shows, or null for a code that shows nothing.
    kiln::Sprite* createCellSprite(int code);
    void startRobots();
    void addTeleportGlows(const std::vector<kiln::Node*>& teleports);
    void createPlayer();
    kiln::Sprite* createLoopingSprite(const char* stem, int frameCount, float duration);
    // A sprite of a sheet frame; a missing frame is logged once and gives an empty sprite.
    kiln::Sprite* frameSprite(const std::string& frameName);
    // Runs frames stem%02d.png first..last (or last down to first) as an action; frames that are
    // missing are logged and skipped, and with none at all the action is a pause of the same length,
    // so a sequence that ends in a callback always reaches it.
    kiln::FiniteTimeAction* frameAnimation(const char* stem, int first, int last, float delay, unsigned int loops = 1);
    // The child of objectsLayer standing for cell i, or null.
    kiln::Node* objectAt(int cellIndex) const;
    // Removes every child of boardLayer (objectsLayer with them; it is null afterwards) and empties
    // every list that points into them, for a rebuild of the board in place.
    void clearBoard();

    // ---- Sound (GameScene.cpp)
    // playEffect that names a sound which cannot be played, once, in the log.
    unsigned int sound(const char* path, bool loop = false);
    // A loop of this screen; none is started once the screen is leaving.
    unsigned int startLoop(const char* path);
    // Every effect stops and the seven identifiers become 0.
    void stopAllSoundEffects();
    // Only this screen's loops stop.
    void stopOwnLoops();

    // ---- Worker (Worker.cpp)
    bool isOnJoystick(kiln::Touch* touch) const;
    void steerJoystick(float x, float y);
    void startHeldStep();
    void movePlayerHorizontally(int d);
    void movePlayerVertically(int d);
    void walkHorizontally(int d, int cellIndex, int newCol, bool pushing);
    void walkVertically(int d, int cellIndex, int newRow, bool pushing);
    // The two ways a step goes. A step, its walk and the standing frames follow one set of rules on
    // both axes; the operations named after an axis hand over to these.
    enum class Axis { HORIZONTAL, VERTICAL };
    void stepWorker(Axis axis, int d);
    // The steps of stepWorker. The cell n cells ahead of the worker in the step's way, or -1 off the
    // board; what a step changes of a place: the column across, the row up or down.
    int cellAhead(Axis axis, int d, int n) const;
    static int placeAlong(Axis axis, int cellIndex);
    // Where the box of code k one cell ahead goes: the cell behind it, or -1 when the worker cannot
    // move it (not a box, heavy without strength) or that cell takes no box.
    int pushTarget(Axis axis, int d, int k) const;
    // Pushes the box on cell i to cell j, the worker following it; false when the box stays (none
    // there, or refused by a belt).
    bool pushBoxAhead(Axis axis, int d, int i, int j);
    kiln::Vec2 pushDestination(Axis axis, kiln::Node* box, int j) const;
    void mergePushedBox(kiln::Node* box, kiln::Node* target, int j);
    void walkWorker(Axis axis, int d, int cellIndex, int newPlace, bool pushing);
    void standWorker(Axis axis, int d);
    bool pushBox(kiln::Node* box, const kiln::Vec2& destination, const kiln::Vec2& targetCell, int targetCode,
                 int targetIndex, int d);
    int registerMerge(kiln::Node* moved, kiln::Node* target);
    // The box's count in the merge lists, its entry removed; 0 without one.
    int takeMergeCount(kiln::Node* box);
    void applyMerge(const kiln::Vec2& cellCentre, int count);
    void finishStep(kiln::Node* worker);
    void standSideways(int d);
    void standVertical(int d);
    void openHatch(kiln::Node* hatch);
    void closeHatch(kiln::Node* hatch);
    void sinkIntoHatch(kiln::Node* box);
    void deliverBox(kiln::Node* box);
    void fallIntoHole(kiln::Node* box);
    void removeFallenBox(kiln::Node* box);
    void removeMergeEffect(kiln::Node* effect);
    void removeAbsorbedBox(kiln::Node* box);
    void resetJoystick();
    void stepIdle(float dt);
    void playIdleAnimation();
    void idleAnimationDone(kiln::Node* worker);

    // ---- Conveyors (Conveyors.cpp)
    void stepConveyors();
    void conveyorArrived(kiln::Node* box);
    ConveyorBox* findConveyorRecord(kiln::Node* box);

    // ---- Teleports, robots, boosters, explosions (Actors.cpp)
    void teleportIn(kiln::Node* worker);
    void teleportOut(kiln::Node* effect);
    void finishTeleport(kiln::Node* effect);
    void stepRobot(kiln::Node* robot);
    void moveRobot(kiln::Node* robot, int cellIndex);
    void playRobotIdle(kiln::Node* robot);
    void checkRobotContact();
    void electrocutePlayer();
    void explodeBox(int cellIndex, bool touchedByWorker);
    void removeExplodedBox(kiln::Node* box);
    void onPlayerDead(kiln::Node* worker);
    void collectBooster(int cellIndex);
    void removeTakenBooster(kiln::Node* booster);

    // ---- HUD, timer, level end, results (Hud.cpp)
    void buildHud(float w, float h);
    void setScore(int value);
    void updateTimeLabel();
    void tickTimer(float dt);
    void startTimeWarning();
    void stopTimeWarning();
    void checkLevelComplete();
    void gameOver();
    void showResults(kiln::Node* overlay);
    void followResultPanel(float dt);
    void startRatingFill(kiln::Node* panel);
    void playResultSmoke();
    void playHighscoreTicket();

    // ---- Tutorial (Tutorial.cpp)
    void showTutorialStep();
    kiln::Sprite* createGuideBox(const char* title, const char* text);
    void startAutoWalk();
    void restartTutorialDemo();
    // The automatic steering of onFrame.
    void steerTutorial();
    // The finger lifted on the pressed, visible guide button: everything the tap does, raising the
    // button and clearing pressedButton included.
    void tapGuideButton();

    // ---- Pause panel and panel buttons (Pause.cpp)
    void openPausePanel(kiln::Ref* sender);
    void closePausePanel(kiln::Node* sender);
    kiln::Sprite* addPanelButton(float x, float y, kiln::Node* parent, const char* frameName);
    void addLevers(float pw, float ph, kiln::Node* panel);
    // Panel mode of the touch handlers (a pause or result overlay exists).
    bool panelTouchBegan(kiln::Touch* touch);
    void panelTouchMoved(kiln::Touch* touch);
    // The finger lifted on the pressed button: the button comes back up, and, lifted on it, the
    // button's tap below runs.
    void panelTouchEnded(kiln::Touch* touch);
    // The taps of the panels' buttons, each a whole step.
    void tapPlay();
    void tapHome();
    void tapRestart();
    void tapShare();
    void tapClose();
    void tapMusicSwitch();
    void tapSoundSwitch();
    // Stops this screen's loops and marks it leaving, before the next screen is built.
    void leaveScreen();
    // Closes the pause panel after the tap's short delay.
    void closePanelSoon();

    // ---- Fields. Node pointers are not retained: the screen's scene graph owns the nodes, and each
    // pointer is cleared when its node leaves the graph.
    // -- Board (Board.cpp, Levels.cpp)
    int32_t level = 0;
    int32_t grid[CELL_COUNT] = {}; // cell codes of the running level, index column + 11 x row
    std::vector<kiln::Vec2> cellCentres;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    kiln::Vec2 boardOrigin;
    kiln::Layer* boardLayer = nullptr;
    kiln::Layer* objectsLayer = nullptr;
    std::vector<kiln::Node*> hatches;
    int32_t toDeliver = 0;
    // Boxes on their way into the hatch or a hole: the level's end waits for them to land.
    int32_t boxesInFlight = 0;
    std::unordered_set<std::string> reportedMissing; // names already logged as missing

    // -- Worker and joystick (Worker.cpp)
    kiln::Sprite* player = nullptr;
    int32_t playerCol = 0;
    int32_t playerRow = 0;
    kiln::Vec2 playerStartPosition;
    bool playerBusy = false;
    int32_t facing = 0; // 0 up, 1 right, 2 down, 3 left
    bool playerDead = false;
    bool strengthActive = false;
    kiln::Node* pendingMergedBox = nullptr; // absorbed by the worker's push; removed when the step ends
    int32_t pendingPlayerZ = -1;
    std::vector<kiln::Node*> mergedBoxes; // boxes that absorbed others, parallel to mergeCounts
    std::vector<int32_t> mergeCounts;
    float idleTimer = 0.0f;
    bool idleAnimating = false;
    kiln::Sprite* joystickBase = nullptr;
    kiln::Sprite* joystickKnob = nullptr;
    bool joystickLocked = false;
    bool heldLeft = false;
    bool heldRight = false;
    bool heldUp = false;
    bool heldDown = false;

    // -- Belts (Conveyors.cpp)
    bool hasConveyors = false;
    std::vector<ConveyorBox> conveyorBoxes; // in order of arrival

    // -- Robots (Actors.cpp)
    std::vector<kiln::Node*> robots;
    std::vector<std::unique_ptr<RobotState>> robotStates; // owns every robot's user data
    float robotYOffset = 0.0f;

    // -- Sound: the effects this screen keeps playing (GameScene.cpp)
    unsigned int timerSoundId = 0;
    unsigned int walkSoundId = 0;
    unsigned int lampSoundIds[3] = {0, 0, 0};
    unsigned int conveyorSoundId = 0;
    unsigned int robotSoundId = 0;
    bool leaving = false; // the screen has started leaving: it starts no new loops

    // -- HUD, level end and results (Hud.cpp)
    kiln::Sprite* hudBar = nullptr;
    kiln::LabelTTF* levelCaption = nullptr;
    kiln::LabelTTF* scoreCaption = nullptr;
    kiln::LabelTTF* timeCaption = nullptr;
    kiln::LabelTTF* levelLabel = nullptr;
    kiln::LabelTTF* scoreLabel = nullptr;
    kiln::LabelTTF* timeLabel = nullptr;
    kiln::MenuItemSprite* pauseButton = nullptr;
    int32_t score = 0;
    int32_t secondsLeft = 0;
    float secondFraction = 0.0f;
    int32_t packed = 0;
    int32_t delivered = 0;
    bool gameEnded = false;
    bool won = false;
    // The values the result panel shows, frozen when the level ends.
    int32_t finalScore = 0;
    int32_t finalDelivered = 0;
    int32_t finalPacked = 0;
    int32_t finalSecondsLeft = 0;
    kiln::LayerColor* resultOverlay = nullptr;
    kiln::Sprite* resultPanel = nullptr;
    int32_t ratingTarget = 0;
    bool ratingFilling = false;
    kiln::Sprite* ratingLamps[3] = {nullptr, nullptr, nullptr};
    kiln::Sprite* smokeSprite = nullptr;
    kiln::Sprite* highscoreTicket = nullptr;

    // -- Tutorial (Tutorial.cpp)
    int32_t tutorialPhase = 0;
    kiln::Node* guideBox1 = nullptr;
    kiln::Node* guideBox2 = nullptr;
    kiln::Node* guideButton = nullptr;
    bool autoWalk = false;
    bool autoWalkSuppressed = false;

    // -- Pause panel and the panels' buttons (Pause.cpp)
    kiln::LayerColor* pauseOverlay = nullptr;
    kiln::Node* pressedButton = nullptr;
    kiln::Node* playButton = nullptr;
    kiln::Node* homeButton = nullptr;
    kiln::Node* restartButton = nullptr;
    kiln::Node* shareButton = nullptr;
    kiln::Node* closeButton = nullptr;
    kiln::Node* musicOnSprite = nullptr;
    kiln::Node* soundOnSprite = nullptr;
    kiln::Node* musicLever = nullptr;
    kiln::Node* soundLever = nullptr;
    kiln::Node* musicSwitchArea = nullptr;
    kiln::Node* soundSwitchArea = nullptr;
};
