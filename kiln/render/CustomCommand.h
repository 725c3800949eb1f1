// A command that draws itself through a callable, typically a member of the node that owns it.
#pragma once

#include "kiln/render/RenderCommand.h"

#include <functional>

namespace kiln {

class CustomCommand : public RenderCommand {
public:
    CustomCommand() { _type = Type::CUSTOM_COMMAND; }

    void init(float globalOrder) { _globalOrder = globalOrder; }
    // Calls func when one is set.
    void execute() const
    {
        if (func)
            func();
    }

    std::function<void()> func;
};

} // namespace kiln
