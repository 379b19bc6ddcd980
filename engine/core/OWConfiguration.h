// What the device and its OpenGL ES driver can do, read once from the GL
// context that is current when the configuration is first asked for.
//
// Both the device's own extension names and the standard ones that desktop
// drivers report are recognised. Tests pin any value with setOverrides().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "OWObject.h"
#include "owGL.h"

// Values that stand in for what the driver and the system report.
struct OWConfigurationOverrides {
    std::optional<std::string> extensions;     // the driver's extension string
    std::optional<std::string> systemVersion;  // "4.3", "5.1.1"
    std::optional<GLint> maxTextureSize;
    std::optional<GLint> maxModelviewStackDepth;
    std::optional<GLint> maxSamplesAllowed;
    std::optional<bool> supportsPVRTC;
    std::optional<bool> supportsNPOT;
    std::optional<bool> supportsBGRA8888;
    std::optional<bool> supportsDiscardFramebuffer;
};

class OWConfiguration : public OWObject {
public:
    // The one configuration, made on the first call (a GL context should be
    // current then). It is never released, except by purgeSharedConfiguration.
    static OWConfiguration* sharedConfiguration();
    // Forgets the shared configuration; the next call reads the driver again.
    static void purgeSharedConfiguration();
    // Applies to the shared configuration now and to every later one.
    static void setOverrides(const OWConfigurationOverrides& overrides);
    static void clearOverrides() { setOverrides(OWConfigurationOverrides{}); }

    // The system version packed one byte per component: "3.1.3" -> 0x03010300.
    // A fifth component adds nothing; text after a component's digits is ignored.
    static uint32_t packOSVersion(const std::string& version);

    // Reads the current GL context and the system version.
    bool init();

    // Whether the extension string lists exactly this name.
    bool checkForGLExtension(const std::string& name) const;

    GLint maxTextureSize() const { return maxTextureSize_; }
    GLint maxModelviewStackDepth() const { return maxModelviewStackDepth_; }
    bool supportsPVRTC() const { return supportsPVRTC_; }
    bool supportsNPOT() const { return supportsNPOT_; }
    bool supportsBGRA8888() const { return supportsBGRA8888_; }
    bool supportsDiscardFramebuffer() const { return supportsDiscardFramebuffer_; }
    uint32_t OSVersion() const { return OSVersion_; }
    // The most samples a multisampled framebuffer may have (0: none).
    GLint maxSamplesAllowed() const { return maxSamplesAllowed_; }

    std::string className() const override { return "OWConfiguration"; }

private:
    void apply(const OWConfigurationOverrides& o);

    GLint maxTextureSize_ = 0;
    GLint maxModelviewStackDepth_ = 0;
    bool supportsPVRTC_ = false;
    bool supportsNPOT_ = false;
    bool supportsBGRA8888_ = false;
    bool supportsDiscardFramebuffer_ = false;
    uint32_t OSVersion_ = 0;
    GLint maxSamplesAllowed_ = 0;

    // What the driver and the system reported, kept so that overrides can be
    // applied and lifted again.
    std::string driverExtensions_;
    std::string driverSystemVersion_;
    GLint driverMaxTextureSize_ = 0;
    GLint driverMaxModelviewStackDepth_ = 0;
    GLint driverMaxSamples_ = 0;
    std::string extensions_;
};
