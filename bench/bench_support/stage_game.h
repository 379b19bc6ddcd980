// The launched game driven frame by frame at 1/60 s, for the programs that
// measure a stage in play: the delegate launched on a device, a stage scene
// opened, the tutorial paged through, frames stepped with the loads
// answered at each one.
#pragma once

#include <GLES/gl.h>
#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGBattleRace.h"
#include "DGRandom.h"
#include "DGScriptedGameService.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStageBaseLayer.h"
#include "GameKitHelper.h"
#include "OWApplication.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWRandom.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWTextureCache.h"
#include "UIDevice.h"

namespace owbench {

struct StageGame {
    bool launched = false;
    OWRef<DGDapplegroveAppDelegate> delegate;
    DGSpotStageLayer* stage = nullptr;
    int64_t wallMicros = 0;

    // Launches the game on `device` with a fresh player folder under /tmp;
    // false when it did not launch.
    bool launch(OWDeviceKind device) {
        char dir[] = "/tmp/bench-stage-XXXXXX";
        if (!mkdtemp(dir)) return false;
        const std::string home = dir;
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        UIDevice::currentDevice()->setKind(device);
        OWApplication* app = OWApplication::sharedApplication();
        app->setMainScreenScale(UIDevice::currentDevice()->screenScale());
        delegate = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
        app->setDelegate(delegate.get());
        if (!delegate->applicationDidFinishLaunchingWithOptions(app, OWPlistValue()) || delegate->launchFailed())
            return false;
        // Active, as the run loop makes it once launched: a race begun in
        // an inactive application waits for it to come back.
        app->becomeActive();
        OWDirector* director = OWDirector::currentDirector();
        if (!director) return false;
        // Frames are drawn here, each 1/60 s after the last.
        director->stopAnimation();
        director->setWallClock([this](owWallTime& t) {
            t.seconds = static_cast<int32_t>(wallMicros / 1000000);
            t.microseconds = static_cast<int32_t>(wallMicros % 1000000);
            return true;
        });
        director->markLastUpdate();
        DGRandom::seed(1);
        owRandomSeed(1);
        launched = true;
        return true;
    }

    // Opens the stage of `level` in `playType` and steps frames until its
    // picture is in play (the tutorial, when it opens on one, paged through
    // to its end); false when it did not come within `maxFrames`.
    bool openStage(int32_t level, int32_t playType, int maxFrames = 1200) {
        // From a stage, back to the land first, as a player would go.
        if (runningStage()) {
            OWScene* land = DGSceneRegistry::makeScene(kDGSceneFirstLand, DGSceneArgs{});
            if (!land) return false;
            OWDirector::currentDirector()->replaceScene(land);
            for (int i = 0; i < 60; ++i) frame();
        }
        OWScene* scene = DGSceneRegistry::makeScene(kDGSceneSpotStage, DGSceneArgs{level, playType});
        if (!scene) return false;
        OWDirector::currentDirector()->replaceScene(scene);
        stage = nullptr;
        for (int i = 0; i < maxFrames; ++i) {
            // The scene before (maybe a stage in play too) until this one runs.
            if (OWDirector::currentDirector()->runningScene() == scene && inPlay()) return true;
            // The tutorial's forward button, a page every half second; the
            // boss intro's Continue once it has been up a second.
            if (stage && stage->isTutorialDisplay() && i % 30 == 29) stage->tutorialNextSelectedCallback(nullptr);
            if (stage && i % 60 == 59)
                if (OWNode* go = findTag(stage, DGSpotStageLayer::kTagBossContinue)) stage->startSelectedCallback(go);
            frame();
        }
        return OWDirector::currentDirector()->runningScene() == scene && inPlay();
    }

    // Opens the two-player race through the scripted game service: this
    // side leads (player 1: it draws the pictures and their spots), the
    // opponent answers the handshake and the ready message and then stays
    // quiet, so the first picture stays in play. Steps frames until it
    // is in play; false when it did not come within `maxFrames`.
    bool openRace(int maxFrames = 1200) {
        if (runningStage()) {
            OWScene* land = DGSceneRegistry::makeScene(kDGSceneFirstLand, DGSceneArgs{});
            if (!land) return false;
            OWDirector::currentDirector()->replaceScene(land);
            for (int i = 0; i < 60; ++i) frame();
        }
        GameKitHelper::resetSharedInstance(std::make_unique<DGScriptedGameService>());
        DGScriptedGameService* service = DGScriptedGameService::current();
        if (!service) return false;
        GameKitHelper::sharedGameKitHelper()->setDelegate(delegate.get());
        service->deliverAt(1, words({12}));
        service->onSend = [service](const std::vector<uint8_t>& m) {
            const int64_t next = service->frame() + 1;
            if (m.empty()) return;
            if (m[0] == 0) service->deliverAt(next, words({0, 0}));  // this side leads
            if (m[0] == 3) service->deliverAt(next, words({3}));
            if (m[0] == 7) service->deliverAt(next, words({14}));
        };
        service->startMatch();
        stage = nullptr;
        for (int i = 0; i < maxFrames; ++i) {
            if (raceInPlay()) return true;
            frame();
        }
        return raceInPlay();
    }

    // The race's picture is in play (the stage's play and the race's).
    bool raceInPlay() {
        return inPlay() && stage->battleRace() && stage->battleRace()->inPlay() &&
               stage->battleRace()->state() == kDGBattleStatePlaying && !stage->battleRace()->pictureTaken();
    }

    // Little-endian 32-bit words, as the race's messages are written.
    static std::vector<uint8_t> words(const std::vector<int64_t>& w) {
        std::vector<uint8_t> out;
        for (int64_t x : w)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
        return out;
    }

    // The first node under `node` with `tag`, depth first.
    static OWNode* findTag(OWNode* node, int32_t tag) {
        if (!node) return nullptr;
        if (OWArray* children = node->children())
            for (size_t i = 0; i < children->count(); ++i) {
                auto* child = dynamic_cast<OWNode*>(children->objectAtIndex(i));
                if (!child) continue;
                if (child->tag() == tag) return child;
                if (OWNode* found = findTag(child, tag)) return found;
            }
        return nullptr;
    }

    // The stage of the running scene, when it is one.
    DGSpotStageLayer* runningStage() {
        auto* scene = dynamic_cast<DGSpotStageScene*>(OWDirector::currentDirector()->runningScene());
        return scene ? scene->layer() : nullptr;
    }

    bool inPlay() {
        stage = runningStage();
        return stage && stage->stageStatus() == kDGStageStatusPlaying && !stage->isFrozen() && !stage->isTutorialDisplay();
    }

    // One frame: the loads answered, the tick and the draw, one pixel read
    // back (which waits for the frame as a real present does).
    void frame() {
        wallMicros += 16667;
        OWTextureCache::sharedTextureCache()->waitForLoaders();
        OWRunLoop::mainRunLoop()->runOnce(0);
        OWDirector::currentDirector()->drawScene();
        uint8_t probe[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
        asm volatile("" : : "r"(probe) : "memory");
        if (afterFrame) afterFrame();
    }
    std::function<void()> afterFrame;

    // The find burst on the left picture.
    void burst() {
        if (!stage) return;
        if (auto* left = dynamic_cast<DGStageBaseLayer*>(stage->getChildByTag(stage->currentLeftSpotLayerTag())))
            left->createActuralSpotParticle(CGPointMake(240, 320));
    }
};

}  // namespace owbench
