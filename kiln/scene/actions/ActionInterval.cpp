/*
 * Implements the timed actions: each create builds the action, runs its init and hands both to
 * finishCreate, and the list creates of Sequence and Spawn fold their arguments into nested pairs.
 * Composite actions retain their children and forward startWithTarget, update and stop to them;
 * Sequence maps its t onto whichever child owns that stretch of time, while Spawn passes t to both
 * padded children. RepeatForever drives its inner action by step, not update, and restarts it each
 * time it is done. The node actions read the target's state in startWithTarget and, in update, set
 * it to that start plus a delta scaled by t, doing nothing without a target.
 */
#include "kiln/scene/actions/ActionInterval.h"

#include "kiln/scene/actions/ActionCreate.h"
#include "kiln/scene/main/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiln {

namespace {

// Pairs list[0..count) from the left with T::createWithTwoActions, stopping at the first null
// entry; a single action is paired with an ExtraAction.
template <typename T>
T* foldActions(FiniteTimeAction* const* list, size_t count)
{
    // Nothing to fold when the list is empty or starts with null; callers then get null.
    if (count == 0 || !list[0])
        return nullptr;
    size_t used = 1;
    // used counts the leading non-null entries, and anything after the first null is ignored.
    // Example: {a, b, nullptr, c} gives used = 2 and folds only a and b.
    while (used < count && list[used])
        ++used;
    if (used == 1)
        return T::createWithTwoActions(list[0], ExtraAction::create());
    // Left fold: {a, b, c} becomes T(T(a, b), c). A null result from any pairing ends the loop and
    // is returned.
    T* folded = T::createWithTwoActions(list[0], list[1]);
    for (size_t i = 2; folded && i < used; ++i)
        folded = T::createWithTwoActions(folded, list[i]);
    return folded;
}

} // namespace

// ExtraAction

ExtraAction* ExtraAction::create() { return finishCreate(new ExtraAction(), true); }

// Nothing to copy or undo, so a fresh ExtraAction serves as both clone and reverse.
ExtraAction* ExtraAction::clone() const { return create(); }

ExtraAction* ExtraAction::reverse() const { return create(); }

void ExtraAction::update(float) {}

// Stepping it does nothing, whatever dt is.
void ExtraAction::step(float) {}

// Sequence

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    // Null children give null before anything is allocated.
    if (!one || !two)
        return nullptr;
    auto* sequence = new Sequence();
    return finishCreate(sequence, sequence->initWithTwoActions(one, two));
}

Sequence* Sequence::createWithList(FiniteTimeAction* const* list, size_t count)
{
    return foldActions<Sequence>(list, count);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions)
{
    // Copied into a contiguous array so a Vector goes through the same fold as the variadic
    // create, including its stop at the first null.
    std::vector<FiniteTimeAction*> list(actions.begin(), actions.end());
    return createWithList(list.data(), list.size());
}

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    // The pair lasts the sum of its children; a nested Sequence on the left already carries the
    // sum of everything before it.
    ActionInterval::initWithDuration(one->getDuration() + two->getDuration());
    one->retain();
    two->retain();
    _actions[0] = one;
    _actions[1] = two;
    return true;
}

Sequence::~Sequence()
{
    for (FiniteTimeAction* action : _actions)
        if (action)
            action->release();
}

Sequence* Sequence::clone() const { return createWithTwoActions(_actions[0]->clone(), _actions[1]->clone()); }

Sequence* Sequence::reverse() const
{
    // The order swaps: the second child's reverse runs first. The first child is reversed only
    // when the second has a reverse, and a null either way makes createWithTwoActions return null.
    FiniteTimeAction* second = _actions[1]->reverse();
    FiniteTimeAction* first = second ? _actions[0]->reverse() : nullptr;
    return createWithTwoActions(second, first);
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // _split is the first child's share of the time: children of 1 s and 3 s give 0.25. Resetting
    // _last means a restarted sequence begins with no child running.
    _split = _actions[0]->getDuration() / _duration;
    _last = -1;
}

