// The stage's two-player branches: the race's host (sending on the match the
// battle started on, loading the battle's pictures, switching them), the
// preparing screen and the race track with the two bunnies, the waiting
// dialog, the lost-opponent alert and the battle's result screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "DGBattleLook.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGFormat.h"
#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "DGSpotItemObject.h"
#include "DGSpotStageLayer.h"
#include "DGStageBaseLayer.h"
#include "DGSpotChoice.h"
#include "DGUserProfileData.h"
#include "DGQuickAlert.h"
#include "GameKitHelper.h"
#include "GameSoundManager.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWLayer.h"
#include "OWSpriteBatchNode.h"
#include "OWLabelTTF.h"
#include "OWRenderTexture.h"
#include "OWLocalizedStrings.h"
#include "OWSceneGame.h"
#include "OWRunLoop.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertView.h"
#include "UIDevice.h"

namespace {

constexpr const char* kBattleSheet = "BattleOnlineStageRes.plist";
constexpr const char* kBattleTexture = "BattleOnlineStageRes.png";
constexpr float kPreparingMinimum = 2.0f;   // the preparing screen's shortest showing
constexpr float kSecondBunnyDelay = 0.5f;
constexpr float kBunnyStep = 37.0f;         // one won picture on the track
constexpr int32_t kLostOpponentAlertTag = 2;
constexpr int32_t kTagLevelEndPassTip = 96, kTagLevelEndFailTip = 97;  // the level end's tips

OWSelectorCallFuncN callN(void (DGSpotStageLayer::*m)(OWObject*)) { return static_cast<OWSelectorCallFuncN>(m); }
OWSelectorCallFunc call0(void (DGSpotStageLayer::*m)()) { return static_cast<OWSelectorCallFunc>(m); }

}  // namespace

void DGSpotStageLayer::runAfter(float delay, void (DGSpotStageLayer::*m)(), int32_t tag) {
    OWAction* action =
        OWSequence::actions(OWDelayTime::actionWithDuration(delay), OWCallFunc::actionWithTarget(this, call0(m)));
    if (tag != -1) action->setTag(tag);
    runAction(action);
}

// ================================================================ the race's look

namespace {

void placeBattlePiece(OWNode* node, const DGBattleLook::Place& place) {
    if (!node) return;
    node->setAnchorPoint(place.anchor);
    node->setPositionInPixels(place.at);
    node->setScale(place.scale);
}

// The game's round lettering for a text laid out at run time (a player's
// name, a caption): the label in `colour` at `z` + 1 with `tag`, over its
// dark rim (the label's picture drawn twelve times around it, a pixel down
// and right) at `z` with `rimTag`. `box` in points, zero for one line.
OWLabelTTF* addRimmedLetters(OWNode* parent, const std::string& text, CGSize box, float fontSize, owColor3B colour,
                             CGPoint at, CGPoint anchor, int32_t z, int32_t tag, int32_t rimTag) {
    static constexpr const char* kLettering = "SweetAsCandy";
    OWLabelTTF* label = box.width > 0 ? OWLabelTTF::labelWithString(text, box, UITextAlignmentCenter, kLettering, fontSize)
                                      : OWLabelTTF::labelWithString(text, kLettering, fontSize);
    if (!label) return nullptr;
    label->setAnchorPoint(anchor);
    label->setColor(colour);
    label->setPositionInPixels(at);
    if (OWNode* rim = OWNode::node()) {
        rim->setPositionInPixels(CGPointMake(at.x + 1, at.y - 1));
        const float width = std::max(1.5f, label->fontSizeInPixels() * 0.09f);
        for (int i = 0; i < 12; ++i) {
            OWSprite* copy = OWSprite::spriteWithTexture(label->texture());
            if (!copy) continue;
            const float a = static_cast<float>(i) * 3.14159265f / 6;
            copy->setAnchorPoint(anchor);
            copy->setColor(owColor3B{84, 48, 18});
            copy->setPositionInPixels(CGPointMake(width * std::cos(a), width * std::sin(a)));
            rim->addChild(copy);
        }
        parent->addChild(rim, z, rimTag);
    }
    parent->addChild(label, z + 1, tag);
    return label;
}

// The miss freeze's number fades in with its panel (0.5 s).
void fadeInMissDigit(DGDigitalWithStroke* digit) {
    if (OWLabelBMFont* number = digit->normalLabel()) {
        number->setOpacity(0);
        number->runAction(OWFadeIn::actionWithDuration(0.5f));
    }
    if (OWSprite* outline = digit->strokeTexture() ? digit->strokeTexture()->sprite() : nullptr) {
        outline->setOpacity(0);
        outline->runAction(OWFadeIn::actionWithDuration(0.5f));
    }
}

}  // namespace

// ================================================================ the race's host

class DGSpotStageBattleHost : public DGBattleRaceHost, public UIAlertViewDelegate {
public:
    explicit DGSpotStageBattleHost(DGSpotStageLayer& layer) : l_(layer) {}
    ~DGSpotStageBattleHost() override { forgetAlert(); }

