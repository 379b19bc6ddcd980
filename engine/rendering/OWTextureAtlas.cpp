/*
 * Implements the quad atlas. initWithTexture and resizeCapacity allocate quads_ and indices_ and
 * call initIndices, which writes the index pattern and loads both GL buffers at full capacity. The
 * editing methods check their indices (reporting through refused), change only quads_ and
 * totalQuads_, and raise dirty_. drawNumberOfQuads uploads the drawn range while dirty_ is set and
 * issues one glDrawElements for each run of at most kMaxQuadsPerDraw quads.
 */
#include "OWTextureAtlas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OWTexture2D.h"
#include "OWTextureCache.h"

// The GL pointers and buffer sizes rely on this layout: 3 floats (12) + 4 colour bytes (4) + 2
// floats (8) = 24 bytes a vertex, four vertices a quad.
static_assert(sizeof(owV3F_C4B_T2F) == 24, "a quad vertex is 24 bytes");
static_assert(sizeof(owV3F_C4B_T2F_Quad) == 96, "a quad is 96 bytes");

namespace {

constexpr std::size_t kQuadBytes = sizeof(owV3F_C4B_T2F_Quad);
constexpr std::size_t kIndexBytesPerQuad = 6 * sizeof(uint16_t);

void refused(const char* what, uint32_t index, uint32_t limit) {
    std::fprintf(stderr, "OWTextureAtlas: %s refused: index %u, limit %u\n", what, index, limit);
}

}  // namespace

OWTextureAtlas* OWTextureAtlas::textureAtlasWithFile(const std::string& file, uint32_t capacity) {
    return owMake(new OWTextureAtlas, [&](OWTextureAtlas* a) { return a->initWithFile(file, capacity); });
}

OWTextureAtlas* OWTextureAtlas::textureAtlasWithTexture(OWTexture2D* texture, uint32_t capacity) {
    return owMake(new OWTextureAtlas, [&](OWTextureAtlas* a) { return a->initWithTexture(texture, capacity); });
}

bool OWTextureAtlas::initWithFile(const std::string& file, uint32_t capacity) {
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addImage(file);
    if (!texture) return false;
    return initWithTexture(texture, capacity);
}

bool OWTextureAtlas::initWithTexture(OWTexture2D* texture, uint32_t capacity) {
    // Checked before anything is changed, so a refused capacity leaves the atlas as it was.
    if (capacity > kMaxCapacity) return false;
    capacity_ = capacity;
    totalQuads_ = 0;
    texture_ = texture;
    // calloc of 0 bytes may answer nullptr; keep at least one slot of storage.
    const std::size_t slots = std::max<uint32_t>(capacity, 1);
    quads_ = static_cast<owV3F_C4B_T2F_Quad*>(std::calloc(slots, kQuadBytes));
    indices_ = static_cast<uint16_t*>(std::calloc(slots, kIndexBytesPerQuad));
    if (!quads_ || !indices_) {
        std::free(quads_);
        std::free(indices_);
        quads_ = nullptr;
        indices_ = nullptr;
        capacity_ = 0;
        return false;
    }
    glGenBuffers(2, buffersVBO_);
    dirty_ = true;
    initIndices();
    return true;
}

OWTextureAtlas::~OWTextureAtlas() {
    std::free(quads_);
    std::free(indices_);
    // Buffer names stay 0 until glGenBuffers runs, so an atlas whose init failed makes no GL call
    // here.
    if (buffersVBO_[0] || buffersVBO_[1]) glDeleteBuffers(2, buffersVBO_);
}

std::string OWTextureAtlas::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, " = %p | totalQuads =  %u>", static_cast<const void*>(this), totalQuads_);
    return "<" + className() + buf;
}

void OWTextureAtlas::setTexture(OWTexture2D* texture) { texture_ = texture; }

