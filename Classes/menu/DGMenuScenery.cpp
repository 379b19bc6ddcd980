// The main menu's garden: the sky and its turning sunlight, the intro of the
// first showing (a curtain slides away, animals jump out of the bushes, a
// branch grows with its leaves and the main buttons along it) and the
// finished picture of later showings, and the swinging title.
#include <cmath>
#include <cstdio>

#include "DGBirdExSprite.h"
#include "DGMenuScene.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"

namespace {

OWSelectorCallFunc call(void (DGMenuLayer::*m)()) { return static_cast<OWSelectorCallFunc>(m); }

// ---- layout data (tablet pixels; sprites anchored at their top-left corner) ----

// A point of a quadratic curve.
CGPoint quad(CGPoint a, CGPoint c, CGPoint b, float t) {
    const float u = 1 - t;
    return CGPointMake(u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y);
}

// The main branch enters at the left edge and sags across the garden; the
// top branch rises from its third segment; the bottom branch leaves near its
// end and carries the bird.
CGPoint branchAt(int32_t i) {  // 1..37
    return quad(CGPointMake(-30, 500), CGPointMake(330, 40), CGPointMake(1000, 260), (i - 1) / 36.0f);
}
CGPoint topBranchAt(int32_t i) {  // 1..26
    const CGPoint from = branchAt(3);
    return quad(from, CGPointMake(from.x + 40, from.y + 200), CGPointMake(250, 700), (i - 1) / 25.0f);
}
CGPoint bottomBranchAt(int32_t i) {  // 1..16
    return quad(branchAt(31), CGPointMake(760, 150), CGPointMake(900, 175), (i - 1) / 15.0f);
}

// The twelve leaves: where each unfolds (over the branch) and where it settles.
CGPoint leafStart(int32_t n) {
    static const int32_t kStep[12] = {5, 7, 13, 20, 24, 17, 20, 27, 30, 32, 35, 35};
    return branchAt(kStep[n - 1]);
}
const CGPoint kLeafTarget[12] = {{30, 520},  {60, 440},  {150, 330}, {240, 250}, {300, 235}, {330, 300},
                                 {420, 170}, {520, 215}, {640, 240}, {720, 215}, {860, 300}, {930, 260}};

struct Animal {
    const char* frame;
    int32_t z, tag;
    CGPoint start, first, second;
    float delay;
};
// They start hidden behind the grassland and jump out above it.
const Animal kAnimals[] = {
    {"Rabbit.png", 5, 111, {820, 200}, {0, 120}, {0, -10}, 0.0f},
    {"Pig.png", 4, 112, {985, 205}, {-85, 108}, {20, -10}, 0.05f},
    {"Cat.png", 4, 113, {600, 215}, {97, 68}, {-46, -14}, 0.1f},
    {"Mouse.png", 3, 114, {850, 190}, {-88, 111}, {6, -19}, 0.05f},
    {"Chicken.png", 3, 115, {560, 95}, {41, 222}, {-4, -13}, 0.1f},
};

}  // namespace

// ================================================================ sky and sunlight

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
    OWSceneGame::createStageStuff("BlueSky.png", CGPointMake(0, 768), CGPointMake(0, 1), 0, kTagSky, isFrame, parent,
                                  false, 0);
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
    OWSceneGame::createStageStuff("Grassland.png", CGPointMake(0, 300), CGPointMake(0, 1), 6, kTagGrassland, isFrame, p,
                                  false, 0);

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
        OWSceneGame::createStageStuff("Bushes.png", CGPointMake(0, 330), CGPointMake(0, 1), 2, kTagBushes, isFrame,
                                      _sceneBatchNode, true, 0.2f);
        OWSceneGame::createStageStuff("WaterBall.png", CGPointMake(900, 560), CGPointMake(0.5f, 0.5f), 6, kTagWaterBall,
                                      isFrame, _sceneBatchNode, true, 0.2f);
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
    for (const Animal& a : kAnimals) {
        OWSceneGame::createStageStuff(a.frame, a.start, CGPointMake(0, 1), a.z, a.tag, isFrame, _sceneBatchNode, true,
                                      0.1f);
        if (OWNode* s = _sceneBatchNode->getChildByTag(a.tag))
            spriteJumpOutwithFirstPoint(s, a.first, 0.3, a.second, 0.9, a.delay, a.tag);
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
        if (!n) return;
        const CGPoint a = at(i > 1 ? i - 1 : i), b = at(i < count ? i + 1 : i);
        const float degrees = std::atan2(b.y - a.y, b.x - a.x) * 180.0f / 3.14159265f;
        n->setRotation(drawnDegrees - degrees);
    };
    for (int32_t i = 1; i <= kBranchCount; ++i)
        along(make("Branch%03d.png", i, branchAt(i), 7, kTagBranchFirst + i - 1), branchAt, i, kBranchCount, 0);
    for (int32_t i = 1; i <= kTopBranchCount; ++i)
        along(make("TopBranch%03d.png", i, topBranchAt(i), 9, kTagTopBranchFirst + i - 1), topBranchAt, i,
              kTopBranchCount, 90);
    for (int32_t i = 1; i <= kBottomBranchCount; ++i)
        along(make("BottomBranch%03d.png", i, bottomBranchAt(i), 9, kTagBottomBranchFirst + i - 1), bottomBranchAt, i,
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
        if (OWNode* leaf = _sceneBatchNode->getChildByTag(82)) _sceneBatchNode->reorderChild(leaf, 9);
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
        if (OWNode* leaf = _sceneBatchNode->getChildByTag(84)) _sceneBatchNode->reorderChild(leaf, 10);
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
