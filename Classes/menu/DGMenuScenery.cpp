// The main menu's garden: the sky and its turning sunlight, the intro of the
// first showing (a curtain slides away, animals jump out of the bushes, a
// branch grows with its leaves and the main buttons along it) and the
// finished picture of later showings, and the swinging title.
#include <cmath>
#include <cstdio>

#include "DGBirdExSprite.h"
#include "DGMenuGardenLayout.h"
#include "DGMenuScene.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWLayer.h"
#include "owGL.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"

namespace {

OWSelectorCallFunc call(void (DGMenuLayer::*m)()) { return static_cast<OWSelectorCallFunc>(m); }

using dgGarden::Animal;
using dgGarden::bottomBranchAt;
using dgGarden::branchAt;
using dgGarden::kAnimals;
using dgGarden::kLeafTarget;
using dgGarden::leafStart;
using dgGarden::topBranchAt;

}  // namespace

// ================================================================ sky and sunlight

DGMenuSky* DGMenuSky::sky() {
    return owMake(new DGMenuSky, [](DGMenuSky* s) {
        // The garden art's sky: deep blue at the top of the layout, light at its bottom.
        if (!s->initWithColor(owc4(84, 171, 242, 255), owc4(204, 237, 255, 255), CGPointMake(0, -1))) return false;
        const float cs = OWDirector::sharedDirector()->contentScaleFactor();
        s->setContentSize(CGSizeMake(1024 / cs, 768 / cs));
        return true;
    });
}

void DGMenuSky::draw() {
    glDisable(GL_BLEND);
    OWLayerGradient::draw();
    glEnable(GL_BLEND);
}

void DGMenuLayer::buildSkyAndSunlight(bool firstShowing) {
    const bool tablet = DGMenuLayout::isTablet();
    const CGSize w = OWDirector::sharedDirector()->winSizeInPixels();
    CGPoint centre;
    if (firstShowing) {
        centre = tablet ? CGPointMake(w.width / 2 + 120, w.height / 2 - 50)
                        : CGPointMake(w.width / 2 / _retinaScaleSize, (w.height / 2 + 50) / _retinaScaleSize);
    } else {
        centre = _retinaScaleSize == 0.5f ? CGPointMake(w.width, w.height + 50)
                                          : CGPointMake(w.width / 2, w.height / 2 + 50);
    }
    OWNode* parent = firstShowing && _sceneBatchNode ? _sceneBatchNode : this;
    const bool isFrame = parent != this;
    // The sky is the bottom of the picture and nothing shows through it: it
    // is drawn as its own opaque gradient under the scenery, unblended (a
    // textured, blended sky cost as much as the rest of the menu together).
    if (DGMenuSky* sky = DGMenuSky::sky()) addChild(sky, 0, kTagSky);
    for (int32_t i = 0; i < 12; ++i) {
        OWSprite* ray = isFrame ? OWSprite::spriteWithSpriteFrameName("Sunlight.png") : OWSprite::spriteWithFile("Sunlight.png");
        if (!ray) continue;
        ray->setAnchorPoint(CGPointMake(0.5f, 0));
        ray->setPositionInPixels(centre);
        ray->setRotation(30.0f * static_cast<float>(i) - 90.0f);
        ray->setScale(1.2f);
        ray->runAction(OWRepeatForever::actionWithAction(OWRotateBy::actionWithDuration(20, 360)));
        parent->addChild(ray, 1, kTagSunlightFirst + i);
    }
}

// ================================================================ first showing

