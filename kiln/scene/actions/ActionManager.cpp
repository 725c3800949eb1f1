/*
 * Keeps each target node's running actions in a list of entries, with a map from target pointer to
 * entry, and steps them every frame in update. Adding the first action for a target creates its
 * entry and retains the target. Deleting an entry clears its actions and then releases the target.
 * Removals can happen while update is stepping. In that case the current action is retained and
 * flagged as salvaged, and the current entry is only flagged. Update then releases the action
 * after its step and deletes the entry after its turn, and it releases the targets of such entries
 * only once the whole walk has ended.
 */
#include "kiln/scene/actions/ActionManager.h"

// The one thing needed from the node here is that it is a Ref.
#include "kiln/scene/main/Node.h"

#include <cassert>
#include <iterator>

namespace kiln {

ActionManager::ActionManager() = default;

// Goes through removeAllActions so that every target retained by an entry is released.
ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Entries::iterator ActionManager::findEntry(const Node* target)
{
    // A miss in the map becomes _entries.end(), which is what every caller compares against.
    auto found = _targets.find(target);
    return found == _targets.end() ? _entries.end() : found->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    // Debug builds stop on a null action or target, and release builds ignore the call.
    assert(action && target);
    if (!action || !target)
        return;

    auto entry = findEntry(target);
    if (entry == _entries.end()) {
        // Appending keeps targets in the order they first got actions. List iterators stay valid
        // while other entries come and go, which is what lets the map store them.
        entry = _entries.emplace(_entries.end());
        entry->target = target;
        entry->paused = paused;
        entry->actions.reserve(4);
        // The target is retained once per entry, not once per action. This is balanced by
        // deleteHashEntry or by update's deferred release.
        target->retain();
        _targets.emplace(target, entry);
    }
    assert(!entry->actions.contains(action) && "action already running");
    entry->actions.pushBack(action);
    // The action starts at once even when the entry is paused; pausing only keeps update from
    // stepping it.
    action->startWithTarget(target);
}

void ActionManager::removeAllActions()
{
    // Releasing a target may destroy it, and its destructor may come back here: walk a copy.
    std::vector<Node*> targets;
    // Each target gets an extra reference, so removing its entry cannot destroy it while this walk
    // still holds the pointer. The last loop drops that reference after no entry refers to the
    // target any more.
    targets.reserve(_entries.size());
    for (auto& entry : _entries) {
        entry.target->retain();
        targets.push_back(entry.target);
    }
    for (Node* target : targets)
        removeAllActionsFromTarget(target);
    for (Node* target : targets)
        target->release();
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (!target)
        return;
    auto entry = findEntry(target);
    if (entry == _entries.end())
        return;
    // If update is stepping this action, it is retained so that clearing the vector cannot destroy
    // it mid-step. Update sees the flag and drops this reference.
    if (entry->currentAction && !entry->currentActionSalvaged) {
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }
    entry->actions.clear();
    // The entry whose turn it is must stay in the list until update moves past it, so it is only
    // flagged, and update deletes it then.
    if (&*entry == _currentTarget)
        _currentTargetSalvaged = true;
    else
        deleteHashEntry(entry);
}

void ActionManager::removeAction(Action* action)
{
    if (!action)
        return;
    // The entry is found through the action's original target. If no entry has that target, or the
    // action is not in its vector, nothing happens.
    auto entry = findEntry(action->getOriginalTarget());
    if (entry == _entries.end())
        return;
    size_t index = entry->actions.getIndex(action);
    if (index != Vector<Action*>::npos)
        removeActionAtIndex(index, entry);
}

void ActionManager::removeActionAtIndex(size_t index, Entries::iterator entry)
{
    Action* action = entry->actions.at(index);
    // This retains the action being stepped for the same reason as in removeAllActionsFromTarget.
    if (action == entry->currentAction && !entry->currentActionSalvaged) {
        action->retain();
        entry->currentActionSalvaged = true;
    }
    // Example: while actionIndex is 2, removing index 1 sets it to 1, and update's increment lands
    // on 2, which now holds the action that followed. Removing index 2 itself also decrements, so
    // no action is skipped.
    entry->actions.erase(index);
    // Keep the running loop on the action that followed the removed one.
    if (entry->actionIndex >= static_cast<int64_t>(index))
        --entry->actionIndex;

    // An emptied entry goes at once, unless it is the entry update is on; that one is only
    // flagged.
    if (entry->actions.empty()) {
        if (&*entry == _currentTarget)
            _currentTargetSalvaged = true;
        else
            deleteHashEntry(entry);
    }
}

void ActionManager::deleteHashEntry(Entries::iterator entry, bool releaseTarget)
{
    Node* target = entry->target;
    Vector<Action*> actions;
    // The actions are swapped into a local vector and the entry is unlinked from the map and the
    // list before that vector is cleared.
    actions.swap(entry->actions);
    _targets.erase(target);
    _entries.erase(entry);
    // Out of the table before anything is released, so destructors find a consistent manager.
    actions.clear();
    // Update passes false and queues the target in _targetsToRelease instead.
    if (releaseTarget)
        target->release();
}

void ActionManager::pauseTarget(Node* target)
{
    auto entry = findEntry(target);
    if (entry != _entries.end())
        entry->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    auto entry = findEntry(target);
    if (entry != _entries.end())
        entry->paused = false;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    auto found = _targets.find(target);
    return found == _targets.end() ? 0 : found->second->actions.size();
}

void ActionManager::update(float dt)
{
    for (auto entry = _entries.begin(); entry != _entries.end();) {
        // Removals compare against _currentTarget to decide whether to defer deleting an entry.
        _currentTarget = &*entry;
        _currentTargetSalvaged = false;
        if (!entry->paused) {
            // actionIndex lives in the entry so that removeActionAtIndex can shift it while this
            // loop runs.
            for (entry->actionIndex = 0; entry->actionIndex < static_cast<int64_t>(entry->actions.size());
                 ++entry->actionIndex) {
                Action* action = entry->actions.at(static_cast<size_t>(entry->actionIndex));
                entry->currentAction = action;
                entry->currentActionSalvaged = false;
                action->step(dt);
                // Salvaged means the action was removed during the step and retained by the
                // remover; this release may destroy it.
                if (entry->currentActionSalvaged) {
                    // Removed during its own step: this was the last thing keeping it.
                    action->release();
                } else if (action->isDone()) {
                    action->stop();
                    if (entry->currentActionSalvaged) {
                        // Removed by its own stop: as above.
                        action->release();
                    } else {
                        // This is cleared first so that removeActionAtIndex does not treat the
                        // action as current and retain it.
                        entry->currentAction = nullptr;
                        // The index is looked up again because the step may have added or removed
                        // actions and moved it.
                        size_t index = entry->actions.getIndex(action);
                        if (index != Vector<Action*>::npos)
                            removeActionAtIndex(index, entry);
                    }
                }
                entry->currentAction = nullptr;
            }
        }
        // The next iterator is taken before this entry may be erased from the list.
        auto next = std::next(entry);
        // A flagged entry goes only if it is still empty. If actions were added to its target
        // after the flag was set, the entry stays.
        if (_currentTargetSalvaged && entry->actions.empty()) {
            _targetsToRelease.push_back(entry->target);
            deleteHashEntry(entry, false);
        }
        entry = next;
    }
    _currentTarget = nullptr;

    // A target's destructor may reach into the manager, so targets go only after the walk.
    if (!_targetsToRelease.empty()) {
        std::vector<Node*> targets;
        targets.swap(_targetsToRelease);
        for (Node* target : targets)
            target->release();
    }
}

} // namespace kiln
