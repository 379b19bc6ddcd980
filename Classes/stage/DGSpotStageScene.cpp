/*
 * This file hosts the spot stage layer in its own scene and passes the outside world's calls to
 * it. Building a scene first fixes the stage's random seed, either a seed requested for this one
 * stage or a fresh one, and seeds every generator with it. On phones the layer is scaled and
 * shifted from its origin. Match data, disconnects, foreground events and the previous scene's
 * departure all go to the layer, which is found by its tag. While the scene is on screen it
 * answers Esc, and on cleanup or destruction it clears the app delegate's record of an entered
 * stage.
 */
#include "DGSpotStageScene.h"

#include <optional>

#include "DGDapplegroveAppDelegate.h"
#include "DGRandom.h"
#include "DGSpotStageLayer.h"
#include "OWDirector.h"
#include "OWKeyboard.h"
#include "UIDevice.h"

#include <SDL2/SDL_keycode.h>

namespace {
// A seed set by setNextStageSeed is used by the next stage only. Without one, a fresh 64-bit seed
// is built from two 32-bit draws.
std::optional<uint64_t> gNextSeed;
uint64_t gLastSeed = 0;
}  // namespace

void DGSpotStageScene::setNextStageSeed(uint64_t seed) { gNextSeed = seed; }
uint64_t DGSpotStageScene::lastStageSeed() { return gLastSeed; }

DGSpotStageScene* DGSpotStageScene::initWithLevelIndex(int32_t level, int32_t type) {
    // The seed in use is kept so that lastStageSeed can report it, and the pending seed is reset
    // so it does not carry over to a later stage.
    gLastSeed = gNextSeed ? *gNextSeed : (static_cast<uint64_t>(DGRandom::next()) << 32 | DGRandom::next());
    gNextSeed.reset();
    DGRandom::seedAll(gLastSeed);
    return owMake(new DGSpotStageScene,
                  [level, type](DGSpotStageScene* s) { return s->initWithLevelIndexWithType(level, type); });
}

// A 960 px wide phone uses scale 0.8333 with a 54 px shift: 1024 × 0.8333 ≈ 853 px, which leaves
// about 107 px, half of it on the left. Other phones use half that scale and half that shift.
// Tablets keep the layer as it is.
DGSpotStageScene::Placement DGSpotStageScene::placementFor(bool isTablet, float windowWidthInPixels) {
    if (isTablet) return {1.0f, CGPointMake(0, 0), false};
    if (windowWidthInPixels == 960.0f) return {0.8333f, CGPointMake(54, 0), true};
    return {0.41665f, CGPointMake(27, 0), true};
}

bool DGSpotStageScene::initWithLevelIndexWithType(int32_t level, int32_t type) {
    if (!OWScene::init()) return false;
    DGSpotStageLayer* layer = DGSpotStageLayer::initWithLevelIndex(level, type);
    if (!layer) return false;
    const Placement place = placementFor(UIDevice::currentDevice()->isTablet(),
                                         OWDirector::sharedDirector()->winSizeInPixels().width);
    if (place.anchoredAtOrigin) {
        layer->setAnchorPoint(CGPointMake(0, 0));
        layer->setPositionInPixels(place.pixels);
        layer->setScale(place.scale);
    }
    // This tag is how layer() finds the layer again for every forwarded call.
    addChild(layer, 1, DGSpotStageLayer::kTagInScene);
    return true;
}

DGSpotStageScene::~DGSpotStageScene() {
    // Removes the key handler if onExit did not already do so.
    if (keyToken_) OWKeyboard::removeKeyDownHandler(keyToken_);
    // The waiting scene of a match polls this to know the old stage has gone.
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) {
        app->setIsSpotStageEnterSpotStage(false);
        // The pointer is cleared only while it still points at this scene, so a newer stage's
        // scene is kept.
        if (app->spotStageScene() == this) app->setSpotStageScene(nullptr);
    }
}

void DGSpotStageScene::cleanup() {
    OWScene::cleanup();
    // Something may still hold the scene; its leaving the tree is enough.
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->setIsSpotStageEnterSpotStage(false);
}

void DGSpotStageScene::matchDidReceiveData(const std::vector<uint8_t>& data, const std::string& playerID) {
    if (DGSpotStageLayer* l = layer()) l->matchDidReceiveData(data, playerID);
}

void DGSpotStageScene::handlePlayerDisconnected() {
    if (DGSpotStageLayer* l = layer()) l->handlePlayerDisconnected();
}

// Returns null when the child is missing or is not a DGSpotStageLayer; each forwarder then does
// nothing.
DGSpotStageLayer* DGSpotStageScene::layer() const {
    return dynamic_cast<DGSpotStageLayer*>(getChildByTag(DGSpotStageLayer::kTagInScene));
}

void DGSpotStageScene::saveGameProgressWhenEnterForeground() {
    if (DGSpotStageLayer* l = layer()) l->saveGameProgressWhenEnterForeground();
}

void DGSpotStageScene::pauseSceneWhenEnterForeground() {
    if (DGSpotStageLayer* l = layer()) l->pauseSceneWhenEnterForeground();
}

void DGSpotStageScene::onEnter() {
    OWScene::onEnter();
    // The token check stops a second handler from being added when the scene is entered again.
    if (keyToken_) return;
    // Alerts come later and so are asked first: Esc answers a dialog before it reaches the stage.
    keyToken_ = OWKeyboard::addKeyDownHandler([this](int32_t key) {
        if (key != SDLK_ESCAPE) return false;
        OWDirector* director = OWDirector::currentDirector();
        // Esc is passed on when this scene is not running or the director is paused. Returning
        // false leaves the key to other handlers.
        if (!director || director->runningScene() != this || director->isPaused()) return false;
        DGSpotStageLayer* l = layer();
        return l && l->escapeKeyPressed();
    });
}

void DGSpotStageScene::onPreviousSceneGone() {
    OWScene::onPreviousSceneGone();
    if (DGSpotStageLayer* l = layer()) l->previousSceneGone();
}

bool DGSpotStageScene::isReadyToShow() const {
    const DGSpotStageLayer* l = layer();
    // With no layer the scene counts as ready; otherwise it waits for the layer's first frame.
    return !l || l->isFrameReady();
}

void DGSpotStageScene::onExit() {
    if (keyToken_) OWKeyboard::removeKeyDownHandler(keyToken_);
    // The token is reset so that onEnter registers a new handler and the destructor does not
    // remove this one a second time.
    keyToken_ = 0;
    OWScene::onExit();
}
