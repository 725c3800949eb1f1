// Level 1: the self-playing tutorial. Two demonstration boards (push a box into the hatch; merge two
// boxes, then deliver them) repeat under a message box until the player taps its play button; after
// the second phase level 1 counts as won with three lamps and level 2 starts.
#include "game/play/GameScene.h"

#include "game/Preferences.h"
#include "game/screens/Navigation.h"
#include "kiln/core/Color.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/LabelTTF.h"

#include <functional>
#include <utility>

namespace {

constexpr float kWalkDelay = 1.5f;   // stand still this long before each demonstration walks
constexpr float kStepDelay = 0.2f;   // from the tap on the play button to the next phase
constexpr float kBoxSlide = 0.5f;    // the message boxes' shrink and slide
constexpr float kPressDepth = 0.05f; // a pressed button sinks by this part of its height
constexpr int kDemoTargetColumn = 7; // the step into this column pushes the box into the hatch

// The message box, 1.35 of its height below the top of the screen.
kiln::Vec2 guideBoxPlace(int sceneWidth, int sceneHeight, const kiln::Node* box)
{
    return kiln::Vec2(float(sceneWidth / 2), float(sceneHeight) - 1.35f * box->getBoundingBox().size.height);
}

// A delay, then a call: the tutorial's steps take no node, so the callback wraps them.
kiln::Action* afterDelay(float seconds, std::function<void()> step)
{
    return kiln::Sequence::create(kiln::DelayTime::create(seconds),
                                  kiln::CallFuncN::create([step = std::move(step)](kiln::Node*) { step(); }));
}

// A delayed step run by the screen itself, tagged as the tutorial's.
void runOnScreen(kiln::Node* screen, float seconds, std::function<void()> step)
{
    kiln::Action* action = afterDelay(seconds, std::move(step));
    action->setTag(GameScene::TUTORIAL_ACTION_TAG);
    screen->runAction(action);
}

// Delayed steps of a phase (a walk about to start, a rebuild after a delivery) must not run on the
// next phase's board, nor on no board at all once level 2 is on its way. The screen itself runs no
// actions but these, so stopping its actions cancels exactly them.
void cancelTutorialActions(kiln::Node* screen) { screen->stopAllActions(); }

void setButtonVisible(kiln::Node* button, bool visible)
{
    if (!button)
        return;
    button->setVisible(visible);
    if (auto* underside = static_cast<kiln::Node*>(button->getUserData()))
        underside->setVisible(visible);
}

} // namespace

kiln::Sprite* GameScene::createGuideBox(const char* title, const char* text)
{
    kiln::Sprite* box = frameSprite("msg_box.png");
    const kiln::Size boxSize = box->getBoundingBox().size;

    kiln::Sprite* titlePlate = frameSprite("msg_box_title_bg.png");
    titlePlate->setPosition(0.5f * boxSize.width, boxSize.height);
    box->addChild(titlePlate);
    const kiln::Size plateSize = titlePlate->getBoundingBox().size;
    kiln::LabelTTF* titleLabel = kiln::LabelTTF::create(title, "ceriph 07_65", 0.42f * plateSize.height);
    titleLabel->setPosition(0.5f * plateSize.width, 0.5f * plateSize.height);
    titleLabel->setColor(kiln::Color3B(191, 0, 0));
    titlePlate->addChild(titleLabel);

    kiln::LabelTTF* textLabel = kiln::LabelTTF::create(text, "ceriph 07_55", 0.17f * boxSize.height);
    textLabel->setPosition(0.5f * boxSize.width, 0.5f * boxSize.height);
    textLabel->setColor(kiln::Color3B::WHITE);
    box->addChild(textLabel);

    kiln::Sprite* button = frameSprite("trunko_button_play.png");
    const float buttonHeight = button->getBoundingBox().size.height;
    button->setPosition(0.5f * boxSize.width, -0.05f * buttonHeight);
    kiln::Sprite* underside = frameSprite("trunko_lvl_complete_button_underside.png");
    underside->setPosition(button->getPositionX(), button->getPositionY() - 0.418f * buttonHeight);
    box->addChild(underside);
    box->addChild(button);
    button->setUserData(underside);
    button->setVisible(false);
    underside->setVisible(false);
    guideButton = button;
    return box;
}

