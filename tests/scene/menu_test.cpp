// Menus and their items: touch scripts, selected images, callbacks that remove the menu or the item,
// item state, and the layout helpers.
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/menus/Menu.h"
#include "kiln/scene/menus/MenuItemSprite.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// A 100 x 50 image of one colour.
Node* image(uint8_t grey = 255) { return LayerColor::create(Color4B(grey, grey, grey, 255), 100, 50); }

// Runs an empty scene and installs one extra touch listener that claims every touch reaching it,
// counting them in lowerClaims, so tests see which touches the menu refused.
class MenuTest : public kiln::test::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        scene = Scene::create();
        director->runWithScene(scene);
        // Two frames pass so the scene is running before any touch is sent.
        ticks(2);
        // Behind every node's listener: sees the touches the menu does not swallow.
        lower = EventListenerTouchOneByOne::create();
        lower->onTouchBegan = [this](Touch*, Event*) {
            ++lowerClaims;
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(lower, 1);
    }
    void TearDown() override
    {
        // The listener's callback captures this fixture, so it must be removed before the fixture
        // goes away.
        director->getEventDispatcher()->removeEventListener(lower);
        SceneTest::TearDown();
    }

public:
    // A fresh menu of items a (at the window centre) and b (100 points above), in a container node.
    void buildMenu()
    {
        // Removing the previous container takes the old menu off the stage so its listener cannot
        // compete with the new menu's.
        if (container)
            container->removeFromParent();
        activated.clear();
        // Both counters are reset per build, since each TouchScripts row compares them afresh.
        lowerClaims = 0;
        container = Node::create();
        a = item("a", 0, 0);
        b = item("b", 0, 100);
        menu = Menu::create(a, b);
        container->addChild(menu);
        scene->addChild(container);
    }
    MenuItemSprite* item(const std::string& name, float x, float y)
    {
        // The callback captures name by value and then calls onActivate, which lets a test act
        // from inside an activation, for example by removing the menu.
        MenuItemSprite* i = MenuItemSprite::create(image(), image(128), nullptr, [this, name](Ref* sender) {
            activated.push_back(name);
            if (onActivate)
                onActivate(static_cast<MenuItem*>(sender));
        });
        i->setName(name);
        i->setPosition(x, y);
        return i;
    }

    Scene* scene = nullptr;
    Node* container = nullptr;
    Menu* menu = nullptr;
    MenuItemSprite* a = nullptr;
    MenuItemSprite* b = nullptr;
    EventListenerTouchOneByOne* lower = nullptr;
    int lowerClaims = 0;
    std::vector<std::string> activated;
    // Called with the activated item after its name is recorded; empty means activation only
    // records.
    std::function<void(MenuItem*)> onActivate;
};

// Window points: a covers x 462..562, y 359..409; b the same x at y 459..509.
constexpr float kAx = 512, kAy = 384, kBy = 484;

