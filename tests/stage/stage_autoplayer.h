// The autoplayer: plays a stage headless through the real touch path.
//
// On each picture it waits for play to begin, optionally makes one miss (a
// tap on the left picture away from every difference) and takes one hint
// (the hint button pressed through the window), then taps the centre of
// every difference still to find, a frame apart, with a finger through the
// GL view. Between Classic pictures it presses Next on the pause panel. A
// rub picture's covered side is played by rubbing a difference free
// (rubSpot) before tapping it there.
// Frames are the stage fixture's exact 1/60 s steps, so a whole level plays
// the same way on every run.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "DGEmbeddedGameService.h"
#include "DGSpotItemObject.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStageBaseLayer.h"
#include "GameKitHelper.h"
#include "OWArray.h"
#include "OWMenu.h"
#include "stage_fixture.h"

namespace dgtest {

// What the autoplayer does on a picture besides finding every difference;
// pictures are counted from 0 in the order they are played.
struct AutoplayPlan {
    std::set<int> missAt;
    std::set<int> hintAt;
};

class StageAutoplayTest : public StageTest {
protected:
    static constexpr int kTagHintButton = 500;
    static constexpr int kTagPanelBack = 187;
    static constexpr int kTagPanelNext = 188;

    // The achievements the embedded game service has recorded, by identifier.
    static std::map<std::string, double> achievements() {
        std::map<std::string, double> all;
        auto* service = dynamic_cast<DGEmbeddedGameService*>(GameKitHelper::sharedGameKitHelper()->service());
        if (!service) return all;
        OWRef<OWArray> list(service->achievementsForView());
        for (size_t i = 0; list && i < list->count(); ++i)
            if (auto* a = dynamic_cast<GKAchievement*>(list->objectAtIndex(i))) all[a->identifier()] = a->percentComplete();
        return all;
    }

    // The running stage's layer (nullptr when no stage runs).
    DGSpotStageLayer* stageLayer() const {
        auto* scene = dynamic_cast<DGSpotStageScene*>(director->runningScene());
        return scene ? scene->layer() : nullptr;
    }

    // Steps frames until `done` answers true or `seconds` have passed;
    // answers `done`'s last answer.
    bool stepUntil(const std::function<bool()>& done, float seconds) {
        const int frames = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }

    DGStageBaseLayer* pictureLayer(int side) const {
        DGSpotStageLayer* layer = stageLayer();
        if (!layer) return nullptr;
        const int tag = side == 0 ? layer->currentLeftSpotLayerTag() : layer->currentRightSpotLayerTag();
        return dynamic_cast<DGStageBaseLayer*>(layer->getChildByTag(tag));
    }
    static float pictureOffset(int side) {
        return side == 0 ? DGStageBaseLayer::kLeftOffsetX : DGStageBaseLayer::kRightOffsetX;
    }

    // Play has begun on the current picture: status 3, not frozen, both
    // pictures taking touches.
    bool inPlay() const {
        DGSpotStageLayer* layer = stageLayer();
        DGStageBaseLayer* left = pictureLayer(0);
        DGStageBaseLayer* right = pictureLayer(1);
        return layer && left && right && layer->stageStatus() == kDGStageStatusPlaying && !layer->isFrozen() &&
               left->isTouchEnabled() && right->isTouchEnabled();
    }
    bool waitForPlay(float seconds = 10) {
        return stepUntil([this] { return inPlay(); }, seconds);
    }

    // The centre of an item's box, in picture pixels.
    static CGPoint itemCentre(const DGSpotItemObject* item) {
        const CGRect box = item->getBoundingRect();  // (left, top, width, height)
        return CGPointMake(box.origin.x + box.size.width / 2, box.origin.y - box.size.height / 2);
    }
    // The item of a picture with that bind index, or nullptr.
    DGSpotItemObject* itemOf(int bindIndex, int side = 0) const {
        DGStageBaseLayer* layer = pictureLayer(side);
        const int32_t i = layer ? layer->containsBindIndex(bindIndex) : -1;
        return i < 0 ? nullptr : layer->getObjectAtIndex(static_cast<uint32_t>(i));
    }

    // A finger taps the centre of a difference on one picture.
    void tapSpot(int bindIndex, int side = 0) {
        DGSpotItemObject* item = itemOf(bindIndex, side);
        ASSERT_NE(item, nullptr) << "no item with bind index " << bindIndex;
        tapPicture(itemCentre(item), pictureOffset(side));
    }

    // Classic level 1 opened and two of its differences found: a level in
    // play with progress to keep, for the tests that end the game under it.
    void playTwoFindsOfLevelOne() {
        ASSERT_NE(openStage(1, kDGPlayTypeClassic), nullptr);
        ASSERT_TRUE(waitForPlay(20));
        const size_t before = stageLayer()->spotIndexArray().size();
        ASSERT_GE(before, 3u);
        for (int i = 0; i < 2; ++i) {
            tapSpot(stageLayer()->spotIndexArray().front());
            steps(0.5f);
        }
        ASSERT_EQ(stageLayer()->spotIndexArray().size(), before - 2);
    }