void DGMenuLayer::startIntro() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSceneSheet);
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile(kSceneTexture, 110);
    if (batch) {
        addChild(batch, 2);
        _sceneBatchNode = batch;
    } else {
        _sceneBatchNode = this;  // the sheet is missing: the sprites below fail alike
    }
    const bool isFrame = batch != nullptr;
    OWNode* p = _sceneBatchNode;
    OWSceneGame::createStageStuff("MainMenuClound.png", CGPointMake(600, 745), CGPointMake(0, 1), 2, kTagClouds, isFrame,
                                  p, false, 0);
    OWSceneGame::createStageStuff("Grassland.png", dgGarden::kGrasslandAt, CGPointMake(0, 1), dgGarden::kGrasslandZ,
                                  kTagGrassland, isFrame, p, false, 0);

    // The curtain: the logo leaves upwards, the flower downwards.
    const bool smallPhone = !DGMenuLayout::isTablet() && _retinaScaleSize == 0.5f;
    OWSceneGame::createStageStuff("MainMenuLogo.png", CGPointMake(512, 470), CGPointMake(0.5f, 0.5f), 6, kTagLogo,
                                  isFrame, p, false, 0);
    OWSceneGame::createStageStuff("MainMenuFlower.png", CGPointMake(512, 290), CGPointMake(0.5f, 0.5f), 6, kTagFlower,
                                  isFrame, p, false, 0);
    if (OWNode* logo = p->getChildByTag(kTagLogo))
        moveOutScreen(logo, logo->position(), smallPhone ? 711.0f : 911.0f, -5);
    if (OWNode* flower = p->getChildByTag(kTagFlower)) moveOutScreen(flower, flower->position(), 0, 5);

    OWSceneGame::createStageStuff("MainMenuCredits.png", CGPointMake(362, 210), CGPointMake(0, 1), 6, kTagCredits,
                                  isFrame, p, false, 0);
    if (OWNode* credits = p->getChildByTag(kTagCredits)) {
        credits->setScale(DGMenuLayout::isTablet() ? 1.0f : 1.3f);
        credits->runAction(OWFadeOut::actionWithDuration(0.5));
    }
    schedule(static_cast<OWSelector>(&DGMenuLayer::displayDapplegroveAndMenu), 1.0f);
}

void DGMenuLayer::moveOutScreen(OWNode* sprite, CGPoint pos, float to, float offset) {
    sprite->runAction(OWSequence::actions(
        OWDelayTime::actionWithDuration(0.4), OWMoveTo::actionWithDuration(0.2, CGPointMake(pos.x, pos.y + offset)),
        OWEaseInOut::actionWithAction(OWMoveTo::actionWithDuration(0.5, CGPointMake(pos.x, to)), 2.0f),
        OWCallFuncN::actionWithTarget(this, static_cast<OWSelectorCallFuncN>(&DGMenuLayer::afterMovedOutScreen))));
}

void DGMenuLayer::afterMovedOutScreen(OWObject* sender) {
    auto* node = dynamic_cast<OWNode*>(sender);
    if (node && _sceneBatchNode && node->parent() == _sceneBatchNode) _sceneBatchNode->removeChild(node, true);
}

void DGMenuLayer::displayDapplegroveAndMenu(owSeconds dt) {
    unschedule(static_cast<OWSelector>(&DGMenuLayer::displayDapplegroveAndMenu));
    const bool intro = dt != 0;
    if (intro) {
        schedule(static_cast<OWSelector>(&DGMenuLayer::displayAnimalAnimation), 0.15f);
        const bool isFrame = _sceneBatchNode != this;
        OWSceneGame::createStageStuff("Bushes.png", dgGarden::kBushesAt, CGPointMake(0, 1), dgGarden::kBushesZ,
                                      kTagBushes, isFrame, _sceneBatchNode, true, 0.2f);
        OWSceneGame::createStageStuff("WaterBall.png", dgGarden::kWaterBallAt, CGPointMake(0.5f, 0.5f),
                                      dgGarden::kWaterBallZ, kTagWaterBall, isFrame, _sceneBatchNode, true, 0.2f);
    }
    // The title, swinging forever.
    removeChildByTag(kTagTitle, true);
    OWSceneGame::createStageStuff("Dapplegrove.png", CGPointMake(528.5f, 305.5f), CGPointMake(0.5f, 0.5f), 7, kTagTitle,
                                  false, this, intro, 0.2f);
    if (OWNode* title = getChildByTag(kTagTitle)) spriteSwingAction(title, CGPointMake(0, -5), 1.2f, this);
    makeRightHandMenus();
    if (isFrozen()) holdScreen(true);  // the new title and menus wait for the thaw
}

void DGMenuLayer::spriteSwingAction(OWNode* sprite, CGPoint point, owSeconds time, OWNode* parent) {
    (void)parent;
    auto* swing = static_cast<OWActionInterval*>(OWSequence::actions(
        OWMoveBy::actionWithDuration(time, point), OWMoveBy::actionWithDuration(time, CGPointMake(-point.x, -point.y))));
    sprite->runAction(OWRepeatForever::actionWithAction(swing));
}

