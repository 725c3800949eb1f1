/*
 * Runs the animated main menu: a tiled background, two conveyor belts moving in opposite
 * directions, boxes carried left past a pump, a worker with blinking eyes and three lights, and a
 * panel with the play button and the music and sound levers. buildScene stops at the first missing
 * frame. Only a complete build sets built and beltRunning, and onFrame does nothing before that.
 * While the belt runs, each frame moves and wraps the pieces and boxes; when the current box
 * reaches the pump the belt stops and the hand's chain of closeBox, releaseCover and takeNewCover
 * runs. Pieces dropped from the pump land in pieceLayer, and once that layer empties the belt
 * restarts.
 */
#include "game/screens/MainScene.h"

#include "game/Preferences.h"
#include "game/screens/Navigation.h"
#include "game/screens/ScreenArt.h"
#include "game/screens/SplashScene.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/core/RefArray.h"
#include "kiln/core/Vector.h"
#include "kiln/scene/actions/ActionEase.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Animate.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kScreen = "MainScene";
constexpr float kBeltSpeed = 100.0f; // points per second
// Pieces per dropPieces call. onFrame makes three calls, so 90 pieces fall per stop.
constexpr int kPiecesPerRain = 30;
// The eyes blink "forever": the largest loop count, which must stay unsigned.
constexpr unsigned int kForever = 4294967295u;
constexpr float kLeverGap = 0.865f; // the on lever's offset to the left, in lever widths

float widthOf(const kiln::Node* node) { return node->getBoundingBox().size.width; }
float heightOf(const kiln::Node* node) { return node->getBoundingBox().size.height; }

// The cast is unchecked; the belt arrays hold only sprites.
kiln::Sprite* pieceAt(kiln::__Array* belt, int64_t index)
{
    return static_cast<kiln::Sprite*>(belt->getObjectAtIndex(index));
}

// Moves a belt piece from one end of its array to the other. The array may hold the last reference
// the moment it lets go, so the piece is held across the move.
void moveToFront(kiln::__Array* belt)
{
    kiln::Ref* piece = belt->getLastObject();
    piece->retain();
    belt->removeLastObject();
    belt->insertObject(piece, 0);
    piece->release();
}
void moveToBack(kiln::__Array* belt)
{
    kiln::Ref* piece = belt->getObjectAtIndex(0);
    piece->retain();
    belt->removeObjectAtIndex(0);
    belt->addObject(piece);
    piece->release();
}

} // namespace

MainScene::~MainScene()
{
    // The belts hold the references taken in buildConveyors. They are null when the build stopped
    // before them.
    if (bottomBelt)
        bottomBelt->release();
    if (topBelt)
        topBelt->release();
    boxes.clear();
}

// ---- Building

