// Whole games on the headless director with the test clock: a level won through the joystick with
// its score, rating and stored bytes; losses by the timer, by a hole and by a death; belts carrying,
// merging and delivering; the level's end judged once whatever lands after it; the result panel's
// arithmetic and what it stores.
#include "tests/support/game/GameSceneFixture.h"

#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/sprites/ProgressTimer.h"
#include "kiln/scene/text/LabelTTF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace game::test {
namespace {

using G = GameScene;

uint32_t readLittleEndian(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The texts of the labels under node, depth first.
void collectTexts(kiln::Node* node, std::vector<std::string>& out)
{
    for (kiln::Node* child : node->getChildren()) {
        if (auto* label = dynamic_cast<kiln::LabelTTF*>(child))
            out.push_back(label->getString());
        collectTexts(child, out);
    }
}

bool showsText(kiln::Node* node, const std::string& text)
{
    std::vector<std::string> texts;
    collectTexts(node, texts);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class Play : public GameSceneTest {};

TEST_F(Play, Level2WonThroughTheJoystick)
{
    GameSceneProbe* game = start(2);
    ASSERT_EQ(game->toDeliver, 3);
    ASSERT_EQ(game->playerRow, 3);
    ASSERT_EQ(game->playerCol, 1);
    const double started = double(now) / 1e6;
    // The empty box into the hole at (4, 3), pushed down from (2, 3).
    for (char d : std::string("urrd"))
        joystickStep(game, d);
    EXPECT_EQ(game->grid[cell(3, 3)], G::FLOOR);
    advance(0.6);
    EXPECT_EQ(game->delivered, 0);
    // The cyan box of (4, 4) pushed up into the one of (3, 4): a merge.
    for (char d : std::string("lddrru"))
        joystickStep(game, d);
    EXPECT_EQ(game->packed, 1);
    EXPECT_EQ(game->score, 10);
    // The cyan box of (4, 6) pushed up to (3, 6).
    for (char d : std::string("drru"))
        joystickStep(game, d);
    EXPECT_EQ(game->grid[cell(3, 6)], G::BOX_CYAN);
    // Round by row 2 to (3, 3), then the pair pushed right into the box at (3, 6): a second merge.
    for (char d : std::string("luulld"))
        joystickStep(game, d);
    EXPECT_EQ(game->playerCol, 3);
    joystickStep(game, 'r');
    joystickStep(game, 'r');
    EXPECT_EQ(game->packed, 3);
    EXPECT_EQ(game->score, 30);
    // Three more to (3, 9), round by row 2, and down into the hatch at (4, 9).
    for (char d : std::string("rrrurd"))
        joystickStep(game, d);
    advance(0.6);
    EXPECT_EQ(game->delivered, 3);
    EXPECT_TRUE(game->won);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_EQ(game->score, 80);
    const int secondsLeft = game->secondsLeft;
    EXPECT_NEAR(double(secondsLeft), 120.0 - (double(now) / 1e6 - started), 1.0);
    EXPECT_EQ(services.count("logEvent level_finished_2"), 1);
    EXPECT_EQ(audio.count("playEffect audio/you_win.mp3 loop=0"), 1);

    // The panel: total 80 + 2 x seconds left, three lamps, and the progress stored.
    advance(0.5 + 0.27 + 0.5 + 2.2);
    ASSERT_NE(game->resultPanel, nullptr);
    const int total = 80 + 2 * secondsLeft;
    EXPECT_TRUE(showsText(game->resultPanel, std::to_string(total)));
    EXPECT_TRUE(showsText(game->resultPanel, "Time Bouns: " + std::to_string(2 * secondsLeft)));
    EXPECT_TRUE(showsText(game->resultPanel, "Delivered: 3"));
    EXPECT_TRUE(showsText(game->resultPanel, "Packed: 3"));
    EXPECT_EQ(game->ratingTarget, 100);
    for (kiln::Sprite* lamp : game->ratingLamps)
        EXPECT_TRUE(lamp->isVisible());
    EXPECT_NE(game->playButton, nullptr);
    const std::vector<uint8_t> bytes = prefsBytes();
    ASSERT_EQ(bytes.size(), size_t(Preferences::kFileSize));
    EXPECT_EQ(readLittleEndian(bytes, 18 + 4 * 2), 3u);                     // rating
    EXPECT_EQ(readLittleEndian(bytes, 418 + 4 * 2), uint32_t(total));       // score
    EXPECT_EQ(readLittleEndian(bytes, 818 + 4 * 2), uint32_t(secondsLeft)); // seconds left
    EXPECT_EQ(readLittleEndian(bytes, 1218), 2u);                           // last level
}

TEST_F(Play, LostByTheTimer)
{
    GameSceneProbe* game = start(3);
    const std::vector<uint8_t> before = prefsBytes();
    struct Mark {
        double at;
        const char* shows;
    } marks[] = {{0.0, "02:00"}, {1.5, "01:59"}, {105.5, "00:15"}, {106.5, "00:14"}, {120.5, "00:00"}};
    double elapsed = 0.0;
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.shows);
        if (m.at > 100.0 && elapsed < 100.0) {
            // The quiet minutes in one jump: the clock as it stands 100 s in.
            game->secondsLeft = 20;
            game->secondFraction = 0.0f;
            elapsed = 100.0;
        }
        advance(m.at - elapsed);
        elapsed = m.at;
        EXPECT_EQ(game->timeLabel->getString(), m.shows);
        // Red from the tick that shows 00:14 on.
        EXPECT_EQ(game->timeLabel->getColor().r == 220, std::strcmp(m.shows, "00:15") < 0);
    }
    EXPECT_EQ(audio.count("playEffect audio/timer.mp3 loop=1"), 1);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_FALSE(game->won);
    EXPECT_EQ(game->timerSoundId, 0u);
    EXPECT_EQ(services.count("logEvent level_failed_3"), 1);
    advance(2.0);
    ASSERT_NE(game->resultPanel, nullptr);
    EXPECT_EQ(game->playButton, nullptr);
    EXPECT_TRUE(showsText(game->resultPanel, "Time Bouns: 0"));
    EXPECT_EQ(prefsBytes(), before);
}

TEST_F(Play, ALongFrameCountsOneSecond)
{
    GameSceneProbe* game = start(3);
    game->tickTimer(3.5f);
    EXPECT_EQ(game->secondsLeft, 119);
    EXPECT_FLOAT_EQ(game->secondFraction, 0.0f);
}

TEST_F(Play, LostByAHole)
{
    // The only coloured box pushed into a hole: the level ends, lost.
    Table table;
    table.set(3, 3, G::PLAYER_START).set(3, 4, G::BOX_RED).set(3, 5, G::VOID).set(6, 6, G::HATCH);
    GameSceneProbe* game = start(4, &table);
    step(game, 'r');
    advance(0.6);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_FALSE(game->won);
    EXPECT_EQ(game->delivered, 0);
    EXPECT_EQ(services.count("logEvent level_failed_4"), 1);
}

TEST_F(Play, Level10BeltCarriesABoxIntoTheHatch)
{
    GameSceneProbe* game = start(10);
    placeWorker(game, 1, 8);
    game->movePlayerHorizontally(-1);
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    advance(0.3);
    // On the belt: the box stands in the grid, the piece in its record.
    EXPECT_EQ(game->grid[cell(1, 6)], G::BOX_CYAN);
    EXPECT_EQ(game->conveyorBoxes[0].under, G::CONVEYOR_LEFT_START);
    expectTagsAgree(game);
    advance(3.0);
    EXPECT_TRUE(game->conveyorBoxes.empty());
    EXPECT_EQ(game->delivered, 1);
    EXPECT_EQ(game->score, 50);
    const int pieces[] = {G::CONVEYOR_LEFT_END, G::CONVEYOR_LEFT_MIDDLE, G::CONVEYOR_LEFT_MIDDLE,
                          G::CONVEYOR_LEFT_START};
    for (int c = 3; c <= 6; ++c)
        EXPECT_EQ(game->grid[cell(1, c)], pieces[c - 3]);
    EXPECT_EQ(game->grid[cell(1, 2)], G::HATCH);
    EXPECT_EQ(audio.count("playEffect audio/door.mp3 loop=0"), 2);
}

TEST_F(Play, Level14BeltLeavesTheBoxOnTheFloorAndTheWorkerHoldsIt)
{
    GameSceneProbe* game = start(14);
    // The pink box of (6, 9) pushed left three times: onto the start piece at (6, 6).
    placeWorker(game, 6, 10);
    steps(game, "lll");
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    kiln::Node* pink = game->conveyorBoxes[0].box;
    // The worker waits on (6, 4), in the box's way: it stops on the middle piece.
    placeWorker(game, 6, 4);
    advance(1.5);
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    EXPECT_EQ(game->conveyorBoxes[0].col, 5);
    EXPECT_FALSE(game->conveyorBoxes[0].moving);
    // The worker steps down: on the next frame the box moves on, and off the belt.
    game->movePlayerVertically(1);
    tick();
    EXPECT_TRUE(game->conveyorBoxes.empty());
    advance(0.6);
    EXPECT_EQ(game->objectAt(cell(6, 4)), pink);
    EXPECT_EQ(game->grid[cell(6, 4)], G::BOX_PINK);
    EXPECT_EQ(game->grid[cell(6, 5)], G::CONVEYOR_LEFT_MIDDLE);
    EXPECT_EQ(game->grid[cell(6, 6)], G::CONVEYOR_LEFT_START);
    // An ordinary box again: pushed up from (7, 4) into the hatch at (5, 4).
    EXPECT_EQ(game->playerRow, 7);
    EXPECT_EQ(game->playerCol, 4);
    step(game, 'u');
    advance(0.6);
    EXPECT_EQ(game->delivered, 1);
}

TEST_F(Play, ABeltAtTheBoardEdgeKeepsItsBox)
{
    Table table;
    table.set(3, 6, G::PLAYER_START)
        .set(3, 7, G::BOX_RED)
        .set(3, 8, G::CONVEYOR_RIGHT_START)
        .set(3, 9, G::CONVEYOR_RIGHT_MIDDLE)
        .set(3, 10, G::CONVEYOR_RIGHT_END)
        .set(0, 0, G::HATCH);
    GameSceneProbe* game = start(4, &table);
    game->movePlayerHorizontally(1);
    advance(3.0);
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    EXPECT_EQ(game->conveyorBoxes[0].col, 10);
    EXPECT_EQ(game->conveyorBoxes[0].under, G::CONVEYOR_RIGHT_END);
    EXPECT_EQ(game->grid[cell(3, 10)], G::BOX_RED);
    EXPECT_EQ(game->grid[cell(3, 8)], G::CONVEYOR_RIGHT_START);
}

TEST_F(Play, ABoxMergedOnABeltIsDelivered)
{
    // Row 3: A (red) pushed onto the belt waits at its end behind an orange box; B (red) follows
    // and merges into A on the belt. The orange goes down into the hatch, A leaves the belt and
    // follows it.
    Table table;
    table.set(3, 0, G::PLAYER_START)
        .set(3, 1, G::BOX_RED)
        .set(4, 2, G::BOX_RED)
        .set(3, 3, G::CONVEYOR_RIGHT_START)
        .set(3, 4, G::CONVEYOR_RIGHT_MIDDLE)
        .set(3, 5, G::CONVEYOR_RIGHT_END)
        .set(3, 6, G::BOX_ORANGE)
        .set(4, 6, G::HATCH)
        .set(2, 3, G::VOID)
        .set(4, 3, G::VOID);
    GameSceneProbe* game = start(4, &table);
    ASSERT_EQ(game->toDeliver, 3);
    kiln::Node* a = game->objectAt(cell(3, 1));
    steps(game, "rr");
    advance(1.2);
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    EXPECT_EQ(game->conveyorBoxes[0].col, 5);
    // B up to (3, 2), then onto the belt.
    steps(game, "lddru");
    steps(game, "lur");
    advance(1.2);
    // One record left, A's, with its piece; B absorbed and gone after its own move.
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    EXPECT_EQ(game->conveyorBoxes[0].box, a);
    EXPECT_EQ(game->conveyorBoxes[0].under, G::CONVEYOR_RIGHT_END);
    EXPECT_EQ(game->grid[cell(3, 4)], G::CONVEYOR_RIGHT_MIDDLE);
    EXPECT_EQ(game->grid[cell(3, 3)], G::CONVEYOR_RIGHT_START);
    EXPECT_EQ(game->packed, 1);
    EXPECT_EQ(game->objectAt(cell(3, 5)), a);
    expectTagsAgree(game);
    // The orange box down into the hatch from (2, 6).
    placeWorker(game, 2, 6);
    step(game, 'd');
    advance(0.6);
    EXPECT_EQ(game->delivered, 1);
    EXPECT_FALSE(game->gameEnded);
    // The worker steps back up; A leaves the belt onto (3, 6) and goes down after the orange.
    step(game, 'u');
    advance(0.6);
    EXPECT_TRUE(game->conveyorBoxes.empty());
    EXPECT_EQ(game->objectAt(cell(3, 6)), a);
    step(game, 'd');
    advance(0.6);
    EXPECT_EQ(game->delivered, 3);
    EXPECT_TRUE(game->won);
    EXPECT_EQ(services.count("logEvent level_finished_4"), 1);
}

TEST_F(Play, EmptyBoxesDoNotMergeOnABelt)
{
    // Two empty boxes sent down one belt: the second waits behind the first.
    Table table;
    table.set(3, 0, G::PLAYER_START)
        .set(3, 1, G::EMPTY_BOX)
        .set(3, 3, G::CONVEYOR_RIGHT_START)
        .set(3, 4, G::CONVEYOR_RIGHT_MIDDLE)
        .set(3, 5, G::CONVEYOR_RIGHT_END)
        .set(3, 6, G::VOID)
        .set(4, 2, G::EMPTY_BOX)
        .set(2, 3, G::VOID)
        .set(4, 3, G::VOID)
        .set(0, 0, G::BOX_RED)
        .set(0, 1, G::HATCH);
    GameSceneProbe* game = start(4, &table);
    steps(game, "rr");
    steps(game, "lddru");
    steps(game, "lur");
    advance(2.0);
    ASSERT_EQ(game->conveyorBoxes.size(), 2u);
    EXPECT_EQ(game->conveyorBoxes[0].col, 5);
    EXPECT_EQ(game->conveyorBoxes[1].col, 4);
    EXPECT_EQ(game->packed, 0);
    EXPECT_EQ(game->score, 0);
    expectTagsAgree(game);
}

TEST_F(Play, UnderThePausePanelABeltBoxWaitsForTheClose)
{
    // The box waits at the belt's end while the worker stands beyond it; the panel opens; the worker
    // is gone from there (a teleport would do it): the belt steps the box, which stays put until the
    // panel closes.
    Table table;
    table.set(3, 1, G::PLAYER_START)
        .set(3, 2, G::BOX_RED)
        .set(3, 3, G::CONVEYOR_RIGHT_START)
        .set(3, 4, G::CONVEYOR_RIGHT_END)
        .set(3, 6, G::HATCH)
        .set(0, 0, G::BOX_PINK);
    GameSceneProbe* game = start(4, &table);
    game->movePlayerHorizontally(1);
    placeWorker(game, 3, 5);
    advance(2.0);
    ASSERT_EQ(game->conveyorBoxes.size(), 1u);
    kiln::Node* box = game->conveyorBoxes[0].box;
    const float waiting = box->getPositionX();
    EXPECT_FLOAT_EQ(waiting, game->cellCentres[size_t(cell(3, 4))].x);
    game->openPausePanel(nullptr);
    ASSERT_NE(game->pauseOverlay, nullptr);
    placeWorker(game, 6, 0);
    advance(2.0);
    EXPECT_TRUE(game->conveyorBoxes.empty()); // stepped off the belt in the books
    EXPECT_FLOAT_EQ(box->getPositionX(), waiting);
    game->closePausePanel(nullptr);
    advance(0.6);
    EXPECT_FLOAT_EQ(box->getPositionX(), game->cellCentres[size_t(cell(3, 5))].x);
}

// ---- One end per level

class LevelEnd : public GameSceneTest {};

// The last coloured box is pushed into the hatch from (3, 3); the keeper-free table ends the level
// when it lands, 1 s after the push.
Table lastBoxTable()
{
    Table t;
    t.set(3, 3, G::PLAYER_START).set(3, 4, G::BOX_RED).set(3, 5, G::HATCH);
    return t;
}

TEST_F(LevelEnd, TimeoutWhileTheLastBoxSinks)
{
    Table table = lastBoxTable();
    GameSceneProbe* game = start(6, &table);
    game->secondsLeft = 1;
    game->secondFraction = 0.3f;
    game->movePlayerHorizontally(1);
    advance(2.0);
    EXPECT_FALSE(game->won);
    EXPECT_EQ(services.countStartingWith("logEvent level_"), 2); // the start, and one end
    EXPECT_EQ(services.count("logEvent level_failed_6"), 1);
    EXPECT_EQ(Preferences::getInstance()->gameOverCount, 1);
    advance(2.0);
    EXPECT_EQ(Preferences::getInstance()->getLevelScore(6), 0u);
    EXPECT_EQ(game->playButton, nullptr);
    // The panel shows the values of the moment the level ended.
    EXPECT_TRUE(showsText(game->resultPanel, "Delivered: 0"));
}

TEST_F(LevelEnd, ElectrocutionWhileTheLastBoxSinks)
{
    Table table = lastBoxTable();
    GameSceneProbe* game = start(6, &table);
    game->movePlayerHorizontally(1);
    advance(0.3);
    // The death animation (28 frames at 24 a second) outlasts the delivery: the level is won, and
    // the end of the animation finds it over.
    game->electrocutePlayer();
    advance(2.0);
    EXPECT_TRUE(game->won);
    EXPECT_EQ(services.count("logEvent level_finished_6"), 1);
    EXPECT_EQ(services.countStartingWith("logEvent level_failed"), 0);
    EXPECT_EQ(Preferences::getInstance()->gameOverCount, 1);
    EXPECT_EQ(audio.count("playEffect audio/you_win.mp3 loop=0") + audio.count("playEffect audio/you_lose.mp3 loop=0"),
              1);
}

TEST_F(LevelEnd, ABeltDeliveryAfterALossChangesNothing)
{
    GameSceneProbe* game = start(10);
    placeWorker(game, 1, 8);
    game->movePlayerHorizontally(-1);
    game->secondsLeft = 1;
    game->secondFraction = 0.0f;
    advance(4.0);
    EXPECT_EQ(game->delivered, 1); // the belt went on after the end
    EXPECT_EQ(services.count("logEvent level_failed_10"), 1);
    EXPECT_EQ(services.countStartingWith("logEvent level_finished"), 0);
    EXPECT_EQ(Preferences::getInstance()->gameOverCount, 1);
    EXPECT_TRUE(showsText(game->resultPanel, "Delivered: 0"));
    EXPECT_EQ(game->resultOverlay->getParent(), game);
    EXPECT_EQ(Preferences::getInstance()->getLevelScore(10), 0u);
}

TEST_F(LevelEnd, ABoxFallingWhileTheLastOneSinksDoesNotDecideTheLevel)
{
    // An empty box into the hole at (3, 5); at once after it the red box up into the hatch.
    Table table;
    table.set(3, 3, G::PLAYER_START)
        .set(3, 4, G::EMPTY_BOX)
        .set(3, 5, G::VOID)
        .set(2, 4, G::BOX_RED)
        .set(1, 4, G::HATCH);
    GameSceneProbe* game = start(7, &table);
    step(game, 'r');
    game->movePlayerVertically(-1);
    EXPECT_EQ(game->boxesInFlight, 2);
    advance(1.5);
    EXPECT_TRUE(game->gameEnded);
    EXPECT_TRUE(game->won);
    EXPECT_EQ(services.count("logEvent level_finished_7"), 1);
}

TEST_F(LevelEnd, InterstitialAtEverySecondEnd)
{
    for (int before = 0; before < 4; ++before) {
        SCOPED_TRACE(before);
        Table table = lastBoxTable();
        GameSceneProbe* game = start(6, &table);
        Preferences::getInstance()->gameOverCount = before;
        services.calls.clear();
        game->gameOver();
        EXPECT_EQ(services.count("fetchAd Gorbel Inter full=1"), (before + 1) % 2 == 0 ? 1 : 0);
    }
}

// ---- The result panel

class Results : public GameSceneTest {};

TEST_F(Results, TotalRatingBarAndLamps)
{
    struct Case {
        bool won;
        int packed;
        int total, rating, bar, lamps;
    } cases[] = {{true, 0, 430, 1, 21, 1},
                 {true, 1, 430, 2, 46, 2},
                 {true, 2, 430, 3, 100, 3},
                 {true, 5, 430, 3, 100, 3},
                 {false, 0, 350, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.won ? "won" : "lost") << ", packed " << c.packed);
        Preferences::getInstance()->setLevelRating(8, 0);
        Preferences::getInstance()->setLevelScore(8, 0);
        Table table = lastBoxTable();
        GameSceneProbe* game = start(8, &table);
        game->score = 350;
        game->secondsLeft = 40;
        game->packed = c.packed;
        game->delivered = c.won ? game->toDeliver : 0;
        game->won = c.won;
        game->gameOver();
        advance(0.5 + 0.27 + 0.5 + 2.5);
        ASSERT_NE(game->resultPanel, nullptr);
        EXPECT_TRUE(showsText(game->resultPanel, std::to_string(c.total)));
        EXPECT_TRUE(showsText(game->resultPanel, "Time Bouns: " + std::to_string(c.won ? 80 : 0)));
        auto* bar = static_cast<kiln::ProgressTimer*>(game->resultPanel->getUserData());
        ASSERT_NE(bar, nullptr);
        EXPECT_FLOAT_EQ(bar->getPercentage(), float(c.bar));
        int lit = 0;
        for (kiln::Sprite* lamp : game->ratingLamps)
            lit += lamp->isVisible();
        EXPECT_EQ(lit, c.lamps);
        EXPECT_EQ(audio.count("playEffect audio/lightbulb.mp3 loop=0"), c.lamps);
        EXPECT_EQ(Preferences::getInstance()->getLevelRating(8), uint32_t(c.rating));
        EXPECT_EQ(Preferences::getInstance()->getLevelScore(8), c.won ? uint32_t(c.total) : 0u);
        EXPECT_EQ(game->playButton != nullptr, c.won);
        audio.clear();
    }
}

TEST_F(Results, HighScoreTicketOnlyOverAStoredLowerScore)
{
    struct Case {
        uint32_t previous;
        bool ticket;
    } cases[] = {{0, false}, {100, true}, {429, true}, {430, false}, {900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        Preferences::getInstance()->setLevelScore(8, c.previous);
        Table table = lastBoxTable();
        GameSceneProbe* game = start(8, &table);
        game->score = 350;
        game->secondsLeft = 40;
        game->delivered = game->toDeliver;
        game->won = true;
        audio.clear();
        game->gameOver();
        advance(4.0);
        EXPECT_EQ(audio.count("playEffect audio/new_highscore.mp3 loop=0"), c.ticket ? 1 : 0);
        // A lower total replaces a higher one all the same.
        EXPECT_EQ(Preferences::getInstance()->getLevelScore(8), 430u);
    }
}

} // namespace
} // namespace game::test
