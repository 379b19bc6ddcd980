/*
 * Draws particles as point sprites. initWithTotalParticles allocates one owPointSprite per
 * particle and a GL array buffer of the same size. During update, the hook writes each live
 * particle into the sprite at its slot, and postStep uploads the live prefix to the buffer. draw
 * sets up point-sprite state, draws the particles of the last pass and undoes the state it
 * changed.
 */
#include "OWParticleSystemPoint.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "OWTexture2D.h"

OWParticleSystemPoint* OWParticleSystemPoint::particleWithFile(const std::string& path) {
    return owMake(new OWParticleSystemPoint, [&](OWParticleSystemPoint* p) { return p->initWithFile(path); });
}

OWParticleSystemPoint::~OWParticleSystemPoint() {
    std::free(vertices_);
    // The buffer is deleted only if one was generated.
    if (verticesID_) glDeleteBuffers(1, &verticesID_);
}

bool OWParticleSystemPoint::initWithTotalParticles(uint32_t n) {
    // The base call validates n and allocates the particle array first; the sprite array is then
    // sized to the same capacity.
    if (!OWParticleSystem::initWithTotalParticles(n)) return false;
    std::free(vertices_);
    vertices_ = static_cast<owPointSprite*>(std::malloc(sizeof(owPointSprite) * n));
    if (!vertices_) {
        std::fprintf(stderr, "Orbweave: Particle system: not enough memory\n");
        return false;
    }
    // On re-initialisation the buffer is reused, and glBufferData resizes it to n sprites.
    if (!verticesID_) glGenBuffers(1, &verticesID_);
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(owPointSprite) * n), vertices_, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void OWParticleSystemPoint::updateQuadWithParticle(sOWParticle* p, CGPoint pos) {
    // The sprite slot matches the particle's slot in particles_.
    owPointSprite& v = vertices_[particleIdx_];
    v.pos = owVertex2F{pos.x, pos.y};
    v.size = p->size;
    v.colors = owColor4B{colorByte(p->color.r), colorByte(p->color.g), colorByte(p->color.b),
                         colorByte(p->color.a)};
}

void OWParticleSystemPoint::postStep() {
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    // Only the first particleCount_ sprites are uploaded; after a complete pass that equals
    // particleIdx_.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(owPointSprite) * particleCount_), vertices_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OWParticleSystemPoint::draw() {
    OWNode::draw();
    // With nothing drawn in the last pass, the GL state is left untouched.
    if (particleIdx_ == 0) return;
    // Point sprites get their texture coordinates from GL_COORD_REPLACE_OES, so the texture
    // coordinate array is turned off.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    glEnable(GL_POINT_SPRITE_OES);
    glTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);

    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    constexpr GLsizei stride = sizeof(owPointSprite);
    static_assert(stride == 16, "a point is 16 bytes");
    // These are offsets into the bound buffer, not client pointers.
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(owPointSprite, pos)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(owPointSprite, colors)));
    glEnableClientState(GL_POINT_SIZE_ARRAY_OES);
    glPointSizePointerOES(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(owPointSprite, size)));

    // The blend is set only when it differs from the engine default, and it is restored right
    // after drawing.
    const bool newBlend = !(blendFunc_.src == OW_BLEND_SRC && blendFunc_.dst == OW_BLEND_DST);
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(particleIdx_));
    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_POINT_SIZE_ARRAY_OES);
    glDisable(GL_POINT_SPRITE_OES);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}
