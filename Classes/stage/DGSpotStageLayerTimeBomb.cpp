// Time Bomb play: one difference per picture while the bomb circles the
// stage. The fuse is lit when the first picture starts: it explodes at 100
// to 120 s of its clock and the bomb turns red 25 to 35 s before that (both
// drawn from the game's random source). Every second the bomb grows, every
// tenth second it speeds up; a picture done with fewer than 8 s left moves
// the explosion so that 8 s remain. The clock runs across pictures and stops
// only for the pause. The explosion freezes and shakes the stage and fades
// through white to the lost screen.
#include <cstdio>

#include "DGBunnyExplodeScene.h"
#include "DGRandom.h"
#include "DGSpotStageLayer.h"
#include "DGStageExplodeEffectLayer.h"
#include "DGStageTimeBombLayer.h"
#include "OWActionEase.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr float kLostScreenDelay = 1.5f;
constexpr float kLostScreenFade = 2.5f;
constexpr int kShakes = 15;

}  // namespace

DGStageTimeBombLayer* DGSpotStageLayer::timeBombLayer() const {
    return dynamic_cast<DGStageTimeBombLayer*>(getChildByTag(kTagTimeBomb));
}

void DGSpotStageLayer::timeBombFirstPictureLoaded() {
    if (timeBombLayer()) return;
    if (DGStageTimeBombLayer* bomb = DGStageTimeBombLayer::node()) addChild(bomb, 5, kTagTimeBomb);
}

void DGSpotStageLayer::lightTimeBombFuse() {
    _timer = 0;
    _timerBase10 = 0;
    _timerBombExplodeTimeLimit = 100 + static_cast<int32_t>(DGRandom::next() % 21);
    _timerBombRedTimeLimit = _timerBombExplodeTimeLimit - static_cast<int32_t>(DGRandom::next() % 11) - 25;
    _timeBombColorChanged = false;
}

void DGSpotStageLayer::timeBombPictureBegan() {
    // Later pictures find the fuse burning.
    if (_timer != -1) return;
    lightTimeBombFuse();
    if (_initStageAtPauseMode) return;  // the clock starts when the pause ends
    schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
    if (DGStageTimeBombLayer* bomb = timeBombLayer()) bomb->startBombSchedule();
}

void DGSpotStageLayer::timeBombPlayResumed() {
    // A pause that came before the first picture started lights the fuse
    // now: an unlit fuse would explode at once.
    if (_timer < 0) lightTimeBombFuse();
    SimpleAudioEngineGame::resumeBackgroundMusicEx(SimpleAudioEngine::sharedEngine());
    schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
    if (DGStageTimeBombLayer* bomb = timeBombLayer()) bomb->resumeBombSchedule();
}

void DGSpotStageLayer::timeBombPaused() {
    unschedule(owSelector(DGSpotStageLayer::updateTimer));
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->pauseBackgroundMusic();
    if (DGStageTimeBombLayer* bomb = timeBombLayer()) bomb->pauseBombSchedule();
}

void DGSpotStageLayer::timeBombClockTicked() {
    // A run whose every picture is found is over: its end is not blown up.
    if (_timeBombExploded || _stageStatus == kDGStageStatusPassed) {
        unschedule(owSelector(DGSpotStageLayer::updateTimer));
        if (DGStageTimeBombLayer* bomb = timeBombLayer()) bomb->pauseBombSchedule();
        return;
    }
    if (_timer >= static_cast<float>(_timerBombExplodeTimeLimit)) {
        explodeTimeBomb();
        return;
    }
    DGStageTimeBombLayer* bomb = timeBombLayer();
    if (bomb) bomb->scaleChange();
    if (_timerBase10 >= 10) {
        if (bomb) bomb->speedBomb(kTimeBombSpeedUp);
        _timerBase10 = 0;
    }
    if (!_timeBombColorChanged && _timer >= static_cast<float>(_timerBombRedTimeLimit)) {
        _timeBombColorChanged = true;
        if (bomb) bomb->colorChange();
        // The explosion's sheet is ready by the time it is needed.
        OWTextureCache::sharedTextureCache()->addImageAsync(DGStageExplodeEffectLayer::kSheetTexture, this,
                                                            owCallFuncO(DGSpotStageLayer::loadResDoNothingResAsync));
    }
}

void DGSpotStageLayer::keepTimeBombFuseForNextPicture() {
    const float remaining = static_cast<float>(_timerBombExplodeTimeLimit) - _timer;
    if (remaining < kTimeBombLeastSecondsPerPicture)
        _timerBombExplodeTimeLimit = static_cast<int32_t>(static_cast<float>(_timerBombExplodeTimeLimit) +
                                                          (kTimeBombLeastSecondsPerPicture - remaining));
}

void DGSpotStageLayer::explodeTimeBomb() {
    _timeBombExploded = true;
    unschedule(owSelector(DGSpotStageLayer::updateTimer));
    // The game is lost: neither the pause on becoming active nor a package
    // still on its way reaches the stage any more, and a picture switch
    // under way stops, its tip and its incoming pictures gone, as at any
    // level end during a switch.
    _stageStatus = kDGStageStatusFailed;
    _hasBeenEnterSpotStageNow = false;
    cancelPictureSwitch();
    frozenScene();
    if (SimpleAudioEngineGame::isGameMusicOn()) SNXPropertyModifierAction::fadeBackgroundMusic(0.7f, 0, 0, true);
    removeChildByTag(kTagTimeBomb, true);

    const float f = UIDevice::currentDevice()->isTablet() ? 1.0f : 1.3f;
    if (DGStageExplodeEffectLayer* effect = DGStageExplodeEffectLayer::node()) {
        effect->setScale(0.3f * f);
        addChild(effect, 5, kTagExplodeEffect);
        effect->runAction(OWSequence::actions(
            OWScaleTo::actionWithDuration(0.3f, 1.5f * f),
            OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(1.3f, f))));
    }
    auto* shake = static_cast<OWFiniteTimeAction*>(OWSequence::actions(
        OWMoveBy::actionWithDuration(0.1f, CGPointMake(7, 3)), OWMoveBy::actionWithDuration(0.1f, CGPointMake(-7, -3))));
    runAction(OWRepeat::actionWithAction(shake, kShakes));
    schedule(owSelector(DGSpotStageLayer::displayExplodeBunny), kLostScreenDelay);
}

void DGSpotStageLayer::displayExplodeBunny(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::displayExplodeBunny));
    if (_leaving) return;
    DGBunnyExplodeScene* lost = DGBunnyExplodeScene::node();
    if (!lost) {
        std::fprintf(stderr, "time bomb: the lost screen could not be made\n");
        return;
    }
    const owColor3B white{255, 255, 255};
    leaveStageFor(lost, kLostScreenFade, &white);
}