TEST_F(MenuTest, TouchScripts)
{
    // One touch event: a phase name, a touch id and a window point.
    struct Step {
        const char* phase;
        intptr_t id;
        float x, y;
    };
    // A script run against a fresh menu after the optional setup, with the names expected to
    // activate and the number of touches expected to fall through to lower.
    struct Row {
        const char* what;
        std::function<void(MenuTest*)> setup;
        std::vector<Step> script;
        std::vector<std::string> activated;
        int lowerClaims;
    };
    // lowerClaims counts began events the menu refused: in "second finger refused" the menu is
    // tracking touch 1, so touch 2 falls through and the count is 1.
    const Row rows[] = {
        {"press and release", nullptr, {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}}, {"a"}, 0},
        {"edges count", nullptr, {{"began", 1, 462, 359}, {"ended", 1, 562, 409}}, {"a"}, 0},
        {"slide off", nullptr, {{"began", 1, kAx, kAy}, {"moved", 1, 800, 700}, {"ended", 1, 800, 700}}, {}, 0},
        {"slide onto b", nullptr, {{"began", 1, kAx, kAy}, {"moved", 1, kAx, kBy}, {"ended", 1, kAx, kBy}}, {"b"}, 0},
        {"no item", nullptr, {{"began", 1, 100, 100}, {"ended", 1, 100, 100}}, {}, 1},
        {"disabled item",
         [](MenuTest* t) { t->a->setEnabled(false); },
         {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}},
         {},
         1},
        {"invisible item",
         [](MenuTest* t) { t->a->setVisible(false); },
         {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}},
         {},
         1},
        {"hidden menu",
         [](MenuTest* t) { t->menu->setVisible(false); },
         {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}},
         {},
         1},
        {"hidden ancestor",
         [](MenuTest* t) { t->container->setVisible(false); },
         {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}},
         {},
         1},
        {"disabled menu",
         [](MenuTest* t) { t->menu->setEnabled(false); },
         {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}},
         {},
         1},
        {"overlap: the later child wins",
         [](MenuTest* t) { t->menu->addChild(t->item("c", 50, 0)); },
         {{"began", 1, 550, kAy}, {"ended", 1, 550, kAy}},
         {"c"},
         0},
        {"second finger refused",
         nullptr,
         {{"began", 1, kAx, kAy}, {"began", 2, kAx, kBy}, {"ended", 2, kAx, kBy}, {"ended", 1, kAx, kAy}},
         {"a"},
         1},
        {"scaled item is hit where drawn",
         [](MenuTest* t) { t->b->setScale(2.0f); },
         {{"began", 1, 420, kBy + 40}, {"ended", 1, 420, kBy + 40}},
         {"b"},
         0},
        {"rotated item is hit where drawn",
         [](MenuTest* t) { t->a->setRotation(90.0f); },
         {{"began", 1, kAx + 20, kAy + 45}, {"ended", 1, kAx + 20, kAy + 45}},
         {"a"},
         0},
        {"rotated item is missed beside it",
         [](MenuTest* t) { t->a->setRotation(90.0f); },
         {{"began", 1, kAx + 45, kAy}, {"ended", 1, kAx + 45, kAy}},
         {},
         1},
        {"item scaled to nothing",
         [](MenuTest* t) { t->a->setScale(0.0f); },
         {{"began", 1, kAx, kAy}, {"ended", 1, kAx, kAy}},
         {},
         1},
    };
    // Each row rebuilds the menu, so a setup such as disabling or hiding affects only that row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        buildMenu();
        if (row.setup)
            row.setup(this);
        for (const Step& step : row.script)
            touch(step.phase, step.id, step.x, step.y);
        EXPECT_EQ(activated, row.activated);
        EXPECT_EQ(lowerClaims, row.lowerClaims);
        // Whatever the script, the menu must finish with no touch tracked and a unselected.
        EXPECT_EQ(menu->getState(), Menu::State::WAITING);
        EXPECT_FALSE(a->isSelected());
    }
}

TEST_F(MenuTest, PressedItemShowsItsSelectedImage)
{
    buildMenu();
    touch("began", 1, kAx, kAy);
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    EXPECT_EQ(menu->getSelectedItem(), a);
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(a->getNormalImage()->isVisible());
    EXPECT_TRUE(a->getSelectedImage()->isVisible());
    // Moving off the item unselects it and restores the normal image, while the menu keeps
    // tracking until the cancel.
    touch("moved", 1, 800, 700);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(a->getNormalImage()->isVisible());
    touch("cancelled", 1, 800, 700);
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);

    // Leaving the stage while tracking lets go of the item.
    touch("began", 2, kAx, kAy);
    EXPECT_TRUE(a->isSelected());
    // The retain keeps the menu alive through removeChild with cleanup false, so its state can be
    // checked after it leaves the stage.
    menu->retain();
    container->removeChild(menu, false);
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    menu->release();
    // Ending the touch after the menu let go of it activates nothing.
    touch("ended", 2, kAx, kAy);
    EXPECT_TRUE(activated.empty());
}