void GameScene::showTutorialStep()
{
    cancelTutorialActions(this);

    if (tutorialPhase == 0) {
        if (hudBar)
            hudBar->setPositionY(hudBar->getPositionY() - hudBar->getBoundingBox().size.height);
        kiln::Sprite* box = createGuideBox("QUICK GUIDE", "Push the box to the hatch");
        box->setPosition(guideBoxPlace(sceneWidth, sceneHeight, box));
        addChild(box);
        guideBox1 = box;
        runOnScreen(this, kWalkDelay, [this] { startAutoWalk(); });
        return;
    }

    if (tutorialPhase == 1) {
        float firstBoxHeight = 0.0f;
        if (guideBox1) {
            firstBoxHeight = guideBox1->getBoundingBox().size.height;
            guideBox1->runAction(kiln::ScaleTo::create(kBoxSlide, 0.0f));
        }
        kiln::Sprite* box = createGuideBox("QUICK GUIDE", "You can merge boxes of the\nsame type and get more points!");
        box->setPosition(float(sceneWidth / 2), float(sceneHeight) + firstBoxHeight);
        addChild(box);
        box->runAction(kiln::MoveTo::create(kBoxSlide, guideBoxPlace(sceneWidth, sceneHeight, box)));
        guideBox2 = box;
        restartTutorialDemo();
        // After the rebuild, which shows the button: it stays hidden until this board's first
        // demonstration has delivered its boxes.
        setButtonVisible(guideButton, false);
        autoWalkSuppressed = false;
        return;
    }

    // The tutorial is over. The store takes level 1 as won with three lamps, whatever it held.
    if (isChangingScene())
        return;
    Preferences* store = Preferences::getInstance();
    store->setLevelRating(1, 3);
    store->setLastLevel(1);
    store->save();
    // The loops of this screen stop before level 2 starts its own (their ids may come back to it).
    stopOwnLoops();
    leaving = true;
    Navigation::toLevel(*this, 2);
}

void GameScene::startAutoWalk() { autoWalk = true; }

void GameScene::restartTutorialDemo()
{
    // No table exists past the second phase, and the screen is then on its way to level 2.
    if (tutorialPhase > 1 || isChangingScene())
        return;

    if (guideButton && !guideButton->isVisible())
        setButtonVisible(guideButton, true);

    clearBoard();
    objectsLayer = kiln::Layer::create();
    buildBoard(float(sceneWidth), float(sceneHeight));
    boardLayer->addChild(objectsLayer);

    playerBusy = false;
    // A tap in the middle of a walk leaves the steering on; the new board waits its pause first.
    autoWalk = false;
    heldLeft = heldRight = heldUp = heldDown = false;
    if (walkSoundId != 0) {
        stopEffect(walkSoundId);
        walkSoundId = 0;
    }
    runOnScreen(this, kWalkDelay, [this] { startAutoWalk(); });
}

void GameScene::steerTutorial()
{
    if (autoWalkSuppressed || !autoWalk || !joystickBase)
        return;
    if (playerCol < kDemoTargetColumn) {
        const kiln::Vec2 base = joystickBase->getPosition();
        steerJoystick(base.x + 0.5f * joystickBase->getBoundingBox().size.width, base.y);
        return;
    }
    // The worker owns its new column from the start of a step, so the running step is the last.
    autoWalk = false;
    heldLeft = heldRight = heldUp = heldDown = false;
}

void GameScene::tapGuideButton()
{
    kiln::Node* button = guideButton;
    if (!button)
        return;
    sound("audio/tap.mp3");
    button->setPositionY(button->getPositionY() + kPressDepth * button->getBoundingBox().size.height);
    autoWalkSuppressed = true;
    tutorialPhase += 1;
    pressedButton = nullptr;
    // One tap advances one phase: hidden, the button takes no second tap during the delay, and no
    // rebuild left over from this phase may show it again meanwhile.
    setButtonVisible(button, false);
    cancelTutorialActions(this);
    button->runAction(afterDelay(kStepDelay, [this] { showTutorialStep(); }));
}
