// Easing actions: wrap an interval action and pass it a reshaped time.
#pragma once

#include "kiln/scene/actions/Action.h"

namespace kiln {

// Holds the inner action, starts and stops it with itself and passes t on unchanged; the
// subclasses pass curve(t).
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;

    virtual ActionInterval* getInnerAction() const { return _innerAction; }

    ActionEase* clone() const override = 0;
    // Null when the inner action has no reverse.
    ActionEase* reverse() const override = 0;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    ActionEase() = default;
    // The duration is the inner action's; a null inner action makes no ease.
    bool initWithAction(ActionInterval* action);

    ActionInterval* _innerAction = nullptr; // retained
};

// 2^(10 (t - 1)) - 0.001, and 0 at t = 0: ends at 0.999, not 1.
class EaseExponentialIn : public ActionEase {
public:
    static EaseExponentialIn* create(ActionInterval* action);
    static float curve(float t);

    EaseExponentialIn* clone() const override;
    // An EaseExponentialOut around the inner action's reverse.
    ActionEase* reverse() const override;
    void update(float t) override;

protected:
    EaseExponentialIn() = default;
};

// 1 - 2^(-10 t), and 1 at t = 1.
class EaseExponentialOut : public ActionEase {
public:
    static EaseExponentialOut* create(ActionInterval* action);
    static float curve(float t);

    EaseExponentialOut* clone() const override;
    // An EaseExponentialIn around the inner action's reverse.
    ActionEase* reverse() const override;
    void update(float t) override;

protected:
    EaseExponentialOut() = default;
};

// -0.5 (cos(pi t) - 1).
class EaseSineInOut : public ActionEase {
public:
    static EaseSineInOut* create(ActionInterval* action);
    static float curve(float t);

    EaseSineInOut* clone() const override;
    EaseSineInOut* reverse() const override;
    void update(float t) override;

protected:
    EaseSineInOut() = default;
};

// The common base of the bouncing curves, with the bounce itself: four parabolic arcs that each
// touch 1 at their ends.
class EaseBounce : public ActionEase {
public:
    static float bounceTime(float t);

protected:
    EaseBounce() = default;
};

// 1 - bounce(1 - t).
class EaseBounceIn : public EaseBounce {
public:
    static EaseBounceIn* create(ActionInterval* action);
    static float curve(float t);

    EaseBounceIn* clone() const override;
    // An EaseBounceOut around the inner action's reverse.
    EaseBounce* reverse() const override;
    void update(float t) override;

protected:
    EaseBounceIn() = default;
};

// bounce(t).
class EaseBounceOut : public EaseBounce {
public:
    static EaseBounceOut* create(ActionInterval* action);
    static float curve(float t);

    EaseBounceOut* clone() const override;
    // An EaseBounceIn around the inner action's reverse.
    EaseBounce* reverse() const override;
    void update(float t) override;

protected:
    EaseBounceOut() = default;
};

} // namespace kiln
