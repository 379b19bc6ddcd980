/*
 * Makes a default particle image and texture, and eleven preset effects. Each preset is one row of
 * constants in a Preset record. The macro defines node(), init() and initWithTotalParticles() for
 * each class. init() passes the preset's capacity, and initWithTotalParticles() sets up the quad
 * system and then calls apply(), which copies the preset into it. apply() reads the window size
 * from the director at that moment, so positions do not follow later window changes.
 */
#include "OWParticleExamples.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "OWDirector.h"
#include "OWImage.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

OWImage* owParticleDefaultImage() {
    constexpr int kSide = 32;
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Maps pixel centres to [-1, 1] around the image centre. For x = 0, dx = (0.5 - 16) /
            // 16 ≈ -0.97.
            const float dx = (x + 0.5f - kSide / 2.f) / (kSide / 2.f);
            const float dy = (y + 0.5f - kSide / 2.f) / (kSide / 2.f);
            // Clamping at 1 gives every pixel outside the inscribed circle, such as the corners,
            // zero alpha.
            const float d = std::min(1.f, std::sqrt(dx * dx + dy * dy));
            // A bright core that fades out smoothly to nothing at the rim.
            const float t = 1.f - d;
            // Smoothstep of t: a is 0 at the rim, 1 at the centre and 0.5 halfway, since t = 0.5
            // gives 0.25 * 2 = 0.5.
            const float a = t * t * (3.f - 2.f * t);
            uint8_t* px = &rgba[std::size_t(y * kSide + x) * 4];
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<uint8_t>(std::lround(a * 255.f));
        }
    auto* image = new OWImage;
    if (!image->initWithPixels(kSide, kSide, rgba.data(), true, kOWImageAlphaLast)) {
        image->release();
        return nullptr;
    }
    return image;
}

OWTexture2D* owParticleDefaultTexture() {
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    // If addImage yields a texture for "fire.png", that texture is used. Only otherwise is the
    // generated image made and cached under that key.
    if (OWTexture2D* t = cache->addImage("fire.png")) return t;
    // adopt takes over the image's initial count, so this function's reference is released when it
    // returns.
    OWRef<OWImage> image = OWRef<OWImage>::adopt(owParticleDefaultImage());
    return image ? cache->addCGImage(image, "fire.png") : nullptr;
}

