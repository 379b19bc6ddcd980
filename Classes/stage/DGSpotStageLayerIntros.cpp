// The stage's intros: "Go", which starts a picture's play.
#include <cstdio>

#include "DGSpotStageLayer.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWSprite.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

// Plays the "Go" intro that opens a picture. letGoAndLeavesAnimBegin sets the stage ready and pops
// a Go sprite in at the window centre. Its action chain calls afterSayLetGo, which swells and then
// shrinks and fades the sprite, and then calls goAnimOverCallBack to remove it and open the
// leaves. Each step finds the sprite again only by kTagGo. goSize scales the sprite by 1.3 on
// phones.
float goSize() { return UIDevice::currentDevice()->isTablet() ? 1.0f : 1.3f; }

}  // namespace

void DGSpotStageLayer::letGoAndLeavesAnimBegin() {
    // Only the sixty-second mode has this tip to clear. It fades for 0.2 s and is then removed
    // through removeNodeCallback.
    if (_gameType == kDGPlayTypeTimeSpot)
        if (OWNode* tip = getChildByTag(kTagSixtySecondsTip))
            tip->runAction(OWSequence::actions(
                OWFadeOut::actionWithDuration(0.2f),
                OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::removeNodeCallback))));
    _stageStatus = kDGStageStatusReady;
    // One "Go" at a time.
    removeChildByTag(kTagGo, true);
    const float s = goSize();
    OWSprite* go = frameSprite("Go.png", "StageFrameRes.plist");
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "Letusgo.wav", 1.0f, 0, 0.65f);
    if (!go) {
        // Without its art the picture still opens.
        goAnimOverCallBack();
        return;
    }
    go->setPositionInPixels(windowCentreInLayer());
    go->setScale(0.3f * s);
    go->setOpacity(0);
    addChild(go, 10, kTagGo);
    // On a phone s is 1.3, so the sprite grows from 0.39 to 1.56 while it fades in, then waits 0.3
    // s before afterSayLetGo.
    go->runAction(OWSequence::actions(
        OWSpawn::actions(OWFadeIn::actionWithDuration(0.3f),
                         OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.8f, 1.2f * s))),
        OWDelayTime::actionWithDuration(0.3f),
        OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::afterSayLetGo))));
}

void DGSpotStageLayer::afterSayLetGo() {
    OWNode* go = getChildByTag(kTagGo);
    // With no node under kTagGo nothing runs, and goAnimOverCallBack is not reached from this
    // path.
    if (!go) return;
    const float s = goSize();
    go->runAction(OWSequence::actions(
        OWDelayTime::actionWithDuration(0.3f), OWScaleTo::actionWithDuration(0.2f, 1.3f * s),
        OWSpawn::actions(OWScaleTo::actionWithDuration(0.3f, 0.3f * s), OWFadeOut::actionWithDuration(0.3f)),
        OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::goAnimOverCallBack))));
}

void DGSpotStageLayer::goAnimOverCallBack() {
    removeChildByTag(kTagGo, true);
    openLeavesAndPlayMusic();
}
