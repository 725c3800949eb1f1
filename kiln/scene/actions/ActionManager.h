// Holds the running actions of every target and steps them once a frame.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/core/Vector.h"
#include "kiln/scene/actions/Action.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace kiln {

class Node;

// The running actions of one target.
struct ActionManagerHashEntry {
    Vector<Action*> actions;
    Node* target = nullptr; // retained while the entry exists
    int64_t actionIndex = 0;
    Action* currentAction = nullptr;
    bool currentActionSalvaged = false;
    bool paused = false;
};

// Retains each action it runs and each target that has actions. Removing actions, even the one
// being stepped or all of its target's, is safe from inside a step: the action lives until its
// step returns and the entry until its turn ends.
class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Starts action on target at once. A new target's entry takes paused; an existing one keeps
    // its state. An action must not be added while it is already held.
    void addAction(Action* action, Node* target, bool paused);

    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    // Removes action from its original target's entry.
    void removeAction(Action* action);

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    // Steps every action of every target that is not paused, in the order the targets first got
    // actions; stops and removes the finished ones.
    void update(float dt);

private:
    using Entries = std::list<ActionManagerHashEntry>;

    Entries::iterator findEntry(const Node* target);
    void removeActionAtIndex(size_t index, Entries::iterator entry);
    // Takes the entry out of the table, releases what it holds and, unless told to keep it for
    // later, its target.
    void deleteHashEntry(Entries::iterator entry, bool releaseTarget = true);

    // Entries in the order their targets first came, with a pointer-keyed index.
    Entries _entries;
    std::unordered_map<const Node*, Entries::iterator> _targets;
    ActionManagerHashEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    // Targets of entries deleted during update, released once the walk is over.
    std::vector<Node*> _targetsToRelease;
};

} // namespace kiln
