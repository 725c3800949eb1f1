// The renderer: turns the commands queued during the scene visit into GL draw calls once a frame.
// Quad commands are copied into one client-side array, moved into world space and drawn with one
// glDrawElements per run of equal material; custom and batch commands draw themselves.
//
// Index width: with GL_OES_element_index_uint the indices are 32-bit and the quad array grows on
// demand (doubling, up to MAX_QUADS), so a run of one material is one draw call however long it
// is; without the extension they are 16-bit and the array stays at VBO_SIZE quads, which is all
// that 65536 indices can address. A full array is drawn and filled again.
//
// One pass: the quads of a quad command queued at global z 0 (the common case) are moved into world
// space and written to the array as the command is queued, while its node's fields are still in the
// cache, and consecutive commands of one material are recorded as one run. render then only uploads
// and draws them, in the same order and with the same draw calls as if every command had been copied
// at render time. Commands at other z, and any that no longer fit, are copied at render time.
//
// Early draws (off unless a flush interval is set): in a frame begun with beginFrame, the written
// quads are drawn and GL flushed every flushInterval quads while the scene is still visited, so that
// a driver that rasterises on threads of its own (llvmpipe) works in parallel with the visit. This
// splits runs into more draw calls, and on a tile-based GPU (the iOS devices) a flush in mid-frame
// costs tile loads and stores, which is why it is not the default. Something queued later that must
// go under what was drawn (any command at negative z) makes render clear again and draw it all.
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
    // Quads the vertex buffer holds at first, and always with 16-bit indices: 65536 / 6, so that
    // six u16 indices a quad fit 65536 entries.
    static constexpr ptrdiff_t VBO_SIZE = 10922;
    static constexpr ptrdiff_t INDEX_VBO_SIZE = VBO_SIZE * 6;
    // The most quads the array grows to with 32-bit indices (24 MiB of vertices).
    static constexpr ptrdiff_t MAX_QUADS = ptrdiff_t(1) << 18;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds the index pattern and the GL buffers; once, when the director has its GL view. Uses
    // vertex array objects (and mapped uploads) when the configuration reports them, and 32-bit
    // indices when the driver has them and they are allowed.
    void initGLView();
    // Before initGLView: false keeps the 16-bit indices and the fixed VBO_SIZE array even where
    // 32-bit indices exist (as on a driver without them).
    void setIntIndicesAllowed(bool allowed) { _intIndicesAllowed = allowed; }
    bool usesIntIndices() const { return _intIndices; }
    // The quads the array holds now.
    ptrdiff_t getQuadCapacity() const { return _quadCapacity; }

    // Queues a command for this frame; it must live until render returns. A quad command's quads and
    // model-view are read here when it is queued at global z 0, otherwise when the frame is rendered.
    void addCommand(RenderCommand* command);
    // The frame buffer was just cleared with clearMask and nothing has been drawn since: this frame
    // may draw early (with a flush interval), and clears again with clearMask before drawing it
    // all when it has to. Ends with render.
    void beginFrame(GLbitfield clearMask);
    // Quads written between early draws; 0 (the default) draws nothing before render.
    void setFlushInterval(ptrdiff_t quads) { _flushInterval = quads > 0 ? quads : 0; }
    ptrdiff_t getFlushInterval() const { return _flushInterval; }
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
    // A run of quads in the array. Consecutive commands of one material (not 0) share an entry:
    // only the first one's material is applied, as it would be for separate entries.
    struct BatchedQuads {
        const QuadCommand* command;
        uint32_t materialID;
        ptrdiff_t count;
    };

    // Quads written when their commands were queued: the zero-z queue's commands [firstCommand,
    // endCommand) hold them at [firstQuad, firstQuad + count) of the array. Commands in that range
    // that are not part of the run (quad commands without quads, kinds that draw nothing) are
    // skipped at render time as they would be anyway.
    struct WrittenRun {
        const QuadCommand* command;
        uint32_t materialID;
        size_t firstCommand;
        size_t endCommand;
        ptrdiff_t firstQuad;
        ptrdiff_t count;
    };

    void setupIndices();
    void setupBuffer();
    // Gives the index buffer the pattern for every quad of the array.
    void uploadIndices();
    // Doubles the array (up to MAX_QUADS) when 32-bit indices allow it; false when it cannot grow.
    bool growQuads();
    void visitRenderQueue(const RenderQueue& queue);
    void visitCommand(RenderCommand* command);
    void appendQuads(const QuadCommand* command);
    // Writes the quads of a command just queued at global z 0, or closes the one-pass path for the
    // rest of the frame when they do not fit.
    void writeQueuedQuads(const QuadCommand* command);
    // Before the queue is visited: moves the written quads up behind the room the negative-z quads
    // need, or gives them up (they are copied at render time then) when the array cannot hold both.
    void placeWrittenQuads();
    void appendWrittenRun(const WrittenRun& run);
    // Draws the written quads not drawn yet and flushes GL.
    void drawWrittenEarly();
    void drawBatchedQuads();
    void uploadQuads();

    RenderQueue _renderQueue;
    uint32_t _lastMaterialID = 0;
    std::vector<BatchedQuads> _batchedQuadCommands;
    std::vector<TexturedQuad> _quads;
    ptrdiff_t _quadCapacity = VBO_SIZE; // _quads.size()
    GLuint _quadVAO = 0;
    GLuint _buffersVBO[2] = {0, 0};
    // The array's quads [0, _numQuads) are in use; the pending batch starts at _batchStart.
    ptrdiff_t _numQuads = 0;
    ptrdiff_t _batchStart = 0;
    // The quads [0, _uploadedQuads) of the array are in the vertex buffer, which holds room for
    // _bufferQuads; both 0 until the frame's first upload.
    ptrdiff_t _uploadedQuads = 0;
    ptrdiff_t _bufferQuads = 0;
    // The one-pass path of this frame: runs written so far, quads written, whether the next zero-z
    // quad command may join the last run (nothing that draws lies between them) and whether the
    // path is still open.
    std::vector<WrittenRun> _writtenRuns;
    ptrdiff_t _writtenQuads = 0;
    bool _writtenRunOpen = false;
    bool _writingOpen = true;
    // Early draws: the interval, the clear of the frame begun (0: none, no early draws), the written
    // quads drawn so far [0, _earlyQuads) with their draw counts, and whether something that draws in
    // its own way came at z 0 (nothing after it may be drawn before it).
    ptrdiff_t _flushInterval = 0;
    GLbitfield _frameClearMask = 0;
    ptrdiff_t _earlyQuads = 0;
    ptrdiff_t _earlyBatches = 0;
    ptrdiff_t _earlyVertices = 0;
    bool _earlyBlocked = false;
    bool _glViewAssigned = false;
    bool _useVAO = false;
    bool _useMapBuffer = false;
    bool _intIndicesAllowed = true;
    bool _intIndices = false;
    ptrdiff_t _drawnBatches = 0;
    ptrdiff_t _drawnVertices = 0;
    bool _isRendering = false;
};

} // namespace kiln