void MainScene::buildScene(float w, float h)
{
    // The splash screen has put these sheets in the cache already; no ".pvr" copies are shipped, so
    // this finds nothing to load. Only a copy that is there is asked for: the engine names every
    // file asked for and missing, and a normal start should name none.
    for (const char* name : SplashScene::MENU_ATLAS_NAMES)
        if (kiln::FileUtils::getInstance()->fileExists(std::string(name) + ".pvr"))
            ScreenArt::loadSheet(this, name, "%s.pvr");

    // A missing or empty frame stops the build here: the screen then stays still (see onFrame).
    kiln::Sprite* tile = ScreenArt::frame(kScreen, "main_bg.png");
    if (!tile)
        return;
    const float tileWidth = widthOf(tile);
    if (!(tileWidth > 2.0f)) {
        // The tiles overlap by two points: a narrower tile would never advance.
        kiln::log("%s: frame main_bg.png is too narrow to tile (%g)", kScreen, double(tileWidth));
        return;
    }
    // The tiles run to a whole tile past the right edge. E.g. w 1136 and tileWidth 200.5 give
    // tilesEnd 1336 and tiles at 0, 198.5, 397 and so on up to 1191, each overlapping the last by
    // 2 points.
    const float tilesEnd = w + float(int(tileWidth));
    for (float x = 0.0f; x < tilesEnd; x += tileWidth - 2.0f) {
        // The first tile reuses the one already measured; later tiles are fetched fresh.
        if (!tile && !(tile = ScreenArt::frame(kScreen, "main_bg.png")))
            return;
        tile->setPosition(x, 0.5f * h);
        addChild(tile);
        tile = nullptr;
    }

    kiln::Sprite* corner = ScreenArt::frame(kScreen, "main_bg_2.png");
    if (!corner)
        return;
    corner->setPosition(w - 0.5f * widthOf(corner), h - 0.5f * heightOf(corner));
    addChild(corner);

    // Falling pieces get their own layer, so onFrame can tell they are all gone when it has no
    // children. It is added before the pump, so the pump draws over them.
    pieceLayer = kiln::Layer::create();
    addChild(pieceLayer);

    if (!(pump = ScreenArt::frame(kScreen, "zoffy_pump.png")))
        return;
    pump->setPosition(0.52f * w, h - 0.5f * heightOf(pump));
    addChild(pump);

    buildConveyors(w, h);
    // Without a box right of the pump, onFrame would have nothing to stop on, so the build ends
    // here.
    if (!currentBox)
        return;

    if (!(hand = ScreenArt::frame(kScreen, "box_hand.png")))
        return;
    // The hand hangs 1.21 box widths left of the pump, 0.17 of its height below the top;
    // takeNewCover returns it to this height.
    hand->setPosition(pump->getPositionX() - 1.21f * widthOf(boxes.front()), h - 0.17f * heightOf(hand));
    addChild(hand);
    if (!addCoverToHand())
        return;

    kiln::Sprite* worker = ScreenArt::frame(kScreen, "zoffy_man.png");
    kiln::Sprite* eyes = ScreenArt::frame(kScreen, "zoff_man_eye_open.png");
    kiln::SpriteFrameCache* frames = kiln::SpriteFrameCache::getInstance();
    kiln::SpriteFrame* open = frames->getSpriteFrameByName("zoff_man_eye_open.png");
    kiln::SpriteFrame* closed = frames->getSpriteFrameByName("zoff_man_eye_close.png");
    if (!worker || !eyes || !closed) {
        if (!closed)
            kiln::log("%s: frame zoff_man_eye_close.png is missing", kScreen);
        return;
    }
    const kiln::Size workerSize = worker->getContentSize();
    worker->setPosition(0.5f * widthOf(worker), 0.5f * heightOf(worker));
    addChild(worker);
    eyes->setPosition(0.401f * workerSize.width, 0.705f * workerSize.height);
    worker->addChild(eyes);
    // 28 open frames then 2 closed ones at 0.1 s each, so the eyes shut for 0.2 s every 3 s.
    kiln::Vector<kiln::SpriteFrame*> blink;
    for (int i = 0; i < 30; ++i)
        blink.pushBack(i < 28 ? open : closed);
    eyes->runAction(kiln::Animate::create(kiln::Animation::createWithSpriteFrames(blink, 0.1f, kForever)));

    greenLight = ScreenArt::frame(kScreen, "light_green.png");
    yellowLight = ScreenArt::frame(kScreen, "light_yellow.png");
    redLight = ScreenArt::frame(kScreen, "light_red.png");
    if (!greenLight || !yellowLight || !redLight)
        return;
    greenLight->setPosition(0.695f * workerSize.width, 0.677f * workerSize.height);
    yellowLight->setPosition(0.74f * workerSize.width, 0.673f * workerSize.height);
    redLight->setPosition(0.79f * workerSize.width, 0.665f * workerSize.height);
    // Only green shows at rest. The first piece removed turns it yellow, releaseCover turns it
    // red, and the belt restart turns it green again.
    yellowLight->setVisible(false);
    redLight->setVisible(false);
    worker->addChild(greenLight);
    worker->addChild(yellowLight);
    worker->addChild(redLight);

    if (!buildPanel(w, h))
        return;

    kiln::Sprite* logo = ScreenArt::frame(kScreen, "logo.png");
    if (!logo)
        return;
    logo->setPosition(w - 0.5f * widthOf(logo), h - 0.5f * heightOf(logo));
    addChild(logo);

    // Set only at the end, so a partial build leaves onFrame and the touch handlers inert.
    built = true;
    beltRunning = true;
    playMusic(MENU_MUSIC);
}

