// The particle emitter: a node with a fixed-capacity array of particle
// records that emits new particles at a steady rate while it is active,
// advances every live particle once per frame under one of two motion models
// (gravity: velocity, gravity, radial and tangential acceleration; radius:
// particles circling the node's origin on a shrinking or growing radius),
// and hands each live particle, with the position to draw it at, to a
// renderer hook. This class draws nothing; OWParticleSystemQuad and
// OWParticleSystemPoint do.
//
// Parameters in points (emission origin and spread, speed, accelerations,
// radii, sizes) become pixels at emission; gravity is applied as given.
// Spreads are drawn from the C library's random(), unseeded here
// (owRandomSeedAll in OWRandom.h seeds it with the engine's own source).
//
// A system is configured in code or from a particle description file
// (OWParticleDescription.h names the keys and the checks).
#pragma once

#include <cstdint>
#include <string>

#include "OWNode.h"
#include "OWTexture2D.h"
#include "OWTextureProtocol.h"
#include "owTypes.h"

class OWPlistValue;
struct OWParticleDescription;

// Emitting without end.
inline constexpr float kOWParticleDurationInfinity = -1.f;
// endSize: the size stays at the start size.
inline constexpr float kOWParticleStartSizeEqualToEndSize = -1.f;
// endRadius: the radius stays at the start radius.
inline constexpr float kOWParticleStartRadiusEqualToEndRadius = -1.f;

// Motion models.
inline constexpr int32_t kOWParticleModeGravity = 0;
inline constexpr int32_t kOWParticleModeRadius = 1;

// Position types: how particles follow a moving emitter.
// Free: they stay at their world emission point when the emitter or any ancestor moves.
inline constexpr int32_t kOWPositionTypeFree = 0;
// Relative: they stay when the emitter moves in its parent, and move with the parent.
inline constexpr int32_t kOWPositionTypeRelative = 1;
// Grouped: they move with the emitter.
inline constexpr int32_t kOWPositionTypeGrouped = 2;

// One particle; positions and sizes in pixels, rates per second.
struct sOWParticle {
    CGPoint position;         // in the emitter's space
    CGPoint emitterPosition;  // the reference point at emission (free and relative types)
    owColor4F color;
    owColor4F colorRate;
    float size = 0;
    float sizeRate = 0;
    float rotation = 0;  // degrees
    float rotationRate = 0;
    float remainingLife = 0;  // seconds; dies when no longer above 0
    struct {
        struct {
            CGPoint velocity;
            float radialAccel = 0;
            float tangentialAccel = 0;
        } A;  // gravity mode
        struct {
            float angle = 0;         // radians
            float angularSpeed = 0;  // radians per second
            float radius = 0;
            float radiusRate = 0;
        } B;  // radius mode
    } mode;
};

class OWParticleSystem : public OWNode, public OWTextureProtocol {
public:
    // The largest capacity this class takes (renderers may take fewer).
    static constexpr uint32_t kMaxTotalParticles = 65536;

    // A new autoreleased system from a description file, or nullptr.
    static OWParticleSystem* particleWithFile(const std::string& path);

    OWParticleSystem() = default;
    ~OWParticleSystem() override;

    // Not an initialiser of this class: answers false. Subclasses with a
    // default capacity override it.
    bool init() override;
    // Reads the description file (a path in the bundle, or absolute).
    virtual bool initWithFile(const std::string& path);
    // Configures the system from a description; `source` names it in messages.
    virtual bool initWithDictionary(const OWPlistValue& dictionary, const std::string& source = std::string());
    // The designated initialiser. Refuses 0 particles and more than
    // maxTotalParticles().
    virtual bool initWithTotalParticles(uint32_t numberOfParticles);

    // The largest capacity the class takes.
    virtual uint32_t maxTotalParticles() const { return kMaxTotalParticles; }

    std::string className() const override { return "OWParticleSystem"; }

    // Emits one particle into slot particleCount; false when full.
    bool addParticle();
    // Fills a newly emitted particle.
    virtual void initParticle(sOWParticle* particle);
    // Ends emission; live particles live out their lives.
    void stopSystem();
    // Restarts emission and kills every live particle (in the next pass).
    void resetSystem();
    bool isFull() const { return particleCount_ == totalParticles_; }

