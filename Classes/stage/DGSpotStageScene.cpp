#include "DGSpotStageScene.h"

#include "DGDapplegroveAppDelegate.h"
#include "DGSpotStageLayer.h"
#include "OWDirector.h"
#include "UIDevice.h"

DGSpotStageScene* DGSpotStageScene::initWithLevelIndex(int32_t level, int32_t type) {
    return owMake(new DGSpotStageScene,
                  [level, type](DGSpotStageScene* s) { return s->initWithLevelIndexWithType(level, type); });
}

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
    addChild(layer, 1, DGSpotStageLayer::kTagInScene);
    return true;
}

DGSpotStageScene::~DGSpotStageScene() {
    // The waiting scene of a match polls this to know the old stage has gone.
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->setIsSpotStageEnterSpotStage(false);
}

DGSpotStageLayer* DGSpotStageScene::layer() const {
    return dynamic_cast<DGSpotStageLayer*>(getChildByTag(DGSpotStageLayer::kTagInScene));
}