void MainScene::buildConveyors(float w, float h)
{
    kiln::Sprite* piece = ScreenArt::frame(kScreen, "main_convery_bottom.png");
    kiln::Sprite* top = ScreenArt::frame(kScreen, "main_convery_top.png");
    kiln::Sprite* box = ScreenArt::frame(kScreen, "zoffy_box.png");
    // The first piece, top and box come through ScreenArt, which checks the frames; the rest are
    // made straight from the frame cache.
    if (!piece || !top || !box)
        return;
    const float bw = widthOf(piece);
    const float tw = widthOf(top);
    const float kw = widthOf(box);

    // Retained here and released in the destructor.
    bottomBelt = kiln::__Array::create();
    bottomBelt->retain();
    // Bottom pieces abut from x = 0 to past the right edge.
    for (float x = 0.0f; x < w + bw; x += bw) {
        if (!piece)
            piece = kiln::Sprite::createWithSpriteFrameName("main_convery_bottom.png");
        piece->setPosition(x, 0.24f * h);
        addChild(piece);
        bottomBelt->addObject(piece);
        piece = nullptr;
    }

    topBelt = kiln::__Array::create();
    topBelt->retain();
    // Top pieces start one width left of the screen.
    for (float x = -tw; x < w + tw; x += tw) {
        if (!top)
            top = kiln::Sprite::createWithSpriteFrameName("main_convery_top.png");
        top->setPosition(x, 0.41f * h);
        addChild(top);
        topBelt->addObject(top);
        top = nullptr;
    }

    // Boxes start 1.4 top-piece widths left of the screen, spaced 1.2 box widths apart.
    for (float x = 0.6f * tw - 2.0f * tw; x < w + tw; x += 1.2f * kw) {
        if (!box)
            box = kiln::Sprite::createWithSpriteFrameName("zoffy_box.png");
        box->setPosition(x, 0.41f * h + 0.5f * heightOf(box));
        addChild(box);
        // The first box right of the pump becomes currentBox, and the box before it becomes
        // previousBox (null if there is none). pump is set before this runs.
        if (!currentBox && x > pump->getPositionX()) {
            currentBox = box;
            previousBox = boxes.empty() ? nullptr : boxes.back();
        }
        boxes.push_back(box);
        box = nullptr;
    }
    if (!currentBox)
        kiln::log("%s: no box stands right of the pump; the factory stays still", kScreen);
}

bool MainScene::buildPanel(float w, float)
{
    kiln::Sprite* panel = ScreenArt::frame(kScreen, "main_panel.png");
    kiln::Sprite* shadow = ScreenArt::frame(kScreen, "play_btn_shadow.png");
    playButton = ScreenArt::frame(kScreen, "play_btn.png");
    if (!panel || !shadow || !playButton)
        return false;
    // Children are placed by the panel's content size; the panel itself is placed by its bounding
    // box.
    const kiln::Size panelSize = panel->getContentSize();
    const float pw = widthOf(panel);
    const float ph = heightOf(panel);
    panel->setPosition(w - 0.51f * pw, 0.5f * ph);
    addChild(panel);
    shadow->setPosition(0.51f * panelSize.width, 0.585f * panelSize.height);
    panel->addChild(shadow);
    // The play button's resting height, restored after the dip of a press.
    playRestY = 0.72f * panelSize.height;
    playButton->setPosition(0.51f * panelSize.width, playRestY);
    panel->addChild(playButton);
    return buildSwitches(panel, panelSize.width, panelSize.height);
}

