/*
 * Holds the Time Bomb stage's bomb. init starts a background load of the bomb texture, and
 * loadTimeBombResAsync adds one DGBounceBall child once it arrives; every other call checks the
 * bomb pointer first and does nothing before then. The start and pause methods schedule and
 * unschedule doStep, and _moving mirrors whether it is scheduled. The destructor drops the sheet's
 * frames and texture from the shared caches.
 */
#include "DGStageTimeBombLayer.h"

#include <cstdio>

#include "DGBounceBall.h"
#include "OWDirector.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

DGStageTimeBombLayer* DGStageTimeBombLayer::node() {
    return owMake(new DGStageTimeBombLayer, [](DGStageTimeBombLayer* l) { return l->init(); });
}

bool DGStageTimeBombLayer::init() {
    if (!OWLayer::init()) return false;
    OWTextureCache::sharedTextureCache()->addImageAsync(kSheetTexture, this,
                                                        owCallFuncO(DGStageTimeBombLayer::loadTimeBombResAsync));
    return true;
}

DGStageTimeBombLayer::~DGStageTimeBombLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}

void DGStageTimeBombLayer::loadTimeBombResAsync(OWObject* texture) {
    // Ignores any result that is not a texture, and returns once a bomb exists, so a repeated
    // callback adds no second bomb.
    if (!dynamic_cast<OWTexture2D*>(texture) || _bounceBallLayer) return;
    DGBounceBall* bomb = DGBounceBall::ballWithType(DGBounceBall::kTypeBomb);
    if (!bomb) {
        std::fprintf(stderr, "time bomb: the bomb of %s could not be made; no bomb\n", kSheet);
        return;
    }
    addChild(bomb, kZBomb);
    _bounceBallLayer = bomb;
}

void DGStageTimeBombLayer::doStep(owSeconds dt) {
    if (_bounceBallLayer) _bounceBallLayer->move(dt);
}

void DGStageTimeBombLayer::startBombSchedule() {
    schedule(owSelector(DGStageTimeBombLayer::doStep), kStepInterval);
    _moving = true;
}

void DGStageTimeBombLayer::pauseBombSchedule() {
    unschedule(owSelector(DGStageTimeBombLayer::doStep));
    _moving = false;
}

void DGStageTimeBombLayer::resumeBombSchedule() { startBombSchedule(); }

void DGStageTimeBombLayer::scaleChange() {
    if (_bounceBallLayer) _bounceBallLayer->addScaleFactor(kGrowthPerSecond);
}

void DGStageTimeBombLayer::speedBomb(float amount) {
    // The amount is added to the current factor; for example, 1.0 plus 0.2 gives 1.2.
    if (_bounceBallLayer) _bounceBallLayer->setSpeedFactor(_bounceBallLayer->speedFactor() + amount);
}

void DGStageTimeBombLayer::colorChange() {
    if (_bounceBallLayer) _bounceBallLayer->colorChange(nullptr);
}
