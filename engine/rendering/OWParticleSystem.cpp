/*
 * Runs the emitter: it reads a description file into a plist and then into a description,
 * allocates the particle array, copies the settings in and looks up a texture, and then steps
 * every frame. Each update emits particles at a steady rate into the first free slot, then
 * advances each live particle and hands it to the renderer hook. A dead particle is removed by
 * moving the last live record into its slot. particles_ holds the live records in its first
 * particleCount_ slots. particleIdx_ is the cursor that renderer subclasses use to index their own
 * vertex arrays. initWithTotalParticles must succeed before a description is applied or update
 * runs, because it allocates particles_ and resets the defaults.
 */
#include "OWParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWParticleDescription.h"
#include "OWPropertyList.h"
#include "OWRandom.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

namespace {

// A spread factor from the C library's random() (0 .. 2^31 - 1): the number
// as a float times 2^-30, less 1, so in [-1, 1] (the float conversion may
// round the top value up to exactly 1). Nothing here seeds it; a program
// that seeds srandom (or calls owRandomSeedAll) gets the same particles again.
float spread() { return static_cast<float>(::random()) * (1.0f / 1073741824.0f) - 1.0f; }

}  // namespace

OWParticleSystem* OWParticleSystem::particleWithFile(const std::string& path) {
    // The lambda runs initWithFile on the new object, so the description's capacity decides the
    // array size.
    return owMake(new OWParticleSystem, [&](OWParticleSystem* p) { return p->initWithFile(path); });
}

// particles_ comes from calloc in initWithTotalParticles; if the system was never initialised it
// is still nullptr, and free does nothing with it.
OWParticleSystem::~OWParticleSystem() { std::free(particles_); }

bool OWParticleSystem::init() { return false; }

bool OWParticleSystem::initWithFile(const std::string& path) {
    const std::string full = OWFileUtils::fullPathFromRelativePath(path);
    std::string error;
    std::optional<OWPlistValue> dict = OWPlistReadFile(full, &error);
    if (!dict) {
        std::fprintf(stderr, "Particle system: %s: cannot be read (%s)\n", path.c_str(), error.c_str());
        return false;
    }
    // The path as given, not the full path, becomes the source that messages name.
    return initWithDictionary(*dict, path);
}

bool OWParticleSystem::initWithDictionary(const OWPlistValue& dictionary, const std::string& source) {
    OWParticleDescription d;
    // The capacity check uses the virtual maxTotalParticles(), so a renderer's lower limit
    // applies. The array is allocated before the settings are applied because
    // initWithTotalParticles resets blendFunc_, emitterMode_ and the position type, and the
    // description must override those defaults.
    if (!owReadParticleDescription(dictionary, maxTotalParticles(), source, &d)) return false;
    if (!initWithTotalParticles(d.maxParticles)) return false;
    applyDescription(d, source);
    return true;
}

void OWParticleSystem::applyDescription(const OWParticleDescription& d, const std::string& source) {
    angle_ = d.angle;
    angleVar_ = d.angleVar;
    duration_ = d.duration;
    blendFunc_ = d.blendFunc;
    startColor_ = d.startColor;
    startColorVar_ = d.startColorVar;
    endColor_ = d.endColor;
    endColorVar_ = d.endColorVar;
    startSize_ = d.startSize;
    startSizeVar_ = d.startSizeVar;
    endSize_ = d.endSize;
    endSizeVar_ = d.endSizeVar;
    // This is the node's own position, not sourcePosition_, which stays the offset particles are
    // emitted around.
    setPosition(d.position);
    posVar_ = d.posVar;
    startSpin_ = d.startSpin;
    startSpinVar_ = d.startSpinVar;
    endSpin_ = d.endSpin;
    endSpinVar_ = d.endSpinVar;
    emitterMode_ = d.emitterMode;
    // Only the chosen mode's parameters are written, because both modes share the slots of mode_:
    // for example setStartRadius writes the same slot as the gravity x component.
    if (emitterMode_ == kOWParticleModeGravity) {
        setGravity(d.gravity);
        setSpeed(d.speed);
        setSpeedVar(d.speedVar);
        setRadialAccel(d.radialAccel);
        setRadialAccelVar(d.radialAccelVar);
        setTangentialAccel(d.tangentialAccel);
        setTangentialAccelVar(d.tangentialAccelVar);
    } else if (emitterMode_ == kOWParticleModeRadius) {
        setStartRadius(d.startRadius);
        setStartRadiusVar(d.startRadiusVar);
        setEndRadius(d.endRadius);
        setEndRadiusVar(0);
        setRotatePerSecond(d.rotatePerSecond);
        setRotatePerSecondVar(d.rotatePerSecondVar);
    }
    life_ = d.life;
    lifeVar_ = d.lifeVar;
    // The rate is chosen so a full array is replaced over one life: 100 particles with a life of 2
    // s gives 50 particles per second.
    emissionRate_ = static_cast<float>(totalParticles_) / life_;

    // The texture: the named file through the shared cache, else the
    // embedded image, cached under the file name.
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    // An empty file name skips the cache and goes straight to the embedded image.
    OWTexture2D* tex = d.textureFileName.empty() ? nullptr : cache->addImage(d.textureFileName);
    if (!tex && !d.textureImageData.empty()) {
        OWRef<OWImage> image = OWRef<OWImage>::adopt(owDecodeParticleImage(d.textureImageData, source));
        if (image) {
            tex = cache->addCGImage(image, d.textureFileName);
            if (!tex)
                std::fprintf(stderr, "Particle system: %s: the embedded image makes no texture\n",
                             source.empty() ? "(description)" : source.c_str());
        }
    } else if (!tex) {
        std::fprintf(stderr, "Particle system: %s: no texture \"%s\" and no embedded image\n",
                     source.empty() ? "(description)" : source.c_str(), d.textureFileName.c_str());
    }
    // setTexture is virtual, so a renderer can recompute its texture coordinates. With no texture
    // found, the previous texture stays.
    if (tex) setTexture(tex);
}

