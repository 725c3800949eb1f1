// A menu item that shows one of three image nodes by its state: normal, selected (while pressed)
// and disabled. The images are children of the item.
#pragma once

#include "kiln/scene/menus/MenuItem.h"

namespace kiln {

class MenuItemSprite : public MenuItem {
public:
    enum ImageTag : int { NORMAL_TAG = 1, SELECTED_TAG = 2, DISABLED_TAG = 3 };

    // Calls target's member function selector with the item when activated. Any image may be null.
    static MenuItemSprite* create(Node* normal, Node* selected, Ref* target, Selector selector);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Ref* target, Selector selector);
    template <typename T>
    static MenuItemSprite* create(Node* normal, Node* selected, T* target, void (T::*selector)(Ref*))
    {
        return create(normal, selected, nullptr, static_cast<Ref*>(target), static_cast<Selector>(selector));
    }
    template <typename T>
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, T* target, void (T::*selector)(Ref*))
    {
        return create(normal, selected, disabled, static_cast<Ref*>(target), static_cast<Selector>(selector));
    }
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    bool initWithTarget(Node* normal, Node* selected, Node* disabled, Ref* target, Selector selector);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    // Each image becomes a child (local z 0, its slot's tag) in place of the one before, which is
    // removed with cleanup. An image that cannot become a child of the item is not taken. The
    // normal image also gives the item its content size.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    virtual void updateImagesVisibility();

    // An image removed as a child, by any path, also leaves its slot.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

protected:
    MenuItemSprite() = default;

    Node* _normalImage = nullptr;   // a child
    Node* _selectedImage = nullptr; // a child
    Node* _disabledImage = nullptr; // a child

private:
    // Puts image in slot; false when the slot keeps what it had.
    bool replaceImage(Node*& slot, Node* image, int tag);
};

} // namespace kiln
