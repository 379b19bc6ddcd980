// Eleven ready-made effects on the quad renderer. Each only sets particle
// system parameters when it is made: gravity mode, the size kept from birth
// to death, a position taken from the window size at that moment, and the
// particle image "fire.png" from the texture cache.
//
// When the bundle has no "fire.png", the image made by
// owParticleDefaultImage() is cached under that name instead.
#pragma once

#include <cstdint>
#include <string>

#include "OWParticleSystemQuad.h"

class OWImage;

// The default particle image: a soft white glow, 32 x 32 pixels, straight
// alpha falling smoothly from the centre to the edge. A new image the
// caller owns (count 1).
OWImage* owParticleDefaultImage();

// The default particle texture: "fire.png" from the cache (the bundle's
// file, else the default image cached under that name).
OWTexture2D* owParticleDefaultTexture();

#define OW_PARTICLE_PRESET(Name)                                                 \
    class Name : public OWParticleSystemQuad {                                   \
    public:                                                                      \
        /* A new autoreleased effect with the default capacity, or nullptr. */   \
        static Name* node();                                                     \
        bool init() override;                                                    \
        bool initWithTotalParticles(uint32_t numberOfParticles) override;        \
        std::string className() const override { return #Name; }                 \
    };

OW_PARTICLE_PRESET(OWParticleFireworks)
OW_PARTICLE_PRESET(OWParticleFire)
OW_PARTICLE_PRESET(OWParticleSun)
OW_PARTICLE_PRESET(OWParticleGalaxy)
OW_PARTICLE_PRESET(OWParticleFlower)
OW_PARTICLE_PRESET(OWParticleMeteor)
OW_PARTICLE_PRESET(OWParticleSpiral)
OW_PARTICLE_PRESET(OWParticleExplosion)
OW_PARTICLE_PRESET(OWParticleSmoke)
OW_PARTICLE_PRESET(OWParticleSnow)
OW_PARTICLE_PRESET(OWParticleRain)

#undef OW_PARTICLE_PRESET
