/*
 * Shows a centred "Connection Successful" label and polls every frame until this scene has the
 * screen and the application delegate reports the old stage gone, then asks the delegate for the
 * battle scene. On phones the scene scales and offsets its one layer. The layer does the polling
 * and stops it with the same selector it scheduled, and done_ makes sure the transition is
 * requested only once.
 */
#include "DGMultiplayWaitingScene.h"

#include <cstdio>

#include "DGBattleLook.h"
#include "DGDapplegroveAppDelegate.h"
#include "OWDirector.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "UIDevice.h"

namespace {

// One selector value is shared by schedule and unschedule, so the unschedule at the end removes
// exactly the poll that init installed.
constexpr OWSelector kPoll = static_cast<OWSelector>(&DGMultiplayWaitingLayer::checkWetherSpotStageSceneDeallocOver);

// 1.0 on tablets and on phones whose window is 960 pixels wide, else 0.5.
float layerScale() {
    if (UIDevice::currentDevice()->isTablet()) return 1.0f;
    return OWDirector::sharedDirector()->winSizeInPixels().width == 960.0f ? 1.0f : 0.5f;
}

}  // namespace

DGMultiplayWaitingScene* DGMultiplayWaitingScene::node() {
    return owMake(new DGMultiplayWaitingScene, [](DGMultiplayWaitingScene* s) { return s->init(); });
}

bool DGMultiplayWaitingScene::init() {
    if (!OWScene::init()) return false;
    DGMultiplayWaitingLayer* layer = DGMultiplayWaitingLayer::node();
    if (!layer) return false;
    if (!UIDevice::currentDevice()->isTablet()) {
        const float s = layerScale();
        layer->setScale(s);
        layer->setAnchorPoint(CGPointZero);
        // The offset grows with the scale: at 0.5 the layer sits at (-14, -35) pixels, and at 1.0
        // at (-28, -70).
        layer->setPositionInPixels(CGPointMake(-28 * s, -70 * s));
    }
    addChild(layer, 1, kTagLayer);
    return true;
}

DGMultiplayWaitingLayer* DGMultiplayWaitingScene::layer() const {
    return dynamic_cast<DGMultiplayWaitingLayer*>(getChildByTag(kTagLayer));
}

DGMultiplayWaitingLayer* DGMultiplayWaitingLayer::node() {
    return owMake(new DGMultiplayWaitingLayer, [](DGMultiplayWaitingLayer* l) { return l->init(); });
}

bool DGMultiplayWaitingLayer::init() {
    if (!OWLayer::init()) return false;
    const bool tablet = UIDevice::currentDevice()->isTablet();
    const float scale = layerScale();
    // The game's lettering at the size of the race's waiting dialog: on
    // phones its capitals read 10 points tall.
    const float fontSize = DGBattleLook::waitingTextSize(DGBattleLook::Device::of(tablet, scale));
    if (OWLabelTTF* label = OWLabelTTF::labelWithString(OWLocalizedString("Connection Successful"),
                                                        CGSizeMake(500, 100), UITextAlignmentCenter, "SweetAsCandy",
                                                        fontSize)) {
        label->setColor(owColor3B{255, 255, 255});
        const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
        // The window centre is divided by the layer's scale because the label lives inside the
        // scaled layer. At 0.5 a 480x320 window gives (480, 320), which the scaling maps back to
        // the centre before the scene's offset.
        label->setPositionInPixels(CGPointMake(win.width / 2 / scale, win.height / 2 / scale));
        addChild(label, 1, kTagLabel);
    }
    schedule(kPoll, 1.0f / 60);
    return true;
}

DGMultiplayWaitingLayer::~DGMultiplayWaitingLayer() {
    // Cached data is released through whichever director is current when the layer goes; when
    // there is none, nothing happens.
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}

void DGMultiplayWaitingLayer::checkWetherSpotStageSceneDeallocOver(owSeconds dt) {
    if (done_) return;
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (!app) return;
    // Time counts only once the delegate exists. At 60 calls a second, the 5 s kTimeout is about
    // 300 calls.
    waited_ += dt;
    // The old stage goes halfway through the fade to this scene; the battle
    // is asked for once this scene has the screen to itself.
    OWDirector* director = OWDirector::currentDirector();
    if (director && director->runningScene() != parent() && waited_ < kTimeout) return;
    // Both waits share waited_, so when the scene comes to the front late, less of the timeout is
    // left for the flag.
    if (app->isSpotStageEnterSpotStage()) {
        if (waited_ < kTimeout) return;
        std::fprintf(stderr, "waiting scene: the old stage has not gone after %.0f s; the battle opens anyway\n",
                     static_cast<double>(kTimeout));
        app->setIsSpotStageEnterSpotStage(false);
    }
    done_ = true;
    unschedule(kPoll);
    app->transitionToSpotStageScene();
}
