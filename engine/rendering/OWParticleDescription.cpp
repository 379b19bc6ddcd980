/*
 * Turns a property-list dictionary into an OWParticleDescription and decodes its embedded texture.
 * owReadParticleDescription checks the dictionary and the capacity first. It then reads every
 * field through a Reader that collects absent keys and reports them in one message at the end.
 * owDecodeParticleImage runs base64 decoding, inflation and image parsing in turn, bounding each
 * stage by a size limit and freeing each buffer through MallocBuffer. Every refusal or fallback is
 * reported through tell().
 */
#include "OWParticleDescription.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "OWBase64.h"
#include "OWImage.h"
#include "OWPropertyList.h"
#include "OWZipUtils.h"

namespace {

void tell(const std::string& source, const std::string& what) {
    // An empty source is shown as "(description)", so a message names something even when the
    // caller gave no name.
    std::fprintf(stderr, "Particle system: %s: %s\n", source.empty() ? "(description)" : source.c_str(), what.c_str());
}

// Lets unique_ptr release the raw output buffers of the decode and inflate helpers with std::free,
// so every early return frees them.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// The blend factors GL ES 1.1 knows.
bool isBlendFactor(int64_t v) {
    switch (v) {
    case GL_ZERO: case GL_ONE: case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR: case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA: case GL_DST_ALPHA: case GL_ONE_MINUS_DST_ALPHA: case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR: case GL_SRC_ALPHA_SATURATE:
        return true;
    default:
        return false;
    }
}

// Holds references to the dictionary and to the source name, so it must not outlive either.
// missing_ collects the names of absent keys for tellMissing().
class Reader {
public:
    Reader(const OWPlistValue& dict, const std::string& source) : dict_(dict), source_(source) {}

    // A number; a missing key reads 0 and is noted, a value that is not
    // finite reads 0 and is told.
    float num(const char* key, bool noteMissing = true) {
        const OWPlistValue* v = dict_.find(key);
        if (!v) {
            if (noteMissing) missing_.push_back(key);
            return 0;
        }
        const double d = v->doubleValue();
        // The 3.0e38 bound keeps the value inside float range, so the narrowing cast below cannot
        // give infinity.
        if (!std::isfinite(d) || std::fabs(d) > 3.0e38) {
            tell(source_, std::string("\"") + key + "\" is not a finite number; it reads as 0");
            return 0;
        }
        return static_cast<float>(d);
    }
    int64_t integer(const char* key) {
        const OWPlistValue* v = dict_.find(key);
        if (!v) {
            missing_.push_back(key);
            return 0;
        }
        // Unlike num(), this does no range check. The caller validates blend factors and clamps
        // the emitter type itself.
        return v->intValue();
    }
    std::string text(const char* key) {
        const OWPlistValue* v = dict_.find(key);
        // A missing key and a non-string value both read as empty, and neither is noted as
        // missing.
        return v && v->isString() ? v->stringValue() : std::string();
    }
    owColor4F color(const char* prefix) {
        const std::string p(prefix);
        // Reads four keys made by appending Red, Green, Blue and Alpha to the prefix. For example,
        // "startColor" reads "startColorRed" through "startColorAlpha".
        return owColor4F{num((p + "Red").c_str()), num((p + "Green").c_str()), num((p + "Blue").c_str()),
                         num((p + "Alpha").c_str())};
    }
    // One message for every key that was looked for and not found.
    void tellMissing() {
        if (missing_.empty()) return;
        std::string list;
        // Joins the names with commas. Missing angle and duration give "missing angle, duration
        // (read as 0)".
        for (const std::string& k : missing_) list += (list.empty() ? "" : ", ") + k;
        tell(source_, "missing " + list + " (read as 0)");
    }

private:
    const OWPlistValue& dict_;
    const std::string& source_;
    std::vector<std::string> missing_;
};

}  // namespace

