// The stage's side of the mini-game pictures: the tip panel that names the
// mini-game of a Classic normal picture, and the mask panels of both sides
// moving together.
#include <cstdio>
#include <string>

#include "DGSpotStageLayer.h"
#include "DGStagePanelLayer.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWSprite.h"

namespace {

// The layout's width and height (tablet pixels; on phones the scene scales
// the layer so that the same area fills the screen).
constexpr float kLayoutWidth = 1024;
constexpr float kLayoutHeight = 768;
// The tip panel sits this far left of the middle, its tip image at this
// point of the panel. On phones the middle comes from the window (its
// pixels through the phone's layout scale) less 62, and the small phone's
// window a further 290 to the right.
constexpr float kTipLeftOfMiddle = 7;
constexpr float kPhoneLayoutScale = 0.8333f;
constexpr float kPhoneTipLeftOfMiddle = 62;
constexpr float kSmallPhoneTipShift = 290;
constexpr CGPoint kTipImageAt{96, 37};
// How far the panel comes down: its whole height on tablets; on phones its
// lower part, where the tip's plate and its words are.
constexpr float kTabletTipDrop = 116;
constexpr float kPhoneTipDrop = 66;
constexpr owSeconds kTipSlide = 0.5f;
constexpr owSeconds kTipStay = 1.3f;

}  // namespace

std::string DGSpotStageLayer::bossLayerTipImage(const std::string& layerClass) {
    static const struct {
        const char* layerClass;
        const char* image;
    } kTips[] = {
        {"DGStageRubLayer", "BossLayerTipRub.png"},
        {"DGStagePopLayer", "BossLayerTipBalloon.png"},
        {"DGStageBounceBallLayer", "BossLayerTipBounce.png"},
        {"DGStageMirrorLayer", "BossLayerTipMirror.png"},
        {"DGStageSearchlightLayer", "BossLayerTipSpotlight.png"},
        {"DGStagePanelLayer", "BossLayerTipPannel.png"},
        {"DGStageJigSawLayer", "BossLayerTipJigsaw.png"},
        {"DGStageMatchLayer", "BossLayerTipMatching.png"},
    };
    for (const auto& tip : kTips)
        if (layerClass == tip.layerClass) return tip.image;
    return {};
}

void DGSpotStageLayer::handleBossLayerTips() {
    OWNode* right = getChildByTag(_currentRightSpotLayerTag);
    const std::string image = right ? bossLayerTipImage(right->className()) : std::string();
    if (image.empty()) return;
    OWSprite* panel = OWSprite::spriteWithSpriteFrameName("BossLayerTipBg.png");
    OWSprite* tip = OWSprite::spriteWithSpriteFrameName(image);
    if (!panel || !tip) {
        std::fprintf(stderr, "stage: the mini-game tip %s is not loaded\n", image.c_str());
        return;
    }
    // One tip at a time.
    removeChildByTag(kTagMiniGameTip, true);
    // Just above the window's top (the layout's top on every device).
    const float h = panel->contentSizeInPixels().height;
    panel->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    panel->setPositionInPixels(CGPointMake(bossLayerTipX(), kLayoutHeight + h / 2));
    tip->setPositionInPixels(kTipImageAt);
    panel->addChild(tip, 0, 1);
    addChild(panel, 5, kTagMiniGameTip);
    const CGPoint down = CGPointMake(0, -bossLayerTipDrop() / owContentScaleFactor);
    panel->runAction(OWSequence::actions(
        OWEaseInOut::actionWithAction(OWMoveBy::actionWithDuration(kTipSlide, down), 1.0f),
        OWDelayTime::actionWithDuration(kTipStay),
        OWEaseInOut::actionWithAction(OWMoveBy::actionWithDuration(kTipSlide, CGPointMake(0, -down.y)), 1.0f),
        OWCallFuncN::actionWithTarget(this, static_cast<OWSelectorCallFuncN>(&DGSpotStageLayer::bossLayerTipCallback))));
}

float DGSpotStageLayer::bossLayerTipX() {
    if (isTablet()) return kLayoutWidth / 2 - kTipLeftOfMiddle;
    const CGSize w = OWDirector::sharedDirector()->winSizeInPixels();
    return w.width / 2 / kPhoneLayoutScale - kPhoneTipLeftOfMiddle + (w.width == 480.0f ? kSmallPhoneTipShift : 0.0f);
}

float DGSpotStageLayer::bossLayerTipDrop() { return isTablet() ? kTabletTipDrop : kPhoneTipDrop; }

void DGSpotStageLayer::bossLayerTipCallback(OWObject* node) {
    if (auto* panel = dynamic_cast<OWNode*>(node)) removeChild(panel, true);
}

void DGSpotStageLayer::handleMaskPanel(float distance, CGPoint direction, int32_t panelTag) {
    const int32_t other =
        panelTag == DGStagePanelLayer::kPanelTagLeft ? _currentRightSpotLayerTag : _currentLeftSpotLayerTag;
    if (auto* panels = dynamic_cast<DGStagePanelLayer*>(getChildByTag(other))) panels->movePanel(distance, direction);
}