    bool raceSend(const std::vector<uint8_t>& bytes) override {
        GKMatch* match = GameKitHelper::sharedGameKitHelper()->currentMatch();
        if (!match || static_cast<OWObject*>(match) != l_._battleMatch.get()) {
            // Never to another match than the battle's.
            std::fprintf(stderr, "battle: the battle's match has ended; message %d not sent\n", bytes.empty() ? -1 : bytes[0]);
            return false;
        }
        return match->sendDataToAllPlayers(bytes, GKMatchSendDataReliable);
    }
    void raceDrawSequence(std::array<int32_t, kDGBattleSequenceLength>& pictures) override {
        OWSceneGame::createRandomNumberInArray(pictures.data(), kDGBattlePictureCount, kDGBattleSequenceLength);
        for (int32_t i = 0; i < kDGBattleSequenceLength; ++i) l_._stageSequenceMessage.pictures[i] = pictures[static_cast<size_t>(i)];
    }
    bool raceTakeOpponentStarted() override {
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        if (!app || !app->isOtherSpotStageSceneStarted()) return false;
        app->setIsOtherSpotStageSceneStarted(false);
        return true;
    }
    void raceLoadPicture(int32_t stageIndex, int32_t picture) override {
        l_._currentStageIndex = stageIndex;
        const std::string path = DGStage::packagePath(l_._SpotImageLibraryStartPoint + picture + 1);
        l_.loadStageRes(path, static_cast<OWSelectorCallFunc>(stageIndex == 0 ? &DGSpotStageLayer::battleFirstPictureLoaded
                                                                              : &DGSpotStageLayer::battleNextPictureLoaded));
    }
    bool racePreparingDone() override {
        return l_._hasBeenDisplayPreparingGameForSecs && l_._isBattleOnlineStageResLoaded &&
               l_._isWaitingForPlayerStuffLoaded;
    }
    void raceBeginPlay() override { l_.battleOnlineSceneBegan(); }
    void raceBunnyRun(int32_t who) override { l_.handleTinyBunnyRunning(who); }
    void raceShowOpponentFind() override { l_.checkAndDisplayFoundSpot(); }
    void raceSwitchPicture() override { l_.battleSwitchPicture(); }
    void raceShowWaitingDialog(int32_t count, const std::string& key) override {
        l_._waitingForPlayerTotalTime = count;
        l_._warningTextString = OWLocalizedString(key);
        l_.waitForPlayerToResponse();
    }
    void raceUpdateWaitingDialog(int32_t count) override {
        l_._waitingForPlayerCount = count;
        if (l_._warningTextLabel)
            l_._warningTextLabel->setString(DGFormat::formatOr(l_._warningTextString, {count}, ""));
    }
    void raceRemoveWaitingDialog() override { l_.removeWatingForPlayerResponseDialog(); }
    void raceEnded(bool won) override { l_.battleOnlineEnded(won); }
    void raceLostOpponent() override {
        l_._hasBeenDisplayBattleOverDialog = true;
        if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->setSpotStageSceneUnvailbe();
        forgetAlert();
        if (l_._tornDown) return;
        const DGPresenceWords words = l_._battleRace ? l_._battleRace->lostWords() : DGPresenceWords::OpponentLeft;
        if (words == DGPresenceWords::None) {
            // This player left (Back, or its window went away on the result
            // screen), or the opponent closed a battle already decided: no
            // alert; a result on screen loses its Play (the opponent's
            // leaving is said where it was).
            const bool ownLeaving = l_._battleRace && l_._battleRace->presence().own() == DGPresenceOwn::Left;
            std::fprintf(stderr, ownLeaving ? "battle: this side closed the battle\n"
                                            : "battle: the opponent closed the battle after its end\n");
            if (l_._stageStatus == kDGStageStatusPassed || l_._stageStatus == kDGStageStatusFailed)
                l_.battleLostOpponentAnswered();
            return;
        }
        // The player whose own absence or leaving ended the battle reads that
        // it ended while it was away; the one who stayed, that the opponent left.
        const char* message =
            words == DGPresenceWords::EndedWhileAway ? "BattleEndedWhileAway" : "PlayerDisconnect";
        alert_ = UIAlertView::alertWithTitle(OWLocalizedString("BattleOver"), OWLocalizedString(message), this, "OK", {});
        if (alert_) {
            alert_->setTag(kLostOpponentAlertTag);
            alert_->show();
        }
        std::fprintf(stderr, "battle: the opponent is lost\n");
    }
    void raceMatchEnded(bool alertAlreadyShown) override {
        if (!alertAlreadyShown)
            dgShowQuickAlert(OWLocalizedString("BattleOver"), OWLocalizedString("MatchEnded"), "OK");
        // Only the battle's own match ends (a newer one may have replaced it).
        GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
        if (helper->currentMatch() && static_cast<OWObject*>(helper->currentMatch()) == l_._battleMatch.get())
            helper->disconnectCurrentMatch();
    }
    void raceLog(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void racePresenceChanged() override { l_.battleShowPresence(); }
    double raceClock() const override { return OWRunLoop::mainRunLoop()->now(); }
    void raceRematchRequested() override { l_.showRematchHand(); }
    void raceRematchStarted() override { l_.battleRematchStarted(); }
    void raceDisrupted(int32_t kind) override { l_.startDisruptEffect(kind); }
    // The stage runs its own "Go", pass tip, cheer and slide between pictures.
    bool racePacesPictures() const override { return true; }
    bool raceMessagesWaiting() const override {
        auto* match = dynamic_cast<GKMatch*>(l_._battleMatch.get());
        return match && match->hasUnreadData();
    }

    // The lost-opponent alert's answer: back to the two-player menu unless
    // the result screen is up.
    void alertView(UIAlertView* alert, int32_t) override {
        if (alert != alert_.get()) return;
        alert_ = nullptr;
        l_.battleLostOpponentAnswered();
    }
    void forgetAlert() {
        if (alert_) alert_->setDelegate(nullptr);
        alert_ = nullptr;
    }

private:
    DGSpotStageLayer& l_;
    OWRef<UIAlertView> alert_;
};

// ================================================================ creation and tear-down

void DGSpotStageLayer::battleOnlineStageCreated() {
    auto host = std::make_unique<DGSpotStageBattleHost>(*this);
    _battleRace = std::make_unique<DGBattleRace>(*host, _battleOnlineRandom);
    _battleHost = std::move(host);
    _battleMatch = GameKitHelper::sharedGameKitHelper()->currentMatch();
    _receieveRandom = 0;
    _receivedRandom = _hasBeenDisplayPreparingGameForSecs = _atomSpotAlready = _hasBeenReceiveActive = false;
    _hasBeenReceivedSequence = _hasBeenReceivedSpotIndex = _hasBeenReceivedOpponentReplay = false;
    _hasBeenDisplayWarningDialog = _opponentHasBeenReceivedMyMsg = false;
    _checkUnresponseTime = 0;
    _battleOnlineGameState = kDGBattleStateCreated;
    _battleRace->start();
    schedule(static_cast<OWSelector>(&DGSpotStageLayer::battleOnlineTick), 1.0f / 60);
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kBattleTexture, this, static_cast<OWSelectorCallFuncO>(&DGSpotStageLayer::loadBattleOnlineStageResAsync));
}