namespace {

// Selects how apply() sets the emission rate: capacity over life, capacity over duration, or
// fixedRate.
enum class Rate { PerLife, PerDuration, Fixed };

// The tables below fill these fields by position, in this declared order. position and posVar are
// functions of the window size. blendBeforeTexture decides whether additive blending is set before
// or after the texture.
struct Preset {
    uint32_t capacity;
    float duration;
    CGPoint gravity;
    float speed, speedVar, radialAccel, radialAccelVar, tangentialAccel, tangentialAccelVar, angle, angleVar;
    CGPoint (*position)(CGSize win);
    CGPoint (*posVar)(CGSize win);
    float life, lifeVar, startSize, startSizeVar;
    Rate rate;
    float fixedRate;
    owColor4F startColor, startColorVar, endColor, endColorVar;
    bool additive;
    bool blendBeforeTexture;
};

CGPoint centre(CGSize w) { return CGPointMake(w.width / 2, w.height / 2); }
CGPoint none(CGSize) { return CGPointZero; }

constexpr owColor4F kNone{0, 0, 0, 0};

const Preset kFireworks{1500, -1, {0, -90}, 180, 50, 0, 0, 0, 0, 90, 20, centre, none, 3.5f, 1, 8, 2, Rate::PerLife, 0,
                        {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f},
                        {0.1f, 0.1f, 0.1f, 0.2f}, false, false};
const Preset kFire{250, -1, {0, 0}, 60, 20, 0, 0, 0, 0, 90, 10,
                   [](CGSize w) { return CGPointMake(w.width / 2, 60); }, [](CGSize) { return CGPointMake(40, 20); },
                   3, 0.25f, 54, 10, Rate::PerLife, 0, {0.76f, 0.25f, 0.12f, 1.0f}, kNone, {0, 0, 0, 1.0f}, kNone,
                   true, false};
const Preset kSun{350, -1, {0, 0}, 20, 5, 0, 0, 0, 0, 90, 360, centre, none, 1, 0.5f, 30, 10, Rate::PerLife, 0,
                  {0.76f, 0.25f, 0.12f, 1.0f}, kNone, {0, 0, 0, 1.0f}, kNone, true, true};
const Preset kGalaxy{200, -1, {0, 0}, 60, 10, -80, 0, 80, 0, 90, 360, centre, none, 4, 1, 37, 10, Rate::PerLife, 0,
                     {0.12f, 0.25f, 0.76f, 1.0f}, kNone, {0, 0, 0, 1.0f}, kNone, true, false};
const Preset kFlower{250, -1, {0, 0}, 80, 10, -60, 0, 15, 0, 90, 360, centre, none, 4, 1, 30, 10, Rate::PerLife, 0,
                     {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1.0f}, kNone, true, false};
const Preset kMeteor{150, -1, {-200, 200}, 15, 5, 0, 0, 0, 0, 90, 360, centre, none, 2, 1, 60, 10, Rate::PerLife, 0,
                     {0.2f, 0.4f, 0.7f, 1.0f}, {0, 0, 0.2f, 0.1f}, {0, 0, 0, 1.0f}, kNone, true, false};
const Preset kSpiral{500, -1, {0, 0}, 150, 0, -380, 0, 45, 0, 90, 0, centre, none, 12, 0, 20, 0, Rate::PerLife, 0,
                     {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0},
                     false, false};
// Explosion is the only PerDuration preset. With 700 particles and duration 0.1 its rate is 7000
// per second, so the whole capacity is emitted within the duration.
const Preset kExplosion{700, 0.1f, {0, 0}, 70, 40, 0, 0, 0, 0, 90, 360, centre, none, 5, 2, 15, 10, Rate::PerDuration,
                        0, {0.7f, 0.1f, 0.2f, 1.0f}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0},
                        {0.5f, 0.5f, 0.5f, 0}, false, false};
const Preset kSmoke{200, -1, {0, 0}, 25, 10, 0, 0, 0, 0, 90, 5, [](CGSize w) { return CGPointMake(w.width / 2, 0); },
                    [](CGSize) { return CGPointMake(20, 0); }, 4, 1, 60, 10, Rate::PerLife, 0,
                    {0.8f, 0.8f, 0.8f, 1.0f}, {0.02f, 0.02f, 0.02f, 0}, {0, 0, 0, 1.0f}, kNone, false, false};
// Snow and rain use fixed rates, 10 and 20 per second, whatever capacity they are given.
const Preset kSnow{700, -1, {0, -1}, 5, 1, 0, 1, 0, 1, -90, 5,
                   [](CGSize w) { return CGPointMake(w.width / 2, w.height + 10); },
                   [](CGSize w) { return CGPointMake(w.width / 2, 0); }, 45, 15, 10, 5, Rate::Fixed, 10,
                   {1, 1, 1, 1}, kNone, {1, 1, 1, 0}, kNone, false, false};
const Preset kRain{1000, -1, {10, -10}, 130, 30, 0, 1, 0, 1, -90, 5,
                   [](CGSize w) { return CGPointMake(w.width / 2, w.height); },
                   [](CGSize w) { return CGPointMake(w.width / 2, 0); }, 4.5f, 0, 4, 2, Rate::Fixed, 20,
                   {0.7f, 0.8f, 1.0f, 1.0f}, kNone, {0.7f, 0.8f, 1.0f, 0.5f}, kNone, false, false};