bool OWParticleSystem::initWithTotalParticles(uint32_t numberOfParticles) {
    if (!OWNode::init()) return false;
    if (numberOfParticles == 0 || numberOfParticles > maxTotalParticles()) {
        std::fprintf(stderr, "Particle system: a capacity of %u particles is not supported (1 to %u)\n",
                     numberOfParticles, maxTotalParticles());
        return false;
    }
    // Any earlier array is freed so re-initialising doesn't leak. calloc zero-fills every record.
    std::free(particles_);
    particles_ = static_cast<sOWParticle*>(std::calloc(numberOfParticles, sizeof(sOWParticle)));
    if (!particles_) {
        std::fprintf(stderr, "Particle system: not enough memory\n");
        return false;
    }
    // The live cap starts at the full capacity; setTotalParticles can lower it later but never
    // raise it above capacity_.
    totalParticles_ = capacity_ = numberOfParticles;
    particleCount_ = 0;
    active_ = true;
    blendFunc_ = owBlendFunc{OW_BLEND_SRC, OW_BLEND_DST};
    positionType_ = kOWPositionTypeFree;
    emitterMode_ = kOWParticleModeGravity;
    autoRemoveOnFinish_ = false;
    scheduleUpdateWithPriority(1);
    return true;
}

bool OWParticleSystem::addParticle() {
    // isFull compares against totalParticles_, the current cap, which may be below the array size.
    if (isFull()) return false;
    // New particles always go into slot particleCount_, which keeps the live records contiguous at
    // the front.
    initParticle(&particles_[particleCount_]);
    ++particleCount_;
    return true;
}