bool MainScene::buildSwitches(kiln::Node* panel, float pw, float ph)
{
    musicOnLabel = ScreenArt::frame(kScreen, "trunko_music_on.png");
    soundOnLabel = ScreenArt::frame(kScreen, "trunko_sound_on.png");
    soundLever = ScreenArt::frame(kScreen, "trunko_lever.png");
    kiln::Sprite* soundOn = ScreenArt::frame(kScreen, "trunko_lever.png");
    musicLever = ScreenArt::frame(kScreen, "trunko_lever.png");
    kiln::Sprite* musicOn = ScreenArt::frame(kScreen, "trunko_lever.png");
    if (!musicOnLabel || !soundOnLabel || !soundLever || !soundOn || !musicLever || !musicOn)
        return false;

    // All six are scaled before placeLever measures the off lever's width for the gap.
    for (kiln::Sprite* s : {musicOnLabel, soundOnLabel, soundLever, soundOn, musicLever, musicOn})
        s->setScale(0.8f);
    musicOnLabel->setPosition(0.492f * pw, 0.139f * ph);
    panel->addChild(musicOnLabel);
    soundOnLabel->setPosition(0.492f * pw, 0.368f * ph);
    panel->addChild(soundOnLabel);

    placeLever(panel, soundLever, soundOn, 0.833f * pw, 0.355f * ph, kLeverGap);
    placeLever(panel, musicLever, musicOn, 0.833f * pw, 0.135f * ph, kLeverGap);

    // The touch handlers test these transparent areas, not the levers. Each is 2.1 lever widths
    // wide and 1.9 lever heights tall, starts at 0.61 of the panel width and is centred on the
    // lever's height.
    auto makeArea = [panel, pw](kiln::Sprite* lever) {
        const float areaWidth = 2.1f * widthOf(lever);
        const float areaHeight = 1.9f * heightOf(lever);
        kiln::LayerColor* area = kiln::LayerColor::create(kiln::Color4B(200, 0, 0, 0), areaWidth, areaHeight);
        area->setPosition(0.61f * pw, lever->getPositionY() - 0.5f * areaHeight);
        panel->addChild(area);
        return area;
    };
    soundToggleArea = makeArea(soundLever);
    musicToggleArea = makeArea(musicLever);

    const Preferences* prefs = Preferences::getInstance();
    // The levers start out showing the stored settings.
    showLever(musicLever, musicOnLabel, prefs->isMusicOn());
    showLever(soundLever, soundOnLabel, prefs->isSoundOn());
    return true;
}

bool MainScene::addCoverToHand()
{
    kiln::Sprite* cover = ScreenArt::frame(kScreen, "zoffy_box_cover.png");
    if (!cover)
        return false;
    const kiln::Size handSize = hand->getContentSize();
    cover->setPosition(0.5f * handSize.width, 0.04f * handSize.height);
    hand->addChild(cover);
    return true;
}

// ---- Touches

bool MainScene::handleTouchBegan(kiln::Touch* touch, kiln::Event*)
{
    pressedButton = nullptr;
    // Even ignored touches are claimed, so nothing below the menu receives them.
    if (!built || leaving)
        return true;
    // The play button is tested first, then music, then sound; the first hit wins.
    if (isTouchInside(playButton, touch)) {
        // The play button dips by 4% of its height while pressed.
        playButton->setPositionY(playRestY - 0.04f * heightOf(playButton));
        pressedButton = playButton;
    } else if (isTouchInside(musicToggleArea, touch)) {
        pressedButton = musicToggleArea;
    } else if (isTouchInside(soundToggleArea, touch)) {
        pressedButton = soundToggleArea;
    }
    return true;
}

void MainScene::handleTouchMoved(kiln::Touch* touch, kiln::Event*)
{
    // Only leaving the pressed node matters: that cancels the press and lifts the play button
    // back.
    if (!pressedButton || isTouchInside(pressedButton, touch))
        return;
    if (pressedButton == playButton)
        playButton->setPositionY(playRestY);
    pressedButton = nullptr;
}

void MainScene::handleTouchEnded(kiln::Touch* touch, kiln::Event*)
{
    kiln::Node* pressed = pressedButton;
    pressedButton = nullptr;
    if (!pressed || leaving)
        return;
    // The play button comes back up on any release, before the inside check.
    if (pressed == playButton)
        playButton->setPositionY(playRestY);
    if (!isTouchInside(pressed, touch))
        return;

    if (pressed == playButton) {
        playEffect("audio/tap.mp3");
        // leaving blocks new presses and releases during the 0.25 s before startGame runs, so one
        // tap starts one game.
        leaving = true;
        playButton->runAction(kiln::Sequence::create(kiln::DelayTime::create(0.25f),
                                                     kiln::CallFuncN::create(this, &MainScene::startGame)));
    } else if (pressed == musicToggleArea) {
        playEffect("audio/tap.mp3");
        // The label's visibility is the current state. A hidden label means off, so this tap turns
        // the music on.
        const bool turningOn = !musicOnLabel->isVisible();
        showLever(musicLever, musicOnLabel, turningOn);
        switchMusic(turningOn, MENU_MUSIC);
    } else if (pressed == soundToggleArea) {
        // Played before the switch changes: heard when switching off, not when switching on.
        playEffect("audio/tap.mp3");
        const bool turningOn = !soundOnLabel->isVisible();
        showLever(soundLever, soundOnLabel, turningOn);
        switchSound(turningOn);
    }
}