// n is the capacity the system was given, so PerLife rates scale with it. For kFire with n = 250
// and life 3 the rate is about 83.3 per second, and 83.3 × 3 equals the capacity once the system
// fills.
void apply(OWParticleSystemQuad* s, const Preset& p, uint32_t n) {
    s->setDuration(p.duration);
    // Every preset uses gravity mode, and the radius-mode parameters are never set.
    s->setEmitterMode(kOWParticleModeGravity);
    s->setGravity(p.gravity);
    s->setSpeed(p.speed);
    s->setSpeedVar(p.speedVar);
    s->setRadialAccel(p.radialAccel);
    s->setRadialAccelVar(p.radialAccelVar);
    s->setTangentialAccel(p.tangentialAccel);
    s->setTangentialAccelVar(p.tangentialAccelVar);
    s->setAngle(p.angle);
    s->setAngleVar(p.angleVar);
    const CGSize win = OWDirector::sharedDirector()->winSize();
    s->setPosition(p.position(win));
    s->setPosVar(p.posVar(win));
    s->setLife(p.life);
    s->setLifeVar(p.lifeVar);
    s->setStartSize(p.startSize);
    s->setStartSizeVar(p.startSizeVar);
    // Setting the end size to this constant makes particles keep their birth size.
    s->setEndSize(kOWParticleStartSizeEqualToEndSize);
    switch (p.rate) {
    // Every PerLife preset has a positive life, so this division always has a nonzero divisor.
    case Rate::PerLife: s->setEmissionRate(static_cast<float>(n) / p.life); break;
    case Rate::PerDuration: s->setEmissionRate(static_cast<float>(n) / p.duration); break;
    case Rate::Fixed: s->setEmissionRate(p.fixedRate); break;
    }
    s->setStartColor(p.startColor);
    s->setStartColorVar(p.startColorVar);
    s->setEndColor(p.endColor);
    s->setEndColorVar(p.endColorVar);
    // Only kSun has blendBeforeTexture set, so it alone sets additive blending before the texture
    // is assigned; every other preset sets it afterwards.
    if (p.blendBeforeTexture) s->setBlendAdditive(p.additive);
    s->setTexture(owParticleDefaultTexture());
    if (!p.blendBeforeTexture) s->setBlendAdditive(p.additive);
}

}  // namespace

// Defines the three members declared by OW_PARTICLE_PRESET for one class. node() builds through
// owMake, init() uses the preset's capacity, and initWithTotalParticles() applies the preset only
// after the base setup succeeds. A capacity chosen by the caller therefore still gets the preset's
// parameters.
#define OW_PARTICLE_PRESET_IMPL(Name, values)                                                      \
    Name* Name::node() {                                                                          \
        return owMake(new Name, [](Name* p) { return p->init(); });                               \
    }                                                                                             \
    bool Name::init() { return initWithTotalParticles(values.capacity); }                         \
    bool Name::initWithTotalParticles(uint32_t n) {                                               \
        if (!OWParticleSystemQuad::initWithTotalParticles(n)) return false;                       \
        apply(this, values, n);                                                                   \
        return true;                                                                              \
    }

// Expands once per preset class, binding each class to its row of constants.
OW_PARTICLE_PRESET_IMPL(OWParticleFireworks, kFireworks)
OW_PARTICLE_PRESET_IMPL(OWParticleFire, kFire)
OW_PARTICLE_PRESET_IMPL(OWParticleSun, kSun)
OW_PARTICLE_PRESET_IMPL(OWParticleGalaxy, kGalaxy)
OW_PARTICLE_PRESET_IMPL(OWParticleFlower, kFlower)
OW_PARTICLE_PRESET_IMPL(OWParticleMeteor, kMeteor)
OW_PARTICLE_PRESET_IMPL(OWParticleSpiral, kSpiral)
OW_PARTICLE_PRESET_IMPL(OWParticleExplosion, kExplosion)
OW_PARTICLE_PRESET_IMPL(OWParticleSmoke, kSmoke)
OW_PARTICLE_PRESET_IMPL(OWParticleSnow, kSnow)
OW_PARTICLE_PRESET_IMPL(OWParticleRain, kRain)