void OWParticleSystem::initParticle(sOWParticle* p) {
    const float s = owContentScaleFactor;
    *p = sOWParticle{};

    // spread() lies in [-1, 1], so a life of 2 with a spread of 0.5 gives 1.5 to 2.5 seconds.
    // Negative results are held at 0.
    p->remainingLife = std::max(0.f, life_ + lifeVar_ * spread());
    // A particle born dead is removed in this pass before it is drawn; its
    // rates stay 0 instead of dividing by zero.
    const float life = p->remainingLife;
    // Rates are changes per second that reach the end value after exactly one life. For example,
    // alpha going from 1 to 0 over a 2 s life changes at -0.5 per second.
    auto rate = [life](float delta) { return life > 0 ? delta / life : 0.f; };

    const float px = sourcePosition_.x + posVar_.x * spread();
    const float py = sourcePosition_.y + posVar_.y * spread();
    // Points become pixels: at a scale of 2, an emission point of (10, 5) becomes (20, 10).
    p->position = CGPointMake(px * s, py * s);

    auto clamp01 = [](float v) { return std::clamp(v, 0.f, 1.f); };
    owColor4F start;
    // Each channel is held in 0..1, so a large spread can't push a colour out of range.
    start.r = clamp01(startColor_.r + startColorVar_.r * spread());
    start.g = clamp01(startColor_.g + startColorVar_.g * spread());
    start.b = clamp01(startColor_.b + startColorVar_.b * spread());
    start.a = clamp01(startColor_.a + startColorVar_.a * spread());
    owColor4F end;
    end.r = clamp01(endColor_.r + endColorVar_.r * spread());
    end.g = clamp01(endColor_.g + endColorVar_.g * spread());
    end.b = clamp01(endColor_.b + endColorVar_.b * spread());
    end.a = clamp01(endColor_.a + endColorVar_.a * spread());
    p->color = start;
    p->colorRate = owColor4F{rate(end.r - start.r), rate(end.g - start.g), rate(end.b - start.b), rate(end.a - start.a)};

    const float startSize = std::max(0.f, startSize_ + startSizeVar_ * spread()) * s;
    p->size = startSize;
    // The sentinel is tested on the configured endSize_, not on a spread value, so the size stays
    // fixed exactly when -1 was set.
    if (endSize_ == kOWParticleStartSizeEqualToEndSize) {
        p->sizeRate = 0;
    } else {
        const float endSize = std::max(0.f, endSize_ + endSizeVar_ * spread()) * s;
        p->sizeRate = rate(endSize - startSize);
    }

    const float startSpin = startSpin_ + startSpinVar_ * spread();
    const float endSpin = endSpin_ + endSpinVar_ * spread();
    p->rotation = startSpin;
    p->rotationRate = rate(endSpin - startSpin);

    // Grouped particles record no emitter position; theirs stays (0, 0) from the reset above, and
    // update adds no offset for them.
    if (positionType_ == kOWPositionTypeFree) {
        const CGPoint w = convertToWorldSpace(CGPointZero);
        p->emitterPosition = CGPointMake(w.x * s, w.y * s);
    } else if (positionType_ == kOWPositionTypeRelative) {
        p->emitterPosition = CGPointMake(position_.x * s, position_.y * s);
    }

    // One emission angle, converted from degrees to radians, serves as the velocity direction in
    // gravity mode and as the starting angle in radius mode.
    const float a = OW_DEGREES_TO_RADIANS(angle_ + angleVar_ * spread());
    if (emitterMode_ == kOWParticleModeGravity) {
        const float v = (speed() + speedVar() * spread()) * s;
        p->mode.A.velocity = CGPointMake(std::cos(a) * v, std::sin(a) * v);
        p->mode.A.radialAccel = (radialAccel() + radialAccelVar() * spread()) * s;
        p->mode.A.tangentialAccel = (tangentialAccel() + tangentialAccelVar() * spread()) * s;
    } else {
        const float r0 = (startRadius() + startRadiusVar() * spread()) * s;
        const float r1 = (endRadius() + endRadiusVar() * spread()) * s;
        p->mode.B.radius = r0;
        // With the end radius set to the sentinel, the radius stays at the start radius.
        p->mode.B.radiusRate = endRadius() == kOWParticleStartRadiusEqualToEndRadius ? 0.f : rate(r1 - r0);
        p->mode.B.angle = a;
        p->mode.B.angularSpeed = OW_DEGREES_TO_RADIANS(rotatePerSecond() + rotatePerSecondVar() * spread());
    }
}

void OWParticleSystem::stopSystem() {
    active_ = false;
    // Setting elapsed_ to duration_ makes the system read as finished. Clearing emitCounter_ keeps
    // a later restart from emitting a burst.
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void OWParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    // Particles aren't removed here: a remaining life of 0 fails the "above 0" test in the next
    // update pass, which removes them there.
    for (particleIdx_ = 0; particleIdx_ < particleCount_; ++particleIdx_) particles_[particleIdx_].remainingLife = 0;
}

CGPoint OWParticleSystem::referencePoint() {
    const float s = owContentScaleFactor;
    // This is the same point initParticle records as emitterPosition, so in update their
    // difference is how far the emitter has moved since each particle was born.
    if (positionType_ == kOWPositionTypeFree) {
        const CGPoint w = convertToWorldSpace(CGPointZero);
        return CGPointMake(w.x * s, w.y * s);
    }
    if (positionType_ == kOWPositionTypeRelative) return CGPointMake(position_.x * s, position_.y * s);
    return CGPointZero;
}

