// The record a node hands to the renderer while the scene is visited. Commands are members of the
// nodes that queue them; the renderer only keeps pointers until the frame is drawn.
#pragma once

namespace kiln {

class RenderCommand {
public:
    enum class Type : int {
        UNKNOWN_COMMAND = 0,
        QUAD_COMMAND = 1,
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
    };

    RenderCommand() = default;
    virtual ~RenderCommand() = default;

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }

protected:
    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
};

} // namespace kiln
