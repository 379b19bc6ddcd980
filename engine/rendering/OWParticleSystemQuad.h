// Particles drawn as textured, coloured squares of the particle's size,
// turned by its rotation: one quad per particle slot in a GL vertex buffer,
// two triangles each, all live quads in one indexed draw of one texture.
// Only the live quads are uploaded, once per pass.
//
// Indices are 16 bits wide, so a quad system holds at most 16384 particles;
// larger capacities are refused (a description asking for more is clamped).
#pragma once

#include <cstdint>
#include <string>

#include "OWParticleSystem.h"

class OWSpriteFrame;

class OWParticleSystemQuad : public OWParticleSystem {
public:
    static constexpr uint32_t kMaxQuadParticles = 16384;

    // A new autoreleased quad-drawn system from a description file, or nullptr.
    static OWParticleSystemQuad* particleWithFile(const std::string& path);

    OWParticleSystemQuad() = default;
    ~OWParticleSystemQuad() override;

    bool initWithTotalParticles(uint32_t numberOfParticles) override;
    uint32_t maxTotalParticles() const override { return kMaxQuadParticles; }
    std::string className() const override { return "OWParticleSystemQuad"; }

    // Every quad slot shows this rectangle (points) of the current texture.
    void initTexCoordsWithRect(CGRect rect);
    // Takes the texture (when it is another GL texture) and shows `rect` of it.
    void setTexture(OWTexture2D* texture, CGRect rect);
    // The whole texture.
    void setTexture(OWTexture2D* texture) override;
    // The whole texture of the frame, when it is not the current one.
    void setDisplayFrame(OWSpriteFrame* frame);
    void initIndices();

    void updateQuadWithParticle(sOWParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;

    const owV2F_C4B_T2F_Quad* quads() const { return quads_; }
    const uint16_t* indices() const { return indices_; }

protected:
    owV2F_C4B_T2F_Quad* quads_ = nullptr;
    uint16_t* indices_ = nullptr;
    GLuint quadsID_ = 0;
};