void Sequence::stop()
{
    // Only the child updated last is still running; an earlier first child was already stopped
    // when the second took over.
    if (_last != -1)
        _actions[_last]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t)
{
    int found;
    float newT;
    // Example with _split = 0.25: t = 0.1 gives the first child 0.4, and t = 0.5 gives the second
    // (0.5 - 0.25) / 0.75 = 1/3.
    if (t < _split) {
        found = 0;
        newT = _split != 0.0f ? t / _split : 1.0f;
        if (_last == 1) {
            // Running backwards: undo the second action before the first takes over again.
            _actions[1]->update(0.0f);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        // A second child that takes no time (_split = 1) gets t = 1 directly instead of a division
        // by zero.
        newT = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
        if (_last == -1) {
            // The first action was skipped: run it completely before the second one starts.
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        } else if (_last == 0) {
            // Coming from the first child: it gets t = 1 before it stops, so its end state is
            // reached even when its last update fell short of _split.
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
    }

    FiniteTimeAction* action = _actions[found];
    // A child that stays current and reports done is not updated again.
    if (found == _last && action->isDone())
        return;
    // A child is started only when control moves to it, so repeated updates within one child do
    // not restart it.
    if (found != _last)
        action->startWithTarget(_target);
    action->update(newT);
    _last = found;
}

// Spawn

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    if (!one || !two)
        return nullptr;
    auto* spawn = new Spawn();
    return finishCreate(spawn, spawn->initWithTwoActions(one, two));
}

Spawn* Spawn::createWithList(FiniteTimeAction* const* list, size_t count) { return foldActions<Spawn>(list, count); }

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions)
{
    std::vector<FiniteTimeAction*> list(actions.begin(), actions.end());
    return createWithList(list.data(), list.size());
}

bool Spawn::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    // Example: children of 2 s and 0.5 s make a spawn of 2 s, and the second child is stored as
    // Sequence(child, DelayTime(1.5)).
    const float d1 = one->getDuration();
    const float d2 = two->getDuration();
    ActionInterval::initWithDuration(std::max(d1, d2));

    // Each child is padded to the spawn's own duration, not merely to the other child's: with two
    // instant children the spawn still lasts 1.1920929e-7 s and is updated twice, and an unpadded
    // callback would run on both updates.
    if (d1 < _duration)
        one = Sequence::createWithTwoActions(one, DelayTime::create(_duration - d1));
    if (d2 < _duration)
        two = Sequence::createWithTwoActions(two, DelayTime::create(_duration - d2));
    // If padding produced no action, init fails and the spawn is not made.
    if (!one || !two)
        return false;
    // The padded forms are retained; the original children are kept alive through the Sequence
    // that wraps them.
    one->retain();
    two->retain();
    _one = one;
    _two = two;
    return true;
}

Spawn::~Spawn()
{
    if (_one)
        _one->release();
    if (_two)
        _two->release();
}

// Clones the stored children, which are already padded.
Spawn* Spawn::clone() const { return createWithTwoActions(_one->clone(), _two->clone()); }

Spawn* Spawn::reverse() const
{
    FiniteTimeAction* one = _one->reverse();
    // As in Sequence::reverse, the second child is reversed only when the first has a reverse. A
    // padded child's reverse runs its delay first, then the reversed child.
    FiniteTimeAction* two = one ? _two->reverse() : nullptr;
    return createWithTwoActions(one, two);
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Both children start with the spawn, unlike Sequence, which starts each child only when it is
    // reached.
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop()
{
    _one->stop();
    _two->stop();
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    // Both get the same t; a padded child's own part of the time is rescaled inside its Sequence.
    _one->update(t);
    _two->update(t);
}

// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* repeat = new RepeatForever();
    return finishCreate(repeat, repeat->initWithAction(action));
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    action->retain();
    _innerAction = action;
    return true;
}

RepeatForever::~RepeatForever()
{
    if (_innerAction)
        _innerAction->release();
}

RepeatForever* RepeatForever::clone() const { return create(_innerAction->clone()); }

// A null reverse of the inner action gives a null RepeatForever.
RepeatForever* RepeatForever::reverse() const { return create(_innerAction->reverse()); }

