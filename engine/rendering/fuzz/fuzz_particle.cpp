// Particle descriptions from arbitrary bytes. The first byte picks what the
// rest is: a property list read as a description and run for a few frames;
// the embedded-image text itself; or compressed bytes handed over as base64
// text, so that inflation and image decoding are reached often. Seeds
// (DG_FUZZ_SEED_DIR): descriptions of both emitter types with textures
// embedded as gzip and zlib data, and the texture text and bytes alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OWImage.h"
#include "OWParticleDescription.h"
#include "OWParticleSystem.h"
#include "OWPropertyList.h"
#include "fuzz_picture_seeds.h"
#include "ow_test_codec.h"

namespace {

// Encodes bytes as padded Base64 so that mode 2 always hands the decoder well-formed text. Each
// group of three bytes gives four characters, and a short last group is padded with '='. For
// example, with n = 4 the first pass uses bytes 0 to 2. The second pass starts at i = 3, and only
// in[3] is present, so that pass gives two characters and "==", eight characters in all.
std::string base64(const uint8_t* in, size_t n) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < n) v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < n) v |= in[i + 2];
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < n ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < n ? abc[v & 63] : '=';
    }
    return out;
}

// Accepts null, which is what a failed decode returns here. An image that did decode must have
// both sides between 1 and OWImage::kMaxSide, or the run traps. Only a non-null image is released.
void checkImage(OWImage* image) {
    if (!image) return;
    if (image->width() == 0 || image->height() == 0 || image->width() > OWImage::kMaxSide ||
        image->height() > OWImage::kMaxSide)
        __builtin_trap();
    image->release();
}

// Builds a full particle description for seeding. emitterType 0 adds the gravity, speed and
// acceleration keys, and any other value adds the radius and rotation keys. The embedded texture
// is added only when textureText is not empty, which is how the no-texture seed is made.
OWPlistValue description(int emitterType, const std::string& textureText) {
    OWPlistValue d = OWPlistValue::dict();
    auto real = [&d](const char* k, double v) { d.set(k, OWPlistValue::real(v)); };
    d.set("maxParticles", OWPlistValue::integer(emitterType ? 40 : 120));
    d.set("emitterType", OWPlistValue::integer(emitterType));
    d.set("blendFuncSource", OWPlistValue::integer(770));
    d.set("blendFuncDestination", OWPlistValue::integer(emitterType ? 1 : 771));
    real("angle", 90), real("angleVariance", 30), real("duration", emitterType ? 2.5 : -1);
    for (const char* part : {"Red", "Green", "Blue", "Alpha"}) {
        real((std::string("startColor") + part).c_str(), 0.9);
        real((std::string("startColorVariance") + part).c_str(), 0.1);
        real((std::string("finishColor") + part).c_str(), 0.2);
        real((std::string("finishColorVariance") + part).c_str(), 0.05);
    }
    real("startParticleSize", 24), real("startParticleSizeVariance", 6);
    real("finishParticleSize", emitterType ? -1 : 4), real("finishParticleSizeVariance", 2);
    real("sourcePositionx", 160), real("sourcePositiony", 240);
    real("sourcePositionVariancex", 20), real("sourcePositionVariancey", 8);
    real("rotationStart", 0), real("rotationStartVariance", 45), real("rotationEnd", 180), real("rotationEndVariance", 10);
    real("particleLifespan", 1.2), real("particleLifespanVariance", 0.4);
    if (emitterType == 0) {
        real("gravityx", 0), real("gravityy", -120), real("speed", 150), real("speedVariance", 40);
        real("radialAcceleration", 10), real("radialAccelVariance", 5);
        real("tangentialAcceleration", -20), real("tangentialAccelVariance", 3);
    } else {
        real("maxRadius", 120), real("maxRadiusVariance", 15), real("minRadius", 4);
        real("rotatePerSecond", 90), real("rotatePerSecondVariance", 20);
    }
    d.set("textureFileName", OWPlistValue::string("spark.png"));
    if (!textureText.empty()) d.set("textureImageData", OWPlistValue::string(textureText));
    return d;
}

}  // namespace

// Each seed starts with the mode byte that the target reads. Mode 0 is a property list, text or
// binary. Mode 1 is the texture text alone. Mode 2 is raw gzip or zlib bytes, which the target
// turns into Base64 itself.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!owFuzzSeedDir()) return 0;
    const std::vector<uint8_t> png = owFuzzPictureBytes(8, 8, false);
    // A window-bits value of 31 gives a gzip stream and 15 gives a zlib stream, the same mapping
    // the OWZ seeds use.
    const std::vector<uint8_t> gzip = owtest::deflate(png, 31), zlib = owtest::deflate(png, 15);
    auto withMode = [](uint8_t mode, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> bytes{mode};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    owFuzzWriteSeed("gravity.plist", withMode(0, OWPlistSerialize(description(0, owtest::base64(gzip)), false)));
    owFuzzWriteSeed("radius.bplist", withMode(0, OWPlistSerialize(description(1, owtest::base64(zlib, 64)), true)));
    owFuzzWriteSeed("no-texture.plist", withMode(0, OWPlistSerialize(description(0, ""), false)));
    owFuzzWriteSeed("texture-text", withMode(1, text(owtest::base64(gzip))));
    owFuzzWriteSeed("texture-gzip", withMode(2, gzip));
    owFuzzWriteSeed("texture-zlib", withMode(2, zlib));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Any first byte picks one of the three modes. For example, 0x05 % 3 = 2, so the rest of the
    // input is treated as compressed bytes.
    const uint8_t mode = data[0] % 3;
    // Strips the mode byte, so every later step sees only the payload.
    ++data, --size;
    if (mode == 1) {
        checkImage(owDecodeParticleImage(std::string(reinterpret_cast<const char*>(data), size), "fuzz"));
        return 0;
    }
    if (mode == 2) {
        checkImage(owDecodeParticleImage(base64(data, size), "fuzz"));
        return 0;
    }
    std::optional<OWPlistValue> plist = OWPlistParse(data, size);
    if (!plist) return 0;
    OWParticleDescription d;
    // The reader is given a cap of 16384 particles. The check that follows traps if a description
    // is accepted with maxParticles outside 1 to 16384.
    if (!owReadParticleDescription(*plist, 16384, "fuzz", &d)) return 0;
    if (d.maxParticles < 1 || d.maxParticles > 16384) __builtin_trap();
    // textureImageData can be empty here when the list has no embedded texture, so the decoder
    // also sees empty text.
    checkImage(owDecodeParticleImage(d.textureImageData, "fuzz"));

    // The numbers drive a system for a few frames (no texture: that needs GL).
    plist->remove("textureFileName");
    // Both texture keys are removed from the parsed list itself, so initWithDictionary gets the
    // same numbers without any texture.
    plist->remove("textureImageData");
    // Collects whatever the system's setup autoreleases, so that it is freed when this input's run
    // returns.
    OWAutoreleasePool pool;
    auto* system = new OWParticleSystem;
    if (system->initWithDictionary(*plist, "fuzz")) {
        // Eight steps of 1/30 s each simulate about 0.27 s. After that, the live count must not
        // exceed the system's total.
        for (int i = 0; i < 8; ++i) system->update(1.f / 30);
        if (system->particleCount() > system->totalParticles()) __builtin_trap();
        // cleanup runs only for a system that initialised, and before the final release.
        system->cleanup();
    }
    system->release();
    return 0;
}
