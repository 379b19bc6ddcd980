/*
 * Checks UIDevice in four areas. First, how the --device start-up option, wherever it appears in
 * argv, sets the idiom, the screen size in points and the scale, whose product is the size in
 * pixels. Second, that an unknown or missing name fails with the accepted names listed and keeps
 * the kind set before. Third, that the vendor identifier is an upper-case version-4 UUID kept in a
 * file under XDG_DATA_HOME and made anew when that file is damaged. Fourth, that the bundle info
 * answers the project's version and identifier.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "UIDevice.h"
#include "ow_test_images.h"

namespace {

// With no --device the device is a tablet, and the option may come before or after other arguments
// such as --frames. Pixels are points times scale: phone-hd gives 480×320 points at scale 2, so
// 960×640 pixels.
TEST(Device, TheStartUpOptionDecidesIdiomScreenAndScale) {
    struct Case {
        std::vector<const char*> argv;
        UIUserInterfaceIdiom idiom;
        CGSize points;
        float scale;
        CGSize pixels;
    };
    const Case cases[] = {
        {{"game"}, UIUserInterfaceIdiomPad, CGSizeMake(1024, 768), 1, CGSizeMake(1024, 768)},
        {{"game", "--device", "tablet"}, UIUserInterfaceIdiomPad, CGSizeMake(1024, 768), 1, CGSizeMake(1024, 768)},
        {{"game", "--frames", "3", "--device", "phone"}, UIUserInterfaceIdiomPhone, CGSizeMake(480, 320), 1,
         CGSizeMake(480, 320)},
        {{"game", "--device", "phone-hd", "--frames", "3"}, UIUserInterfaceIdiomPhone, CGSizeMake(480, 320), 2,
         CGSizeMake(960, 640)},
    };
    for (const Case& c : cases) {
        // Labels a failure by the last argument, which is either the device name or the --frames
        // count.
        SCOPED_TRACE(c.argv.back());
        UIDevice device;
        std::string error;
        ASSERT_TRUE(device.configureFromArguments(static_cast<int>(c.argv.size()), c.argv.data(), &error)) << error;
        EXPECT_EQ(device.userInterfaceIdiom(), c.idiom);
        EXPECT_EQ(device.isTablet(), c.idiom == UIUserInterfaceIdiomPad);
        EXPECT_EQ(device.screenSizeInPoints(), c.points);
        EXPECT_EQ(device.screenScale(), c.scale);
        EXPECT_EQ(device.screenSizeInPixels(), c.pixels);
    }
}

// Each device is set to Phone first, so a refused call must visibly keep that kind. Names match
// case-sensitively, so "Phone" is refused, and the error text lists the accepted names.
TEST(Device, UnknownOrMissingDeviceNamesAreRefusedAndChangeNothing) {
    const std::vector<std::vector<const char*>> cases = {
        {"game", "--device", "watch"},
        {"game", "--device"},
        {"game", "--device", "Phone"},
    };
    for (auto& argv : cases) {
        UIDevice device;
        device.setKind(OWDeviceKind::Phone);
        std::string error;
        EXPECT_FALSE(device.configureFromArguments(static_cast<int>(argv.size()), argv.data(), &error));
        EXPECT_NE(error.find("tablet|phone|phone-hd"), std::string::npos) << error;
        EXPECT_EQ(device.kind(), OWDeviceKind::Phone);
    }
    for (const char* name : {"tablet", "phone", "phone-hd"})
        EXPECT_STREQ(UIDevice::nameOfDeviceKind(*UIDevice::deviceKindFromName(name)), name);
}

// The pattern is an upper-case version-4 UUID: the third group starts with 4 and the fourth with
// 8, 9, A or B.
TEST(Device, TheVendorIdentifierIsMadeOnceAndKeptInTheDataFolder) {
    const std::string dir = owtest::scratchDir("device");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    UIDevice device;
    const std::string id = device.identifierForVendor();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    // A second device reads the stored file and so answers the same identifier.
    EXPECT_EQ(UIDevice().identifierForVendor(), id);
    // A damaged file is replaced by a new identifier.
    ASSERT_TRUE(owtest::writeBytes(dir + "/dapplegrove/DeviceIdentifier", {'n', 'o', 'p', 'e'}));
    // The same object answers a new value after the file changed, so it reads the file again
    // rather than keeping the first answer.
    const std::string fresh = device.identifierForVendor();
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_NE(fresh, id);
    EXPECT_EQ(device.identifierForVendor(), fresh);
}

TEST(Device, TheBundleAnswersTheProjectsVersionAndItsIdentifier) {
    // The version is three dot-separated numbers, not 0.0.0. The CFBundleVersion and
    // CFBundleIdentifier keys answer the same values as the direct calls, and an unknown key
    // answers nullopt.
    EXPECT_TRUE(std::regex_match(OWBundleInfo::version(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
    EXPECT_NE(OWBundleInfo::version(), "0.0.0");
    EXPECT_EQ(OWBundleInfo::valueForKey("CFBundleVersion"), OWBundleInfo::version());
    EXPECT_EQ(OWBundleInfo::valueForKey("CFBundleIdentifier"), OWBundleInfo::identifier());
    EXPECT_FALSE(OWBundleInfo::identifier().empty());
    EXPECT_EQ(OWBundleInfo::valueForKey("NoSuchKey"), std::nullopt);
}

}  // namespace
