// The two-player stage driven through the scripted game service: a launch
// on a device with the first pictures' packages written, and a match whose
// scripted opponent leads (player 1) and answers the handshake, the ready
// message and each find.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DGBattleRace.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGQuickAlert.h"
#include "DGScriptedGameService.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStageBaseLayer.h"
#include "GameKitHelper.h"
#include "OWLocalizedStrings.h"
#include "UIAlertView.h"
#include "stage_fixture.h"

namespace dgtest {

inline std::vector<uint8_t> le(std::initializer_list<int64_t> w) {
    std::vector<uint8_t> out;
    for (int64_t x : w)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
    return out;
}

inline std::vector<uint8_t> sequence0to29() {
    std::vector<uint8_t> out = le({1});
    for (int i = 0; i < kDGBattleSequenceLength; ++i) {
        const auto w = le({i});
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

class StageBattle : public dgtest::StageTest {
protected:
    DGScriptedGameService* service = nullptr;
    std::vector<std::string> quickAlerts;

    void TearDown() override {
        dgSetQuickAlertPresenter(nullptr);
        StageTest::TearDown();
    }

    // Launches on a device, writes the first pictures' packages and starts a
    // match with a scripted opponent that leads (player 1) and answers the
    // handshake; `misbehave` may change what it answers.
    bool startBattle(OWDeviceKind kind, int pictures = 3, float settle = 1.5f) {
        if (!prepareBattle(kind, pictures)) return false;
        service->startMatch();
        if (settle <= 0) return runUntil([&] { return stage() != nullptr; }, 5);
        steps(settle);
        return stage() != nullptr;
    }
    // All of startBattle up to the match's start.
    bool prepareBattle(OWDeviceKind kind, int pictures = 3) {
        if (!launchForStage(kind)) return false;
        // Picture n of the sequence is package n + 1: two differences of
        // difficulty 1 (ids 1 and 2) and one of difficulty 2 (id 3).
        for (int n = 1; n <= pictures; ++n)
            writePackage(n, {SyntheticSpot{60, 80, 70, 60, 1, 1}, SyntheticSpot{250, 400, 80, 70, 1, 1},
                             SyntheticSpot{300, 200, 50, 50, 0, 2}});
        dgSetQuickAlertPresenter([this](const std::string& t, const std::string& m, const std::string&) {
            quickAlerts.push_back(t + "|" + m);
        });
        GameKitHelper::resetSharedInstance(std::make_unique<DGScriptedGameService>());
        service = DGScriptedGameService::current();
        if (!service) return false;
        GameKitHelper::sharedGameKitHelper()->setDelegate(DGDapplegroveAppDelegate::get());
        service->deliverAt(1, le({12}));
        service->onSend = [this](const std::vector<uint8_t>& m) {
            const int64_t next = service->frame() + 1;
            if (m[0] == 0) {
                service->deliverAt(next, le({0, 0xFFFFFFFFLL}));
                service->deliverAt(next, sequence0to29());
                service->deliverAt(next, le({4, 1, 0}));
            }
            if (m[0] == 3) service->deliverAt(next, le({3}));
            if (m[0] == 7) service->deliverAt(next, le({14}));
        };
        seedRandom();
        return true;
    }
    DGSpotStageLayer* stage() const {
        auto* scene = dynamic_cast<DGSpotStageScene*>(director->runningScene());
        return scene ? scene->layer() : nullptr;
    }
    const DGBattleRace* race() const { return stage() ? stage()->battleRace() : nullptr; }
    bool runUntil(const std::function<bool()>& done, float seconds = 10) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) step();
        return done();
    }
    bool inPlay() const { return race() && race()->inPlay(); }
    // One frame that took `seconds` (a slow machine's long frame), then the load barrier.
    void longStep(float seconds) {
        now_ += seconds;
        wallMicros_ += static_cast<int64_t>(seconds * 1e6);
        OWRunLoop::mainRunLoop()->runOnce(0);
        loadBarrier();
    }
    // What the battle waits for, when a test stops short.
    std::string where() const {
        if (!race()) return "no battle on screen";
        std::string sent;
        for (int32_t t : service->sentTypes()) sent += std::to_string(t) + " ";
        return "state " + std::to_string(race()->state()) + ", roles " + std::to_string(race()->rolesKnown()) +
               ", sequence " + std::to_string(race()->sequenceKnown()) + ", status " +
               std::to_string(stage()->stageStatus()) + ", sent " + sent + ", frame " + std::to_string(service->frame());
    }
    // A sequence message whose first pictures are `first` in that order,
    // then the numbers not used up to 29.
    static std::vector<uint8_t> sequenceStartingWith(const std::vector<int>& first) {
        std::vector<uint8_t> out = le({1});
        std::vector<int> all = first;
        for (int i = 0; static_cast<int>(all.size()) < kDGBattleSequenceLength; ++i)
            if (std::find(first.begin(), first.end(), i) == first.end()) all.push_back(i);
        for (int v : all) {
            const auto w = le({v});
            out.insert(out.end(), w.begin(), w.end());
        }
        return out;
    }
    // Play has opened on the current picture (not yet taken): the race plays
    // it and the stage has begun it ("Go" or the slide over, the picture
    // taking taps).
    bool pictureInPlay() const {
        if (!inPlay() || race()->state() != kDGBattleStatePlaying || race()->pictureTaken()) return false;
        auto* left = dynamic_cast<DGStageBaseLayer*>(stage()->getChildByTag(stage()->currentLeftSpotLayerTag()));
        return stage()->stageStatus() == kDGStageStatusPlaying && !stage()->isFrozen() && left &&
               left->isTouchEnabled();
    }
    // The opponent takes `n` pictures in a row; player 1's spot message for
    // the next picture follows each but the battle's last.
    bool opponentTakes(int n) {
        for (int k = 0; k < n; ++k) {
            const int32_t want = race()->opponentCount() + 1, next = race()->currentStageIndex() + 1;
            service->deliverAt(service->frame() + 1, le({7}));
            if (want < kDGBattleWinningCount) service->deliverAt(service->frame() + 2, le({4, 1, next}));
            if (!runUntil([&] {
                    return race()->opponentCount() == want &&
                           (race()->isOver() || (race()->currentStageIndex() == next && pictureInPlay()));
                }))
                return false;
        }
        return true;
    }
    // A finger on the centre of the current left picture's first difference;
    // false when the picture has none.
    bool tapFirstDifference() {
        auto* left = dynamic_cast<DGStageBaseLayer*>(stage()->getChildByTag(stage()->currentLeftSpotLayerTag()));
        if (!left || left->spotCount() == 0) return false;
        const CGRect box = left->getObjectAtIndex(0)->getBoundingRect();  // (left, top, width, height)
        tapPicture(CGPointMake(box.origin.x + box.size.width / 2, box.origin.y - box.size.height / 2),
                   DGStageBaseLayer::kLeftOffsetX);
        return true;
    }
    // This side's finger on the current picture's difference; player 1's
    // spot message for the next picture follows.
    bool ownTakes() {
        const int32_t want = race()->ownCount() + 1, next = race()->currentStageIndex() + 1;
        if (!tapFirstDifference()) return false;
        step();
        if (race()->ownCount() != want) return false;
        service->deliverAt(service->frame() + 1, le({4, 1, next}));
        return runUntil([&] { return race()->currentStageIndex() == next && pictureInPlay(); });
    }
    // The opponent wins the battle 15 pictures to none and says so; the
    // result screen comes up (after the level end's tip and leaves, some 4 s).
    bool opponentWinsBattle() {
        if (!opponentTakes(kDGBattleWinningCount)) return false;
        service->deliverAt(service->frame() + 1, le({8}));
        return runUntil([&] { return stage()->getChildByTag(DGSpotStageLayer::kTagResultBack) != nullptr; }, 6);
    }
    std::string lostAlert() const {
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == 2) return a->title() + "|" + a->message();
        return {};
    }
    std::string expectedLostAlert() const {
        return OWLocalizedString("BattleOver") + "|" + OWLocalizedString("PlayerDisconnect");
    }
};

}  // namespace dgtest
