// The first whole picture: a scene of colour layers, sprites from a sheet and a menu, run by the
// director's frame loop on the headless context, then a fade into a second scene started from the
// menu, checked by pixels before, during and after the fade.
#include "kiln/core/Value.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/main/TransitionFade.h"
#include "kiln/scene/menus/Menu.h"
#include "kiln/scene/menus/MenuItemSprite.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

using namespace kiln;
using kiln::test::RGBA;
using kiln::test::SpriteBundle;

namespace {

const RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kNavy{0, 0, 128, 255}, kGreen{0, 255, 0, 255};

class FirstPictureTest : public kiln::test::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // A 64 x 32 sheet: a red frame and a blue frame side by side.
        ASSERT_TRUE(
            kiln::test::writePng(bundle.path("sheet.png"), 64, 32, [](int x, int) { return x < 32 ? kRed : kBlue; }));
        auto frame = [](const char* rect) {
            return Value(ValueMap{{"frame", Value(rect)},
                                  {"offset", Value("{0,0}")},
                                  {"sourceSize", Value("{32,32}")},
                                  {"rotated", Value(false)}});
        };
        ValueMap frames{{"red.png", frame("{{0,0},{32,32}}")}, {"blue.png", frame("{{32,0},{32,32}}")}};
        ASSERT_TRUE(bundle.plist(
            "sheet.plist", ValueMap{{"frames", Value(frames)}, {"metadata", Value(ValueMap{{"format", Value(2)}})}}));
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
    }
    void TearDown() override
    {
        SpriteFrameCache::destroyInstance();
        SceneTest::TearDown();
    }

    static void expectPixel(int x, int y, const RGBA& expected, int tolerance = 0)
    {
        const RGBA p = pixelAt(x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], expected[c], tolerance) << "at " << x << "," << y << " channel " << c;
    }

    SpriteBundle bundle;
};

TEST_F(FirstPictureTest, LayersSpritesAndAMenuThenAFade)
{
    Scene* first = Scene::create();
    first->addChild(LayerColor::create(Color4B(0, 0, 128, 255)));
    Layer* board = Layer::create();
    first->addChild(board);
    for (auto [name, x] : {std::pair{"red.png", 200.0f}, {"blue.png", 400.0f}}) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(name);
        ASSERT_NE(sprite, nullptr) << name;
        sprite->setPosition(x, 200);
        sprite->setScale(2.0f);
        board->addChild(sprite);
    }
    int presses = 0;
    MenuItemSprite* button =
        MenuItemSprite::create(Sprite::createWithSpriteFrameName("red.png"),
                               Sprite::createWithSpriteFrameName("blue.png"), nullptr, [&presses](Ref*) {
                                   ++presses;
                                   Scene* next = Scene::create();
                                   next->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
                                   Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
                               });
    button->setPosition(0, 200); // from the window centre: (512, 584)
    first->addChild(Menu::create(button));

    director->runWithScene(first);
    ticks(2);
    expectPixel(100, 100, kNavy);
    expectPixel(200, 200, kRed);
    expectPixel(169, 169, kRed); // scaled 2: 168 .. 232
    expectPixel(166, 200, kNavy);
    expectPixel(400, 200, kBlue);
    expectPixel(512, 584, kRed);
    // The background is one draw, and the three quads of one texture are one more.
    EXPECT_EQ(drawFrame(first), 2);

    // Pressed, the button shows its selected frame; released, it starts the fade.
    touch("began", 1, 512, 584);
    tick();
    expectPixel(512, 584, kBlue);
    touch("ended", 1, 512, 584);
    EXPECT_EQ(presses, 1);
    tick(); // the transition comes on; the fade steps from the next frame
    ASSERT_NE(director->getRunningScene(), first);

    struct Row {
        int frames;
        RGBA sprite, background;
    };
    const Row rows[] = {
        {16, {128, 0, 0, 255}, {0, 0, 64, 255}},
        {31, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {46, {0, 128, 0, 255}, {0, 128, 0, 255}},
        {66, kGreen, kGreen},
    };
    int done = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frames);
        ticks(row.frames - done);
        done = row.frames;
        expectPixel(200, 200, row.sprite, 6);
        expectPixel(100, 100, row.background, 6);
    }
    Scene* second = director->getRunningScene();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTransitionInScene(), nullptr) << "the fade has handed over";
    expectPixel(512, 584, kGreen);
    // Touches work again, and the first scene's menu is gone with it.
    touch("began", 2, 512, 584);
    touch("ended", 2, 512, 584);
    EXPECT_EQ(presses, 1);
}

} // namespace
