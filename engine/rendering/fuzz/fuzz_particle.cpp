// Particle descriptions from arbitrary bytes. The first byte picks what the
// rest is: a property list read as a description and run for a few frames;
// the embedded-image text itself; or compressed bytes handed over as base64
// text, so that inflation and image decoding are reached often.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OWImage.h"
#include "OWParticleDescription.h"
#include "OWParticleSystem.h"
#include "OWPropertyList.h"

namespace {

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

void checkImage(OWImage* image) {
    if (!image) return;
    if (image->width() == 0 || image->height() == 0 || image->width() > OWImage::kMaxSide ||
        image->height() > OWImage::kMaxSide)
        __builtin_trap();
    image->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 3;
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
    if (!owReadParticleDescription(*plist, 16384, "fuzz", &d)) return 0;
    if (d.maxParticles < 1 || d.maxParticles > 16384) __builtin_trap();
    checkImage(owDecodeParticleImage(d.textureImageData, "fuzz"));

    // The numbers drive a system for a few frames (no texture: that needs GL).
    plist->remove("textureFileName");
    plist->remove("textureImageData");
    OWAutoreleasePool pool;
    auto* system = new OWParticleSystem;
    if (system->initWithDictionary(*plist, "fuzz")) {
        for (int i = 0; i < 8; ++i) system->update(1.f / 30);
        if (system->particleCount() > system->totalParticles()) __builtin_trap();
        system->cleanup();
    }
    system->release();
    return 0;
}