void DGSpotStageLayer::battleOnlineStageTornDown() {
    if (!_battleRace) return;
    if (auto* host = static_cast<DGSpotStageBattleHost*>(_battleHost.get())) host->forgetAlert();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    const bool replaced = app && app->isSpotStageEnterSpotStage();
    if (!replaced) {
        _battleRace->leave();
        GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
        if (helper->currentMatch() && static_cast<OWObject*>(helper->currentMatch()) == _battleMatch.get())
            helper->disconnectCurrentMatch();
        if (app) app->setSpotStageSceneUnvailbe();
    }
    _battleMatch = nullptr;
}

void DGSpotStageLayer::onEnterTransitionDidFinish() {
    OWLayer::onEnterTransitionDidFinish();
    if (_battleFadeInOver) return;
    // The fade that brought the stage in is over: the preparing screen's
    // count starts from here (the step now under way still ran under it).
    _battleFadeInOver = true;
    _battlePreparingSkipStep = true;
}

void DGSpotStageLayer::battleOnlineTick(owSeconds dt) {
    if (!_battleRace || _tornDown) return;
    if (!_battleMissRowLaidOut) layOutBattleMissRow();
    bool builtNow = false;
    if (!_isWaitingForPlayerStuffLoaded) {
        loadBattleOnlinePreparingAnim();
        builtNow = _isWaitingForPlayerStuffLoaded;
    }
    if (_isWaitingForPlayerStuffLoaded) {
        // The preparing screen's 2 s count from when the player first sees it
        // whole: nothing counts under the fade that brings the race in, nor
        // the frame that builds the screen and the next one (whose time step
        // holds the building), nor the step in which the fade ended.
        if (builtNow)
            _battlePreparingSkipStep = true;
        else if (!_battleFadeInOver)
            ;
        else if (_battlePreparingSkipStep)
            _battlePreparingSkipStep = false;
        else
            _battlePreparingClock += dt;
        if (!_hasBeenDisplayPreparingGameForSecs && _battlePreparingClock >= kPreparingMinimum) waitFor3Seconds();
        if (!_battleSecondBunnyShown && _battlePreparingClock >= kSecondBunnyDelay) displayTinyBunnyPlayer2();
        // The arrow takes its side once the roles are known.
        if (!_battleArrowPlaced && _battleRace->rolesKnown()) {
            _battleArrowPlaced = true;
            if (_battleRace->isPlayer1())
                if (OWNode* arrow = getChildByTag(kTagRedArrow))
                    {
                    const CGPoint p = arrow->positionInPixels();
                    arrow->setPositionInPixels(CGPointMake(p.x - 5, p.y));
                }
        }
    }
    _battleRace->tick(dt);
    // The stage shows what the race's presence says, whatever it has shown.
    battleShowPresence();
    // The fields the other concerns read.
    _battleOnlineGameState = _battleRace->state();
    _isPlayer1 = _battleRace->isPlayer1();
    _receivedRandom = _battleRace->rolesKnown();
    _receieveRandom = _battleRace->opponentRandom();
    _opponentFoundSpotCountInBattleOnline = _battleRace->opponentCount();
    _otherPlayerID = _battleRace->otherPlayerID();
    _hasBeenReceivedSequence = _battleRace->sequenceKnown();
}

// ================================================================ messages

void DGSpotStageLayer::matchDidReceiveData(const std::vector<uint8_t>& data, const std::string& playerID) {
    if (!_battleRace) return;
    _battleRace->receive(data.data(), data.size(), playerID);
    _battleOnlineGameState = _battleRace->state();
}

void DGSpotStageLayer::handlePlayerDisconnected() {
    if (_battleRace) _battleRace->handlePlayerDisconnected();
}

void DGSpotStageLayer::battleOnlineSpotFound() {
    if (!_battleRace) return;
    endDisruptDisplay();
    _battleRace->ownFind();
}

// ================================================================ pictures

std::vector<int32_t> DGSpotStageLayer::battleDifferenceIds() const {
    std::vector<int32_t> ids;
    if (!_spotStageData) return ids;
    for (size_t i = 0; i < _spotStageData->groups.size(); ++i)
        if (_spotStageData->groups[i].difficulty == 1 && DGStage::spotIsUsable(_spotStageData->groups[i]))
            ids.push_back(static_cast<int32_t>(i + 1));
    return ids;
}

void DGSpotStageLayer::battleFirstPictureLoaded() {
    if (!_battleRace || !_battleRace->checkReceivedSpot(battleDifferenceIds())) return;
    if (!_battleRace->isPlayer1()) _battleOnlineCurrentSpotIndex = _battleRace->currentSpotId();
    _isPlayer1 = _battleRace->isPlayer1();
    loadLevelResAsyncCallback();
    _battleRace->pictureLoaded(_battleOnlineCurrentSpotIndex);
}

void DGSpotStageLayer::battleNextPictureLoaded() {
    if (!_battleRace || !_battleRace->checkReceivedSpot(battleDifferenceIds())) return;
    if (!_battleRace->isPlayer1()) _battleOnlineCurrentSpotIndex = _battleRace->currentSpotId();
    loadStageResAsyncCallback();
    _battleRace->pictureLoaded(_battleOnlineCurrentSpotIndex);
}

void DGSpotStageLayer::battleSwitchPicture() {
    // The race lets the next picture take over (it is built and the find
    // that ended the last one is settled): the stage's switch, waiting
    // behind its pass tip and cheer, goes on with its slide.
    _opponentHasBeenReceivedMyMsg = true;
}

void DGSpotStageLayer::battleOnlineSceneBegan() {
    if (OWNode* bunny = getChildByTag(kTagBigBunny)) bunny->stopAllActions();
    fadeoutPreparingResouce(callN(&DGSpotStageLayer::removePreparingResouce));
    _atomSpotAlready = false;
    // "Go", then the leaves open over the first picture and its play begins;
    // the leaves stay, to close over the pictures on a pause on either side.
    letGoAndLeavesAnimBegin();
}

