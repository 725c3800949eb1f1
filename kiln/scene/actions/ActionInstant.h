// Callback actions: instant actions that call game code when they are reached, usually at the end
// of a Sequence. A callback runs once, on the action's one step.
#pragma once

#include "kiln/scene/actions/Action.h"

#include <functional>

namespace kiln {

// Calls a member function of a selector target (kept alive while the action exists) or a callable.
class CallFunc : public ActionInstant {
public:
    using MemberFunction = void (Ref::*)();

    static CallFunc* create(std::function<void()> function);
    static CallFunc* create(Ref* selectorTarget, MemberFunction callFunc);
    template <typename T>
    static CallFunc* create(T* selectorTarget, void (T::*callFunc)())
    {
        return create(static_cast<Ref*>(selectorTarget), static_cast<MemberFunction>(callFunc));
    }

    ~CallFunc() override;

    // Retains the new selector target and releases the old one.
    bool initWithTarget(Ref* selectorTarget);
    Ref* getTargetCallback() const { return _selectorTarget; }

    // The member function on the selector target if one is set, else the callable, else nothing.
    virtual void execute();

    CallFunc* clone() const override;
    CallFunc* reverse() const override;
    void update(float t) override;

protected:
    CallFunc() = default;
    // Copies the selector target (retained again), the member function and the callable.
    void copyCallbacksTo(CallFunc* other) const;

    Ref* _selectorTarget = nullptr; // retained
    MemberFunction _callFunc = nullptr;
    std::function<void()> _function;
};

// Calls a member function of a selector target, or a callable, with the node that runs the action.
class CallFuncN : public CallFunc {
public:
    using MemberFunctionN = void (Ref::*)(Node*);

    static CallFuncN* create(std::function<void(Node*)> function);
    static CallFuncN* create(Ref* selectorTarget, MemberFunctionN callFuncN);
    template <typename T>
    static CallFuncN* create(T* selectorTarget, void (T::*callFuncN)(Node*))
    {
        return create(static_cast<Ref*>(selectorTarget), static_cast<MemberFunctionN>(callFuncN));
    }

    void execute() override;

    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;

protected:
    CallFuncN() = default;

    MemberFunctionN _callFuncN = nullptr;
    std::function<void(Node*)> _functionN;
};

} // namespace kiln
