/*
 * Builds callback actions and runs their callbacks. Each create stores either a callable or a
 * retained selector target with a member-function pointer, and each update, whatever its t, goes
 * to the virtual execute, so a CallFuncN takes the same path and also passes the node it runs on.
 * Clones and reverses are fresh copies that retain the selector target again, so each copy keeps
 * it alive on its own.
 */
#include "kiln/scene/actions/ActionInstant.h"

#include <utility>

namespace kiln {

// CallFunc

CallFunc* CallFunc::create(std::function<void()> function)
{
    auto* action = new CallFunc();
    action->_function = std::move(function);
    action->autorelease();
    return action;
}

CallFunc* CallFunc::create(Ref* selectorTarget, MemberFunction callFunc)
{
    auto* action = new CallFunc();
    // initWithTarget retains the target and the destructor releases it, so the target lives at
    // least as long as the action.
    action->initWithTarget(selectorTarget);
    action->_callFunc = callFunc;
    action->autorelease();
    return action;
}

CallFunc::~CallFunc()
{
    if (_selectorTarget)
        _selectorTarget->release();
}

bool CallFunc::initWithTarget(Ref* selectorTarget)
{
    setRetained(_selectorTarget, selectorTarget);
    return true;
}

void CallFunc::execute()
{
    // The callback may drop the last outside reference to this action (by stopping the actions
    // of its node, say): hold one until the call has returned.
    retain();
    // A member function set without a selector target calls nothing; it does not fall back to the
    // callable.
    if (_callFunc) {
        if (Ref* selectorTarget = _selectorTarget)
            (selectorTarget->*_callFunc)();
    } else if (_function) {
        _function();
    }
    release();
}

void CallFunc::copyCallbacksTo(CallFunc* other) const
{
    // Goes through initWithTarget so the copy takes its own reference, which its destructor later
    // releases.
    other->initWithTarget(_selectorTarget);
    other->_callFunc = _callFunc;
    other->_function = _function;
}

CallFunc* CallFunc::clone() const
{
    auto* action = new CallFunc();
    copyCallbacksTo(action);
    action->autorelease();
    return action;
}

// A callback has no opposite, so the reverse is a copy that calls the same thing again.
CallFunc* CallFunc::reverse() const { return clone(); }

// t is ignored. execute is virtual, so on a CallFuncN this reaches CallFuncN::execute, which
// passes the node.
void CallFunc::update(float) { execute(); }

// CallFuncN

CallFuncN* CallFuncN::create(std::function<void(Node*)> function)
{
    auto* action = new CallFuncN();
    action->_functionN = std::move(function);
    action->autorelease();
    return action;
}

CallFuncN* CallFuncN::create(Ref* selectorTarget, MemberFunctionN callFuncN)
{
    auto* action = new CallFuncN();
    action->initWithTarget(selectorTarget);
    action->_callFuncN = callFuncN;
    action->autorelease();
    return action;
}

void CallFuncN::execute()
{
    // Held across the call as in CallFunc::execute; _target is the node the action was started on.
    retain();
    if (_callFuncN) {
        if (Ref* selectorTarget = _selectorTarget)
            (selectorTarget->*_callFuncN)(_target);
    } else if (_functionN) {
        _functionN(_target);
    }
    release();
}

CallFuncN* CallFuncN::clone() const
{
    auto* action = new CallFuncN();
    // Copies the selector target with a new reference; the base callbacks are copied too, though
    // both CallFuncN creates leave them empty.
    copyCallbacksTo(action);
    action->_callFuncN = _callFuncN;
    action->_functionN = _functionN;
    action->autorelease();
    return action;
}

CallFuncN* CallFuncN::reverse() const { return clone(); }

} // namespace kiln