bool RepeatForever::isDone() const { return false; }

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void RepeatForever::step(float dt)
{
    // The inner action keeps its own elapsed time; the repeat acts only once that action reports
    // it is done.
    _innerAction->step(dt);
    if (!_innerAction->isDone())
        return;
    const float duration = _innerAction->getDuration();
    // diff is the time past the end of the cycle. Example: duration 1 s and elapsed 1.3 s carry
    // 0.3 s over; elapsed 3.4 s gives diff 2.4, which fmod reduces to 0.4.
    float diff = _innerAction->getElapsed() - duration;
    if (diff > duration)
        diff = std::fmod(diff, duration);
    // Restarting resets the inner action before the carried-over time is stepped in.
    _innerAction->startWithTarget(_target);
    // The first step of a started action applies t = 0; the second carries the overshoot.
    _innerAction->step(0.0f);
    _innerAction->step(diff);
}

// DelayTime

DelayTime* DelayTime::create(float duration)
{
    auto* delay = new DelayTime();
    return finishCreate(delay, delay->initWithDuration(duration));
}

DelayTime* DelayTime::clone() const { return create(_duration); }

// Waiting has no direction, so the reverse is the same delay.
DelayTime* DelayTime::reverse() const { return create(_duration); }

void DelayTime::update(float) {}

// RotateBy

RotateBy* RotateBy::create(float duration, float deltaAngle)
{
    auto* rotate = new RotateBy();
    // One angle gives equal X and Y deltas, so update uses the plain rotation whenever the start
    // skews are equal too.
    return finishCreate(rotate, rotate->initWithDuration(duration, deltaAngle, deltaAngle));
}

RotateBy* RotateBy::create(float duration, float deltaAngleX, float deltaAngleY)
{
    auto* rotate = new RotateBy();
    return finishCreate(rotate, rotate->initWithDuration(duration, deltaAngleX, deltaAngleY));
}

RotateBy* RotateBy::create(float duration, const Vec3& deltaAngle3D)
{
    auto* rotate = new RotateBy();
    return finishCreate(rotate, rotate->initWithDuration(duration, deltaAngle3D));
}

bool RotateBy::initWithDuration(float duration, float deltaAngleX, float deltaAngleY)
{
    ActionInterval::initWithDuration(duration);
    _angleZ_X = deltaAngleX;
    _angleZ_Y = deltaAngleY;
    return true;
}

bool RotateBy::initWithDuration(float duration, const Vec3& deltaAngle3D)
{
    ActionInterval::initWithDuration(duration);
    _angle3D = deltaAngle3D;
    _is3D = true;
    return true;
}

RotateBy* RotateBy::clone() const
{
    return _is3D ? create(_duration, _angle3D) : create(_duration, _angleZ_X, _angleZ_Y);
}

RotateBy* RotateBy::reverse() const
{
    // Negating each angle undoes the turn.
    return _is3D ? create(_duration, _angle3D * -1.0f) : create(_duration, -_angleZ_X, -_angleZ_Y);
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    if (_is3D) {
        _startAngle3D = target->getRotation3D();
    } else {
        _startAngleZ_X = target->getRotationSkewX();
        _startAngleZ_Y = target->getRotationSkewY();
    }
}

void RotateBy::update(float t)
{
    if (!_target)
        return;
    if (_is3D) {
        _target->setRotation3D(_startAngle3D + _angle3D * t);
    } else if (_startAngleZ_X == _startAngleZ_Y && _angleZ_X == _angleZ_Y) {
        _target->setRotation(_startAngleZ_X + _angleZ_X * t);
    } else {
        _target->setRotationSkewX(_startAngleZ_X + _angleZ_X * t);
        _target->setRotationSkewY(_startAngleZ_Y + _angleZ_Y * t);
    }
}

// MoveBy

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    auto* move = new MoveBy();
    return finishCreate(move, move->initWithDuration(duration, deltaPosition));
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition)
{
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }

MoveBy* MoveBy::reverse() const { return MoveBy::create(_duration, -_positionDelta); }

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // _previousPosition holds what this action last set, so update can tell moves made by anything
    // else.
    if (target)
        _startPosition = _previousPosition = target->getPosition();
}

void MoveBy::update(float t)
{
    if (!_target)
        return;
    const Vec2 current = _target->getPosition();
    // Outside moves shift the start. Example: start (0, 0), delta (100, 0), last set (50, 0); if
    // the node was moved to (50, 20), the start becomes (0, 20) and t = 1 ends at (100, 20).
    _startPosition += current - _previousPosition;
    const Vec2 position = _startPosition + _positionDelta * t;
    _target->setPosition(position);
    _previousPosition = position;
}

// MoveTo

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* move = new MoveTo();
    return finishCreate(move, move->initWithDuration(duration, position));
}

