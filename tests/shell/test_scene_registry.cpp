// The scene registry: makers by name replace, remove and answer; an unknown
// scene answers nothing and an unknown picture-layer class falls back to the
// base class, each with one logged line; the launched game has registered
// the menu library's scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DGGreenValleyScene.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuScene.h"
#include "DGSceneRegistry.h"
#include "launched_menu_fixture.h"

namespace {

// Counts newline characters, so one logged line that ends in a newline counts as 1 and a line
// without one counts as 0.
size_t lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(SceneRegistry, ScenesByNameAndUnknownNames) {
    std::vector<DGSceneArgs> calls;
    int scene = 0;  // a marker, only compared
    // The address of a local int stands as the scene pointer; it is never dereferenced, only
    // compared with what the registry hands back.
    auto* marker = reinterpret_cast<OWScene*>(&scene);
    DGSceneRegistry::registerScene("TestScene", [&](const DGSceneArgs& a) {
        calls.push_back(a);
        return marker;
    });
    EXPECT_TRUE(DGSceneRegistry::hasScene("TestScene"));
    // Aggregate order puts 9 into level and 3 into playType, as the next checks confirm through
    // the recorded call.
    EXPECT_EQ(DGSceneRegistry::makeScene("TestScene", DGSceneArgs{9, 3}), marker);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].level, 9);
    EXPECT_EQ(calls[0].playType, 3);

    // A second registration replaces the first; an empty maker removes it.
    DGSceneRegistry::registerScene("TestScene", [](const DGSceneArgs&) -> OWScene* { return nullptr; });
    EXPECT_EQ(DGSceneRegistry::makeScene("TestScene"), nullptr);
    // The recording maker was not called again, so the second registration replaced it rather than
    // running beside it.
    EXPECT_EQ(calls.size(), 1u);
    DGSceneRegistry::registerScene("TestScene", nullptr);
    EXPECT_FALSE(DGSceneRegistry::hasScene("TestScene"));

    // Stderr is captured so the test can check that an unknown name logs exactly one line, and
    // that the line names the scene.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DGSceneRegistry::makeScene("TestScene"), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(log), 1u);
    EXPECT_NE(log.find("TestScene"), std::string::npos);
}

TEST(SceneRegistry, UnknownPictureLayerClassesMakeTheBaseLayer) {
    // Makers answer distinct markers; the registry never looks inside a layer.
    int base = 0, rub = 0;
    auto* baseMarker = reinterpret_cast<DGStageBaseLayer*>(&base);
    auto* rubMarker = reinterpret_cast<DGStageBaseLayer*>(&rub);
    std::vector<CGRect> made;
    // Builds a picture-layer maker that records the offset as origin and the size as size, then
    // answers the given marker. The record shows which maker ran and with what.
    auto maker = [&made](DGStageBaseLayer* marker) {
        return [&made, marker](CGSize size, CGPoint offset, OWSprite*) {
            made.push_back(CGRect{offset, size});
            return marker;
        };
    };

    // Nothing registered: nothing is made.
    testing::internal::CaptureStderr();
    // With no base maker registered there is nothing to fall back to, so the result is null. Its
    // log line is captured only to keep it out of the output.
    EXPECT_EQ(DGSceneRegistry::makePictureLayer("TestRubLayer", CGSizeMake(485, 655), CGPointMake(20, 0), nullptr),
              nullptr);
    testing::internal::GetCapturedStderr();

    DGSceneRegistry::registerPictureLayer(kDGPictureLayerBase, maker(baseMarker));
    DGSceneRegistry::registerPictureLayer("TestRubLayer", maker(rubMarker));
    // Offset 521 tells this call apart from the calls at offset 20.
    EXPECT_EQ(DGSceneRegistry::makePictureLayer("TestRubLayer", CGSizeMake(485, 655), CGPointMake(521, 0), nullptr),
              rubMarker);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].origin.x, 521);
    EXPECT_EQ(made[0].size.height, 655);

    testing::internal::CaptureStderr();
    // An unregistered class goes to the base maker, which records the second entry checked below.
    EXPECT_EQ(DGSceneRegistry::makePictureLayer("TestBalloonLayer", CGSizeMake(485, 655), CGPointMake(20, 0), nullptr),
              baseMarker);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(log), 1u);
    EXPECT_NE(log.find("TestBalloonLayer"), std::string::npos);
    EXPECT_EQ(made.size(), 2u);

    // The registry is shared static state, so both makers are removed to keep later tests from
    // seeing them.
    DGSceneRegistry::registerPictureLayer(kDGPictureLayerBase, nullptr);
    DGSceneRegistry::registerPictureLayer("TestRubLayer", nullptr);
}

class LaunchedSceneRegistry : public dgtest::LaunchedMenuTest {};

TEST_F(LaunchedSceneRegistry, TheLaunchedGameMakesTheMenuScenesByName) {
    // The registry is only checked once the game has launched on a tablet, so the scenes are those
    // registered during launch.
    ASSERT_NE(startOnMenu(OWDeviceKind::Tablet, [] {}), nullptr);
    // The dynamic_cast checks each name's concrete scene type, not just that a scene was made.
    EXPECT_NE(dynamic_cast<DGMenuScene*>(DGSceneRegistry::makeScene(kDGSceneMenu)), nullptr);
    EXPECT_NE(dynamic_cast<DGLevelSelectionLandScene*>(DGSceneRegistry::makeScene(kDGSceneFirstLand)), nullptr);
    EXPECT_NE(dynamic_cast<DGGreenValleyScene*>(DGSceneRegistry::makeScene(kDGSceneSecondLand)), nullptr);
    // The hub is only checked for registration, not made.
    EXPECT_TRUE(DGSceneRegistry::hasScene(kDGSceneHub));
}

}  // namespace