    // The per-frame step: emission, then every live particle advanced and
    // handed to the renderer.
    void update(owSeconds dt) override;
    // The renderer hook, once per live particle per pass (position in pixels).
    virtual void updateQuadWithParticle(sOWParticle* particle, CGPoint newPosition) { (void)particle, (void)newPosition; }
    // The renderer hook after each complete pass.
    virtual void postStep() {}

    // OWTextureProtocol
    OWTexture2D* texture() const override { return texture_.get(); }
    // Holds the texture; a texture without premultiplied alpha turns the
    // default blend into (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
    void setTexture(OWTexture2D* texture) override;
    owBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(owBlendFunc blendFunc) override { blendFunc_ = blendFunc; }
    // Additive: (GL_SRC_ALPHA, GL_ONE).
    void setBlendAdditive(bool additive);
    bool blendAdditive() const;

    // ---- Mode parameters: the two modes share storage, so a gravity-mode
    // setter changes the radius-mode value kept in the same place. ----
    float tangentialAccel() const { return mode_[kTangential]; }
    void setTangentialAccel(float v) { mode_[kTangential] = v; }
    float tangentialAccelVar() const { return mode_[kTangentialVar]; }
    void setTangentialAccelVar(float v) { mode_[kTangentialVar] = v; }
    float radialAccel() const { return mode_[kRadial]; }
    void setRadialAccel(float v) { mode_[kRadial] = v; }
    float radialAccelVar() const { return mode_[kRadialVar]; }
    void setRadialAccelVar(float v) { mode_[kRadialVar] = v; }
    CGPoint gravity() const { return CGPointMake(mode_[kGravityX], mode_[kGravityY]); }
    void setGravity(CGPoint g) { mode_[kGravityX] = g.x, mode_[kGravityY] = g.y; }
    float speed() const { return mode_[kSpeed]; }
    void setSpeed(float v) { mode_[kSpeed] = v; }
    float speedVar() const { return mode_[kSpeedVar]; }
    void setSpeedVar(float v) { mode_[kSpeedVar] = v; }
    float startRadius() const { return mode_[kStartRadius]; }
    void setStartRadius(float v) { mode_[kStartRadius] = v; }
    float startRadiusVar() const { return mode_[kStartRadiusVar]; }
    void setStartRadiusVar(float v) { mode_[kStartRadiusVar] = v; }
    float endRadius() const { return mode_[kEndRadius]; }
    void setEndRadius(float v) { mode_[kEndRadius] = v; }
    float endRadiusVar() const { return mode_[kEndRadiusVar]; }
    void setEndRadiusVar(float v) { mode_[kEndRadiusVar] = v; }
    float rotatePerSecond() const { return mode_[kRotatePerSecond]; }
    void setRotatePerSecond(float v) { mode_[kRotatePerSecond] = v; }
    float rotatePerSecondVar() const { return mode_[kRotatePerSecondVar]; }
    void setRotatePerSecondVar(float v) { mode_[kRotatePerSecondVar] = v; }

