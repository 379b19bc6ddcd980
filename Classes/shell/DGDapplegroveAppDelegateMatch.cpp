// The application delegate's part in two-player matches: a match start opens
// the race (through the waiting scene when a stage is still running), match
// data goes only to the registered battle, every end of the match (the
// opponent gone, a broken connection) reaches the registered battle at once,
// also while its scene still fades in, and the connecting dialog with its
// countdown while matchmaking.
#include <cstdio>
#include <cstring>
#include <utility>

#include "DGBattleLook.h"
#include "DGBirdExSprite.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGFormat.h"
#include "DGMenuScene.h"
#include "DGMultiplayWaitingScene.h"
#include "DGQuickAlert.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWRunLoop.h"
#include "OWScrollLayer.h"
#include "OWSprite.h"
#include "OWTransition.h"
#include "SNXPropertyModifierAction.h"
#include "UIDevice.h"

namespace {

void fadeTo(OWScene* next) {
    if (!next) return;
    OWDirector* director = OWDirector::sharedDirector();
    if (OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(1.0f, next, owColor3B{32, 32, 32}))
        director->replaceScene(fade);
    else
        director->replaceScene(next);
}

OWScene* runningScene() {
    OWDirector* director = OWDirector::currentDirector();
    return director ? director->runningScene() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the match

void DGDapplegroveAppDelegate::onStartMatch() {
    if (isGameMusicOn_) SNXPropertyModifierAction::fadeBackgroundMusic(1.2f, 0.0f, 0, true);
    if (waitWarningTimer_) OWRunLoop::mainRunLoop()->invalidateTimer(waitWarningTimer_);
    waitWarningTimer_ = 0;
    OWScene* running = runningScene();
    if (auto* stage = dynamic_cast<DGSpotStageScene*>(running)) {
        // A stage is being played: it saves (or tells its opponent), and the
        // battle opens once it has gone.
        isSpotStageEnterSpotStage_ = true;
        battlePending_ = true;
        matchEndedBeforeBattle_ = false;
        if (auto* lifecycle = dynamic_cast<DGStageSceneLifecycle*>(stage)) lifecycle->saveGameProgressWhenEnterForeground();
        spotStageScene_ = nullptr;
        // Through the stage's own way out: a package load that fails under
        // the fade then neither alerts nor fades to a land of its own over
        // the waiting scene. A stage that is leaving already without having
        // gone (a failure with nowhere to go) is replaced all the same.
        OWScene* waiting = DGMultiplayWaitingScene::node();
        DGSpotStageLayer* layer = stage->layer();
        if (!waiting || !layer || !layer->leaveFor(waiting)) fadeTo(waiting);
        return;
    }
    isSpotStageEnterSpotStage_ = false;
    transitionToSpotStageScene();
}

void DGDapplegroveAppDelegate::transitionToSpotStageScene() {
    battlePending_ = false;
    if (std::exchange(matchEndedBeforeBattle_, false)) {
        // The opponent went while the old stage was leaving: no race opens on
        // a match that has ended; the player is back on the two-player menu.
        std::fprintf(stderr, "battle: the match ended before the race opened\n");
        dgShowQuickAlert(OWLocalizedString("BattleOver"), OWLocalizedString("PlayerDisconnect"), "OK");
        fadeTo(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
        return;
    }
    DGSpotStageScene* battle = DGSpotStageScene::initWithLevelIndex(0, 4);
    spotStageScene_ = battle;
    // A race that begins while the window is away (the join accepted from
    // the run loop as the director stands still) starts as a race whose
    // window has just gone away: the opponent is asked to wait, and coming
    // back tells it to go on. Its frames, and so its handshake, wait.
    if (battle && !OWApplication::sharedApplication()->isActive()) battle->saveGameProgressWhenEnterForeground();
    fadeTo(battle);
}

void DGDapplegroveAppDelegate::setSpotStageSceneUnvailbe() {
    isOtherSpotStageSceneStarted_ = false;
    spotStageScene_ = nullptr;
}

void DGDapplegroveAppDelegate::onReceivedData(const std::vector<uint8_t>& data, const std::string& playerID) {
    // The opponent's stage has started (type 12): kept also when no battle
    // is registered yet, so a battle made later still learns of it.
    if (data.size() >= 4) {
        const uint32_t type = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                              static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        if (type == 12) isOtherSpotStageSceneStarted_ = true;
    }
    // The battle judges every message itself, a short one included.
    if (auto* battle = dynamic_cast<DGSpotStageScene*>(spotStageScene_)) battle->matchDidReceiveData(data, playerID);
}

void DGDapplegroveAppDelegate::onPlayerDisconnected(const std::string&) { matchEnded(); }

bool DGDapplegroveAppDelegate::onMatchFailed(const std::string&, GKError*) { return matchEnded(); }

bool DGDapplegroveAppDelegate::matchEnded() {
    // The registered race hears of it whatever the running scene: it may
    // still be fading in. A level of another play type goes on.
    if (auto* battle = dynamic_cast<DGSpotStageScene*>(spotStageScene_)) {
        battle->handlePlayerDisconnected();
        return true;
    }
    if (battlePending_) {
        matchEndedBeforeBattle_ = true;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the connecting dialog

void DGDapplegroveAppDelegate::onMatchmakingViewDismissed() { cleanGameCenterWarningDialog(); }
void DGDapplegroveAppDelegate::onMatchmakingViewError() { cleanGameCenterWarningDialog(); }

void DGDapplegroveAppDelegate::setConnectingDialogTouches(bool enabled) {
    OWNode* layer = currentLayer_.get();
    if (!layer) return;
    if (auto* l = dynamic_cast<OWLayer*>(layer)) l->setIsTouchEnabled(enabled);
    if (OWArray* children = layer->children())
        for (size_t i = 0; i < children->count(); ++i) {
            OWObject* child = children->objectAtIndex(i);
            if (dynamic_cast<OWMenu*>(child) || dynamic_cast<OWScrollLayer*>(child) ||
                dynamic_cast<DGBirdExSprite*>(child))
                static_cast<OWLayer*>(dynamic_cast<OWNode*>(child))->setIsTouchEnabled(enabled);
        }
}

std::string DGDapplegroveAppDelegate::connectingDialogText() const {
    if (!isDigitalAnim_) return warningTextString_;
    return DGFormat::formatOr(warningTextString_, {waitingGameCenterConnectingCurrentTime_}, "");
}

void DGDapplegroveAppDelegate::displayConnectingGameCenterWithWaitingTime(int32_t seconds, const std::string& text,
                                                                          bool isDigitalAnim) {
    OWScene* running = runningScene();
    OWNode* layer = running ? running->getChildByTag(1) : nullptr;
    currentLayer_ = layer;
    if (!layer) return;
    layer->removeChildByTag(kConnectingDialogTag, true);
    if (waitWarningTimer_) OWRunLoop::mainRunLoop()->invalidateTimer(waitWarningTimer_);
    waitWarningTimer_ = 0;
    isDigitalAnim_ = isDigitalAnim;
    warningTextString_ = text;
    waitingGameCenterConnectingTotalTime_ = seconds;
    waitingGameCenterConnectingCurrentTime_ = seconds;
    setConnectingDialogTouches(false);

    const bool tablet = UIDevice::currentDevice()->isTablet();
    const float retina = retinaScaleSize_ > 0 ? retinaScaleSize_ : 1.0f;
    const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
    CGPoint at = CGPointMake(win.width / 2 / retina, win.height / 2 / retina);
    if (!tablet) {
        if (dynamic_cast<DGSpotStageScene*>(running)) {
            at = CGPointMake((at.x - 54) / 0.8333f, at.y / 0.8333f);
        } else if (dynamic_cast<DGMenuScene*>(running)) {
            at = CGPointMake(at.x + 28, at.y + 40);
        }
    }
    OWSprite* frame = OWSprite::spriteWithFile("WarningBgFrame.png");
    if (!frame) {
        std::fprintf(stderr, "connecting dialog: image WarningBgFrame.png is missing\n");
        return;
    }
    frame->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    frame->setPositionInPixels(at);
    frame->setOpacity(0);
    frame->runAction(OWFadeIn::actionWithDuration(0.3f));
    layer->addChild(frame, 30, kConnectingDialogTag);

    // The game's lettering, as the race's own waiting dialog has it: on
    // phones its capitals read 10 points tall (the words wrap in the frame).
    const float fontSize = DGBattleLook::waitingTextSize(DGBattleLook::Device::of(tablet, retina));
    const CGSize box = frame->contentSizeInPixels();
    warningTextLabel_ = OWLabelTTF::labelWithString(connectingDialogText(), frame->contentSize(),
                                                    UITextAlignmentCenter, "SweetAsCandy", fontSize);
    if (warningTextLabel_) {
        warningTextLabel_->setColor(owColor3B{255, 255, 255});
        warningTextLabel_->setPositionInPixels(CGPointMake(box.width / 2, box.height / 2 - 20 + (tablet ? 0 : 5)));
        frame->addChild(warningTextLabel_.get());
    }
    if (isDigitalAnim) {
        OWRef<DGDapplegroveAppDelegate> self(this);
        waitWarningTimer_ =
            OWRunLoop::mainRunLoop()->scheduleTimer(1.0, true, [self] { self->displayWaitForPlayerLayerDigital(); });
    }
}

void DGDapplegroveAppDelegate::displayWaitForPlayerLayerDigital() {
    --waitingGameCenterConnectingCurrentTime_;
    if (waitingGameCenterConnectingCurrentTime_ >= 0 &&
        waitingGameCenterConnectingCurrentTime_ <= waitingGameCenterConnectingTotalTime_ && warningTextLabel_)
        warningTextLabel_->setString(connectingDialogText());
    if (waitingGameCenterConnectingCurrentTime_ <= 0) {
        if (waitWarningTimer_) OWRunLoop::mainRunLoop()->invalidateTimer(waitWarningTimer_);
        waitWarningTimer_ = 0;
        cleanGameCenterWarningDialog();
    }
}

void DGDapplegroveAppDelegate::cleanGameCenterWarningDialog() {
    OWNode* layer = currentLayer_.get();
    if (!layer) return;
    setConnectingDialogTouches(true);
    OWNode* dialog = layer->getChildByTag(kConnectingDialogTag);
    if (!dialog) return;
    dialog->runAction(OWSequence::actions(
        OWFadeOut::actionWithDuration(0.3f),
        OWCallFuncN::actionWithTarget(this, static_cast<OWSelectorCallFuncN>(&DGDapplegroveAppDelegate::removeWarningDialog))));
}

void DGDapplegroveAppDelegate::removeWarningDialog(OWObject* sender) {
    auto* node = dynamic_cast<OWNode*>(sender);
    if (node && node->parent()) node->parent()->removeChild(node, true);
    if (currentLayer_ && !currentLayer_->getChildByTag(kConnectingDialogTag)) warningTextLabel_ = nullptr;
}
