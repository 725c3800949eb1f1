// A full-window layer of menu items. Its own one-by-one touch listener swallows the touches it
// claims: it picks the topmost visible, enabled item under the finger, shows it pressed while the
// finger stays on it and activates it when the finger is lifted. One touch is tracked at a time.
#pragma once

#include "kiln/core/Vector.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/menus/MenuItem.h"

#include <initializer_list>

namespace kiln {

class Menu : public Layer {
public:
    enum class State : int { WAITING = 0, TRACKING_TOUCH = 1 };

    // A menu of the given items, each added with its index as local z. Null on failure.
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    template <typename... Items>
    static Menu* create(MenuItem* item, Items*... items)
    {
        return create({item, static_cast<MenuItem*>(items)...});
    }
    static Menu* createWithArray(const Vector<MenuItem*>& items);

    bool init() override;
    bool initWithArray(const Vector<MenuItem*>& items);

    std::string getDescription() const override;

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }

    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onExit() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // The topmost visible, enabled item under the touch, or null.
    MenuItem* getItemForTouch(Touch* touch);

    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

protected:
    Menu() = default;

    bool _enabled = false;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr; // a child, so not retained
};

} // namespace kiln