void MainScene::startGame(kiln::Node*) { Navigation::toStart(*this); }

// ---- The factory

void MainScene::onFrame(float dt)
{
    if (!built)
        return;
    if (!beltRunning) {
        // While stopped, the belt restarts only once every piece dropped at this stop has left
        // pieceLayer; red then gives way to green.
        if (piecesFalling && pieceLayer->getChildrenCount() == 0) {
            piecesFalling = false;
            beltRunning = true;
            redLight->setVisible(false);
            greenLight->setVisible(true);
        }
        return;
    }

    // E.g. 100 points per second at dt 1/60 moves about 1.67 points per frame.
    const float step = kBeltSpeed * dt;
    // The bottom belt moves right and the top belt moves left.
    for (kiln::Ref* piece : *bottomBelt)
        static_cast<kiln::Node*>(piece)->setPositionX(static_cast<kiln::Node*>(piece)->getPositionX() + step);
    for (kiln::Ref* piece : *topBelt)
        static_cast<kiln::Node*>(piece)->setPositionX(static_cast<kiln::Node*>(piece)->getPositionX() - step);

    // Wrap the belts: each pass moves a piece from the end it left by to the other end.
    for (;;) {
        // A bottom piece more than half past the right edge goes one width left of the first piece
        // and moves to the front of the array, so the array stays ordered by x.
        kiln::Sprite* last = pieceAt(bottomBelt, bottomBelt->count() - 1);
        if (!(last->getPositionX() > float(getSceneWidth()) + 0.5f * widthOf(last)))
            break;
        kiln::Sprite* first = pieceAt(bottomBelt, 0);
        last->setPositionX(first->getPositionX() - widthOf(first));
        moveToFront(bottomBelt);
    }
    for (;;) {
        // A top piece more than half past the left edge goes one width right of the last piece and
        // moves to the back.
        kiln::Sprite* first = pieceAt(topBelt, 0);
        if (!(first->getPositionX() < -0.5f * widthOf(first)))
            break;
        kiln::Sprite* last = pieceAt(topBelt, topBelt->count() - 1);
        first->setPositionX(last->getPositionX() + widthOf(last));
        moveToBack(topBelt);
    }

    kiln::Sprite* nextBox = nullptr;
    // The vector is ordered left to right, so the box after currentBox is the next to stop.
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setPositionX(boxes[i]->getPositionX() - step);
        // The boxes go round: after the last comes the first.
        if (boxes[i] == currentBox)
            nextBox = boxes[(i + 1) % boxes.size()];
    }

    const float pumpX = pump->getPositionX();
    const float v = currentBox->getPositionX() < pumpX ? 1.0f : 0.0f;
    if (!piecesFalling && v < 0.001f * widthOf(currentBox)) {
        // Three rains of kPiecesPerRain pieces, starting 0, 1 and 2 s from now. piecesFalling
        // limits this to once per stop.
        dropPieces(0.0f);
        dropPieces(1.0f);
        dropPieces(2.0f);
        piecesFalling = true;
    }

    if (currentBox->getPositionX() < pumpX) {
        // All boxes shift right by the overshoot so the current box sits exactly at the pump. By
        // the time releaseCover runs, previousBox is this box.
        const float shift = pumpX - currentBox->getPositionX();
        for (kiln::Sprite* box : boxes)
            box->setPositionX(box->getPositionX() + shift);
        beltRunning = false;
        closeBox();
        previousBox = currentBox;
        currentBox = nextBox;
    }

    // A box more than half off the left edge loses its cover and goes 1.2 box widths past the last
    // box, at the back of the vector.
    while (boxes.front()->getPositionX() < -0.5f * widthOf(boxes.front())) {
        kiln::Sprite* box = boxes.front();
        box->removeAllChildren();
        kiln::Sprite* last = boxes.back();
        box->setPositionX(last->getPositionX() + 1.2f * widthOf(last));
        boxes.erase(boxes.begin());
        boxes.push_back(box);
    }
}

