// Reading a particle description: a property-list dictionary of numbers
// (capacity, emission, colours, sizes, spin, motion, lifetime) and a particle
// texture named by file or embedded as base64 text of gzip- or zlib-wrapped
// image bytes.
//
// The reader checks what it reads: a description without a capacity is
// refused, a capacity above the renderer's limit is clamped, numbers that are
// not finite read as 0, unknown blend factors fall back to the default blend,
// and an embedded image that is too long, does not inflate, inflates past
// kOWParticleMaxImageBytes or is not an image is dropped. Every such case is
// told on stderr with the description's name.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"
#include "owTypes.h"

class OWImage;
class OWPlistValue;

// The longest embedded image text accepted, and the largest inflated image.
inline constexpr std::size_t kOWParticleMaxImageText = 8u * 1024u * 1024u;
inline constexpr std::size_t kOWParticleMaxImageBytes = 16u * 1024u * 1024u;

// The numbers of one description, named as the particle system names them.
struct OWParticleDescription {
    uint32_t maxParticles = 0;
    float angle = 0, angleVar = 0;
    float duration = 0;
    owBlendFunc blendFunc;
    owColor4F startColor, startColorVar, endColor, endColorVar;
    float startSize = 0, startSizeVar = 0, endSize = 0, endSizeVar = 0;
    // The node's position (points) and the spread of the emission origin.
    CGPoint position, posVar;
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
    int32_t emitterMode = 0;
    // Gravity mode.
    CGPoint gravity;
    float speed = 0, speedVar = 0, radialAccel = 0, radialAccelVar = 0, tangentialAccel = 0, tangentialAccelVar = 0;
    // Radius mode.
    float startRadius = 0, startRadiusVar = 0, endRadius = 0, rotatePerSecond = 0, rotatePerSecondVar = 0;
    float life = 0, lifeVar = 0;
    std::string textureFileName;
    std::string textureImageData;
};

// Fills `out` from `dict`. `maxCapacity` is the largest capacity the
// renderer takes; `source` names the description in messages. Answers false
// (with a message) when the value is not a dictionary or has no usable
// "maxParticles"; a larger capacity is clamped to `maxCapacity`.
bool owReadParticleDescription(const OWPlistValue& dict, uint32_t maxCapacity, const std::string& source,
                               OWParticleDescription* out);

// Decodes an embedded particle image (base64 text of gzip or zlib data of a
// PNG or JPEG file). Answers a new image the caller owns (count 1), or
// nullptr with a message naming `source`.
OWImage* owDecodeParticleImage(const std::string& base64Text, const std::string& source);
