/*
 * Draws each particle as a textured quad of four vertices. initWithTotalParticles allocates one
 * quad per particle, six indices per quad and a GL vertex buffer. The texture coordinates are the
 * same for every quad and are recomputed whenever a texture or rect is set. During update, the
 * hook writes each particle's colour and corner positions, rotated by its spin, and postStep
 * uploads the live quads. draw binds the buffer and draws two triangles per particle of the last
 * pass.
 */
#include "OWParticleSystemQuad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "OWSpriteFrame.h"
#include "OWTexture2D.h"

OWParticleSystemQuad* OWParticleSystemQuad::particleWithFile(const std::string& path) {
    return owMake(new OWParticleSystemQuad, [&](OWParticleSystemQuad* p) { return p->initWithFile(path); });
}

OWParticleSystemQuad::~OWParticleSystemQuad() {
    std::free(quads_);
    std::free(indices_);
    if (quadsID_) glDeleteBuffers(1, &quadsID_);
}

bool OWParticleSystemQuad::initWithTotalParticles(uint32_t n) {
    if (!OWParticleSystem::initWithTotalParticles(n)) return false;
    std::free(quads_);
    std::free(indices_);
    quads_ = static_cast<owV2F_C4B_T2F_Quad*>(std::calloc(n, sizeof(owV2F_C4B_T2F_Quad)));
    // The count is widened to size_t before it is multiplied by 6, so the product isn't done in 32
    // bits.
    indices_ = static_cast<uint16_t*>(std::calloc(std::size_t(n) * 6, sizeof(uint16_t)));
    if (!quads_ || !indices_) {
        std::fprintf(stderr, "Orbweave: Particle system: not enough memory\n");
        std::free(quads_);
        std::free(indices_);
        quads_ = nullptr;
        indices_ = nullptr;
        // Both pointers are nulled after freeing, so the destructor's frees are harmless and
        // initTexCoordsWithRect sees no array.
        return false;
    }
    initIndices();
    if (!quadsID_) glGenBuffers(1, &quadsID_);
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(owV2F_C4B_T2F_Quad) * n), quads_, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void OWParticleSystemQuad::initIndices() {
    for (uint32_t i = 0; i < capacity_; ++i) {
        // Quad i uses vertices 4i to 4i+3 as the triangles (k, k+1, k+2) and (k+3, k+2, k+1),
        // which share the k+1 to k+2 edge. For i = 2 that gives 8, 9, 10, 11, 10, 9.
        const uint16_t k = static_cast<uint16_t>(i * 4);
        uint16_t* idx = &indices_[i * 6];
        idx[0] = k;
        idx[1] = static_cast<uint16_t>(k + 1);
        idx[2] = static_cast<uint16_t>(k + 2);
        idx[3] = static_cast<uint16_t>(k + 3);
        idx[4] = static_cast<uint16_t>(k + 2);
        idx[5] = static_cast<uint16_t>(k + 1);
    }
}

void OWParticleSystemQuad::initTexCoordsWithRect(CGRect rect) {
    if (!quads_) return;
    float left = 0, right = 0, top = 0, bottom = 0;
    // Without a texture (or with an empty one) the coordinates stay 0
    // rather than dividing by a zero size.
    if (texture_ && texture_->pixelsWide() && texture_->pixelsHigh()) {
        // The rect is converted to pixels and divided by the texture's pixel size. A 32-point rect
        // at a scale of 2 is 64 pixels, which on a 128-pixel-wide texture gives right = 0.5.
        const CGRect px = owRectPointsToPixels(rect);
        const float wide = static_cast<float>(texture_->pixelsWide());
        const float high = static_cast<float>(texture_->pixelsHigh());
        left = px.origin.x / wide;
        right = left + px.size.width / wide;
        top = px.origin.y / high;
        bottom = top + px.size.height / high;
    }
    // Every quad up to the capacity is written, not only the live ones, so particles emitted later
    // already have their coordinates.
    for (uint32_t i = 0; i < capacity_; ++i) {
        owV2F_C4B_T2F_Quad& q = quads_[i];
        q.bl.texCoords = owTex2F{left, bottom};
        q.br.texCoords = owTex2F{right, bottom};
        q.tl.texCoords = owTex2F{left, top};
        q.tr.texCoords = owTex2F{right, top};
    }
}

void OWParticleSystemQuad::setTexture(OWTexture2D* texture, CGRect rect) {
    const GLuint current = texture_ ? texture_->name() : 0;
    const GLuint next = texture ? texture->name() : 0;
    // The base setter runs only when the GL name changes, but the coordinates are always
    // recomputed for the new rect.
    if (next != current) OWParticleSystem::setTexture(texture);
    initTexCoordsWithRect(rect);
}

void OWParticleSystemQuad::setTexture(OWTexture2D* texture) {
    // A null texture gives a zero rect, and the coordinates then stay 0.
    const CGSize size = texture ? texture->contentSize() : CGSizeZero;
    setTexture(texture, CGRectMake(0, 0, size.width, size.height));
}

void OWParticleSystemQuad::setDisplayFrame(OWSpriteFrame* frame) {
    if (!frame) return;
    OWTexture2D* tex = frame->texture();
    const GLuint current = texture_ ? texture_->name() : 0;
    // A frame without a texture still clears the current one through setTexture(nullptr).
    if (!tex || tex->name() != current) setTexture(tex);
}

void OWParticleSystemQuad::updateQuadWithParticle(sOWParticle* p, CGPoint pos) {
    owV2F_C4B_T2F_Quad& q = quads_[particleIdx_];
    const owColor4B c{colorByte(p->color.r), colorByte(p->color.g), colorByte(p->color.b),
                      colorByte(p->color.a)};
    q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = c;

    // The quad is centred on pos with half the particle's size on each side.
    const float h = p->size / 2;
    if (p->rotation == 0) {
        q.bl.vertices = owVertex2F{pos.x - h, pos.y - h};
        q.br.vertices = owVertex2F{pos.x + h, pos.y - h};
        q.tl.vertices = owVertex2F{pos.x - h, pos.y + h};
        q.tr.vertices = owVertex2F{pos.x + h, pos.y + h};
    } else {
        // The corners turn by minus the rotation. For a rotation of 90, the corner (h, -h) goes to
        // (-h, -h).
        const float a = OW_DEGREES_TO_RADIANS(-p->rotation);
        const float ca = std::cos(a), sa = std::sin(a);
        auto corner = [&](float ox, float oy) { return owVertex2F{pos.x + ox * ca - oy * sa, pos.y + ox * sa + oy * ca}; };
        q.bl.vertices = corner(-h, -h);
        q.br.vertices = corner(h, -h);
        q.tl.vertices = corner(-h, h);
        q.tr.vertices = corner(h, h);
    }
}

void OWParticleSystemQuad::postStep() {
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    // The live quads form a prefix of quads_, so one upload of particleCount_ quads covers them.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(owV2F_C4B_T2F_Quad) * particleCount_), quads_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OWParticleSystemQuad::draw() {
    OWNode::draw();
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    constexpr GLsizei stride = sizeof(owV2F_C4B_T2F);
    static_assert(stride == 20, "a quad vertex is 20 bytes");
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(owV2F_C4B_T2F, vertices)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(owV2F_C4B_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(owV2F_C4B_T2F, texCoords)));
    const bool newBlend = !(blendFunc_.src == OW_BLEND_SRC && blendFunc_.dst == OW_BLEND_DST);
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    // Six indices are drawn per particle of the last pass; a count of 0 draws nothing.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleIdx_ * 6), GL_UNSIGNED_SHORT, indices_);
    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
