// The device the game believes it runs on, and the bundle's identity.
//
// The device kind is a start-up option (`--device NAME`), read in one place
// (UIDevice::deviceKindFromName) by every program that opens the game window:
//
//   name      idiom   screen in points  scale  pixels
//   tablet    pad     1024 x 768        1      1024 x 768   (the default)
//   phone     phone   480 x 320         1      480 x 320
//   phone-hd  phone   480 x 320         2      960 x 640
//
// Screen sizes are given landscape, as the game window is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"

enum UIUserInterfaceIdiom : int32_t {
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

enum class OWDeviceKind { Tablet, Phone, PhoneHD };

class UIDevice : public OWObject {
public:
    // The one device, a tablet until the start-up option says otherwise.
    static UIDevice* currentDevice();
    std::string className() const override { return "UIDevice"; }

    // "tablet", "phone" or "phone-hd"; nothing for other names.
    static std::optional<OWDeviceKind> deviceKindFromName(const std::string& name);
    static const char* nameOfDeviceKind(OWDeviceKind kind);
    // The accepted names, for usage texts: "tablet|phone|phone-hd".
    static const char* deviceKindNames();
    // Finds `--device NAME` among the program's arguments and sets the kind.
    // Answers false, with a message in `error`, for an unknown name or a
    // missing value; other arguments are left to the caller.
    bool configureFromArguments(int argc, const char* const* argv, std::string* error = nullptr);

    OWDeviceKind kind() const { return kind_; }
    void setKind(OWDeviceKind kind) { kind_ = kind; }

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    bool isTablet() const { return userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
    // The screen in points (landscape) and its pixels per point.
    CGSize screenSizeInPoints() const;
    float screenScale() const;
    CGSize screenSizeInPixels() const;

    // "Tablet" or "Phone".
    std::string model() const;
    // The device's name as the game shows or sends it: the model (the
    // machine's host name is not handed out).
    std::string name() const;
    // "Linux".
    std::string systemName() const;
    // The kernel release ("6.1.0-13-amd64").
    std::string systemVersion() const;
    // A random identifier made once per player (a UUID in upper case), kept in
    // the player's data folder; "" when the folder cannot be written.
    std::string identifierForVendor() const;

private:
    OWDeviceKind kind_ = OWDeviceKind::Tablet;
};

// The main bundle's information values.
namespace OWBundleInfo {

// "CFBundleVersion" and "CFBundleShortVersionString": the project's version.
std::string version();
// "CFBundleIdentifier".
std::string identifier();
// "CFBundleName" / "CFBundleDisplayName".
std::string name();
// One of the keys above; nothing for others.
std::optional<std::string> valueForKey(const std::string& key);

}  // namespace OWBundleInfo
