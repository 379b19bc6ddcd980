/*
 * Registers each picture-layer class under its name in the scene registry, so that the stage can
 * make one from a name with (size, offset, sprite). The factories all forward to the class's own
 * layerWithSize.
 */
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

namespace {
// Wraps Layer::layerWithSize in a lambda with no captures. The template needs every registered
// class to offer that static maker.
template <class Layer>
void registerLayer(const std::string& name) {
    DGSceneRegistry::registerPictureLayer(
        name, [](CGSize size, CGPoint offset, OWSprite* sprite) { return Layer::layerWithSize(size, offset, sprite); });
}
}  // namespace

void DGRegisterPictureLayerClasses() {
    // The base layer is registered under the shared name constant, while each mini-game uses its
    // own class name.
    registerLayer<DGStageBaseLayer>(kDGPictureLayerBase);
    registerLayer<DGStageRubLayer>("DGStageRubLayer");
    registerLayer<DGStageSearchlightLayer>("DGStageSearchlightLayer");
    registerLayer<DGStageMirrorLayer>("DGStageMirrorLayer");
    registerLayer<DGStagePopLayer>("DGStagePopLayer");
    registerLayer<DGStagePanelLayer>("DGStagePanelLayer");
    registerLayer<DGStageBounceBallLayer>("DGStageBounceBallLayer");
    registerLayer<DGStageJigSawLayer>("DGStageJigSawLayer");
    registerLayer<DGStageMatchLayer>("DGStageMatchLayer");
}
