/*
 * Holds the selected and enabled state that a menu reads and the callback that activation calls;
 * subclasses supply the look.
 */
#include "kiln/scene/menus/MenuItem.h"

#include "kiln/core/StringUtils.h"

namespace kiln {

MenuItem::~MenuItem() = default;

bool MenuItem::initWithCallback(const Callback& callback)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _selectedFlag = false;
    _itemEnabled = true;
    return true;
}

std::string MenuItem::getDescription() const { return StringUtils::format("<MenuItem | tag = %d>", _tag); }

MenuItem::Callback MenuItem::makeCallback(Ref* target, Selector selector)
{
    if (!target || !selector)
        return nullptr;
    // The target pointer is captured as it is and is not retained.
    return [target, selector](Ref* sender) { (target->*selector)(sender); };
}

void MenuItem::activate()
{
    if (_itemEnabled && _callback)
        _callback(this);
}

Rect MenuItem::rect() const
{
    // The anchor offsets the position: position (100,50), size 40x20 and anchor (0.5,0.5) give a
    // rectangle starting at (80,40), 40x20.
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

} // namespace kiln
