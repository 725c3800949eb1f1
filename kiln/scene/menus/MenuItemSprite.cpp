/*
 * Builds a menu item from up to three image nodes, each kept as a child in a tagged slot, and
 * shows one at a time. The setters go through replaceImage and then updateImagesVisibility, which
 * picks the image to show from the enabled flag. selected and unselected swap the normal and
 * selected images while the item is pressed. The removeChild overrides keep each slot from
 * pointing at a node that is no longer a child.
 */
#include "kiln/scene/menus/MenuItemSprite.h"

namespace kiln {

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Ref* target, Selector selector)
{
    return create(normal, selected, nullptr, target, selector);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Ref* target, Selector selector)
{
    MenuItemSprite* item = new MenuItemSprite();
    // A null target or selector gives an empty callback, so activation then does nothing.
    item->initWithTarget(normal, selected, disabled, target, selector);
    item->autorelease();
    return item;
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback)
{
    MenuItemSprite* item = new MenuItemSprite();
    item->initWithNormalSprite(normal, selected, disabled, callback);
    item->autorelease();
    return item;
}

bool MenuItemSprite::initWithTarget(Node* normal, Node* selected, Node* disabled, Ref* target, Selector selector)
{
    _target = target;
    return initWithNormalSprite(normal, selected, disabled, makeCallback(target, selector));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback)
{
    // The base setup runs first because it sets the enabled flag that the image setters read when
    // choosing which image to show.
    initWithCallback(callback);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    if (_normalImage)
        setContentSize(_normalImage->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool MenuItemSprite::replaceImage(Node*& slot, Node* image, int tag)
{
    // Setting the same node again changes nothing and skips the visibility update.
    if (image == slot)
        return false;
    if (image) {
        // One node cannot fill two slots or belong to two parents.
        if (image->getParent())
            return false;
        // The new image is added before the old one is removed. With anchor (0,0) its corner sits
        // at the item's origin, so it covers the content rectangle.
        addChild(image, 0, tag);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    if (slot)
        removeChild(slot, true);
    slot = image;
    return true;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    if (!replaceImage(_normalImage, image, NORMAL_TAG))
        return;
    if (image)
        setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    if (replaceImage(_selectedImage, image, SELECTED_TAG))
        updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    if (replaceImage(_disabledImage, image, DISABLED_TAG))
        updateImagesVisibility();
}

void MenuItemSprite::removeChild(Node* child, bool cleanup)
{
    for (Node** slot : {&_normalImage, &_selectedImage, &_disabledImage})
        if (child && *slot == child)
            *slot = nullptr;
    MenuItem::removeChild(child, cleanup);
}

void MenuItemSprite::removeAllChildrenWithCleanup(bool cleanup)
{
    _normalImage = _selectedImage = _disabledImage = nullptr;
    MenuItem::removeAllChildrenWithCleanup(cleanup);
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    if (!_normalImage)
        return;
    // Pressing always hides the disabled image; without a selected image, the normal image stays
    // shown as the pressed look.
    if (_disabledImage)
        _disabledImage->setVisible(false);
    if (_selectedImage) {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    } else {
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    if (!_normalImage)
        return;
    _normalImage->setVisible(true);
    if (_selectedImage)
        _selectedImage->setVisible(false);
    if (_disabledImage)
        _disabledImage->setVisible(false);
}

void MenuItemSprite::setEnabled(bool enabled)
{
    // When the value is unchanged there is nothing to update.
    if (_itemEnabled == enabled)
        return;
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility()
{
    auto show = [](Node* image, bool visible) {
        if (image)
            image->setVisible(visible);
    };
    if (_itemEnabled) {
        show(_normalImage, true);
        show(_selectedImage, false);
        show(_disabledImage, false);
    } else if (_disabledImage) {
        show(_normalImage, false);
        show(_selectedImage, false);
        show(_disabledImage, true);
    } else {
        show(_normalImage, true);
        show(_selectedImage, false);
    }
}

} // namespace kiln