void OWTextureAtlas::initIndices() {
    if (!indices_ || !quads_) return;
    for (uint32_t i = 0; i < capacity_; ++i) {
        // Every run of kMaxQuadsPerDraw quads is drawn with its vertex pointer
        // at the run's first quad, so the indices repeat run by run.
        const auto k = static_cast<uint16_t>((i % kMaxQuadsPerDraw) * 4);
        uint16_t* idx = indices_ + i * 6;
        idx[0] = k;
        idx[1] = static_cast<uint16_t>(k + 1);
        idx[2] = static_cast<uint16_t>(k + 2);
        idx[3] = static_cast<uint16_t>(k + 3);
        idx[4] = static_cast<uint16_t>(k + 2);
        idx[5] = static_cast<uint16_t>(k + 1);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Both buffers get storage for the whole capacity, so a draw only replaces ranges with
    // glBufferSubData.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kQuadBytes), quads_, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kIndexBytesPerQuad), indices_,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void OWTextureAtlas::updateQuad(const owV3F_C4B_T2F_Quad* quad, uint32_t index) {
    if (!quad) return;
    if (index >= capacity_ || !quads_) return refused("updateQuad", index, capacity_);
    // Writing past the quads in use extends totalQuads_: with 2 quads, updating slot 5 makes it 6,
    // and slots 2 to 4 keep their earlier contents.
    totalQuads_ = std::max(totalQuads_, index + 1);
    quads_[index] = *quad;
    dirty_ = true;
}

bool OWTextureAtlas::insertQuad(const owV3F_C4B_T2F_Quad* quad, uint32_t index) {
    if (!quad) return false;
    if (totalQuads_ >= capacity_ || !quads_) {
        refused("insertQuad (atlas full)", index, capacity_);
        return false;
    }
    if (index > totalQuads_) {
        refused("insertQuad", index, totalQuads_);
        return false;
    }
    // With 3 quads and index 1, after is 2: slots 1 and 2 move to 2 and 3, then slot 1 takes the
    // quad. Index equal to totalQuads_ appends with no move.
    const uint32_t after = totalQuads_ - index;
    ++totalQuads_;
    if (after) std::memmove(&quads_[index + 1], &quads_[index], after * kQuadBytes);
    quads_[index] = *quad;
    dirty_ = true;
    return true;
}

void OWTextureAtlas::insertQuadFromIndex(uint32_t oldIndex, uint32_t newIndex) {
    if (oldIndex == newIndex) return;
    if (oldIndex >= capacity_ || newIndex >= capacity_ || !quads_)
        return refused("insertQuadFromIndex", std::max(oldIndex, newIndex), capacity_);
    // Saved first because the memmove overwrites its slot. Moving 1 to 3 shifts slots 2 and 3 down
    // to 1 and 2, then slot 3 takes the saved quad; totalQuads_ is unchanged.
    const owV3F_C4B_T2F_Quad saved = quads_[oldIndex];
    if (newIndex < oldIndex) {
        std::memmove(&quads_[newIndex + 1], &quads_[newIndex], (oldIndex - newIndex) * kQuadBytes);
    } else {
        std::memmove(&quads_[oldIndex], &quads_[oldIndex + 1], (newIndex - oldIndex) * kQuadBytes);
    }
    quads_[newIndex] = saved;
    dirty_ = true;
}

void OWTextureAtlas::removeQuadAtIndex(uint32_t index) {
    if (index >= totalQuads_ || !quads_) return refused("removeQuadAtIndex", index, totalQuads_);
    const uint32_t after = totalQuads_ - index - 1;
    if (after) std::memmove(&quads_[index], &quads_[index + 1], after * kQuadBytes);
    --totalQuads_;
    dirty_ = true;
}

void OWTextureAtlas::removeAllQuads() { totalQuads_ = 0; }

bool OWTextureAtlas::resizeCapacity(uint32_t newCapacity) {
    // After a failed resize quads_ is null, so asking for the same capacity again still
    // reallocates.
    if (newCapacity == capacity_ && quads_) return true;
    totalQuads_ = std::min(totalQuads_, newCapacity);
    const uint32_t oldCapacity = quads_ ? capacity_ : 0;
    capacity_ = newCapacity;

    owV3F_C4B_T2F_Quad* quads = nullptr;
    uint16_t* indices = nullptr;
    if (newCapacity <= kMaxCapacity) {
        const std::size_t slots = std::max<uint32_t>(newCapacity, 1);
        quads = static_cast<owV3F_C4B_T2F_Quad*>(std::realloc(quads_, slots * kQuadBytes));
        // Each successful realloc is stored at once; a failed realloc leaves the old block valid
        // in the member, so the failure path frees every block that exists.
        if (quads) quads_ = quads;
        indices = static_cast<uint16_t*>(std::realloc(indices_, slots * kIndexBytesPerQuad));
        if (indices) indices_ = indices;
    }
    if (!quads || !indices) {
        std::fprintf(stderr, "OWTextureAtlas: cannot resize to %u quads; the atlas is now empty\n", newCapacity);
        std::free(quads_);
        std::free(indices_);
        quads_ = nullptr;
        indices_ = nullptr;
        capacity_ = 0;
        totalQuads_ = 0;
        return false;
    }
    // New slots start cleared so that the GL copy never holds stale memory.
    for (uint32_t i = oldCapacity; i < newCapacity; ++i) quads_[i] = owV3F_C4B_T2F_Quad{};
    if (!buffersVBO_[0]) glGenBuffers(2, buffersVBO_);
    initIndices();
    dirty_ = true;
    return true;
}

void OWTextureAtlas::drawQuads() { drawNumberOfQuads(totalQuads_, 0); }

void OWTextureAtlas::drawNumberOfQuads(uint32_t n) { drawNumberOfQuads(n, 0); }

void OWTextureAtlas::drawNumberOfQuads(uint32_t n, uint32_t start) {
    if (!quads_ || start >= capacity_) return;
    // Cut to the capacity, not to totalQuads_: capacity 10, start 8 and n 5 draw 2 quads.
    n = std::min(n, capacity_ - start);
    if (n == 0) return;

    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    if (dirty_) {
        // The drawn range goes up. The mark stays until a draw has covered every
        // quad in use, so that a change outside a partial draw is never lost.
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(start * kQuadBytes),
                        static_cast<GLsizeiptr>(n * kQuadBytes), &quads_[start]);
        // Drawing quads 0..4 of 10 in use uploads those 5 and leaves the atlas dirty.
        if (start == 0 && n >= totalQuads_) dirty_ = false;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    for (uint32_t first = start, left = n; left > 0;) {
        const uint32_t run = std::min(left, kMaxQuadsPerDraw);
        // With a buffer bound to GL_ARRAY_BUFFER, the pointer arguments are byte offsets into it;
        // for 20000 quads the second run starts at 16384 * 96 bytes.
        const auto* base = reinterpret_cast<const uint8_t*>(static_cast<std::uintptr_t>(first * kQuadBytes));
        glVertexPointer(3, GL_FLOAT, sizeof(owV3F_C4B_T2F), base + offsetof(owV3F_C4B_T2F, vertices));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(owV3F_C4B_T2F), base + offsetof(owV3F_C4B_T2F, colors));
        glTexCoordPointer(2, GL_FLOAT, sizeof(owV3F_C4B_T2F), base + offsetof(owV3F_C4B_T2F, texCoords));
        // The index offset is always 0; each run reuses the first run's indices, which stay valid
        // relative to its vertex pointer. The last run of 20000 quads draws 3616.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run * 6), GL_UNSIGNED_SHORT, nullptr);
        first += run;
        left -= run;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
