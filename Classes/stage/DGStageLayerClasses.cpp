#include "DGStageLayerClasses.h"

#include "DGSceneRegistry.h"
#include "DGStageBaseLayer.h"

void DGRegisterPictureLayerClasses() {
    DGSceneRegistry::registerPictureLayer(kDGPictureLayerBase, [](CGSize size, CGPoint offset, OWSprite* sprite) {
        return DGStageBaseLayer::layerWithSize(size, offset, sprite);
    });
}