bool DGSpotStageLayer::battlePictureBegan() {
    if (!_battleRace) return false;
    // A pause left on the same picture starts nothing new.
    if (!_battleRace->pictureStarted()) {
        // A miss freeze still running holds the picture it belongs to.
        if (_battleMissFreeze) frozenScene();
        return false;
    }
    _atomSpotAlready = false;
    // Misses count per picture: a new one starts from none (and ends a
    // miss freeze of the picture before).
    endBattleMissFreeze();
    _spotMissesCount = 0;
    resetIconSpriteWithVisible(kTagMissGrey, kTagMissColour, kDGBattleMissLimit, _spotStageBatchNode);
    return true;
}

void DGSpotStageLayer::battlePictureDone() {
    // The race decided the battle with this find: its end follows.
    if (!_battleRace || _battleRace->isOver() || _battleRace->lostOpponent() ||
        _battleRace->ownCount() >= kDGBattleWinningCount || _battleRace->opponentCount() >= kDGBattleWinningCount)
        return;
    // The stage stays frozen until its switch: the pass tip ("Hurry up!"
    // when the opponent took it), the cheer, the wait for the next picture
    // and the answer, the slide.
    _transitionAnimOver = false;
    _opponentHasBeenReceivedMyMsg = false;
    _stageStatus = kDGStageStatusLoading;
    schedule(static_cast<OWSelector>(&DGSpotStageLayer::passStageTip), 1.0f);
}

bool DGSpotStageLayer::battleTapCounts() const {
    return _battleRace && _battleRace->inPlay() && _battleRace->state() == kDGBattleStatePlaying &&
           !_battleRace->pictureTaken() && _battleRace->presence().playing();
}

void DGSpotStageLayer::battleAnswerCheckStarts() {
    if (_battleRace) _battleRace->startAnswerCheck();
}

void DGSpotStageLayer::checkAndDisplayFoundSpot() {
    _atomSpotAlready = true;
    auto* left = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag));
    OWRef<DGSpotItemObject> item;
    for (uint32_t i = 0; left && i < left->spotCount() && !item; ++i)
        if (std::find(_spotIndexArray.begin(), _spotIndexArray.end(), left->getObjectAtIndex(i)->bindIndex()) !=
            _spotIndexArray.end())
            item = left->getObjectAtIndex(i);
    // The picture is won: a disrupt icon or effect of it ends.
    endDisruptDisplay();
    if (!item) return;
    // The opponent's find is a find: the spot goes on both pictures and the
    // stage freezes until its switch (the race runs the bunny).
    _spotSelectType = kDGSpotSelectByHint;
    spotSelectedCallback(item.get());
    displayRedCircle(item.get(), kDGSpotSelectByHint);
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) SimpleAudioEngineGame::playEffectEx(audio, kDGSoundTable[6], 1.0f, 0.0f, 0.5f);
}

// ================================================================ misses

void DGSpotStageLayer::battleMissCounted() {
    // Misses count only while the picture is played, up to the freeze.
    if (!_battleRace || _stageStatus != kDGStageStatusPlaying || _isFrozen || _battleMissFreeze ||
        _spotMissesCount >= kDGBattleMissLimit)
        return;
    if (_spotStageBatchNode) {
        if (OWNode* grey = _spotStageBatchNode->getChildByTag(kTagMissGrey + _spotMissesCount)) grey->setVisible(false);
        if (OWNode* colour = _spotStageBatchNode->getChildByTag(kTagMissColour + _spotMissesCount))
            colour->setVisible(true);
    }
    _spotMissesCount += 1;
    if (_spotMissesCount < kDGBattleMissLimit) return;
    // Three misses: this side's pictures freeze for 5 s (the opponent plays on).
    frozenScene();
    _battleMissFreeze = true;
    const bool tablet = isTablet();
    const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    removeChildByTag(kTagMissCover, true);
    removeChildByTag(kTagMissPanel, true);
    // The cover takes its size in points; on phones it spans the window in layout pixels.
    OWLayerColor* cover =
        tablet ? OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 0}, win.width / k, win.height / k)
               : OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 0}, win.width / 0.8333f / _retinaScaleSize / k,
                                              win.height / 0.8333f / _retinaScaleSize / k);
    if (cover) {
        cover->setPositionInPixels(tablet ? CGPointZero : CGPointMake(-64.8f, 0));
        addChild(cover, 19, kTagMissCover);
        cover->runAction(OWFadeTo::actionWithDuration(0.5f, 180));
    }
    const CGPoint centre = tablet ? CGPointMake(win.width / 2, win.height / 2)
                                  : CGPointMake(win.width / 2 / 0.8333f / _retinaScaleSize - 54,
                                                win.height / 2 / 0.8333f / _retinaScaleSize);
    OWSceneGame::createStageStuff("Missed3TimesTip.png", centre, CGPointMake(0.5f, 0.5f), 20, kTagMissPanel, true, this,
                                  true, 0.5f);
    _missesWarningDigital = 5;
    if (OWNode* panel = getChildByTag(kTagMissPanel)) {
        // The seconds left, an outlined number like the game's other
        // counters, in the round dial under the panel's words.
        const CGPoint at = DGBattleLook::missDigitCentre(DGBattleLook::Device::of(tablet, _retinaScaleSize),
                                                         panel->contentSizeInPixels());
        if (DGDigitalWithStroke* digit = DGDigitalWithStroke::initWithNumber(
                5, "SweetNumber50White.fnt", at, "SweetNumber50White.fnt", owColor3B{255, 255, 255},
                _strokeSizeUniversal)) {
            for (OWLabelBMFont* l : {digit->normalLabel(), digit->strokeLabel()})
                if (l) l->setAnchorPoint(CGPointMake(0.5f, 0.5f));
            digit->updateNumber(5);
            if (OWLabelBMFont* l = digit->normalLabel()) l->setColor(owColor3B{10, 122, 205});
            fadeInMissDigit(digit);
            panel->addChild(digit, 1, kTagMissDigit);
        }
    }
    schedule(static_cast<OWSelector>(&DGSpotStageLayer::missed3TimeWarningDigitalChange), 1.0f);
}

