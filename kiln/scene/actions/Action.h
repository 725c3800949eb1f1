// The action core: something attached to a node that changes it over time, stepped once a frame
// by the action manager. The concrete actions derive from ActionInterval and ActionInstant.
#pragma once

#include "kiln/core/Ref.h"

#include <string>

namespace kiln {

class Node;

class Action : public Ref, public Clonable {
public:
    static constexpr int INVALID_TAG = -1;

    // "<Action | Tag = %d".
    virtual std::string description() const;

    // A new autoreleased copy, not running.
    Action* clone() const override = 0;
    // A new autoreleased action that undoes this one.
    virtual Action* reverse() const = 0;

    virtual bool isDone() const;
    // Called when the action starts running on target.
    virtual void startWithTarget(Node* target);
    // Called when the action stops running; the original target stays known.
    virtual void stop();
    // One frame: dt seconds have passed.
    virtual void step(float dt);
    // Applies the normalised time t, 0 at the start and 1 at the end.
    virtual void update(float t);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _originalTarget = nullptr; // not retained
    Node* _target = nullptr;         // not retained; null while not running
    int _tag = INVALID_TAG;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override = 0;

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

// An action that runs over its duration. The first step applies t = 0; the action is done at the
// first step at which the accumulated time reaches the duration, which applies t = 1.
class ActionInterval : public FiniteTimeAction {
public:
    float getElapsed() const { return _elapsed; }

    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;

    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override = 0;

protected:
    ActionInterval() = default;
    // A duration of 0 or less becomes 1.1920929e-7, so the normalised time is always defined and
    // the end state is always applied.
    bool initWithDuration(float duration);

    float _elapsed = 0.0f;
    bool _firstTick = true;
};

// An action that happens at once: its one step applies t = 1.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override;
    void step(float dt) override;

    ActionInstant* clone() const override = 0;
    // An instant action is its own reverse: a clone.
    ActionInstant* reverse() const override;

protected:
    ActionInstant() = default;
};

} // namespace kiln