void DGMenuLayer::displayAnimalAnimation(owSeconds) {
    unschedule(static_cast<OWSelector>(&DGMenuLayer::displayAnimalAnimation));
    const bool isFrame = _sceneBatchNode != this;
    // The jumps are layout pixels, as the places are; moves go in points.
    const float cs = OWDirector::sharedDirector()->contentScaleFactor();
    for (const Animal& a : kAnimals) {
        OWSceneGame::createStageStuff(a.frame, a.start, CGPointMake(0, 1), a.z, a.tag, isFrame, _sceneBatchNode, true,
                                      0.1f);
        if (OWNode* s = _sceneBatchNode->getChildByTag(a.tag))
            spriteJumpOutwithFirstPoint(s, CGPointMake(a.first.x / cs, a.first.y / cs), 0.3,
                                        CGPointMake(a.second.x / cs, a.second.y / cs), 0.9, a.delay, a.tag);
    }
    createBranch();
}

void DGMenuLayer::spriteJumpOutwithFirstPoint(OWNode* sprite, CGPoint first, owSeconds firstDuration, CGPoint second,
                                              owSeconds secondDuration, owSeconds delay, int32_t tag) {
    (void)firstDuration;
    (void)secondDuration;  // the settle always takes 0.9 s
    (void)tag;
    sprite->runAction(OWSequence::actions(
        OWDelayTime::actionWithDuration(delay), OWMoveBy::actionWithDuration(0.3, first),
        OWEaseElasticOut::actionWithAction(OWMoveBy::actionWithDuration(0.9, second))));
}

void DGMenuLayer::createBranch() {
    const bool isFrame = _sceneBatchNode != this;
    auto make = [&](const char* format, int32_t i, CGPoint at, int32_t z, int32_t tag) {
        char name[40];
        std::snprintf(name, sizeof name, format, static_cast<int>(i));
        OWSceneGame::createStageStuff(name, at, CGPointMake(0, 1), z, tag, isFrame, _sceneBatchNode, false, 0);
        if (OWNode* n = _sceneBatchNode->getChildByTag(tag)) n->setVisible(false);
        return _sceneBatchNode->getChildByTag(tag);
    };
    // Each twig turns along its branch: the main branch's twigs are drawn
    // pointing right, those of the side branches pointing down.
    auto along = [](OWNode* n, CGPoint (*at)(int32_t), int32_t i, int32_t count, float drawnDegrees) {
        if (n) n->setRotation(dgGarden::twigRotation(at, i, count, drawnDegrees));
    };
    for (int32_t i = 1; i <= kBranchCount; ++i)
        along(make("Branch%03d.png", i, branchAt(i), dgGarden::kBranchZ, kTagBranchFirst + i - 1), branchAt, i, kBranchCount, 0);
    for (int32_t i = 1; i <= kTopBranchCount; ++i)
        along(make("TopBranch%03d.png", i, topBranchAt(i), dgGarden::kSideBranchZ, kTagTopBranchFirst + i - 1), topBranchAt, i,
              kTopBranchCount, 90);
    for (int32_t i = 1; i <= kBottomBranchCount; ++i)
        along(make("BottomBranch%03d.png", i, bottomBranchAt(i), dgGarden::kSideBranchZ, kTagBottomBranchFirst + i - 1), bottomBranchAt, i,
              kBottomBranchCount, -90);
    for (int32_t n = 1; n <= kLeavesCount; ++n)
        if (OWNode* leaf = make("Leaves%03d.png", n, leafStart(n), 8, kTagLeavesFirst + n - 1)) leaf->setScale(0.4f);

    _branchIndex = _topBranchIndex = _bottomBranchIndex = 1;
    OWNode* first = _sceneBatchNode->getChildByTag(kTagBranchFirst);
    if (!first) return;
    first->setVisible(true);
    if (auto* rgba = dynamic_cast<OWSprite*>(first)) rgba->setOpacity(0);
    first->runAction(OWSequence::actions(OWFadeIn::actionWithDuration(0.4),
                                         OWCallFunc::actionWithTarget(this, call(&DGMenuLayer::sparkBranchGrowthCallBack))));
}