void DGSpotStageLayer::layOutBattleMissRow() {
    // The row is built with the frame (its sheet loads in the background).
    OWNode* title = getChildByTag(kTagMissesTitle);
    if (!title || !_spotStageBatchNode) return;
    _battleMissRowLaidOut = true;
    if (isTablet()) return;
    // The scaled-down layer of a phone leaves "Misses" too small to read: the
    // title and its icons grow, the icons following the title, and the row
    // still ends well before the race's title in the middle of the bar.
    title->setScale(kBattleMissTitlePhoneScale);
    const float iconScale = 1.2f;
    float x = title->positionInPixels().x + title->contentSizeInPixels().width * kBattleMissTitlePhoneScale + 8;
    for (int32_t i = 0; i < kDGBattleMissLimit; ++i) {
        for (int32_t tag : {kTagMissGrey + i, kTagMissColour + i}) {
            OWNode* icon = _spotStageBatchNode->getChildByTag(tag);
            if (!icon) continue;
            const float w = icon->contentSizeInPixels().width * iconScale;
            icon->setScale(iconScale);
            icon->setPositionInPixels(CGPointMake(x + w / 2, icon->positionInPixels().y));
        }
        if (OWNode* icon = _spotStageBatchNode->getChildByTag(kTagMissGrey + i))
            x += icon->contentSizeInPixels().width * iconScale + 3;
    }
}

void DGSpotStageLayer::missed3TimeWarningDigitalChange(owSeconds) {
    _missesWarningDigital -= 1;
    OWNode* panel = getChildByTag(kTagMissPanel);
    if (auto* digit = dynamic_cast<DGDigitalWithStroke*>(panel ? panel->getChildByTag(kTagMissDigit) : nullptr))
        digit->updateNumber(std::max(0, _missesWarningDigital));
    if (_missesWarningDigital > 0) return;
    unschedule(static_cast<OWSelector>(&DGSpotStageLayer::missed3TimeWarningDigitalChange));
    if (panel) {
        panel->removeChildByTag(kTagMissDigit, true);
        panel->runAction(OWFadeOut::actionWithDuration(0.5f));
    }
    if (OWNode* cover = getChildByTag(kTagMissCover))
        cover->runAction(OWSequence::actions(OWFadeOut::actionWithDuration(0.5f),
                                             OWCallFuncN::actionWithTarget(this, callN(&DGSpotStageLayer::battleMissFreezeFaded))));
    else
        battleMissFreezeFaded(nullptr);
}

void DGSpotStageLayer::battleMissFreezeFaded(OWObject*) {
    if (!_battleMissFreeze) return;
    endBattleMissFreeze();
    _spotMissesCount = 0;
    resetIconSpriteWithVisible(kTagMissGrey, kTagMissColour, kDGBattleMissLimit, _spotStageBatchNode);
    // Play opens again where the race's presence says it may (not on a
    // picture taken meanwhile, nor under a pause).
    battleOpenPlayIfDue();
}

void DGSpotStageLayer::endBattleMissFreeze() {
    unschedule(static_cast<OWSelector>(&DGSpotStageLayer::missed3TimeWarningDigitalChange));
    removeChildByTag(kTagMissCover, true);
    removeChildByTag(kTagMissPanel, true);
    _battleMissFreeze = _battleMissFreezePaused = false;
}

// ================================================================ the end

void DGSpotStageLayer::battleOnlineEnded(bool won) {
    _isBattleOnlineWin = won;
    // Nothing more is found once the battle is decided.
    frozenScene();
    disruptBattleEnded();
    endBattleMissFreeze();
    _stageStatus = won ? kDGStageStatusPassed : kDGStageStatusFailed;
    _hasBeenEnterSpotStageNow = false;
    _foundSpotCountInBattleOnline = _battleRace ? _battleRace->ownCount() : 0;
    _opponentFoundSpotCountInBattleOnline = _battleRace ? _battleRace->opponentCount() : 0;
    // Both ends of a match count it: a won one (a draw too) raises the
    // profile's battle wins, saved, and reports the fighter achievement.
    {
        DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
        DGStageProgressFields f = progressFields();
        progress.setArchievementsBattleOnline(f);
        _battleOnlineWinCount = f.battleOnlineWinCount;
    }
    // The leaves went when the race began: they come back open, so that the
    // level end closes them over the pictures and the result stands on them
    // (without them it stood on black once the pictures were cleaned up).
    if (!getChildByTag(kTagLeafFirst)) {
        buildLeaves();
        static constexpr float kOpenAngles[4] = {-90, 90, -90, 90};
        for (int32_t i = 0; i < 4; ++i)
            if (OWNode* leaf = getChildByTag(kTagLeafFirst + i)) {
                leaf->setRotation(kOpenAngles[i]);
                leaf->setVisible(false);
            }
        _isLeavesClosed = false;
    }
    // The level end's tip, then its leaves and the pictures' clean-up; the
    // result comes after that (battleLevelEndLeavesClosed).
    runAfter(1.0f, won ? &DGSpotStageLayer::notifyLevelPass : &DGSpotStageLayer::notifyLevelFail);
}

void DGSpotStageLayer::battleLevelEndLeavesClosed() {
    // Shown any sooner, Play could start the next battle while the level end
    // still had its clean-up to run: it would take away the new pictures.
    runAfter(0.1f, &DGSpotStageLayer::creatStuffAtBattleOnlineOver);
}

void DGSpotStageLayer::battleLostOpponentAnswered() {
    if (_stageStatus == kDGStageStatusPassed || _stageStatus == kDGStageStatusFailed) {
        removeChildByTag(kTagWaitingDialog, true);
        _warningTextLabel = nullptr;
        _hasBeenDisplayWarningDialog = false;
        removeChildByTag(kTagResultPlay, true);
        removeChildByTag(kTagRematchHand, true);
        if (_battleResultShown) showOpponentGoneNote();
        return;
    }
    backToMultiplayerMenu();
}

void DGSpotStageLayer::showOpponentGoneNote() {
    if (!_battleRace || _battleRace->presence().opponent() != DGPresenceOpponent::Lost ||
        getChildByTag(kTagResultOpponentGone))
        return;
    // In the game's lettering, as the tally's captions, in two lines where
    // the button stood (its middle): a box no taller than the two lines, so
    // that it keeps under the tally's caption and over the bottom bar.
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    const float font = (isTablet() ? 24.0f : 32.0f) / k;
    const CGSize box = isTablet() ? CGSizeMake(230 / k, 64 / k) : CGSizeMake(270 / k, 70 / k);
    addRimmedLetters(this, OWLocalizedString("BattleOpponentGone"), box, font,
                     owColor3B{255, 240, 0}, CGPointMake(826, 143), CGPointMake(0.5f, 0.5f), 12,
                     kTagResultOpponentGone, kTagResultOpponentGoneShadow);
}

