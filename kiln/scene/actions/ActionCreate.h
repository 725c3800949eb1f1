// The end of every action's create function, shared by the action source files.
#pragma once

namespace kiln {

// An action whose set-up failed is deleted (null is returned); any other is autoreleased.
template <typename T>
T* finishCreate(T* action, bool initialised)
{
    if (!initialised) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

} // namespace kiln
