/*
 * Mirrors the base stage layer left to right. Init flips the picture sprite's x scale, and
 * getTouchPoint turns each touch back into unmirrored picture x, so the base's spot tests work
 * unchanged. The miss mark and the spot burst mirror their point once more so they appear under
 * the finger.
 */
#include "DGStageMirrorLayer.h"

#include "OWSprite.h"

DGStageMirrorLayer* DGStageMirrorLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageMirrorLayer, [&](DGStageMirrorLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageMirrorLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    // The picture is centred in the layer, so it stays in place.
    if (normalStageSprite_) normalStageSprite_->setScaleX(-1);
    return true;
}

bool DGStageMirrorLayer::getTouchPoint(CGPoint& point, const UITouch* touch) {
    const bool outside = DGStageBaseLayer::getTouchPoint(point, touch);
    // Mirrored after the base call, so the outside flag is judged on the raw point. For example, x
    // = 100 becomes kPictureWidth - 100.
    point.x = kPictureWidth - point.x;
    return outside;
}

void DGStageMirrorLayer::createClickErrorTip(CGPoint p) {
    createActuralClickErrorTip(CGPointMake(kPictureWidth - p.x, p.y));
}

void DGStageMirrorLayer::createSpotParticle(CGPoint p) {
    createActuralSpotParticle(CGPointMake(kPictureWidth - p.x, p.y));
}
