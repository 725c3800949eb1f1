// A node that a menu can pick and activate: it carries a selected flag, an enabled flag and the
// callback that activation calls.
#pragma once

#include "kiln/scene/main/Node.h"

#include <functional>

namespace kiln {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref*)>;
    // A member function of the item's target, given the item.
    using Selector = void (Ref::*)(Ref*);

    ~MenuItem() override;

    bool initWithCallback(const Callback& callback);
    std::string getDescription() const override;

    // Calls the callback with the item when the item is enabled.
    virtual void activate();
    virtual void selected() { _selectedFlag = true; }
    virtual void unselected() { _selectedFlag = false; }
    virtual bool isEnabled() const { return _itemEnabled; }
    virtual void setEnabled(bool enabled) { _itemEnabled = enabled; }
    virtual bool isSelected() const { return _selectedFlag; }

    void setCallback(const Callback& callback) { _callback = callback; }

    // The content rectangle in the parent's space.
    Rect rect() const;

    // The object whose member function the callback calls. Not retained: the item's owner is its
    // usual target, and an owner that retained itself through its own items would never be freed.
    // A target must outlive the items that name it.
    Ref* getTarget() const { return _target; }

protected:
    MenuItem() = default;
    // A callback that calls selector on target; empty when either is null.
    static Callback makeCallback(Ref* target, Selector selector);

    bool _selectedFlag = false;
    bool _itemEnabled = false;
    Callback _callback;
    Ref* _target = nullptr;
};

} // namespace kiln