    // A finger rubs across a difference's box on one picture, a row every
    // 8 pixels and a frame a row, going down at its top-left corner and up
    // at its last row's end: the gesture that wipes a rub picture's cover
    // (too long a move to count as a tap).
    void rubSpot(int bindIndex, int side) {
        DGSpotItemObject* item = itemOf(bindIndex, side);
        ASSERT_NE(item, nullptr) << "no item with bind index " << bindIndex;
        const CGRect box = item->getBoundingRect();  // (left, top, width, height)
        const float offset = pictureOffset(side);
        const float left = box.origin.x - 4, right = box.origin.x + box.size.width + 4;
        const float top = box.origin.y + 4, bottom = box.origin.y - box.size.height - 4;
        auto at = [&](float x, float y) { return pictureToView(CGPointMake(x, y), offset); };
        fingerDown(0, at(left, top));
        bool rightward = true;
        CGPoint last = at(left, top);
        for (float y = top; y >= bottom; y -= 8, rightward = !rightward) {
            for (float k = 0; k <= 1.0f; k += 0.125f) {
                last = at(rightward ? left + (right - left) * k : right - (right - left) * k, y);
                fingerMove(0, last);
            }
            step();
        }
        fingerUp(0, last);
        step();
    }

    // Taps every difference still to find, a frame apart; answers how many.
    // Whether the last of them was found is kept in pictureFinished_: the
    // last find starts the next picture's load, and once it has arrived the
    // stage's differences are already the next picture's.
    int findRemaining() {
        int tapped = 0;
        pictureFinished_ = false;
        while (DGSpotStageLayer* layer = stageLayer()) {
            if (layer->spotIndexArray().empty() || !inPlay()) break;
            tapSpot(layer->spotIndexArray().front());
            ++tapped;
            pictureFinished_ = layer->spotIndexArray().empty();
            step();
        }
        return tapped;
    }

    // A point of the picture 30 pixels or more from every difference.
    CGPoint missPoint(int side = 0) const {
        DGStageBaseLayer* layer = pictureLayer(side);
        for (float y = 30; y < 640; y += 20)
            for (float x = 30; x < 470; x += 20) {
                bool clear = true;
                for (uint32_t i = 0; layer && i < layer->spotCount() && clear; ++i) {
                    const CGRect b = layer->getObjectAtIndex(i)->getBoundingRect();
                    clear = x < b.origin.x - 30 || x > b.origin.x + b.size.width + 30 ||
                            y > b.origin.y + 30 || y < b.origin.y - b.size.height - 30;
                }
                if (clear) return CGPointMake(x, y);
            }
        return CGPointMake(5, 5);
    }
    // One tap away from every difference, then the frames until the picture
    // takes touches again (the wrong-tap mark holds them for its run).
    void missOnce(int side = 0) {
        tapPicture(missPoint(side), pictureOffset(side));
        stepUntil([this] { return inPlay() || !stageLayer() || stageLayer()->stageStatus() != kDGStageStatusPlaying; },
                  2);
    }

    // The menu item of a one-item menu child of the stage, or nullptr.
    OWNode* buttonOf(int tag) const {
        DGSpotStageLayer* layer = stageLayer();
        auto* menu = layer ? dynamic_cast<OWMenu*>(layer->getChildByTag(tag)) : nullptr;
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0));
    }

    // The hint button pressed through the window.
    void pressHint() {
        OWNode* button = buttonOf(kTagHintButton);
        ASSERT_NE(button, nullptr);
        tapNode(button);
        step();
    }

    // Waits for the Classic pause panel's button, lets it pop in and presses
    // it through the window; false when it did not come.
    bool pressPanelButton(int tag, float seconds = 5) {
        if (!stepUntil([&] { return buttonOf(tag) != nullptr; }, seconds)) return false;
        steps(1.2f);  // its 0.1 s delay and its pop-in
        OWNode* button = buttonOf(tag);
        if (!button) return false;
        tapNode(button);
        step();
        return true;
    }

    // Plays up to `maxPictures` pictures from the current one: each as the
    // plan says, then Next on the pause panel. Stops when the stage is no
    // longer between pictures (a level end: status 5 after Next, 6 or 7).
    // Answers the pictures finished.
    int autoplay(const AutoplayPlan& plan, int maxPictures) {
        int done = 0;
        for (int picture = 0; picture < maxPictures; ++picture) {
            if (!waitForPlay()) break;
            if (plan.missAt.count(picture)) missOnce();
            if (plan.hintAt.count(picture)) pressHint();
            findRemaining();
            DGSpotStageLayer* layer = stageLayer();
            if (!layer || !pictureFinished_) break;
            ++done;
            if (layer->stageStatus() == kDGStageStatusPassed || layer->stageStatus() == kDGStageStatusFailed) break;
            if (layer->gameType() == kDGPlayTypeClassic && !pressPanelButton(kTagPanelNext)) break;
        }
        return done;
    }

    // The last findRemaining found the picture's last difference.
    bool pictureFinished_ = false;
};

}  // namespace dgtest
