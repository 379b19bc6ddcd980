#include "DGDisruptItemLayer.h"

#include <GLES/gl.h>

#include <cmath>

#include "DGStageCoverTexture.h"
#include "OWActionGrid.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWParticleSystemQuad.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"
#include "UIDevice.h"

namespace {
constexpr owBlendFunc kAddWhite{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
constexpr owBlendFunc kInvert{GL_ONE_MINUS_DST_COLOR, GL_ZERO};
constexpr float kWaveAmplitude = 15;
constexpr int32_t kWaveGrid = 30;
// Pixels of the picture's layout the waving copy reaches beyond the picture:
// more than the amplitude (window pixels) on every device, the phone's
// smallest picture included.
constexpr float kWaveMargin = 48;
}  // namespace

DGDisruptItemLayer* DGDisruptItemLayer::initWithSprite(OWSprite* picture, int32_t seconds, int32_t kind) {
    if (!picture) return nullptr;
    return owMake(new DGDisruptItemLayer, [&](DGDisruptItemLayer* l) { return l->initWithPicture(picture, seconds, kind); });
}

bool DGDisruptItemLayer::initWithPicture(OWSprite* picture, int32_t seconds, int32_t kind) {
    if (!OWLayer::init()) return false;
    _disruptType = kind;
    _disruptTotalTime = static_cast<float>(seconds);
    _disruptCurrentTime = 0;
    _handSnowFadeOut = false;
    _retinaScaleSize = OWDirector::sharedDirector()->winSizeInPixels().width == 480 ? 0.5f : 1.0f;
    const bool tablet = UIDevice::currentDevice()->isTablet();
    const CGSize px = picture->contentSizeInPixels();
    setContentSizeInPixels(px);
    switch (kind) {
        case 0: {
            // Starts on the engine's blend, so the first switch inverts. The
            // white is opaque: adding white at full strength is what it shows
            // (a see-through colour layer blends by its alpha here).
            const float k = OWDirector::sharedDirector()->contentScaleFactor();
            const float height = tablet ? px.height : px.height + 20;
            OWLayerColor* white = OWLayerColor::layerWithColor(owColor4B{255, 255, 255, 255}, px.width / k, height / k);
            if (!white) break;
            white->setBlendFunc(kAddWhite);
            addChild(white, 1, kTagFlash);
            flashBlend(0);
            schedule(static_cast<OWSelector>(&DGDisruptItemLayer::flashBlend), 1.0f);
            break;
        }
        case 1: {
            // A copy of the picture with its differences, waving. The waves
            // pull the copy's edges in by up to their amplitude, and the grid
            // they run on draws the whole window opaque (black where nothing
            // was drawn): so the copy reaches kWaveMargin pixels beyond the
            // picture on every side, its border the picture mirrored, and the
            // waving never uncovers anything. What lies beyond the picture
            // is drawn over again by the other picture and the frame.
            const float m = kWaveMargin;
            OWRenderTexture* copy = DGMakeCoverTexture(CGSizeMake(px.width + 2 * m, px.height + 2 * m));
            if (!copy) break;
            const CGPoint centre = copy->positionInPixels();
            copy->setPositionInPixels(CGPointMake(centre.x - m, centre.y - m));
            const CGPoint where = picture->positionInPixels();
            const float sx = picture->scaleX(), sy = picture->scaleY();
            // The neighbours reach a little under the picture, so that its
            // softened edge blends with them and not with nothing.
            constexpr float kOverlap = 2;
            const float w = px.width * std::fabs(sx) - kOverlap, h = px.height * std::fabs(sy) - kOverlap;
            copy->begin();
            // The eight mirrored neighbours first, the picture itself last.
            constexpr int32_t kTiles[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0},
                                              {-1, 1},  {0, 1},  {1, 1},  {0, 0}};
            for (const auto& [col, row] : kTiles) {
                picture->setScaleX(col == 0 ? sx : -sx);
                picture->setScaleY(row == 0 ? sy : -sy);
                picture->setPositionInPixels(CGPointMake(where.x + m + col * w, where.y + m + row * h));
                picture->visit();
            }
            copy->end();
            picture->setScaleX(sx);
            picture->setScaleY(sy);
            picture->setPositionInPixels(where);
            addChild(copy, 1, kTagWaves);
            if (OWSprite* sprite = copy->sprite())
                sprite->runAction(OWSequence::actions(
                    OWWaves::actionWithWaves(seconds, kWaveAmplitude, true, true, owGridSize{kWaveGrid, kWaveGrid},
                                             _disruptTotalTime),
                    OWCallFunc::actionWithTarget(this, static_cast<OWSelectorCallFunc>(&DGDisruptItemLayer::removeWaveLayer))));
            break;
        }
        case 2: {
            OWParticleSystemQuad* snow = OWParticleSystemQuad::particleWithFile("SnowySlow.plist");
            if (!snow) break;
            snow->setPositionInPixels(CGPointMake(px.width / 2, px.height + 20));
            if (!tablet) snow->setScale(0.5f / _retinaScaleSize);
            addChild(snow, 1, kTagSnow);
            break;
        }
        default: break;
    }
    return true;
}

void DGDisruptItemLayer::flashBlend(owSeconds) {
    auto* white = dynamic_cast<OWLayerColor*>(getChildByTag(kTagFlash));
    if (!white) return;
    white->setBlendFunc(white->blendFunc().dst == GL_ZERO ? kAddWhite : kInvert);
}

void DGDisruptItemLayer::removeWaveLayer() { removeChildByTag(kTagWaves, true); }
