// An array of textured, coloured quads over one texture, kept in client
// memory and mirrored in two GL buffer objects (vertices and indices), drawn
// with one indexed draw call.
//
// Quad i uses the vertices 4i .. 4i+3 and the triangles (top-left,
// bottom-left, top-right) and (bottom-right, top-right, bottom-left). The GL
// copy of the quads follows lazily: a change marks the atlas dirty, each draw
// uploads the range it draws, and the mark is lowered by a draw that covers
// every quad in use.
//
// Indices are 16 bits wide, so one draw call covers at most 16384 quads;
// larger atlases are drawn in runs of that many quads with the same indices.
//
// Every quad operation checks its indices: an operation that would reach
// past the arrays (or past the quads in use, for moves and removals) does
// nothing and reports it on stderr. An atlas whose growth failed is left
// empty with capacity 0, and refuses inserts until it is resized again.
#pragma once

#include <cstdint>
#include <string>

#include "OWObject.h"
#include "owGL.h"
#include "owTypes.h"

class OWTexture2D;

class OWTextureAtlas : public OWObject {
public:
    // Quads of one draw call: the largest count whose vertices 16-bit indices reach.
    static constexpr uint32_t kMaxQuadsPerDraw = 16384;
    // The largest capacity accepted (the arrays would be 1.5 GiB); a larger
    // request is handled as an allocation failure.
    static constexpr uint32_t kMaxCapacity = 16u * 1024u * 1024u;

    // New autoreleased atlases, or nullptr.
    static OWTextureAtlas* textureAtlasWithFile(const std::string& file, uint32_t capacity);
    static OWTextureAtlas* textureAtlasWithTexture(OWTexture2D* texture, uint32_t capacity);

    OWTextureAtlas() = default;
    ~OWTextureAtlas() override;

    // Loads the file through the shared texture cache; false when it cannot be loaded.
    bool initWithFile(const std::string& file, uint32_t capacity);
    // A null texture is allowed (it draws with texture name 0).
    bool initWithTexture(OWTexture2D* texture, uint32_t capacity);

    std::string className() const override { return "OWTextureAtlas"; }
    // "<OWTextureAtlas = 0x... | totalQuads =  N>"
    std::string description() const override;

    // Writes the six indices of every slot and loads both GL buffers.
    void initIndices();

    // Copies the quad into slot index; totalQuads becomes at least index + 1.
    // Refused when index is not below the capacity.
    void updateQuad(const owV3F_C4B_T2F_Quad* quad, uint32_t index);
    // Moves the quads from index on up one slot and copies the quad in.
    // Refused (answers false) when the atlas is full or index is past totalQuads.
    bool insertQuad(const owV3F_C4B_T2F_Quad* quad, uint32_t index);
    // Moves the quad at oldIndex to newIndex, shifting those between by one.
    // Refused when either index is not below the capacity.
    void insertQuadFromIndex(uint32_t oldIndex, uint32_t newIndex);
    // Refused when index is not below totalQuads.
    void removeQuadAtIndex(uint32_t index);
    // totalQuads = 0 (nothing is marked dirty).
    void removeAllQuads();
    // Changes the capacity; totalQuads is cut to it. On failure the atlas is
    // left empty with capacity 0 and false is answered.
    bool resizeCapacity(uint32_t newCapacity);

    // Draws with the texture bound and the current client state and blend
    // function. The range is cut to the capacity.
    void drawQuads();
    void drawNumberOfQuads(uint32_t n);
    void drawNumberOfQuads(uint32_t n, uint32_t start);

    uint32_t totalQuads() const { return totalQuads_; }
    uint32_t capacity() const { return capacity_; }
    OWTexture2D* texture() const { return texture_.get(); }
    void setTexture(OWTexture2D* texture);
    owV3F_C4B_T2F_Quad* quads() const { return quads_; }
    // Replaces the pointer. The old array is not freed; the new one must come
    // from malloc, hold at least capacity quads, and is freed with the atlas.
    void setQuads(owV3F_C4B_T2F_Quad* quads) { quads_ = quads; }
    const uint16_t* indices() const { return indices_; }
    bool dirty() const { return dirty_; }
    const GLuint* buffersVBO() const { return buffersVBO_; }

private:
    uint32_t totalQuads_ = 0;
    uint32_t capacity_ = 0;
    owV3F_C4B_T2F_Quad* quads_ = nullptr;
    uint16_t* indices_ = nullptr;
    OWRef<OWTexture2D> texture_;
    GLuint buffersVBO_[2] = {0, 0};
    bool dirty_ = false;
};