TEST_F(MenuTest, CallbacksThatRemoveTheMenuOrTheItem)
{
    // The callback takes away the menu's last owner: it lives until the handler returns.
    buildMenu();
    onActivate = [this](MenuItem*) { menu->removeFromParent(); };
    touch("began", 1, kAx, kAy);
    touch("ended", 1, kAx, kAy);
    EXPECT_EQ(activated, std::vector<std::string>{"a"});
    // The menu was removed from inside its own handler, yet the handler finished and the container
    // is now empty.
    EXPECT_EQ(container->getChildrenCount(), 0);

    // The callback takes away the menu and then ends the frame, releasing everything autoreleased
    // so far: the menu and the item must still outlive the handler.
    buildMenu();
    onActivate = [this](MenuItem*) {
        menu->removeFromParent();
        container->removeFromParent();
        // Clearing the current autorelease pool inside the handler releases every object
        // autoreleased so far, while the menu is still handling the touch.
        PoolManager::getInstance()->getCurrentPool()->clear();
    };
    touch("began", 4, kAx, kAy);
    touch("ended", 4, kAx, kAy);
    EXPECT_EQ(activated, std::vector<std::string>{"a"});
    EXPECT_EQ(scene->getChildrenCount(), 0);
    // The container may already be freed, so it is forgotten to keep the next buildMenu from
    // calling removeFromParent on it.
    container = nullptr;

    // The callback removes its own item.
    buildMenu();
    onActivate = [](MenuItem* item) { item->removeFromParent(); };
    touch("began", 2, kAx, kAy);
    touch("ended", 2, kAx, kAy);
    EXPECT_EQ(activated, std::vector<std::string>{"a"});
    // Only b remains, and the menu no longer points at the removed item.
    EXPECT_EQ(menu->getChildrenCount(), 1);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);

    // Every item goes while a finger is down; the finger then moves and lifts.
    onActivate = nullptr;
    buildMenu();
    touch("began", 3, kAx, kAy);
    // Removing every child while touch 3 is tracked must leave nothing for the move and the end to
    // select or activate.
    menu->removeAllChildren();
    touch("moved", 3, kAx, kBy);
    touch("ended", 3, kAx, kBy);
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

// A scene whose pause button calls one of its own member functions, as the game's screens do.
class OwnerScene : public Scene {
public:
    // The button's target is the scene itself with a member-function selector; the scene is
    // autoreleased, so the director's ownership decides its lifetime.
    static OwnerScene* create(bool* destroyed)
    {
        auto* scene = new OwnerScene();
        scene->init();
        scene->_destroyed = destroyed;
        MenuItemSprite* button = MenuItemSprite::create(image(), image(128), scene, &OwnerScene::pause);
        button->setPosition(0, 0);
        scene->addChild(Menu::create(button));
        scene->autorelease();
        return scene;
    }
    // Sets the caller's flag so a test can see when the scene is freed.
    ~OwnerScene() override { *_destroyed = true; }
    void pause(Ref*) { ++pauses; }
    int pauses = 0;

private:
    bool* _destroyed = nullptr;
};

TEST_F(MenuTest, AnItemDoesNotKeepItsOwnerAlive)
{
    bool destroyed = false;
    OwnerScene* owner = OwnerScene::create(&destroyed);
    director->replaceScene(owner);
    ticks(2);
    // The button sits at (0, 0) in a menu centred on the window, so it covers the point (512,
    // 384).
    touch("began", 1, kAx, kAy);
    touch("ended", 1, kAx, kAy);
    EXPECT_EQ(owner->pauses, 1);

    director->replaceScene(Scene::create());
    ticks(2);
    // The scene is destroyed after being replaced, so neither the button nor its menu kept their
    // target scene alive.
    EXPECT_TRUE(destroyed);
}

