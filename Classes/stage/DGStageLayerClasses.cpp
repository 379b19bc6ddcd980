#include "DGStageLayerClasses.h"

#include "DGSceneRegistry.h"
#include "DGStageBaseLayer.h"
#include "DGStageBounceBallLayer.h"
#include "DGStageJigSawLayer.h"
#include "DGStageMatchLayer.h"
#include "DGStageMirrorLayer.h"
#include "DGStagePanelLayer.h"
#include "DGStagePopLayer.h"
#include "DGStageRubLayer.h"
#include "DGStageSearchlightLayer.h"

void DGRegisterPictureLayerClasses() {
    DGSceneRegistry::registerPictureLayer(kDGPictureLayerBase, [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStageBaseLayer::layerWithSize(size, offset, sprite);
    });
    DGSceneRegistry::registerPictureLayer("DGStageRubLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStageRubLayer::layerWithSize(size, offset, sprite);
    });
    DGSceneRegistry::registerPictureLayer(
        "DGStageSearchlightLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
            return DGStageSearchlightLayer::layerWithSize(size, offset, sprite);
        });
    DGSceneRegistry::registerPictureLayer("DGStageMirrorLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStageMirrorLayer::layerWithSize(size, offset, sprite);
    });
    DGSceneRegistry::registerPictureLayer("DGStagePopLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStagePopLayer::layerWithSize(size, offset, sprite);
    });
    DGSceneRegistry::registerPictureLayer("DGStagePanelLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStagePanelLayer::layerWithSize(size, offset, sprite);
    });
    DGSceneRegistry::registerPictureLayer(
        "DGStageBounceBallLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
            return DGStageBounceBallLayer::layerWithSize(size, offset, sprite);
        });
    DGSceneRegistry::registerPictureLayer("DGStageJigSawLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStageJigSawLayer::layerWithSize(size, offset, sprite);
    });
    DGSceneRegistry::registerPictureLayer("DGStageMatchLayer", [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStageMatchLayer::layerWithSize(size, offset, sprite);
    });
}
