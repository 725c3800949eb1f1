/*
 * Builds a menu layer that fills the window, adds the items as children with rising local z, and
 * claims touches through a swallowing one-by-one listener. A touch is tracked from onTouchBegan
 * only while the state is WAITING and an item lies under it. onTouchMoved moves the pressed look
 * between items, and onTouchEnded or onTouchCancelled return the state to WAITING. _selectedItem
 * is an unretained pointer to a child, so every path that removes children or leaves the scene
 * clears it.
 */
#include "kiln/scene/menus/Menu.h"

#include "kiln/core/StringUtils.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Director.h"

namespace kiln {

Menu* Menu::create() { return createWithArray(Vector<MenuItem*>()); }

Menu* Menu::create(std::initializer_list<MenuItem*> items)
{
    // Capacity is reserved for every item, but null entries are skipped, so the menu can hold
    // fewer items than were passed.
    Vector<MenuItem*> list(items.size());
    for (MenuItem* item : items) {
        if (item)
            list.pushBack(item);
    }
    return createWithArray(list);
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items)
{
    Menu* menu = new Menu();
    if (!menu->initWithArray(items)) {
        // The menu is not yet autoreleased, so a failed one is deleted directly.
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool Menu::init() { return initWithArray(Vector<MenuItem*>()); }

bool Menu::initWithArray(const Vector<MenuItem*>& items)
{
    if (!Layer::init())
        return false;
    _enabled = true;
    const Size& winSize = Director::getInstance()->getWinSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(winSize);
    // A 480x320 window gives content size 480x320 and position (240,160).
    setPosition(Vec2(winSize.width * 0.5f, winSize.height * 0.5f));

    int z = 0;
    // Items get their local z in list order, so the third item gets z 2.
    for (MenuItem* item : items)
        addChild(item, z++);

    _selectedItem = nullptr;
    _state = State::WAITING;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    // The lambdas capture the raw this pointer, which does not retain the menu; the listener is
    // registered with the menu as its node.
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

std::string Menu::getDescription() const { return StringUtils::format("<Menu | Tag = %d>", _tag); }

void Menu::removeChild(Node* child, bool cleanup)
{
    // The pointer is not retained, so it must not outlive the child it names.
    if (child && child == _selectedItem)
        _selectedItem = nullptr;
    Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup)
{
    // The tracked item goes with the others: stop tracking rather than keep a pointer to it.
    _selectedItem = nullptr;
    _state = State::WAITING;
    Layer::removeAllChildrenWithCleanup(cleanup);
}

void Menu::onExit()
{
    // Leaving mid-touch would leave the item drawn pressed. onTouchBegan accepts a touch only in
    // WAITING, so the state is reset as well.
    if (_state == State::TRACKING_TOUCH) {
        if (_selectedItem) {
            _selectedItem->unselected();
            _selectedItem = nullptr;
        }
        _state = State::WAITING;
    }
    Layer::onExit();
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    // Returning false leaves the touch unclaimed, so it is not swallowed and other listeners still
    // receive it.
    if (_state != State::WAITING || !_visible || !_enabled)
        return false;
    // A menu under a hidden parent is not drawn, so it takes no touches either; every ancestor up
    // to the root is checked.
    for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible())
            return false;
    }
    _selectedItem = getItemForTouch(touch);
    if (!_selectedItem)
        return false;
    _state = State::TRACKING_TOUCH;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    // Sliding off every item gives null, which unselects the old item. Sliding onto another item
    // selects that one instead, so release activates whatever item is under the finger at the end.
    MenuItem* item = getItemForTouch(touch);
    if (item == _selectedItem)
        return;
    if (_selectedItem)
        _selectedItem->unselected();
    _selectedItem = item;
    if (_selectedItem)
        _selectedItem->selected();
}

void Menu::onTouchEnded(Touch*, Event*)
{
    // The item's callback may remove the menu or the item: both stay alive until the call is over,
    // and the menu forgets the item before the callback runs.
    retain();
    MenuItem* item = _selectedItem;
    _selectedItem = nullptr;
    if (item) {
        item->retain();
        item->unselected();
        item->activate();
        item->release();
    }
    // The state returns to WAITING only after the callback, so onTouchBegan cannot start a new
    // touch on this menu from inside the callback.
    _state = State::WAITING;
    release();
}

void Menu::onTouchCancelled(Touch*, Event*)
{
    retain();
    if (_selectedItem)
        _selectedItem->unselected();
    _selectedItem = nullptr;
    _state = State::WAITING;
    release();
}

MenuItem* Menu::getItemForTouch(Touch* touch)
{
    const Vec2 location = touch->getLocation();
    // Children are walked from the last one back, so where items overlap a later child is tried
    // first.
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        // An item squashed to nothing (scale 0) covers no point.
        Mat4 worldToNode = item->getNodeToWorldTransform();
        if (!worldToNode.inverse())
            continue;
        Vec3 local(location.x, location.y, 0.0f);
        // The world-space touch point is mapped into the item's local space, where its content
        // runs from (0,0) to its content size: a 100x40 item accepts local (50,20) and rejects
        // (120,20).
        worldToNode.transformPoint(&local);
        const Rect area(0.0f, 0.0f, item->getContentSize().width, item->getContentSize().height);
        if (area.containsPoint(Vec2(local.x, local.y)))
            return item;
    }
    return nullptr;
}

} // namespace kiln