namespace {

// Shows a hidden segment and lets it fade in quickly before the next one.
void growSegment(OWNode* parent, int32_t tag, OWObject* target, OWSelectorCallFunc next) {
    OWNode* seg = parent ? parent->getChildByTag(tag) : nullptr;
    if (!seg) return;
    seg->setVisible(true);
    if (auto* s = dynamic_cast<OWSprite*>(seg)) s->setOpacity(0);
    seg->runAction(OWSequence::actions(OWFadeIn::actionWithDuration(0.01), OWCallFunc::actionWithTarget(target, next)));
}

}  // namespace

void DGMenuLayer::sparkBranchGrowthCallBack() {
    const int32_t b = _branchIndex;
    if (b > kBranchCount - 1) return;  // the growth is over
    switch (b) {
    case 3:
        growSegment(_sceneBatchNode, kTagTopBranchFirst, this, call(&DGMenuLayer::sparkTopBranchGrowthCallBack));
        break;
    case 5: sparkLeavesGrowthAt(1); break;
    case 7: sparkLeavesGrowthAt(2); break;
    case 13:
        if (OWNode* leaf = _sceneBatchNode->getChildByTag(82)) _sceneBatchNode->reorderChild(leaf, dgGarden::leafZ(3));
        sparkLeavesGrowthAt(3);
        createMainButton(kTagPlay);
        break;
    case 17:
        sparkLeavesGrowthAt(6);
        createMainButton(kTagStore);
        break;
    case 20:
        sparkLeavesGrowthAt(4);
        sparkLeavesGrowthAt(7);
        createMainButton(kTagScore);
        break;
    case 24:
        if (OWNode* leaf = _sceneBatchNode->getChildByTag(84)) _sceneBatchNode->reorderChild(leaf, dgGarden::leafZ(5));
        sparkLeavesGrowthAt(5);
        createMainButton(kTagMultiplayer);
        break;
    case 27: sparkLeavesGrowthAt(8); break;
    case 29:
        growSegment(_sceneBatchNode, kTagBottomBranchFirst, this, call(&DGMenuLayer::sparkBottomBranchGrowthCallBack));
        break;
    case 30: sparkLeavesGrowthAt(9); break;
    case 32: sparkLeavesGrowthAt(10); break;
    case 35:
        sparkLeavesGrowthAt(11);
        sparkLeavesGrowthAt(12);
        break;
    default: break;
    }
    _branchIndex = b + 1;
    growSegment(_sceneBatchNode, kTagBranchFirst + _branchIndex - 1, this, call(&DGMenuLayer::sparkBranchGrowthCallBack));
}

void DGMenuLayer::sparkTopBranchGrowthCallBack() {
    if (_topBranchIndex >= kTopBranchCount) return;
    ++_topBranchIndex;
    growSegment(_sceneBatchNode, kTagTopBranchFirst + _topBranchIndex - 1, this,
                call(&DGMenuLayer::sparkTopBranchGrowthCallBack));
}

void DGMenuLayer::sparkBottomBranchGrowthCallBack() {
    if (_bottomBranchIndex >= kBottomBranchCount) {
        if (DGBirdExSprite* b = bird()) b->startDisplay();
        if (isFrozen()) holdScreen(true);  // the bird waits for the thaw
        return;
    }
    ++_bottomBranchIndex;
    growSegment(_sceneBatchNode, kTagBottomBranchFirst + _bottomBranchIndex - 1, this,
                call(&DGMenuLayer::sparkBottomBranchGrowthCallBack));
}

void DGMenuLayer::sparkLeavesGrowthAt(int32_t n) {
    if (n < 1 || n > kLeavesCount) return;
    OWNode* leaf = _sceneBatchNode->getChildByTag(kTagLeavesFirst + n - 1);
    if (!leaf) return;
    leaf->setVisible(true);
    const float cs = OWDirector::sharedDirector()->contentScaleFactor();
    const CGPoint target = kLeafTarget[n - 1];
    leaf->runAction(OWSpawn::actions(OWMoveTo::actionWithDuration(0.5, CGPointMake(target.x / cs, target.y / cs)),
                                     OWScaleTo::actionWithDuration(0.5, 1.0f)));
}

// ================================================================ later showings

void DGMenuLayer::buildFinishedGarden() {
    OWSceneGame::createStageStuff("FrontCompleteBacground.png", CGPointZero, CGPointZero, 3, kTagFinishedGarden, false,
                                  this, false, 0);
}