    // ---- Plain properties ----
    bool active() const { return active_; }
    float duration() const { return duration_; }
    void setDuration(float v) { duration_ = v; }
    float elapsed() const { return elapsed_; }
    CGPoint sourcePosition() const { return sourcePosition_; }
    void setSourcePosition(CGPoint p) { sourcePosition_ = p; }
    CGPoint posVar() const { return posVar_; }
    void setPosVar(CGPoint p) { posVar_ = p; }
    uint32_t particleCount() const { return particleCount_; }
    float life() const { return life_; }
    void setLife(float v) { life_ = v; }
    float lifeVar() const { return lifeVar_; }
    void setLifeVar(float v) { lifeVar_ = v; }
    float angle() const { return angle_; }
    void setAngle(float v) { angle_ = v; }
    float angleVar() const { return angleVar_; }
    void setAngleVar(float v) { angleVar_ = v; }
    owColor4F startColor() const { return startColor_; }
    void setStartColor(owColor4F c) { startColor_ = c; }
    owColor4F startColorVar() const { return startColorVar_; }
    void setStartColorVar(owColor4F c) { startColorVar_ = c; }
    owColor4F endColor() const { return endColor_; }
    void setEndColor(owColor4F c) { endColor_ = c; }
    owColor4F endColorVar() const { return endColorVar_; }
    void setEndColorVar(owColor4F c) { endColorVar_ = c; }
    float startSpin() const { return startSpin_; }
    virtual void setStartSpin(float v) { startSpin_ = v; }
    float startSpinVar() const { return startSpinVar_; }
    virtual void setStartSpinVar(float v) { startSpinVar_ = v; }
    float endSpin() const { return endSpin_; }
    virtual void setEndSpin(float v) { endSpin_ = v; }
    float endSpinVar() const { return endSpinVar_; }
    virtual void setEndSpinVar(float v) { endSpinVar_ = v; }
    float emissionRate() const { return emissionRate_; }
    void setEmissionRate(float v) { emissionRate_ = v; }
    uint32_t totalParticles() const { return totalParticles_; }
    // The cap on live particles; never above the capacity the system was
    // made with (a larger value is clamped to it).
    void setTotalParticles(uint32_t n) { totalParticles_ = n < capacity_ ? n : capacity_; }
    // The size of the particle array.
    uint32_t capacity() const { return capacity_; }
    float startSize() const { return startSize_; }
    virtual void setStartSize(float v) { startSize_ = v; }
    float startSizeVar() const { return startSizeVar_; }
    void setStartSizeVar(float v) { startSizeVar_ = v; }
    float endSize() const { return endSize_; }
    virtual void setEndSize(float v) { endSize_ = v; }
    float endSizeVar() const { return endSizeVar_; }
    void setEndSizeVar(float v) { endSizeVar_ = v; }
    int32_t positionType() const { return positionType_; }
    void setPositionType(int32_t t) { positionType_ = t; }
    bool autoRemoveOnFinish() const { return autoRemoveOnFinish_; }
    void setAutoRemoveOnFinish(bool v) { autoRemoveOnFinish_ = v; }
    int32_t emitterMode() const { return emitterMode_; }
    void setEmitterMode(int32_t m) { emitterMode_ = m; }
    float emitCounter() const { return emitCounter_; }
    // The particle being processed by a pass; after a pass, the number handed to the renderer.
    uint32_t particleIdx() const { return particleIdx_; }
    // The particle records (the first particleCount are live).
    const sOWParticle* particles() const { return particles_; }

protected:
    // A colour channel as a byte: times 255, toward zero, held in 0..255 so
    // that a channel a rounding step outside 0..1 never wraps around.
    static uint8_t colorByte(float c) {
        const int v = static_cast<int>(c * 255.f);
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    // The reference point of the position types, in pixels: free, the
    // node's origin in world space; relative, its position; else (0, 0).
    CGPoint referencePoint();
    // Applies a description read by owReadParticleDescription.
    void applyDescription(const OWParticleDescription& d, const std::string& source);

    // Indices into the shared mode storage.
    enum : int {
        kGravityX = 0, kGravityY = 1, kSpeed = 2, kSpeedVar = 3, kTangential = 4, kTangentialVar = 5,
        kRadial = 6, kRadialVar = 7,
        kStartRadius = 0, kStartRadiusVar = 1, kEndRadius = 2, kEndRadiusVar = 3, kRotatePerSecond = 4,
        kRotatePerSecondVar = 5,
    };

    bool active_ = false;
    float duration_ = 0;
    float elapsed_ = 0;
    CGPoint sourcePosition_;
    CGPoint posVar_;
    float angle_ = 0, angleVar_ = 0;
    int32_t emitterMode_ = 0;
    float mode_[8] = {};
    float startSize_ = 0, startSizeVar_ = 0, endSize_ = 0, endSizeVar_ = 0;
    float life_ = 0, lifeVar_ = 0;
    owColor4F startColor_, startColorVar_, endColor_, endColorVar_;
    float startSpin_ = 0, startSpinVar_ = 0, endSpin_ = 0, endSpinVar_ = 0;
    sOWParticle* particles_ = nullptr;
    uint32_t totalParticles_ = 0;
    uint32_t particleCount_ = 0;
    float emissionRate_ = 0;
    float emitCounter_ = 0;
    OWRef<OWTexture2D> texture_;
    owBlendFunc blendFunc_;
    int32_t positionType_ = 0;
    bool autoRemoveOnFinish_ = false;
    uint32_t particleIdx_ = 0;
    uint32_t capacity_ = 0;
};
