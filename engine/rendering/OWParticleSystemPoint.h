// Particles drawn as point sprites of the particle's size and colour, each
// showing the whole texture (rotation is not drawn), from a GL vertex buffer
// with a point-size array.
#pragma once

#include <cstdint>
#include <string>

#include "OWParticleSystem.h"

class OWParticleSystemPoint : public OWParticleSystem {
public:
    // A new autoreleased point-drawn system from a description file, or nullptr.
    static OWParticleSystemPoint* particleWithFile(const std::string& path);

    OWParticleSystemPoint() = default;
    ~OWParticleSystemPoint() override;

    bool initWithTotalParticles(uint32_t numberOfParticles) override;
    std::string className() const override { return "OWParticleSystemPoint"; }

    void updateQuadWithParticle(sOWParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;

    // Passed on unchanged (points show no rotation).
    void setStartSpin(float v) override { OWParticleSystem::setStartSpin(v); }
    void setStartSpinVar(float v) override { OWParticleSystem::setStartSpinVar(v); }
    void setEndSpin(float v) override { OWParticleSystem::setEndSpin(v); }
    void setEndSpinVar(float v) override { OWParticleSystem::setEndSpinVar(v); }
    void setStartSize(float v) override { OWParticleSystem::setStartSize(v); }
    void setEndSize(float v) override { OWParticleSystem::setEndSize(v); }

    const owPointSprite* vertices() const { return vertices_; }

protected:
    owPointSprite* vertices_ = nullptr;
    GLuint verticesID_ = 0;
};