void OWParticleSystem::update(owSeconds dt) {
    if (active_ && emissionRate_ != 0) {
        // This is the time between two emissions. At 50 per second it is 0.02 s, so a dt of 0.05
        // emits two particles and carries 0.01 s over to the next frame.
        const float rate = 1.0f / emissionRate_;
        emitCounter_ += dt;
        while (particleCount_ < totalParticles_ && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        // A duration of -1 (infinite) never stops the system.
        if (duration_ != kOWParticleDurationInfinity && duration_ < elapsed_) stopSystem();
    }

    particleIdx_ = 0;
    const CGPoint current = referencePoint();
    const bool followsEmitter = positionType_ == kOWPositionTypeFree || positionType_ == kOWPositionTypeRelative;

    // The index moves forward only past a live particle. A dead slot receives the last record and
    // is examined again in the same pass, so every particle is stepped exactly once.
    while (particleIdx_ < particleCount_) {
        sOWParticle* p = &particles_[particleIdx_];
        p->remainingLife -= dt;
        if (p->remainingLife > 0) {
            if (emitterMode_ == kOWParticleModeGravity) {
                CGPoint u = CGPointZero;
                // u is the unit vector from the emitter's origin to the particle. At the origin u
                // stays zero, which avoids dividing by zero and drops both radial and tangential
                // acceleration.
                if (p->position.x != 0 || p->position.y != 0) {
                    const float len = std::sqrt(p->position.x * p->position.x + p->position.y * p->position.y);
                    u = CGPointMake(p->position.x / len, p->position.y / len);
                }
                const CGPoint radial = CGPointMake(u.x * p->mode.A.radialAccel, u.y * p->mode.A.radialAccel);
                // (-u.y, u.x) is u turned 90 degrees, so tangential acceleration pushes the
                // particle around the origin.
                const CGPoint tangential = CGPointMake(-u.y * p->mode.A.tangentialAccel, u.x * p->mode.A.tangentialAccel);
                // Gravity is added as stored, without the content scale.
                const float ax = radial.x + tangential.x + mode_[kGravityX];
                const float ay = radial.y + tangential.y + mode_[kGravityY];
                // Velocity is updated before position, so the new velocity moves the particle in
                // the same step.
                p->mode.A.velocity.x += ax * dt;
                p->mode.A.velocity.y += ay * dt;
                p->position.x += p->mode.A.velocity.x * dt;
                p->position.y += p->mode.A.velocity.y * dt;
            } else {
                p->mode.B.angle += p->mode.B.angularSpeed * dt;
                p->mode.B.radius += p->mode.B.radiusRate * dt;
                // The particle sits at -(cos a, sin a) times the radius: with a = 0 and r = 10 it
                // is at (-10, 0).
                p->position = CGPointMake(-std::cos(p->mode.B.angle) * p->mode.B.radius,
                                          -std::sin(p->mode.B.angle) * p->mode.B.radius);
            }
            p->color.r += p->colorRate.r * dt;
            p->color.g += p->colorRate.g * dt;
            p->color.b += p->colorRate.b * dt;
            p->color.a += p->colorRate.a * dt;
            // The size is held at 0 or above, so a shrinking particle never gets a negative size.
            p->size = std::max(0.f, p->size + p->sizeRate * dt);
            p->rotation += p->rotationRate * dt;

            CGPoint drawAt = p->position;
            if (followsEmitter) {
                // If the emitter has moved +30 in x since emission, the particle is drawn 30
                // further left in node space, so it stays where it was emitted.
                drawAt.x += p->emitterPosition.x - current.x;
                drawAt.y += p->emitterPosition.y - current.y;
            }
            // The hook reads particleIdx_ as the slot, so the renderer's vertex for slot i always
            // belongs to particle i.
            updateQuadWithParticle(p, drawAt);
            ++particleIdx_;
        } else {
            // The record is only copied when it isn't already the last one. Removal takes constant
            // time but doesn't keep the order.
            if (particleIdx_ != particleCount_ - 1) *p = particles_[particleCount_ - 1];
            --particleCount_;
            if (particleCount_ == 0 && autoRemoveOnFinish_) {
                // The parent may hold the last reference: keep this object
                // alive until the call returns.
                OWRef<OWParticleSystem> hold(this);
                unscheduleUpdate();
                if (parent_) parent_->removeChild(this, true);
                // Returning here skips postStep, so no buffer is uploaded for the empty system.
                return;
            }
        }
    }
    // After a full pass, particleIdx_ equals particleCount_, the number of particles handed to the
    // renderer.
    postStep();
}

void OWParticleSystem::setTexture(OWTexture2D* texture) {
    texture_ = texture;
    // Only the exact pair (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) is switched; any other blend the caller
    // set is kept.
    if (texture && !texture->hasPremultipliedAlpha() && blendFunc_.src == GL_ONE &&
        blendFunc_.dst == GL_ONE_MINUS_SRC_ALPHA) {
        blendFunc_ = owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

void OWParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        blendFunc_ = owBlendFunc{GL_SRC_ALPHA, GL_ONE};
    } else if (!texture_ || texture_->hasPremultipliedAlpha()) {
        blendFunc_ = owBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    } else {
        blendFunc_ = owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

// Only the exact pair (GL_SRC_ALPHA, GL_ONE) counts as additive.
bool OWParticleSystem::blendAdditive() const { return blendFunc_.src == GL_SRC_ALPHA && blendFunc_.dst == GL_ONE; }