void DGSpotStageLayer::backToMultiplayerMenu() {
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    leaveStageFor(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
}

void DGSpotStageLayer::backToMenuAtBattleOverSelectedCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<DGMenuItemScale*>(sender)) item->setIsEnabled(false);
    if (m_isNeedDisplayAds)
        if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->hiddeniAd();
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->setSpotStageSceneUnvailbe();
    if (_battleRace) _battleRace->leave();
    backToMultiplayerMenu();
}

// ================================================================ the preparing screen and the race track

void DGSpotStageLayer::loadBattleOnlineStageResAsync(OWObject*) {
    if (_tornDown || _leaving) return;
    if (!addSheet(kBattleSheet, "BigBunnyRun1.png")) {
        leaveAfterFailure(std::string("the sheet ") + kBattleSheet + " did not load", true);
        return;
    }
    _isBattleOnlineStageResLoaded = true;
}

void DGSpotStageLayer::showPreparingBunnyAndTitle() {
    const DGBattleLook::Device device = DGBattleLook::Device::of(isTablet(), _retinaScaleSize);
    removeChildByTag(kTagBigBunny, true);
    removeChildByTag(kTagPreparingTitle, true);
    const DGBattleLook::Place bunnyAt = DGBattleLook::bigBunny(device);
    OWSceneGame::createAnimationSprite("BigBunnyRun%d.png", "BigBunnyRun1.png", 9, this, bunnyAt.anchor, bunnyAt.at,
                                       0.08f, 10, kTagBigBunny, bunnyAt.scale);
    if (OWSprite* title = addFramePiece("PreparingGame.png", kBattleSheet, CGPointMake(292, 366), CGPointMake(0, 1),
                                        this, 10, kTagPreparingTitle, true))
        placeBattlePiece(title, DGBattleLook::preparingTitle(device, title->contentSizeInPixels(),
                                                             OWDirector::sharedDirector()->winSizeInPixels().width));
}

void DGSpotStageLayer::loadBattleOnlinePreparingAnim() {
    if (!_isBattleOnlineStageResLoaded || _isWaitingForPlayerStuffLoaded) return;
    const DGBattleLook::Device device = DGBattleLook::Device::of(isTablet(), _retinaScaleSize);
    showPreparingBunnyAndTitle();
    _isWaitingForPlayerStuffLoaded = true;
    _battlePreparingClock = 0;
    // The race's title over the top bar (larger on phones), the track, its
    // flag and the items' title under the pictures.
    if (OWSprite* battleTitle = addFramePiece("BattleOnlineTitle.png", kBattleSheet, CGPointMake(375, 767),
                                              CGPointMake(0, 1), this, 3, kTagBattleTitle))
        placeBattlePiece(battleTitle, DGBattleLook::battleTitle(device, battleTitle->contentSizeInPixels()));
    placeBattlePiece(addFramePiece("BattleOnlineRunBackground.png", kBattleSheet, CGPointMake(36, 55),
                                   CGPointMake(0, 1), this, 3, kTagRaceTrack),
                     DGBattleLook::raceTrack());
    placeBattlePiece(addFramePiece("BattleOnlineFinalFlag.png", kBattleSheet, CGPointMake(631, 66), CGPointMake(0, 1),
                                   this, 3, kTagFinishFlag),
                     DGBattleLook::finishFlag());
    placeBattlePiece(addFramePiece("DisruptTitle.png", kBattleSheet, CGPointMake(700, 58), CGPointMake(0, 1), this, 3,
                                   kTagDisruptTitle),
                     DGBattleLook::disruptTitle());
    buildDisruptItems();
    // Player 1's bunny, green, with the arrow over the own bunny.
    OWSceneGame::createAnimationSprite("TinyBunnyRun%d.png", "TinyBunnyRun1.png", 9, this, CGPointMake(1, 0),
                                       CGPointMake(88, 3), 0.08f, 5, kTagTinyBunny1, 1.0f);
    if (auto* bunny = dynamic_cast<OWSprite*>(getChildByTag(kTagTinyBunny1))) bunny->setColor(owColor3B{137, 237, 0});
    if (OWSprite* arrow = addFramePiece("RedArrowOnCurrent.png", kBattleSheet, CGPointMake(88 - 10, 3 + 56),
                                        CGPointMake(1, 0), this, 6, kTagRedArrow))
        arrow->setScale(0.75f);
}

void DGSpotStageLayer::waitFor3Seconds() { _hasBeenDisplayPreparingGameForSecs = true; }

void DGSpotStageLayer::displayTinyBunnyPlayer2() {
    _battleSecondBunnyShown = true;
    OWSceneGame::createAnimationSprite("TinyBunnyRun%d.png", "TinyBunnyRun1.png", 9, this, CGPointMake(1, 0),
                                       CGPointMake(93, 3), 0.08f, 4, kTagTinyBunny2, 1.0f);
    if (auto* bunny = dynamic_cast<OWSprite*>(getChildByTag(kTagTinyBunny2))) bunny->setColor(owColor3B{255, 234, 53});
}

void DGSpotStageLayer::fadeoutPreparingResouce(OWSelectorCallFuncN selector) {
    fadeoutThenCallbackWith(nullptr, kTagPreparingTitle);
    fadeoutThenCallbackWith(selector, kTagBigBunny);
}

void DGSpotStageLayer::removePreparingResouce(OWObject*) {
    removeChildByTag(kTagPreparingTitle, true);
    removeChildByTag(kTagBigBunny, true);
}

