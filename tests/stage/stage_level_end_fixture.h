// The level-end fixture: the launched game with a Classic level in play, a
// level ended as the play leaves it, and the end panel's nodes and buttons.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../shell/profile_file_reader.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertView.h"
#include "stage_fixture.h"

namespace dgtest {

using Layer = DGSpotStageLayer;

class LevelEndTest : public StageTest {
protected:
    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        StageTest::TearDown();
    }

    // Launches the game on a device with level `level` open and the
    // profile as `prepare` leaves it, then opens the level's Classic stage
    // and waits for its play to begin.
    Layer* play(int32_t level, OWDeviceKind kind = OWDeviceKind::Tablet,
                const std::function<void(DGUserProfileData*)>& prepare = nullptr) {
        if (!launchForStage(kind)) return nullptr;
        DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
        for (int32_t l = 2; l <= level; ++l) doc->data()->setLevelUnlockStatus(l);
        // No game saved in the level from an earlier launch of the test.
        doc->data()->setProgressAtLevel(level, -1, 0, 0, -1, false);
        if (prepare) prepare(doc->data());
        doc->saveData();
        SimpleAudioEngineGame::setEffectObserver(
            [this](const std::string& file, float, float, float) { effects.push_back(file); });
        seedRandom();
        DGSpotStageScene::setNextStageSeed(seed_);
        runScene(DGSpotStageScene::initWithLevelIndex(level, kDGPlayTypeClassic));
        for (int i = 0; i < 900 && stage() && stage()->stageStatus() != kDGStageStatusPlaying; ++i) step();
        return stage() && stage()->stageStatus() == kDGStageStatusPlaying ? stage() : nullptr;
    }

    Layer* stage() const {
        auto* scene = dynamic_cast<DGSpotStageScene*>(director->runningScene());
        return scene ? scene->layer() : nullptr;
    }
    DGUserProfileData* profile() const { return DGDapplegroveAppDelegate::get()->profileDoc()->data(); }
    static ProfileFile file() { return readProfileFile(DGUserProfileDoc::profilePath()); }

    // The level ends as the play leaves it: carrots, seconds and level hints left.
    void end(int32_t status, int32_t carrots, int32_t timeLeft, int32_t hints) {
        Layer* layer = stage();
        layer->frozenScene();
        layer->setLevelEndStateForTesting(status, carrots, timeLeft, hints);
        if (status == kDGStageStatusFailed)
            layer->notifyLevelFail();
        else
            layer->notifyLevelPass();
    }
    // Steps until a child with the tag is on the stage (at most `seconds`).
    OWNode* waitFor(int32_t tag, float seconds = 20) {
        for (int i = 0; i < seconds * 60 && !child(tag); ++i) step();
        return child(tag);
    }
    OWNode* child(int32_t tag) const { return stage() ? stage()->getChildByTag(tag) : nullptr; }
    // The menu item of a one-button menu made with the tag.
    OWMenuItem* button(int32_t tag) const {
        OWNode* menu = child(tag);
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
    }
    static std::string number(DGDigitalWithStroke* d) { return d && d->normalLabel() ? d->normalLabel()->string() : ""; }
    int played(const std::string& file) const { return static_cast<int>(std::count(effects.begin(), effects.end(), file)); }
    static UIAlertView* alertTagged(int32_t tag) {
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == tag) return a;
        return nullptr;
    }

    std::vector<std::string> effects;
};


}  // namespace dgtest