void MainScene::dropPieces(float delay)
{
    const kiln::Vec2 p = pump->getPosition();
    const float pw = widthOf(pump);
    const float ph = heightOf(pump);
    // Every box shares one y, so pieces fall to the box centres' height.
    const float by = boxes.front()->getPositionY();
    for (int i = 0; i < kPiecesPerRain; ++i) {
        char name[48];
        // One of ten piece frames, numbered 1 to 10.
        std::snprintf(name, sizeof name, "trunko_main_menu_zoffy_%d.png", std::rand() % 10 + 1);
        const float r1 = float(std::rand() % 1000) / 1000.0f;
        const float r2 = float(std::rand() % 1000) / 1000.0f;
        // r1 and r2 fall in [0, 0.999], and the angle in [-100, 99] degrees.
        const float angle = float(std::rand() % 200 - 100);
        kiln::Sprite* piece = kiln::Sprite::createWithSpriteFrameName(name);
        if (!piece) {
            // Logged once per screen; the piece is skipped and the others still fall.
            if (!pieceFrameMissingLogged)
                kiln::log("%s: frame %s is missing; its pieces are left out", kScreen, name);
            pieceFrameMissingLogged = true;
            continue;
        }
        // x runs from 0.22 pump widths left of the pump centre to 0.21 right of it; y runs from
        // just above the centre to two pump heights above it.
        const float x = p.x - 0.22f * pw + 0.43f * pw * r1;
        const float y = p.y + 2.0f * ph - 2.0f * ph * r2;
        piece->setPosition(x, y);
        pieceLayer->addChild(piece);
        // The fall takes its distance over 100 points per second, e.g. 350 points take 3.5 s.
        const float t = (y - by) / 100.0f;
        piece->runAction(
            kiln::Sequence::create(kiln::DelayTime::create(delay),
                                   kiln::EaseExponentialIn::create(kiln::Spawn::create(
                                       kiln::MoveTo::create(t, kiln::Vec2(x, by)), kiln::RotateBy::create(t, angle))),
                                   kiln::CallFuncN::create(this, &MainScene::removePiece)));
    }
}

void MainScene::removePiece(kiln::Node* piece)
{
    pieceLayer->removeChild(piece, true);
    // The first piece to land turns the green light to yellow.
    if (greenLight->isVisible()) {
        greenLight->setVisible(false);
        yellowLight->setVisible(true);
    }
}

void MainScene::closeBox()
{
    // A cycle still under way (the belt stopped again early) gives way to the new one.
    hand->stopAllActions();
    // The hand lowers in 0.5 s, pauses 0.5 s, then releaseCover runs.
    hand->runAction(kiln::Sequence::create(
        kiln::MoveTo::create(0.5f, kiln::Vec2(hand->getPositionX(), float(getSceneHeight()) - 0.315f * heightOf(hand))),
        kiln::DelayTime::create(0.5f), kiln::CallFuncN::create(this, &MainScene::releaseCover)));
}

void MainScene::releaseCover(kiln::Node*)
{
    yellowLight->setVisible(false);
    redLight->setVisible(true);
    // The cover moves only when the hand holds one and a previous box exists.
    if (!hand->getChildren().empty() && previousBox) {
        kiln::Node* cover = hand->getChildren().at(0);
        // Placed over the box left of the pump but carried by the box under it, as the machine does.
        const kiln::Vec2 onScreen = hand->convertToWorldSpace(cover->getPosition());
        // Held across the reparent. Its screen position is converted into the box's space, so it
        // does not jump.
        cover->retain();
        cover->removeFromParentAndCleanup(false);
        cover->setPosition(previousBox->convertToNodeSpace(onScreen));
        previousBox->addChild(cover);
        cover->release();
    }
    // The hand rises above the screen top in 1.5 s and waits 1 s, then takeNewCover runs.
    hand->runAction(kiln::Sequence::create(
        kiln::MoveTo::create(1.5f, kiln::Vec2(hand->getPositionX(), float(getSceneHeight()) + 0.6f * heightOf(hand))),
        kiln::DelayTime::create(1.0f), kiln::CallFuncN::create(this, &MainScene::takeNewCover)));
}

void MainScene::takeNewCover(kiln::Node*)
{
    // The hand holds one cover at most.
    if (hand->getChildren().empty())
        addCoverToHand();
    // Back down to the resting height set in buildScene, over 1.5 s.
    hand->runAction(
        kiln::MoveTo::create(1.5f, kiln::Vec2(hand->getPositionX(), float(getSceneHeight()) - 0.17f * heightOf(hand))));
}
