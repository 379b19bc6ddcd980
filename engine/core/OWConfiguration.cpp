/*
 * Builds the shared configuration from the current GL context and uname's release string, then
 * derives each capability from those driver values unless an override pins it. One mutex guards
 * both the shared instance and the stored overrides. Overrides set before the first call are
 * applied in init, and later ones go to the live instance at once.
 */
#include "OWConfiguration.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
OWConfiguration*& sharedInstance() {
    static OWConfiguration* c = nullptr;
    return c;
}
OWConfigurationOverrides& currentOverrides() {
    static OWConfigurationOverrides o;
    return o;
}

// Walks the space-separated list token by token, so only a whole token equal to the name matches;
// "GL_OES" does not match "GL_OES_texture_npot". An empty name never matches, and an empty list
// yields one empty token that cannot match.
bool hasExtension(const std::string& list, const std::string& name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        if (list.compare(start, end - start, name) == 0 && end - start == name.size()) return true;
        start = end + 1;
    }
    return false;
}

// Multisampled framebuffers: the device's name and the ones desktop drivers offer.
constexpr GLenum kMaxSamples = 0x8D57;  // GL_MAX_SAMPLES_APPLE == GL_MAX_SAMPLES_EXT

}  // namespace

// Creation and init run under the lock, so two threads never both build an instance.
OWConfiguration* OWConfiguration::sharedConfiguration() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    OWConfiguration*& c = sharedInstance();
    if (!c) {
        c = new OWConfiguration;
        c->init();
    }
    return c;
}

// The stored overrides survive, so the next sharedConfiguration applies them again.
void OWConfiguration::purgeSharedConfiguration() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    OWConfiguration*& c = sharedInstance();
    if (c) c->release();
    c = nullptr;
}

void OWConfiguration::setOverrides(const OWConfigurationOverrides& overrides) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    currentOverrides() = overrides;
    if (OWConfiguration* c = sharedInstance()) c->apply(overrides);
}

// Reads up to four dot-separated parts, keeping each part's low byte at bits 24, 16, 8 and 0. For
// example, "5.1.1" gives 0x05000000 + 0x010000 + 0x0100 = 0x05010100. A part of 300 keeps 300 &
// 0xff = 44.
uint32_t OWConfiguration::packOSVersion(const std::string& version) {
    uint32_t packed = 0;
    std::size_t start = 0;
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        std::size_t end = version.find('.', start);
        if (end == std::string::npos) end = version.size();
        uint32_t v = static_cast<uint32_t>(std::strtoul(version.substr(start, end - start).c_str(), nullptr, 10));
        packed += (v & 0xff) << (24 - 8 * i);
        if (end == version.size()) break;
        start = end + 1;
    }
    return packed;
}

bool OWConfiguration::init() {
    struct utsname u;
    driverSystemVersion_ = ::uname(&u) == 0 ? u.release : "";

    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    driverExtensions_ = ext ? reinterpret_cast<const char*>(ext) : "";
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMaxTextureSize_);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &driverMaxModelviewStackDepth_);
    // Only a driver with multisampled framebuffers knows the sample limit;
    // asking any other one is a GL error.
    if (hasExtension(driverExtensions_, "GL_APPLE_framebuffer_multisample") ||
        hasExtension(driverExtensions_, "GL_EXT_multisampled_render_to_texture") ||
        hasExtension(driverExtensions_, "GL_IMG_multisampled_render_to_texture")) {
        glGetIntegerv(kMaxSamples, &driverMaxSamples_);
    }
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError())
        std::printf("OpenGL error 0x%04X in %s\n", err, "-[OWConfiguration init]");

    // Uses the overrides stored by setOverrides, even ones set before this instance existed.
    apply(currentOverrides());
    return true;
}

// extensions_ is assigned first, so an overridden extension string drives every flag test below.
// For example, systemVersion "3.2" packs to 0x03020000, which is below 0x04000000, so
// maxSamplesAllowed becomes 0 unless it is pinned.
void OWConfiguration::apply(const OWConfigurationOverrides& o) {
    extensions_ = o.extensions.value_or(driverExtensions_);
    OSVersion_ = packOSVersion(o.systemVersion.value_or(driverSystemVersion_));
    maxTextureSize_ = o.maxTextureSize.value_or(driverMaxTextureSize_);
    maxModelviewStackDepth_ = o.maxModelviewStackDepth.value_or(driverMaxModelviewStackDepth_);
    // Systems before 4.0 have no multisampling; a pinned value wins.
    maxSamplesAllowed_ = o.maxSamplesAllowed.value_or(OSVersion_ < 0x04000000 ? 0 : driverMaxSamples_);

    supportsPVRTC_ = o.supportsPVRTC.value_or(checkForGLExtension("GL_IMG_texture_compression_pvrtc"));
    supportsNPOT_ = o.supportsNPOT.value_or(checkForGLExtension("GL_APPLE_texture_2D_limited_npot") ||
                                           checkForGLExtension("GL_OES_texture_npot") ||
                                           checkForGLExtension("GL_ARB_texture_non_power_of_two"));
    supportsBGRA8888_ = o.supportsBGRA8888.value_or(checkForGLExtension("GL_IMG_texture_format_BGRA8888") ||
                                                   checkForGLExtension("GL_APPLE_texture_format_BGRA8888") ||
                                                   checkForGLExtension("GL_EXT_texture_format_BGRA8888"));
    supportsDiscardFramebuffer_ = o.supportsDiscardFramebuffer.value_or(checkForGLExtension("GL_EXT_discard_framebuffer"));
}

bool OWConfiguration::checkForGLExtension(const std::string& name) const { return hasExtension(extensions_, name); }
