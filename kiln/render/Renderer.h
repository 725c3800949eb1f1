// The renderer: turns the commands queued during the scene visit into GL draw calls once a frame.
// Quad commands are copied into one client-side array, moved into world space and drawn with one
// glDrawElements per run of equal material; custom and batch commands draw themselves.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"
#include "kiln/render/TexturedQuad.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiln {

class RenderCommand;
class QuadCommand;

// The commands of one frame in three arrays: global z below 0, equal to 0 (or NaN), above 0.
class RenderQueue {
public:
    void push_back(RenderCommand* command);
    // Orders the negative and positive arrays by global z; equal z keeps submission order. The
    // zero array always keeps submission order.
    void sort();
    // Negative, then zero, then positive; null outside 0 .. size - 1.
    RenderCommand* operator[](ptrdiff_t index) const;
    ptrdiff_t size() const;
    // Empties the arrays and keeps their capacity.
    void clear();

    const std::vector<RenderCommand*>& negative() const { return _queueNegZ; }
    const std::vector<RenderCommand*>& zero() const { return _queue0; }
    const std::vector<RenderCommand*>& positive() const { return _queuePosZ; }

private:
    std::vector<RenderCommand*> _queueNegZ;
    std::vector<RenderCommand*> _queue0;
    std::vector<RenderCommand*> _queuePosZ;
};

class Renderer {
public:
    // Quads the vertex buffer holds: 65536 / 6, so that six u16 indices a quad fit 65536 entries.
    static constexpr ptrdiff_t VBO_SIZE = 10922;
    static constexpr ptrdiff_t INDEX_VBO_SIZE = VBO_SIZE * 6;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds the index pattern and the GL buffers; once, when the director has its GL view. Uses
    // vertex array objects (and mapped uploads) when the configuration reports them.
    void initGLView();

    // Queues a command for this frame; it must live until render returns.
    void addCommand(RenderCommand* command);
    // Draws everything queued and empties the queue. Before initGLView it only empties the queue.
    void render();
    // Draws the pending quads and ends the current material run.
    void flush();
    // Empties the queue without drawing.
    void clean();

    // Whether content of size under the model-view transform overlaps the window.
    bool checkVisibility(const Mat4& transform, const Size& size) const;

    // Draw counters, reset at the start of each frame. Every module that issues its own draw call
    // adds 1 batch and the vertices (indices) it drew.
    void addDrawnBatches(ptrdiff_t number) { _drawnBatches += number; }
    void addDrawnVertices(ptrdiff_t number) { _drawnVertices += number; }
    ptrdiff_t getDrawnBatches() const { return _drawnBatches; }
    ptrdiff_t getDrawnVertices() const { return _drawnVertices; }

    bool isRendering() const { return _isRendering; }
    bool usesVAO() const { return _useVAO; }

private:
    struct BatchedQuads {
        const QuadCommand* command;
        ptrdiff_t count;
    };

    void setupIndices();
    void setupBuffer();
    void visitRenderQueue(const RenderQueue& queue);
    void visitCommand(RenderCommand* command);
    void appendQuads(const QuadCommand* command);
    void drawBatchedQuads();
    void uploadQuads();

    RenderQueue _renderQueue;
    uint32_t _lastMaterialID = 0;
    std::vector<BatchedQuads> _batchedQuadCommands;
    std::vector<TexturedQuad> _quads;
    std::vector<GLushort> _indices;
    GLuint _quadVAO = 0;
    GLuint _buffersVBO[2] = {0, 0};
    ptrdiff_t _numQuads = 0;
    bool _glViewAssigned = false;
    bool _useVAO = false;
    bool _useMapBuffer = false;
    ptrdiff_t _drawnBatches = 0;
    ptrdiff_t _drawnVertices = 0;
    bool _isRendering = false;
};

} // namespace kiln