bool MoveTo::initWithDuration(float duration, const Vec2& position)
{
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const { return create(_duration, _endPosition); }

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    // MoveBy::startWithTarget has already recorded the start; the delta is measured only here, so
    // each start, and each clone, works from wherever the node is then.
    if (target)
        _positionDelta = _endPosition - target->getPosition();
}

// ScaleTo

ScaleTo* ScaleTo::create(float duration, float s)
{
    auto* scale = new ScaleTo();
    return finishCreate(scale, scale->initWithDuration(duration, s, s, s));
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy)
{
    auto* scale = new ScaleTo();
    return finishCreate(scale, scale->initWithDuration(duration, sx, sy, 1.0f));
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy, float sz)
{
    ActionInterval::initWithDuration(duration);
    _endScaleX = sx;
    _endScaleY = sy;
    _endScaleZ = sz;
    return true;
}

ScaleTo* ScaleTo::clone() const
{
    auto* scale = new ScaleTo();
    return finishCreate(scale, scale->initWithDuration(_duration, _endScaleX, _endScaleY, _endScaleZ));
}

ScaleTo* ScaleTo::reverse() const { return nullptr; }

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float t)
{
    if (!_target)
        return;
    _target->setScaleX(_startScaleX + _deltaX * t);
    _target->setScaleY(_startScaleY + _deltaY * t);
    _target->setScaleZ(_startScaleZ + _deltaZ * t);
}

// FadeTo

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    auto* fade = new FadeTo();
    return finishCreate(fade, fade->initWithDuration(duration, opacity));
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity)
{
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const { return create(_duration, _toOpacity); }

FadeTo* FadeTo::reverse() const { return nullptr; }

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Without a target the start keeps its last value, 0 if the fade has never started.
    if (target)
        _fromOpacity = target->getOpacity();
    // Refreshed on every start, so reverses made earlier fade back to this latest start.
    if (_startRecord)
        *_startRecord = _fromOpacity;
}

std::shared_ptr<const uint8_t> FadeTo::startRecord() const
{
    // Made on the first reverse and seeded with the current start, 0 before any start.
    if (!_startRecord)
        _startRecord = std::make_shared<uint8_t>(_fromOpacity);
    return _startRecord;
}

void FadeTo::update(float t)
{
    if (!_target)
        return;
    // In float, truncated; an eased t a little outside [0, 1] must not wrap around the byte.
    const float from = _fromOpacity;
    // Example: from 200 to 0 with an eased t of 1.02 gives -4, which is clamped to 0.
    const float opacity = from + (static_cast<float>(_toOpacity) - from) * t;
    _target->setOpacity(static_cast<uint8_t>(opacity > 0.0f ? std::min(opacity, 255.0f) : 0.0f));
}

// FadeIn

FadeIn* FadeIn::create(float duration)
{
    auto* fade = new FadeIn();
    return finishCreate(fade, fade->initWithDuration(duration, 255));
}

FadeIn* FadeIn::clone() const { return create(_duration); }

FadeTo* FadeIn::reverse() const
{
    FadeOut* out = FadeOut::create(_duration);
    // The FadeOut shares this fade's start record, not this action.
    out->_originalStart = startRecord();
    return out;
}

void FadeIn::startWithTarget(Node* target)
{
    // Set before FadeTo::startWithTarget reads the node's opacity as the start. Example: the
    // reverse of a FadeOut that last started at 180 fades in to 180, not 255.
    _toOpacity = _originalStart ? *_originalStart : 255;
    FadeTo::startWithTarget(target);
}

// FadeOut

FadeOut* FadeOut::create(float duration)
{
    auto* fade = new FadeOut();
    return finishCreate(fade, fade->initWithDuration(duration, 0));
}

FadeOut* FadeOut::clone() const { return create(_duration); }

FadeTo* FadeOut::reverse() const
{
    FadeIn* in = FadeIn::create(_duration);
    in->_originalStart = startRecord();
    return in;
}

void FadeOut::startWithTarget(Node* target)
{
    // The mirror of FadeIn: the reverse of a FadeIn fades down to where that FadeIn last started,
    // not to 0.
    _toOpacity = _originalStart ? *_originalStart : 0;
    FadeTo::startWithTarget(target);
}

} // namespace kiln
