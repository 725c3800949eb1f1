/*
 * Draws the shared backdrop in layers. The colour layer goes first, then the background and floor,
 * scaled together to the window width, then the corner boxes. addSpinner puts the rotating wheel
 * on top. build returns false at the first missing picture and leaves the children added before it
 * in place.
 */
#include "game/screens/LoadingBackdrop.h"

#include "game/screens/ScreenArt.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/sprites/Sprite.h"

namespace LoadingBackdrop {

bool build(kiln::Node* screen, const char* screenName, float w, float h)
{
    screen->addChild(kiln::LayerColor::create(kiln::Color4B(188, 142, 164, 255), w, h));

    kiln::Sprite* background = ScreenArt::picture(screenName, "loading_bg.png");
    if (!background)
        return false;
    // Before scaling, the background's top meets the window's top and the floor's bottom meets the
    // window's bottom.
    background->setPosition(0.5f * w, h - 0.5f * background->getBoundingBox().size.height);
    screen->addChild(background);

    kiln::Sprite* floor = ScreenArt::picture(screenName, "loading_floor.png");
    if (!floor)
        return false;
    floor->setPosition(0.5f * w, 0.5f * floor->getBoundingBox().size.height);
    screen->addChild(floor);

    // The background has a width (the picture check saw to it): the scale is finite.
    const float s = w / background->getBoundingBox().size.width;
    background->setScale(s);
    floor->setScale(s);
    if (s != 1.0f) {
        // After scaling, the background moves down so its bottom meets the floor's top. E.g. a
        // background centre of 500 with height 400 and a floor centre of 100 with height 200 leave
        // a gap of 300 - 200 = 100, and the centre moves to 400.
        const float by = background->getPositionY();
        const float bh = background->getBoundingBox().size.height;
        const float fy = floor->getPositionY();
        const float fh = floor->getBoundingBox().size.height;
        background->setPositionY(by - ((by - 0.5f * bh) - (fy + 0.5f * fh)));
    }

    kiln::Sprite* left = ScreenArt::picture(screenName, "loading_box_l.png");
    kiln::Sprite* right = ScreenArt::picture(screenName, "loading_box_r.png");
    if (!left || !right)
        return false;
    const kiln::Size l = left->getBoundingBox().size;
    const kiln::Size r = right->getBoundingBox().size;
    left->setPosition(0.5f * l.width, 0.5f * l.height);
    screen->addChild(left);
    right->setPosition(w - 0.5f * r.width, 0.5f * r.height);
    screen->addChild(right);
    return true;
}

kiln::Sprite* addSpinner(kiln::Node* screen, const char* screenName, float w, float h)
{
    kiln::Sprite* spinner = ScreenArt::picture(screenName, "loading_circle.png");
    if (!spinner)
        return nullptr;
    spinner->setPosition(0.5f * w, 0.5f * h);
    screen->addChild(spinner);
    spinner->runAction(kiln::RepeatForever::create(kiln::RotateBy::create(2.5f, 360.0f)));
    return spinner;
}

} // namespace LoadingBackdrop