void DGSpotStageLayer::handleTinyBunnyRunning(int32_t who) {
    const bool player1 = _battleRace && _battleRace->isPlayer1();
    if (who == 1)
        ++_foundSpotCountInBattleOnline;
    else
        ++_battleOpponentSteps;
    // One step of 37 layer pixels per won picture (37 / (move offset x
    // screen scale) points on every device); each run heads for the place
    // its count gives, so runs that overlap still end where they should.
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    auto runTo = [&](int32_t tag, float startX, float y, int32_t steps) {
        if (OWNode* node = getChildByTag(tag))
            node->runAction(OWMoveTo::actionWithDuration(0.5f, CGPointMake((startX + kBunnyStep * steps) / k, y / k)));
    };
    const int32_t own = _foundSpotCountInBattleOnline, theirs = _battleOpponentSteps;
    if (who == 1) {
        runTo(player1 ? kTagTinyBunny1 : kTagTinyBunny2, player1 ? 88 : 93, 3, own);
        runTo(kTagRedArrow, 88 - 10 - (player1 ? 5 : 0), 3 + 56, own);
    } else {
        runTo(player1 ? kTagTinyBunny2 : kTagTinyBunny1, player1 ? 93 : 88, 3, theirs);
    }
}

// ================================================================ the waiting dialog

void DGSpotStageLayer::waitForPlayerToResponse() {
    if (_hasBeenDisplayWarningDialog) return;
    _hasBeenDisplayWarningDialog = true;
    _waitingForPlayerCount = _waitingForPlayerTotalTime;
    const std::string text = DGFormat::formatOr(_warningTextString, {_waitingForPlayerCount}, "");
    // One dialog at most: one still showing or fading out comes back, and
    // its text is drawn again only when it reads differently.
    if (OWNode* frame = getChildByTag(kTagWaitingDialog)) {
        frame->stopAllActions();
        frame->setVisible(true);
        if (auto* sprite = dynamic_cast<OWSprite*>(frame)) frame->runAction(OWFadeTo::actionWithDuration(0.3f * (255 - sprite->opacity()) / 255.0f, 255));
        if (_warningTextLabel && _warningTextLabel->string() != text) _warningTextLabel->setString(text);
        return;
    }
    const bool tablet = isTablet();
    const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
    CGPoint at = CGPointMake(win.width / 2 / _retinaScaleSize, win.height / 2 / _retinaScaleSize);
    if (!tablet) at = CGPointMake((at.x - 54) / 0.8333f, at.y / 0.8333f);
    OWSprite* frame = OWSprite::spriteWithFile("WarningBgFrame.png");
    if (!frame) {
        std::fprintf(stderr, "stage: image WarningBgFrame.png is missing; the waiting dialog is not drawn\n");
        return;
    }
    frame->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    frame->setPositionInPixels(at);
    frame->setOpacity(0);
    frame->runAction(OWFadeIn::actionWithDuration(0.3f));
    addChild(frame, 30, kTagWaitingDialog);
    const float fontSize = DGBattleLook::waitingTextSize(DGBattleLook::Device::of(tablet, _retinaScaleSize));
    const CGSize box = frame->contentSizeInPixels();
    _warningTextLabel =
        OWLabelTTF::labelWithString(text, frame->contentSize(), UITextAlignmentCenter, "SweetAsCandy", fontSize);
    if (_warningTextLabel) {
        _warningTextLabel->setColor(owColor3B{255, 255, 255});
        _warningTextLabel->setPositionInPixels(CGPointMake(box.width / 2, box.height / 2 - 20 + (tablet ? 0 : 5)));
        frame->addChild(_warningTextLabel);
    }
}

void DGSpotStageLayer::removeWatingForPlayerResponseDialog() {
    _hasBeenDisplayWarningDialog = false;
    // The dialog fades out and stays, hidden, for the next wait.
    if (OWNode* frame = getChildByTag(kTagWaitingDialog)) {
        frame->stopAllActions();
        frame->runAction(OWSequence::actions(OWFadeOut::actionWithDuration(0.3f), OWHide::action()));
    }
}

void DGSpotStageLayer::removeWaitingForPlayerStuff(OWObject* sender) {
    if (auto* node = dynamic_cast<OWNode*>(sender)) removeChild(node, true);
}

// ================================================================ the battle's result

void DGSpotStageLayer::displayNickName(const std::string& name, CGSize size, int32_t fontSize, CGPoint point,
                                       int32_t z, int32_t tag, int32_t shadowTag) {
    const DGBattleLook::Name place =
        DGBattleLook::nickName(DGBattleLook::Device::of(isTablet(), _retinaScaleSize), point, fontSize);
    // Sizes are pixels; the label takes points.
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    // A long name keeps to one line in its box (a second line would run
    // into the tally under it) and clear of the other name (the two boxes
    // overlap by 10 pixels): its font shrinks to fit.
    float font = place.fontSize;
    if (OWLabelTTF* line = OWLabelTTF::labelWithString(name, "SweetAsCandy", font)) {
        const float room = size.width - 10, wide = line->contentSizeInPixels().width;
        if (wide > room) font *= room / wide;
    }
    addRimmedLetters(this, name, CGSizeMake(size.width / k, size.height / k), font, owColor3B{255, 240, 0}, place.at,
                     CGPointMake(0.5f, 0.5f), z, tag, shadowTag);
}

void DGSpotStageLayer::displayMyScoreOnBattleOnline() {
    const int32_t own = _foundSpotCountInBattleOnline;
    const std::string font = own == kDGBattleWinningCount ? "SweetNumber70Red.fnt" : "SweetNumber70Blue.fnt";
    if (DGDigitalWithStroke* n = DGDigitalWithStroke::initWithNumber(
            own, font, CGPointMake(324 + (own < 10 ? 33 : 0), 542), "SweetNumber70White.fnt", owColor3B{255, 255, 255},
            _strokeSizeUniversal))
        addChild(n, 11, kTagResultOwnFinds);
}

