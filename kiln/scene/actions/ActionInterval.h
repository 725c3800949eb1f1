// The timed actions: composition (Sequence, Spawn, RepeatForever), waiting (DelayTime) and the
// changes of a node's transform and opacity over time. Each is made by a static create that returns
// an autoreleased action, or null when the arguments make no action.
#pragma once

#include "kiln/core/Vec.h"
#include "kiln/core/Vector.h"
#include "kiln/scene/actions/Action.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kiln {

// Does nothing and is done at once; pads a one-element Sequence or Spawn. Its duration stays 0.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();

    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void update(float t) override;
    void step(float dt) override;

protected:
    ExtraAction() = default;
};

// Runs one action, then the other. The second starts only when the first has had its update(1)
// and stop, also when one long step jumps from the start to the end.
class Sequence : public ActionInterval {
public:
    // Null when either action is null.
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    // Sequence(Sequence(a1, a2), a3)..., read up to the first null argument, so a trailing
    // nullptr is accepted and not needed. One action is paired with an ExtraAction; a null first
    // action gives null.
    template <typename... Rest>
    static Sequence* create(FiniteTimeAction* first, Rest... rest)
    {
        FiniteTimeAction* list[] = {first, static_cast<FiniteTimeAction*>(rest)...};
        return createWithList(list, 1 + sizeof...(rest));
    }
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);

    ~Sequence() override;

    Sequence* clone() const override;
    // Null when either child has no reverse.
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Sequence() = default;
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    static Sequence* createWithList(FiniteTimeAction* const* list, size_t count);

    FiniteTimeAction* _actions[2] = {nullptr, nullptr}; // retained
    float _split = 0.0f;                                // first action's share of the duration
    int _last = -1;                                     // child updated last, -1 for none yet
};

// Runs two actions side by side over the longer duration; a shorter child is padded with a
// DelayTime, so each child sees its own time and an instant child runs exactly once.
class Spawn : public ActionInterval {
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    // The same pairing and null handling as Sequence::create.
    template <typename... Rest>
    static Spawn* create(FiniteTimeAction* first, Rest... rest)
    {
        FiniteTimeAction* list[] = {first, static_cast<FiniteTimeAction*>(rest)...};
        return createWithList(list, 1 + sizeof...(rest));
    }
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);

    ~Spawn() override;

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Spawn() = default;
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    static Spawn* createWithList(FiniteTimeAction* const* list, size_t count);

    FiniteTimeAction* _one = nullptr; // retained, padded to the full duration
    FiniteTimeAction* _two = nullptr; // retained, padded to the full duration
};

// Repeats an interval action without end, carrying the time past the end of one cycle into the
// next within the same step. Its duration is 0 and it is never done.
class RepeatForever : public ActionInterval {
public:
    // Null for a null action.
    static RepeatForever* create(ActionInterval* action);

    ~RepeatForever() override;

    ActionInterval* getInnerAction() const { return _innerAction; }

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    RepeatForever() = default;
    bool initWithAction(ActionInterval* action);

    ActionInterval* _innerAction = nullptr; // retained
};

// Waits for its duration.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);

    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    void update(float t) override;

protected:
    DelayTime() = default;
};

// Turns the target by an angle in degrees (clockwise for positive angles): the plain rotation when
// both skew angles move together, the two rotation skews otherwise, or the 3D rotation.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, float deltaAngleX, float deltaAngleY);
    static RotateBy* create(float duration, const Vec3& deltaAngle3D);

    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;
    bool initWithDuration(float duration, float deltaAngleX, float deltaAngleY);
    bool initWithDuration(float duration, const Vec3& deltaAngle3D);

    float _angleZ_X = 0.0f;
    float _startAngleZ_X = 0.0f;
    float _angleZ_Y = 0.0f;
    float _startAngleZ_Y = 0.0f;
    bool _is3D = false;
    Vec3 _angle3D;
    Vec3 _startAngle3D;
};

// Moves the target by a delta. Moves add up: a change made to the position by anything else while
// the action runs is kept, and the action's own offset is applied on top of it.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);

    MoveBy* clone() const override;
    // A MoveBy by minus the delta.
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;
    bool initWithDuration(float duration, const Vec2& deltaPosition);

    Vec2 _positionDelta;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

// Moves the target to a position: a MoveBy whose delta is measured when it starts. Its reverse is
// that of MoveBy, by minus the delta of its last start (zero before it has started).
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);

    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;
    bool initWithDuration(float duration, const Vec2& position);

    Vec2 _endPosition;
};

// Scales the target to the given scales X, Y and Z. It has no reverse.
class ScaleTo : public ActionInterval {
public:
    // Scales X, Y and Z to s.
    static ScaleTo* create(float duration, float s);
    // Scales X and Y; Z goes to 1.
    static ScaleTo* create(float duration, float sx, float sy);

    ScaleTo* clone() const override;
    // Null: a ScaleTo cannot be undone without knowing where it started.
    ScaleTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;
    bool initWithDuration(float duration, float sx, float sy, float sz);

    float _startScaleX = 1.0f;
    float _startScaleY = 1.0f;
    float _startScaleZ = 1.0f;
    float _endScaleX = 1.0f;
    float _endScaleY = 1.0f;
    float _endScaleZ = 1.0f;
    float _deltaX = 0.0f;
    float _deltaY = 0.0f;
    float _deltaZ = 0.0f;
};

// Fades the target's opacity from wherever it is when the action starts to a given value.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);

    uint8_t getToOpacity() const { return _toOpacity; }
    uint8_t getFromOpacity() const { return _fromOpacity; }

    FadeTo* clone() const override;
    // Null: a FadeTo cannot be undone without knowing where it started.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo() = default;
    bool initWithDuration(float duration, uint8_t opacity);
    // Where this fade records the opacity it starts from, for the fades made as its reverse: they
    // share the record, not the action, so no chain of reverses keeps earlier fades alive.
    std::shared_ptr<const uint8_t> startRecord() const;

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
    // Made by the first reverse; shared with every reverse.
    mutable std::shared_ptr<uint8_t> _startRecord;
};

// FadeIn fades to 255 and FadeOut to 0, unless the action is the reverse of the other kind: then it
// fades back to the opacity the original last started from (0 while it has never started).
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

    FadeIn* clone() const override;
    // A FadeOut of the same duration that fades back to where this one started.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    friend class FadeOut;
    FadeIn() = default;

    // The start of the fade this one is the reverse of; null for none.
    std::shared_ptr<const uint8_t> _originalStart;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

    FadeOut* clone() const override;
    // A FadeIn of the same duration that fades back to where this one started.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    friend class FadeIn;
    FadeOut() = default;

    // The start of the fade this one is the reverse of; null for none.
    std::shared_ptr<const uint8_t> _originalStart;
};

} // namespace kiln
