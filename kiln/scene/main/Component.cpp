/*
 * Creates components and keeps a node's components in a name-keyed map that is built on the first
 * add. Adding sets the owner and then calls onAdd; removing calls onRemove, clears the owner and
 * then drops the map's reference. updateAll walks a snapshot and skips any component whose owner
 * changed during the walk.
 */
#include "kiln/scene/main/Component.h"

#include "kiln/core/Vector.h"
#include "kiln/scene/main/Node.h"

namespace kiln {

Component* Component::create()
{
    Component* component = new Component();
    // A failed init is deleted directly, because the component has not been autoreleased yet.
    if (!component->init()) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

ComponentContainer::~ComponentContainer() { delete _components; }

Component* ComponentContainer::get(const std::string& name) const
{
    return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::add(Component* component)
{
    if (!component)
        return false;
    if (!_components) {
        _components = new Map<std::string, Component*>();
        // The map is created with a maximum load factor of 1.0.
        _components->setMaxLoadFactor(1.0f);
    }
    // The name is checked before setOwner, so a refused duplicate keeps its previous owner.
    if (_components->contains(component->getName()))
        return false;
    component->setOwner(_owner);
    _components->insert(component->getName(), component);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name)
{
    Component* component = get(name);
    if (!component)
        return false;
    // The map's own release is the one release: it holds the only reference this container took.
    component->retain();
    component->onRemove();
    component->setOwner(nullptr);
    _components->erase(name);
    component->release();
    return true;
}

void ComponentContainer::removeAll()
{
    if (_components) {
        Map<std::string, Component*>* components = _components;
        // Cleared first, so removal callbacks that look up, remove or add components see an empty
        // container while the old map is being taken apart.
        _components = nullptr;
        for (const auto& entry : *components) {
            entry.second->onRemove();
            entry.second->setOwner(nullptr);
        }
        delete components; // releases every component
    }
    _owner->unscheduleUpdate();
}

void ComponentContainer::updateAll(float delta)
{
    if (!_components)
        return;
    Vector<Component*> walked(_components->size());
    for (const auto& entry : *_components)
        walked.pushBack(entry.second);
    // Keeps the owner alive through the walk, even if a component's update drops the owner's last
    // other reference.
    _owner->retain();
    for (Component* component : walked)
        if (component->getOwner() == _owner)
            component->update(delta);
    _owner->release();
}

} // namespace kiln
