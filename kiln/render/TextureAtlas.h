// A growable array of quads that share one texture, with its index array and GL buffers, drawn
// with one glDrawElements. The caller sets program, blend and matrix before drawing.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/render/TexturedQuad.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <string>

namespace kiln {

class Texture2D;

class TextureAtlas : public Ref {
public:
    // Six u16 indices a quad address at most 65536 vertices.
    static constexpr ptrdiff_t MAX_CAPACITY = 16384;

    TextureAtlas() = default;
    ~TextureAtlas() override;

    // texture may be null (quads then draw with texture 0). False for a capacity below 0 or above
    // MAX_CAPACITY, or when memory runs out (the atlas is then empty and holds no texture).
    bool initWithTexture(Texture2D* texture, ptrdiff_t capacity);

    ptrdiff_t getTotalQuads() const { return _totalQuads; }
    ptrdiff_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // The quad array, for writing: marks the atlas dirty.
    TexturedQuad* getQuads();

    // Quad operations refuse (return false, change nothing) an index outside the atlas.
    // Copies quad to index (below capacity); total grows to index + 1 when needed.
    bool updateQuad(const TexturedQuad& quad, ptrdiff_t index);
    // Moves the quads from index (at most total) up one place; needs total below capacity.
    bool insertQuad(const TexturedQuad& quad, ptrdiff_t index);
    // Moves the quads after index (below total) down one place.
    bool removeQuadAtIndex(ptrdiff_t index);
    void removeAllQuads() { _totalQuads = 0; }
    // Grows total by amount, up to capacity.
    bool increaseTotalQuadsWith(ptrdiff_t amount);
    // Total is clamped to the new capacity; added quads are zero. False when memory runs out
    // (the atlas is then empty) or the capacity is out of range (nothing changes).
    bool resizeCapacity(ptrdiff_t newCapacity);

    void drawQuads();
    // Draws quads start .. start + count - 1 (within capacity), uploading the vertex buffer first
    // when the quads changed or it holds fewer than start + count quads.
    void drawNumberOfQuads(ptrdiff_t count, ptrdiff_t start = 0);

    virtual std::string getDescription() const;

private:
    void uploadQuads(ptrdiff_t count);
    void freeArrays();

    GLushort* _indices = nullptr;
    GLuint _VAOname = 0;
    GLuint _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    ptrdiff_t _totalQuads = 0;
    ptrdiff_t _capacity = 0;
    Texture2D* _texture = nullptr;
    TexturedQuad* _quads = nullptr;
    ptrdiff_t _uploadedQuads = 0; // quads the vertex buffer holds since the last upload
    bool _useVAO = false;
    bool _useMapBuffer = false;
    bool _buffersMade = false;
};

} // namespace kiln
