/*
 * Wraps an ActionInterval and feeds it reshaped time. Each ease takes the inner action's duration,
 * forwards start and stop to it, and in update passes curve(t) in place of t. Every create goes
 * through finishCreate, so a null inner action yields null. clone and reverse wrap a new ease
 * around the inner action's clone or reverse, with the in and out easings trading places.
 */
#include "kiln/scene/actions/ActionEase.h"

#include "kiln/scene/actions/ActionCreate.h"

#include <cmath>

namespace kiln {

// ActionEase

ActionEase::~ActionEase()
{
    if (_innerAction)
        _innerAction->release();
}

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action)
        return false;
    // The ease runs for the inner duration, so its t is the inner action's t before reshaping. The
    // inner action is retained here and released in the destructor.
    ActionInterval::initWithDuration(action->getDuration());
    action->retain();
    _innerAction = action;
    return true;
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void ActionEase::stop()
{
    // The inner action is stopped first, while the ease still holds its target.
    _innerAction->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) { _innerAction->update(t); }

// EaseExponentialIn

EaseExponentialIn* EaseExponentialIn::create(ActionInterval* action)
{
    auto* ease = new EaseExponentialIn();
    return finishCreate(ease, ease->initWithAction(action));
}

// t = 0 is special-cased to give exactly 0. Elsewhere the result is 2^(10(t-1)) minus 0.001, so t
// = 0.5 gives 0.03025 and t = 1 gives 0.999.
float EaseExponentialIn::curve(float t) { return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f; }

EaseExponentialIn* EaseExponentialIn::clone() const { return create(_innerAction->clone()); }

ActionEase* EaseExponentialIn::reverse() const { return EaseExponentialOut::create(_innerAction->reverse()); }

void EaseExponentialIn::update(float t) { _innerAction->update(curve(t)); }

// EaseExponentialOut

EaseExponentialOut* EaseExponentialOut::create(ActionInterval* action)
{
    auto* ease = new EaseExponentialOut();
    return finishCreate(ease, ease->initWithAction(action));
}

// t = 1 is special-cased to give exactly 1, and t = 0 gives 0. t = 0.5 gives 1 - 2^-5 = 0.96875.
float EaseExponentialOut::curve(float t) { return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t); }

EaseExponentialOut* EaseExponentialOut::clone() const { return create(_innerAction->clone()); }

ActionEase* EaseExponentialOut::reverse() const { return EaseExponentialIn::create(_innerAction->reverse()); }

void EaseExponentialOut::update(float t) { _innerAction->update(curve(t)); }

// EaseSineInOut

EaseSineInOut* EaseSineInOut::create(ActionInterval* action)
{
    auto* ease = new EaseSineInOut();
    return finishCreate(ease, ease->initWithAction(action));
}

// Half a cosine wave, slow at both ends: t = 0, 0.5 and 1 give 0, 0.5 and 1.
float EaseSineInOut::curve(float t) { return -0.5f * (std::cos(3.1415927f * t) - 1.0f); }

EaseSineInOut* EaseSineInOut::clone() const { return create(_innerAction->clone()); }

// The curve is symmetric, so the reverse is the same ease around the reversed inner action.
EaseSineInOut* EaseSineInOut::reverse() const { return create(_innerAction->reverse()); }

void EaseSineInOut::update(float t) { _innerAction->update(curve(t)); }

// EaseBounce

float EaseBounce::bounceTime(float t)
{
    // The thresholds are compared in double precision, the arcs computed in float.
    if (t < 1 / 2.75)
        return 7.5625f * t * t;
    if (t < 2 / 2.75) {
        // Each arc is 7.5625 (t - c)^2 plus a floor, where c is 1.5, 2.25 or 2.625 over 2.75, and
        // each arc reaches 1 at its edges. E.g. t = 1 gives 7.5625 x 0.04545^2 + 0.984375 = 1.
        t -= 0.54545456f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5 / 2.75) {
        t -= 0.8181818f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return 7.5625f * t * t + 0.984375f;
}

// EaseBounceIn

EaseBounceIn* EaseBounceIn::create(ActionInterval* action)
{
    auto* ease = new EaseBounceIn();
    return finishCreate(ease, ease->initWithAction(action));
}

// Runs the bounce backwards from 1, so the bounces grow toward the end instead of dying away.
float EaseBounceIn::curve(float t) { return 1.0f - bounceTime(1.0f - t); }

EaseBounceIn* EaseBounceIn::clone() const { return create(_innerAction->clone()); }

EaseBounce* EaseBounceIn::reverse() const { return EaseBounceOut::create(_innerAction->reverse()); }

void EaseBounceIn::update(float t) { _innerAction->update(curve(t)); }

// EaseBounceOut

EaseBounceOut* EaseBounceOut::create(ActionInterval* action)
{
    auto* ease = new EaseBounceOut();
    return finishCreate(ease, ease->initWithAction(action));
}

float EaseBounceOut::curve(float t) { return bounceTime(t); }

EaseBounceOut* EaseBounceOut::clone() const { return create(_innerAction->clone()); }

EaseBounce* EaseBounceOut::reverse() const { return EaseBounceIn::create(_innerAction->reverse()); }

void EaseBounceOut::update(float t) { _innerAction->update(curve(t)); }

} // namespace kiln
