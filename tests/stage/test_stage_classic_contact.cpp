// One Classic picture's play on tablet, phone and phone-hd, as a player sees
// it, on one contact page (stage-contact/classic.png in the build folder):
// "Go" over the leaves, the picture in play, a difference found with its
// circles, the pause panel, the slide to the next picture. Each frame is
// checked for what must show in it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Contact.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "OWLabelBMFont.h"
#include "DGStageTables.h"
#include "stage_autoplayer.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_layout_checks.h"

namespace {

constexpr int32_t kSyntheticStart = 5000;
// The number of hints left, beside the hint button.
constexpr int32_t kTagHintNumber = 501;

class StageClassicContact : public dgtest::StageAutoplayTest {
protected:
    static std::vector<dgb::PictureView>& pictures() {
        static std::vector<dgb::PictureView> all;
        return all;
    }
    static void TearDownTestSuite() {
        const std::string dir = DG_STAGE_CONTACT_DIR;
        ::mkdir(dir.c_str(), 0755);
        const dgb::Bytes page = dgb::pictureContactPage("One Classic picture on tablet, phone and phone-hd", pictures(), 360);
        std::ofstream(dir + "/classic.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
    void shot(const std::string& device, const std::string& what) {
        const std::string path = frame("stage-classic-contact", device + "-" + what);
        std::ifstream in(path, std::ios::binary);
        dgb::PictureView view;
        view.label = device + ": " + what;
        view.png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        pictures().push_back(std::move(view));
    }
};

TEST_F(StageClassicContact, OnePictureOnEachDevice) {
    struct Device {
        OWDeviceKind kind;
        const char* name;
    };
    for (Device d : {Device{OWDeviceKind::Tablet, "tablet"}, Device{OWDeviceKind::Phone, "phone"},
                     Device{OWDeviceKind::PhoneHD, "phone-hd"}}) {
        SCOPED_TRACE(d.name);
        // Each device starts from a new player: the level played on the
        // previous device would open on its resume dialog.
        quit();
        std::system(("rm -rf '" + home + "/data' '" + home + "/config' '" + home + "/state'").c_str());
        ASSERT_TRUE(launchForStage(d.kind, 7));
        DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(kSyntheticStart);
        seedRandom();
        const std::vector<uint32_t> sequence = DGStage::makePictureSequence(kDGPlayTypeClassic, 1);
        const std::vector<dgtest::SyntheticSpot> spots = {
            {40, 60, 60, 60, 1}, {300, 80, 90, 90, 1}, {150, 300, 120, 110, 1}, {330, 450, 50, 80, 1}, {60, 520, 70, 40, 1}};
        for (int k = 0; k < 6; ++k) writePackage(kSyntheticStart + static_cast<int>(sequence[static_cast<size_t>(k)]), spots);
        ASSERT_NE(openStage(1, kDGPlayTypeClassic), nullptr);
        OWRef<DGSpotStageLayer> layer(stageLayer());
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->pictureIndexArray(), sequence);
        ASSERT_TRUE(stepUntil([&] { return layer->getChildByTag(DGSpotStageLayer::kTagGo) != nullptr; }, 3));
        steps(0.6f);
        shot(d.name, "go");
        ASSERT_TRUE(waitForPlay());
        steps(1.2f);
        shot(d.name, "in play");
        // On the phones every number and word of the stage in play reads at
        // 10 points or more: the hint button's count among them.
        if (d.kind != OWDeviceKind::Tablet) {
            auto* count = dynamic_cast<DGDigitalWithStroke*>(layer->getChildByTag(kTagHintNumber));
            ASSERT_TRUE(count && count->normalLabel());
            // At its place: its top left corner 30 pixels right of the hint
            // button's middle, 50 up from the bottom.
            EXPECT_FLOAT_EQ(count->normalLabel()->positionInPixels().x, DGStage::hintButtonX(kDGPlayTypeClassic, false, 5) + 30);
            EXPECT_FLOAT_EQ(count->normalLabel()->positionInPixels().y, 50);
            owtest::expectReadableText(layer.get(), std::string(d.name) + " in play");
            owtest::expectReadableArtWords(layer.get(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string(d.name) + " in play");
        }
        dgtest::expectPictureCounter(layer.get(), layer->spotStageBatchNode(), 1, 5, "StageTitle.png");
        // The carrots in the top row: a line at least 14 pixels high on the
        // screen (counted on a 480 x 320 screen for both phones; the layer is
        // scaled down on phones).
        if (OWNode* score = layer->getChildByTag(59)) {
            const float perPixel = isTablet() ? 1.0f : 480.0f / director->winSizeInPixels().width;
            const float high = dgtest::contentBox(layer.get(), score).height() * layer->scale() * perPixel;
            EXPECT_GE(high, 14.0f) << "the top bar's carrots";
            EXPECT_TRUE(dgtest::windowBox(layer.get()).holds(dgtest::contentBox(layer.get(), score)));
        } else {
            ADD_FAILURE() << "no carrots in the top row";
        }
        tapSpot(3);
        tapSpot(1, 1);
        steps(1.0f);
        shot(d.name, "two found");
        // The strip between the pictures fills the whole gap from the left
        // picture's edge (505) to the right one's (521): no background line.
        if (auto* strip = dynamic_cast<OWSprite*>(
                layer->spotStageBatchNode()->getChildByTag(DGSpotStageLayer::kTagFrameCenter))) {
            const dgtest::LayoutBox box = dgtest::contentBox(layer.get(), strip);
            EXPECT_LE(box.x0, 505.01f) << box;
            EXPECT_GE(box.x1, 520.99f) << box;
        } else {
            ADD_FAILURE() << "no strip between the pictures";
        }
        findRemaining();
        ASSERT_TRUE(stepUntil([&] { return buttonOf(kTagPanelNext) != nullptr; }, 3))
            << layer->spotIndexArray().size() << " left, status " << layer->stageStatus();
        steps(1.2f);
        shot(d.name, "pause panel");
        ASSERT_TRUE(pressPanelButton(kTagPanelNext));
        ASSERT_TRUE(stepUntil([&] { return layer->getChildByTag(141) != nullptr; }, 1));
        steps(0.3f);
        shot(d.name, "slide");
        ASSERT_TRUE(waitForPlay(2));
        dgtest::expectPictureCounter(layer.get(), layer->spotStageBatchNode(), 2, 5, "StageTitle.png");
    }
}

}  // namespace
