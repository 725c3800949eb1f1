// The main menu: an animated factory (belts that wrap around, boxes riding to the pump, rains of
// pieces, the hand that closes boxes, the signal, the blinking worker) and a panel with the play
// button and the music and sound levers. Play leads, once, to the level selector, or to level 1 while
// no level has been won; the levers switch and save the settings at once.
#pragma once

#include "game/screens/BaseScene.h"

#include <vector>

namespace kiln {
class __Array;
class LayerColor;
class Sprite;
} // namespace kiln

class MainScene : public Screen<MainScene> {
public:
    ~MainScene() override;

    void buildScene(float w, float h) override;
    // The factory; the music cross-fade is not run here.
    void onFrame(float dt) override;
    void reservedHook() override {}
    bool handleTouchBegan(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchMoved(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchEnded(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchCancelled(kiln::Touch*, kiln::Event*) override {}

    // True once the whole screen was built; a screen whose art is missing stays still and inert.
    bool isBuilt() const { return built; }

protected:
    friend class Screen<MainScene>;
    MainScene() = default;

    void buildConveyors(float w, float h);
    bool buildPanel(float w, float h);
    bool buildSwitches(kiln::Node* panel, float pw, float ph);
    void dropPieces(float delay);
    void removePiece(kiln::Node* piece);
    void closeBox();
    void releaseCover(kiln::Node* hand);
    void takeNewCover(kiln::Node* hand);
    void startGame(kiln::Node* button);
    // A new cover on the hand at its resting place; false when the frame is missing.
    bool addCoverToHand();

    // Nodes below are children (or deeper descendants) of the screen: not retained, the tree owns them.
    kiln::__Array* bottomBelt = nullptr; // retained
    kiln::__Array* topBelt = nullptr;    // retained
    std::vector<kiln::Sprite*> boxes;    // left to right
    bool beltRunning = false;
    kiln::Sprite* pump = nullptr;
    bool piecesFalling = false;
    kiln::Layer* pieceLayer = nullptr;
    kiln::Sprite* currentBox = nullptr;
    kiln::Sprite* previousBox = nullptr;
    kiln::Sprite* hand = nullptr;
    kiln::Sprite* playButton = nullptr;
    kiln::Node* pressedButton = nullptr;
    kiln::Sprite* greenLight = nullptr;
    kiln::Sprite* yellowLight = nullptr;
    kiln::Sprite* redLight = nullptr;
    kiln::Sprite* musicOnLabel = nullptr;
    kiln::Sprite* soundOnLabel = nullptr;
    // Each lever's user data is its mirrored "on" twin, a sibling in the panel.
    kiln::Sprite* musicLever = nullptr;
    kiln::Sprite* soundLever = nullptr;
    kiln::LayerColor* musicToggleArea = nullptr;
    kiln::LayerColor* soundToggleArea = nullptr;

    bool built = false;
    // Play was accepted: one tap makes one scene change, so every later touch is ignored.
    bool leaving = false;
    // The play button's resting y: pressing and releasing set it, so a press that never ends (a
    // cancelled touch) cannot make it creep downwards.
    float playRestY = 0.0f;
    // A piece frame that is missing is logged once.
    bool pieceFrameMissingLogged = false;
};