TEST_F(MenuTest, ItemImagesFollowTheItemState)
{
    // The first three fields are the inputs; the last three are the expected visibility of each
    // image.
    struct Row {
        bool withDisabled, enabled, selected;
        bool normal, selectedImage, disabled; // visible
    };
    // Without a disabled image a disabled item keeps showing its normal image; with one, only the
    // disabled image shows.
    const Row rows[] = {
        {false, true, false, true, false, false},  {false, true, true, false, true, false},
        {false, false, false, true, false, false}, {true, true, false, true, false, false},
        {true, true, true, false, true, false},    {true, false, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.withDisabled << row.enabled << row.selected);
        MenuItemSprite* item =
            MenuItemSprite::create(image(), image(128), row.withDisabled ? image(64) : nullptr, nullptr, nullptr);
        item->setEnabled(row.enabled);
        if (row.selected)
            item->selected();
        EXPECT_EQ(item->getNormalImage()->isVisible(), row.normal);
        EXPECT_EQ(item->getSelectedImage()->isVisible(), row.selectedImage);
        if (row.withDisabled) {
            EXPECT_EQ(item->getDisabledImage()->isVisible(), row.disabled);
        }
        // The content size comes from the normal image, 100 x 50.
        EXPECT_EQ(item->getContentSize(), Size(100, 50));
        // Images are children with the slot tags, anchored at their lower-left corner.
        EXPECT_EQ(item->getChildByTag(MenuItemSprite::NORMAL_TAG), item->getNormalImage());
        EXPECT_EQ(item->getNormalImage()->getAnchorPoint(), Vec2(0, 0));
    }

    // Giving a slot the image it holds changes nothing; a new image replaces the old one.
    Node* selected = image(128);
    MenuItemSprite* item = MenuItemSprite::create(image(), selected, nullptr, nullptr);
    // Setting the image the slot already holds must not remove and re-add it, so the child count
    // stays 2.
    item->setSelectedImage(selected);
    EXPECT_EQ(item->getChildrenCount(), 2);
    EXPECT_EQ(selected->getParent(), item);
    item->setSelectedImage(image(32));
    EXPECT_EQ(item->getChildrenCount(), 2);
    // The replaced image is detached, leaving the new one as the second child.
    EXPECT_EQ(selected->getParent(), nullptr);
    // An image that already belongs to another node is not taken.
    item->setDisabledImage(item->getNormalImage());
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    // An item without a target or callback activates harmlessly.
    item->activate();
}

TEST_F(MenuTest, AnImageTakenAwayFromItsItemLeavesItsSlot)
{
    MenuItemSprite* item = MenuItemSprite::create(image(), image(128), image(64), MenuItem::Callback());
    item->retain();
    // After clearing the pool the images are held only as the item's children, so removing one
    // frees it.
    PoolManager::getInstance()->getCurrentPool()->clear(); // the images live only as children
    item->getSelectedImage()->removeFromParent();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The slot is cleared when its image goes, instead of keeping a pointer to the freed node.
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    ASSERT_NE(item->getNormalImage(), nullptr);
    item->selected();
    EXPECT_TRUE(item->getNormalImage()->isVisible()) << "no selected image to show instead";
    item->unselected();

    item->removeAllChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(item->getNormalImage(), nullptr);
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    // With every slot empty, changing the enabled and selected state must neither crash nor add
    // children.
    item->setEnabled(false);
    item->selected();
    item->unselected();
    EXPECT_EQ(item->getChildrenCount(), 0);
    // The slots take new images again.
    item->setNormalImage(image());
    EXPECT_EQ(item->getChildrenCount(), 1);
    item->release();
}

TEST_F(MenuTest, MenuLayout)
{
    Menu* empty = Menu::create();
    // An empty menu is centred on a 1024 x 768 window, takes the window size and ignores its
    // anchor point.
    EXPECT_EQ(empty->getPosition(), Vec2(512, 384));
    EXPECT_EQ(empty->getContentSize(), Size(1024, 768));
    EXPECT_TRUE(empty->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(empty->getDescription(), "<Menu | Tag = -1>");
    MenuItemSprite* first = MenuItemSprite::create(image(), nullptr, nullptr, nullptr);
    MenuItemSprite* second = MenuItemSprite::create(image(), nullptr, nullptr, nullptr);
    Menu* menu = Menu::create(first, second);
    ASSERT_EQ(menu->getChildrenCount(), 2);
    // Items get increasing local z orders in the order given to create.
    EXPECT_EQ(first->getLocalZOrder(), 0);
    EXPECT_EQ(second->getLocalZOrder(), 1);
    first->setPosition(10, 20);
    // rect() centres the 100 x 50 item on its position: 10 - 50 = -40 and 20 - 25 = -5.
    EXPECT_EQ(first->rect(), Rect(-40, -5, 100, 50));
    EXPECT_EQ(first->getDescription(), "<MenuItem | tag = -1>");
}

} // namespace
