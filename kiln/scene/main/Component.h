// Components: behaviour attached to a node by name and stepped with the node's per-frame update.
#pragma once

#include "kiln/core/Map.h"
#include "kiln/core/Ref.h"

#include <string>

namespace kiln {

class Node;

class Component : public Ref {
public:
    static Component* create();

    virtual bool init() { return true; }
    // Called once the component is attached to its owner, and before it is taken off.
    virtual void onAdd() {}
    virtual void onRemove() {}
    virtual void update(float delta) { (void)delta; }

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    Node* getOwner() const { return _owner; }
    void setOwner(Node* owner) { _owner = owner; }

protected:
    Component() = default;

    Node* _owner = nullptr; // not retained
    std::string _name;
};

// The components of one node, by name; each is retained while attached.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner) : _owner(owner) {}
    virtual ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    // The component stored under name, or null.
    virtual Component* get(const std::string& name) const;
    // False for a null component or a name already taken.
    virtual bool add(Component* component);
    // False when no component has that name.
    virtual bool remove(const std::string& name);
    // Takes off every component, then unschedules the owner's per-frame update.
    virtual void removeAll();
    // Steps every component. Components may add or remove components meanwhile: the walk covers
    // those present when it began and still attached.
    virtual void updateAll(float delta);
    bool isEmpty() const { return !_components || _components->empty(); }

private:
    Map<std::string, Component*>* _components = nullptr;
    Node* _owner;
};

} // namespace kiln