bool owReadParticleDescription(const OWPlistValue& dict, uint32_t maxCapacity, const std::string& source,
                               OWParticleDescription* out) {
    if (!out) return false;
    *out = OWParticleDescription{};
    if (!dict.isDict()) {
        tell(source, "not a dictionary");
        return false;
    }
    const OWPlistValue* max = dict.find("maxParticles");
    if (!max) {
        tell(source, "no \"maxParticles\"; refused");
        return false;
    }
    const int64_t count = max->intValue();
    if (count <= 0) {
        tell(source, "\"maxParticles\" is " + std::to_string(count) + "; refused");
        return false;
    }
    // count is positive here, so the unsigned cast is exact. For example, 5000 with maxCapacity
    // 2000 stores 2000 and reports the clamp.
    if (static_cast<uint64_t>(count) > maxCapacity) {
        tell(source, "\"maxParticles\" " + std::to_string(count) + " clamped to " + std::to_string(maxCapacity));
        out->maxParticles = maxCapacity;
    } else {
        out->maxParticles = static_cast<uint32_t>(count);
    }

    Reader r(dict, source);
    OWParticleDescription& d = *out;
    d.angle = r.num("angle");
    d.angleVar = r.num("angleVariance");
    d.duration = r.num("duration");

    const int64_t src = r.integer("blendFuncSource");
    const int64_t dst = r.integer("blendFuncDestination");
    // Both factors must pass, so one bad value discards the pair. A missing key reads 0, which is
    // GL_ZERO, so absent factors pass this test and are noted only as missing.
    if (isBlendFactor(src) && isBlendFactor(dst)) {
        d.blendFunc = owBlendFunc{static_cast<GLenum>(src), static_cast<GLenum>(dst)};
    } else {
        tell(source, "blend factors " + std::to_string(src) + ", " + std::to_string(dst) +
                         " are not GL blend factors; the default blend is used");
        d.blendFunc = owBlendFunc{OW_BLEND_SRC, OW_BLEND_DST};
    }

    d.startColor = r.color("startColor");
    d.startColorVar = r.color("startColorVariance");
    d.endColor = r.color("finishColor");
    d.endColorVar = r.color("finishColorVariance");

    d.startSize = r.num("startParticleSize");
    d.startSizeVar = r.num("startParticleSizeVariance");
    d.endSize = r.num("finishParticleSize");
    d.endSizeVar = r.num("finishParticleSizeVariance");

    d.position = CGPointMake(r.num("sourcePositionx"), r.num("sourcePositiony"));
    d.posVar = CGPointMake(r.num("sourcePositionVariancex"), r.num("sourcePositionVariancey"));

    d.startSpin = r.num("rotationStart");
    d.startSpinVar = r.num("rotationStartVariance");
    d.endSpin = r.num("rotationEnd");
    d.endSpinVar = r.num("rotationEndVariance");

    const int64_t mode = r.integer("emitterType");
    // Clamping to int32 range before narrowing stops a huge value from wrapping to 0 or 1 and
    // selecting a mode by accident.
    d.emitterMode = static_cast<int32_t>(mode < INT32_MIN ? INT32_MIN : mode > INT32_MAX ? INT32_MAX : mode);
    // Mode 0 reads the gravity keys and mode 1 the radius keys. Any other value reads neither,
    // leaving those fields at their defaults. The four acceleration keys are read with noteMissing
    // false, so their absence is not reported.
    if (d.emitterMode == 0) {
        d.gravity = CGPointMake(r.num("gravityx"), r.num("gravityy"));
        d.speed = r.num("speed");
        d.speedVar = r.num("speedVariance");
        d.radialAccel = r.num("radialAcceleration", false);
        d.radialAccelVar = r.num("radialAccelVariance", false);
        d.tangentialAccel = r.num("tangentialAcceleration", false);
        d.tangentialAccelVar = r.num("tangentialAccelVariance", false);
    } else if (d.emitterMode == 1) {
        d.startRadius = r.num("maxRadius");
        d.startRadiusVar = r.num("maxRadiusVariance");
        d.endRadius = r.num("minRadius");
        d.rotatePerSecond = r.num("rotatePerSecond");
        d.rotatePerSecondVar = r.num("rotatePerSecondVariance");
    }

    d.life = r.num("particleLifespan");
    d.lifeVar = r.num("particleLifespanVariance");

    // The texture name and the embedded image stay as text here; decoding happens separately in
    // owDecodeParticleImage.
    d.textureFileName = r.text("textureFileName");
    d.textureImageData = r.text("textureImageData");
    // Called last, so a single message lists every absent key.
    r.tellMissing();
    return true;
}

OWImage* owDecodeParticleImage(const std::string& base64Text, const std::string& source) {
    // Empty text means there is no embedded image, so it returns without a message.
    if (base64Text.empty()) return nullptr;
    if (base64Text.size() > kOWParticleMaxImageText) {
        tell(source, "embedded image text of " + std::to_string(base64Text.size()) + " bytes is longer than " +
                         std::to_string(kOWParticleMaxImageText) + "; no texture");
        return nullptr;
    }
    unsigned char* raw = nullptr;
    const int decodedLength = owDecodeBase64(reinterpret_cast<const unsigned char*>(base64Text.data()),
                                             static_cast<unsigned int>(base64Text.size()), &raw);
    // Owning raw right away means it is freed on every path, including when the length is not
    // positive.
    MallocBuffer decoded(raw);
    if (decodedLength <= 0 || !decoded) {
        tell(source, "embedded image is not base64 text; no texture");
        return nullptr;
    }
    unsigned char* inflatedRaw = nullptr;
    const int inflatedLength = owInflateBufferWithHint(decoded.get(), static_cast<unsigned int>(decodedLength),
                                                       &inflatedRaw, 64 * 1024);
    MallocBuffer inflated(inflatedRaw);
    // The compressed bytes are freed as soon as inflation finishes, before the image is parsed.
    decoded.reset();
    if (inflatedLength <= 0 || !inflated) {
        tell(source, "embedded image does not inflate; no texture");
        return nullptr;
    }
    if (static_cast<std::size_t>(inflatedLength) > kOWParticleMaxImageBytes) {
        tell(source, "embedded image inflates past " + std::to_string(kOWParticleMaxImageBytes) + " bytes; no texture");
        return nullptr;
    }
    // On failure the image is released here. On success the caller receives it with its initial
    // count.
    auto* image = new OWImage;
    if (!image->initWithData(inflated.get(), static_cast<std::size_t>(inflatedLength))) {
        tell(source, "embedded image is not a picture (" + OWImage::lastError() + "); no texture");
        image->release();
        return nullptr;
    }
    return image;
}
