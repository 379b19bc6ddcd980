/*
 * Describes the device the game presents: a device kind, chosen on the command line, maps through
 * a fixed table to an interface idiom, a size in points and a scale, and other queries answer
 * fixed or system-derived strings. A per-installation identifier is read from a file in the data
 * folder, or generated and written there atomically when the file is missing or malformed. Bundle
 * information answers a few fixed keys, its version taken from a build-time define.
 */
#include "UIDevice.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "OWPaths.h"
#include "OWPropertyList.h"

#ifndef DG_BUNDLE_VERSION
#define DG_BUNDLE_VERSION "0.0.0"
#endif

namespace {

// One row per device kind: its command-line name, its screen in points and its pixels per point.
struct KindInfo {
    OWDeviceKind kind;
    const char* name;
    float width, height, scale;
};
constexpr KindInfo kKinds[] = {
    {OWDeviceKind::Tablet, "tablet", 1024, 768, 1},
    {OWDeviceKind::Phone, "phone", 480, 320, 1},
    {OWDeviceKind::PhoneHD, "phone-hd", 480, 320, 2},
};

const KindInfo& infoOf(OWDeviceKind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind) return k;
    // An unlisted kind falls back to the first row, the tablet.
    return kKinds[0];
}

constexpr const char* kIdentifierFile = "DeviceIdentifier";

// Accepts only the 8-4-4-4-12 form with upper-case hex digits, the form newUUID writes, so a
// lower-case or edited identifier fails and gets replaced.
bool isUUID(const std::string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(s[i])) || std::islower(static_cast<unsigned char>(s[i]))) {
            return false;
        }
    }
    return true;
}

std::string newUUID() {
    uint8_t b[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, so it loops until all 16 arrive; a failure or
    // zero return gives an empty string.
    while (got < sizeof b) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

}  // namespace

UIDevice* UIDevice::currentDevice() {
    // Created once and never freed, so the pointer stays valid through exit.
    static UIDevice* device = new UIDevice;
    return device;
}

std::optional<OWDeviceKind> UIDevice::deviceKindFromName(const std::string& name) {
    for (const KindInfo& k : kKinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

const char* UIDevice::nameOfDeviceKind(OWDeviceKind kind) { return infoOf(kind).name; }
const char* UIDevice::deviceKindNames() { return "tablet|phone|phone-hd"; }

// Scans every argument, so with several --device options the last wins; a missing or unknown name
// stops with a message listing the valid names, keeping any kind an earlier option set.
bool UIDevice::configureFromArguments(int argc, const char* const* argv, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") != 0) continue;
        if (i + 1 >= argc) {
            if (error) *error = std::string("--device needs a name (") + deviceKindNames() + ")";
            return false;
        }
        std::optional<OWDeviceKind> kind = deviceKindFromName(argv[i + 1]);
        if (!kind) {
            if (error) *error = std::string("unknown device \"") + argv[i + 1] + "\" (" + deviceKindNames() + ")";
            return false;
        }
        kind_ = *kind;
        // Skips the name just used, so it is not taken for an option itself.
        ++i;
    }
    return true;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    return kind_ == OWDeviceKind::Tablet ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone;
}

CGSize UIDevice::screenSizeInPoints() const {
    const KindInfo& k = infoOf(kind_);
    return CGSizeMake(k.width, k.height);
}

float UIDevice::screenScale() const { return infoOf(kind_).scale; }

CGSize UIDevice::screenSizeInPixels() const {
    const KindInfo& k = infoOf(kind_);
    // For phone-hd, 480×320 points at scale 2 give 960×640 pixels.
    return CGSizeMake(k.width * k.scale, k.height * k.scale);
}

std::string UIDevice::model() const { return isTablet() ? "Tablet" : "Phone"; }
std::string UIDevice::name() const { return model(); }
std::string UIDevice::systemName() const { return "Linux"; }

std::string UIDevice::systemVersion() const {
    struct utsname u{};
    // Answers an empty version when uname fails.
    if (::uname(&u) != 0) return "";
    return u.release;
}

std::string UIDevice::identifierForVendor() const {
    static std::mutex m;
    // One caller at a time, so two threads never both find no file and write different
    // identifiers.
    std::lock_guard<std::mutex> lock(m);
    const std::string folder = owDataDirectory();
    const std::string path = folder + "/" + kIdentifierFile;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[64] = {};
        // Reads at most 63 bytes: an identifier with its line ending fits, and any longer text
        // fails the check.
        std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        std::string text(buf, n);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (isUUID(text)) return text;
    }
    std::string id = newUUID();
    // When an identifier cannot be made or stored the answer is empty and the next call tries
    // again, so no identifier is given out that a later launch would not read back.
    if (id.empty() || !owMakeDirectories(folder)) return "";
    const std::string line = id + "\n";
    if (!OWWriteFileAtomically(path, line.data(), line.size())) return "";
    return id;
}

namespace OWBundleInfo {

std::string version() { return DG_BUNDLE_VERSION; }
std::string identifier() { return "com.mirthcove.dapplegroveplus"; }
std::string name() { return "Dapplegrove"; }

std::optional<std::string> valueForKey(const std::string& key) {
    // Both version keys answer the same text, as do both name keys; any other key answers nothing.
    if (key == "CFBundleVersion" || key == "CFBundleShortVersionString") return version();
    if (key == "CFBundleIdentifier") return identifier();
    if (key == "CFBundleName" || key == "CFBundleDisplayName") return name();
    return std::nullopt;
}

}  // namespace OWBundleInfo