void DGSpotStageLayer::creatStuffAtBattleOnlineOver() {
    if (_battleResultShown || _tornDown) return;
    _battleResultShown = true;
    const bool won = _isBattleOnlineWin;
    // The result's music, whatever the result.
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "LevelFailBackgroundMusic.caf", 0, 0.5f);
    // The level end's tip gives way to the result.
    for (int32_t tag : {kTagLevelEndPassTip, kTagLevelEndFailTip}) removeChildByTag(tag, true);
    if (won) {
        OWSceneGame::createStageStuff("happyBunnyOnBattleOver.png", CGPointMake(423, 726), CGPointMake(0, 1), 11,
                                      kTagResultHappyBunny, true, this, true, 0.2f);
        OWSceneGame::createStageStuff("youWinOnBattleOver.png", CGPointMake(291, 387), CGPointMake(0, 1), 11,
                                      kTagResultYouWin, true, this, true, 0.2f);
        // The winner's stars and ding, then its count.
        schedule(static_cast<OWSelector>(&DGSpotStageLayer::handleWinParticle), 0.3f);
    } else {
        OWSceneGame::createStageStuff("unhappyBunnyOnBattleOver.png", CGPointMake(397, 709), CGPointMake(0, 1), 11,
                                      kTagResultUnhappyBunny, true, this, true, 0.2f);
        OWSceneGame::createStageStuff("youLoseOnBattleOver.png", CGPointMake(291, 387), CGPointMake(0, 1), 11,
                                      kTagResultYouLose, true, this, true, 0.2f);
        displayMyScoreOnBattleOnline();
    }
    OWSceneGame::createStageStuff("scoreBackgroundOnBattleOver.png", CGPointMake(240, 586), CGPointMake(0, 1), 10,
                                  kTagResultScoreBg, true, this, true, 0.2f);
    // Both names: this player's and the opponent's as the service knows them.
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    const std::string own = helper->service() ? helper->service()->localPlayerAlias() : std::string();
    std::string other = _otherPlayerID;
    const auto& players = helper->playersDict();
    if (auto it = players.find(_otherPlayerID); it != players.end() && it->second) other = it->second->alias();
    displayNickName(own, CGSizeMake(274, 328), 23, CGPointMake(390, 268), 12, kTagResultOwnName,
                    kTagResultOwnNameShadow);
    displayNickName(other, CGSizeMake(274, 328), 23, CGPointMake(654, 268), 12, kTagResultOpponentName,
                    kTagResultOpponentNameShadow);
    OWSceneGame::createMenuButton("Back.png", CGPointMake(200, 143),
                                  callN(&DGSpotStageLayer::backToMenuAtBattleOverSelectedCallback), this,
                                  kTagResultBack, 12, this, 0, nullptr, false, 1.0f, true, true);
    // No Play once the opponent is gone (its alert may have been answered
    // before the result came up): where it closed the battle, words say so.
    if (_battleRace && !_battleRace->lostOpponent()) addBattleRematchButton();
    else showOpponentGoneNote();
    // The opponent's finds.
    const int32_t theirs = _opponentFoundSpotCountInBattleOnline;
    if (DGDigitalWithStroke* n = DGDigitalWithStroke::initWithNumber(
            theirs, theirs == kDGBattleWinningCount ? "SweetNumber70Red.fnt" : "SweetNumber70Blue.fnt",
            CGPointMake(586 + (theirs < 10 ? 33 : 0), 542), "SweetNumber70White.fnt", owColor3B{255, 255, 255},
            _strokeSizeUniversal))
        addChild(n, 11, kTagResultOpponentFinds);
    // The two tally plates stand side by side (each as wide as the gap between them).
    for (auto [frame, x, tag] : {std::tuple{"countWinBgOnBattleOver.png", 363.0f, kTagResultWinCountBg},
                                 std::tuple{"countLoseBgOnBattleOver.png", 511.0f, kTagResultLoseCountBg}}) {
        OWSceneGame::createStageStuff(frame, CGPointMake(x, 261), CGPointMake(0, 1), 11, tag, true, this, true, 0.2f);
        if (OWNode* plate = getChildByTag(tag); plate && plate->contentSizeInPixels().width > 148)
            plate->setScaleX(148 / plate->contentSizeInPixels().width);
    }
    // The tally of this stage's battles; a draw counts as a win.
    if (_foundSpotCountInBattleOnline < _opponentFoundSpotCountInBattleOnline)
        ++_countLoseDigital;
    else
        ++_countWinDigital;
    const int32_t outline = isTablet() || _retinaScaleSize == 0.5f ? 3 : 2;
    auto tally = [&](int32_t n, const char* font, float x, int32_t oneShift, int32_t tag) {
        const float dx = (n == 1 ? static_cast<float>(oneShift) : 0.0f) - (n >= 10 ? 13.0f : 0.0f);
        if (DGDigitalWithStroke* d = DGDigitalWithStroke::initWithNumber(n, font, CGPointMake(x + dx, 218),
                                                                         "SweetNumber40White.fnt",
                                                                         owColor3B{255, 255, 255}, outline))
            addChild(d, 12, tag);
    };
    tally(_countWinDigital, "SweetNumber40Red.fnt", 412, 2, kTagResultWins);
    tally(_countLoseDigital, "SweetNumber40Blue.fnt", 568, 1, kTagResultLosses);
    // What the two numbers count: matches won, left of their plate, and
    // matches lost, right of theirs (large enough to read on a phone).
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    for (auto [key, plateTag, tag, shadowTag, left] :
         {std::tuple{"BattleTallyWins", kTagResultWinCountBg, kTagResultWinsCaption, kTagResultWinsCaptionShadow, true},
          std::tuple{"BattleTallyLosses", kTagResultLoseCountBg, kTagResultLossesCaption,
                     kTagResultLossesCaptionShadow, false}}) {
        OWNode* plate = getChildByTag(plateTag);
        if (!plate) continue;
        const CGPoint p = plate->positionInPixels();
        const float w = plate->contentSizeInPixels().width * plate->scaleX();
        const float h = plate->contentSizeInPixels().height * plate->scaleY();
        // Level with the middle of the plate as drawn (its picture keeps its
        // top clear).
        constexpr float kPlateClear = 32;
        const float y = p.y - (h + kPlateClear * plate->scaleY()) / 2;
        const CGPoint at = left ? CGPointMake(p.x - 10, y) : CGPointMake(p.x + w + 10, y);
        // In the game's lettering, its capitals at least 10 pixels tall on
        // the small phone.
        const float font = (isTablet() ? 24.0f : 34.0f) / k;
        addRimmedLetters(this, OWLocalizedString(key), CGSizeZero, font, owColor3B{255, 240, 0}, at,
                         CGPointMake(left ? 1.0f : 0.0f, 0.5f), 12, tag, shadowTag);
    }
    // The share buttons with the battle's texts.
    displaySocialMenuAtStageover();
}
