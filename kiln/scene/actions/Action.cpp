/*
 * Gives Action's do-nothing defaults and the timing of interval and instant actions. A running
 * action gets startWithTarget, then step each frame until isDone, then stop. ActionInterval::step
 * turns elapsed seconds into a clamped normalised time for update.
 */
#include "kiln/scene/actions/Action.h"

#include "kiln/core/StringUtils.h"

#include <algorithm>
#include <cfloat>

namespace kiln {

std::string Action::description() const { return StringUtils::format("<Action | Tag = %d", _tag); }

bool Action::isDone() const { return true; }

void Action::startWithTarget(Node* target)
{
    _originalTarget = target;
    _target = target;
}

void Action::stop() { _target = nullptr; }

void Action::step(float) {}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float duration)
{
    _duration = duration > 0.0f ? duration : FLT_EPSILON;
    _elapsed = 0.0f;
    _firstTick = true;
    return true;
}

bool ActionInterval::isDone() const { return _elapsed >= _duration; }

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt)
{
    if (_firstTick) {
        _firstTick = false;
        // The first step ignores its dt and applies t = 0. E.g. a 2-second action stepped every
        // 0.5 s applies 0, 0.25, 0.5 and 0.75, then reaches 1 on its fifth step.
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    float t = _elapsed / std::max(_duration, FLT_EPSILON);
    // Written as negated comparisons, so a NaN t becomes 1.
    if (!(t < 1.0f))
        t = 1.0f;
    else if (!(t > 0.0f))
        t = 0.0f;
    update(t);
}

bool ActionInstant::isDone() const { return true; }

void ActionInstant::step(float) { update(1.0f); }

ActionInstant* ActionInstant::reverse() const { return clone(); }

} // namespace kiln
