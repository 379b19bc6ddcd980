// Taps, misses and hints: a spot found (by a tap or revealed by a hint) on
// both pictures, its red circles, the bunny that turns, the carrots, the
// lifetime count and its achievements, what comes after a picture's last
// spot; the hint button and its number.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "DGDigitalWithStroke.h"
#include "DGMenuItemScale.h"
#include "DGRandom.h"
#include "DGSpotItemObject.h"
#include "DGSpotStageLayer.h"
#include "DGStageBaseLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWTextureCache.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

// Tags let loadSpotHelperProps remove the previous hint button and its number before making new
// ones, and let placeHintButtonForTotal and setSpotHintEnable find them again.
constexpr int32_t kTagHintButton = 500;
constexpr int32_t kTagHintNumber = 501;
// Used only in Zen, and only once the hint total needs more than two digits.
constexpr int32_t kTagZenHintPlace = 48;
// The lifetime count stops short of the 32-bit limit.
constexpr int32_t kSpotCountLimit = 2147483641;
// Circles are added to each picture's sprite at this z-order, so they draw above that sprite's
// children with a lower z.
constexpr int32_t kZCircle = 10;

// Asked again on each call; it picks the hint button's layout and the size of the number's font.
bool tablet() { return UIDevice::currentDevice()->isTablet(); }

}  // namespace

// ================================================================ the progress rules' fields

DGStageProgressFields DGSpotStageLayer::progressFields() const {
    // Copies the layer's counters into a plain struct, so that DGStageProgress can apply its rules
    // to the copy without touching the layer.
    DGStageProgressFields f;
    f.stageStatus = _stageStatus;
    f.gameModelStatus = _gameModelStatus;
    f.gameWorldType = m_gameWorldType;
    f.currentLevelIndex = _currentLevelIndex;
    f.currentStageIndex = _currentStageIndex;
    f.currentLevelCarrotScore = _currentLevelCarrotScore;
    f.timeLeft = _timeLeft;
    f.hintLeft = _hintLeft;
    f.timer = _timer;
    f.timeAndEndlessSpotCurrentScore = _timeAndEndlessSpotCurrentScore;
    f.foundSpotCountInBattleOnline = _foundSpotCountInBattleOnline;
    f.opponentFoundSpotCountInBattleOnline = _opponentFoundSpotCountInBattleOnline;
    f.spotDifferencesCount = _spotDifferencesCount;
    f.battleOnlineWinCount = _battleOnlineWinCount;
    f.continousePassStageCount = _continousePassStageCount;
    f.isTimeSpotFirstUnlocked = _isTimeSpotFirstUnlocked;
    f.isNormalAllMissionsCompleted = _isNormalAllMissionsCompleted;
    f.isDisplayNewRecord = _isDisplayNewRecord;
    f.isDisplayZenSpotUnlock = _isDisplayZenSpotUnlock;
    f.isDisplayBossSpotUnlock = _isDisplayBossSpotUnlock;
    f.isDisplayFantasyValleyUnlock = _isDisplayFantasyValleyUnlock;
    return f;
}

// Writes back only the fields a save may change. The stage status, the level index, the timer, the
// timed and race scores and the lifetime count stay as the layer had them, whatever the save did
// to the copy.
void DGSpotStageLayer::takeProgressFields(const DGStageProgressFields& f) {
    _gameModelStatus = f.gameModelStatus;
    _currentStageIndex = f.currentStageIndex;
    _currentLevelCarrotScore = f.currentLevelCarrotScore;
    _timeLeft = f.timeLeft;
    _hintLeft = f.hintLeft;
    _battleOnlineWinCount = f.battleOnlineWinCount;
    _continousePassStageCount = f.continousePassStageCount;
    _isTimeSpotFirstUnlocked = f.isTimeSpotFirstUnlocked;
    _isNormalAllMissionsCompleted = f.isNormalAllMissionsCompleted;
    _isDisplayNewRecord = f.isDisplayNewRecord;
    _isDisplayZenSpotUnlock = f.isDisplayZenSpotUnlock;
    _isDisplayBossSpotUnlock = f.isDisplayBossSpotUnlock;
    _isDisplayFantasyValleyUnlock = f.isDisplayFantasyValleyUnlock;
}

// The order matters: take a snapshot, let saveGameProgress update it, then copy the results back.
// Skipping the last step would leave the layer's counters stale.
void DGSpotStageLayer::savePictureProgress() {
    DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
    DGStageProgressFields f = progressFields();
    progress.saveGameProgress(f);
    takeProgressFields(f);
}

// ================================================================ the find

void DGSpotStageLayer::spotSelectedCallback(OWObject* object) {
    // Objects that are not spot items are ignored.
    auto* spot = dynamic_cast<DGSpotItemObject*>(object);
    if (!spot) return;
    // The bind index names one difference on both pictures. The matching left and right items
    // share it.
    const int32_t bind = spot->bindIndex();
    // A race picture held by a pause on either side (or already taken)
    // takes no find of this player's; the next tap may count.
    if (_gameType == kDGPlayTypeBattle && _spotSelectType == kDGSpotSelectByTap && !battleTapCounts()) {
        _atomSpotAlready = false;
        return;
    }
    // 1. A spot is found once.
    auto at = std::find(_spotIndexArray.begin(), _spotIndexArray.end(), bind);
    // A bind no longer in the list was already found. It returns with nothing changed, so a second
    // tap on the same spot scores nothing.
    if (at == _spotIndexArray.end()) return;
    // Holds a reference to the spot for the rest of the method, while its layers and the HUD are
    // changed.
    OWRef<DGSpotItemObject> hold(spot);
    _spotIndexArray.erase(at);
    // 2. Found on both pictures.
    for (int32_t tag : {_currentLeftSpotLayerTag, _currentRightSpotLayerTag})
        if (auto* layer = dynamic_cast<DGStageBaseLayer*>(getChildByTag(tag))) {
            // A negative index means that layer has no item with this bind. Disabling the matching
            // items on both sides stops either copy from being tapped again.
            const int32_t index = layer->containsBindIndex(bind);
            if (index >= 0) layer->getObjectAtIndex(static_cast<uint32_t>(index))->setIsEnabled(false);
        }
    // Counted after the erase. With five differences, the first find leaves 4 and the last leaves
    // 0.
    const int32_t remaining = static_cast<int32_t>(_spotIndexArray.size());
    // 3. The HUD.
    switch (_gameType) {
        case kDGPlayTypeClassic:
        case kDGPlayTypeBoss:
        // The bunny indicators are tagged by the number of spots still to find, so each find flips
        // a different bunny.
        case kDGPlayTypeEndless: flipBunnyWhenSpotSelected(remaining); break;
        case kDGPlayTypeZen:
            // The offset 9 - remaining numbers the finds from the first. With 8 left, the leaves
            // at offset 1 hide and the flower at offset 1 shows; the last find uses offset 9.
            if (OWNode* leaves = getChildByTag(kTagLotusLeaves + 9 - remaining)) leaves->setVisible(false);
            if (OWNode* flower = getChildByTag(kTagLotusFlower + 9 - remaining)) flower->setVisible(true);
            break;
        default: break;
    }
    // 4. The lifetime count and its achievement.
    DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
    // The opponent's find in the race is not this player's.
    const bool opponentsFind = _gameType == kDGPlayTypeBattle && _spotSelectType == kDGSpotSelectByHint;
    // In the race, a hint-type selection is the opponent's find. The lifetime count stops rising
    // at the limit, but the achievement check below still runs on each find of this player's.
    if (_spotDifferencesCount < kSpotCountLimit && !opponentsFind) {
        _spotDifferencesCount += 1;
        // Without a profile, the count still rises in memory but is not saved.
        if (DGUserProfileData* data = profile()) {
            data->setSpotDifferencesCount(_spotDifferencesCount);
            progress.save();
        }
    }
    if (!opponentsFind)
        if (auto report = DGStageAchievements::spotDifferences(_spotDifferencesCount)) progress.report(*report);
    // 5. Carrots.
    if (_gameType == kDGPlayTypeClassic) {
        // Each Classic find adds 100 carrots: five finds add 500.
        _currentLevelCarrotScore += 100;
        if (_scoreLabel) _scoreLabel->setString(std::to_string(_currentLevelCarrotScore));
    }
    // Endless: every find adds seconds to the bar.
    if (_gameType == kDGPlayTypeEndless && remaining == 0) _isEndlessSpotStageOver = true;
    if (_gameType == kDGPlayTypeEndless) extendTime(3.0f);
    // Everything below runs once per picture, on the find that leaves none.
    if (remaining > 0) return;

    // 7. The picture is done.
    _timeLeft = static_cast<int32_t>(static_cast<float>(_timeLeft) + static_cast<float>(_currentStageTime) - _timer);
    // Play stops before any next step is scheduled, so no further taps reach this picture.
    frozenScene();
    _hasFinishTimeSpotMiniDelay = true;

    // 8. The phase's size and each play type's own work.
    int32_t pictures = static_cast<int32_t>(_pictureIndexArray.size());
    switch (_gameType) {
        case kDGPlayTypeClassic: {
            if (DGUserProfileData* data = profile()) {
                // Classic stores -1 with the level index and saves it before reporting the
                // picture's achievements.
                data->setLastBossLayerIndex(-1, _currentLevelIndex);
                progress.save();
            }
            reportPictureAchievements();
            pictures = _gameModelStatus == kModelBossPicture ? DGStage::bossPictureCount(_currentLevelIndex)
                                                             : DGStage::normalPictureCount(_currentLevelIndex);
            break;
        }
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss: break;
        case kDGPlayTypeBattle:
            // The race counts this player's find and tells the other player
            // (the opponent's find came from the race).
            if (!opponentsFind) battleOnlineSpotFound();
            break;
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeEndless: timedModesPictureDone(); break;
        default: break;  // Time Bomb: its phase is its whole sequence
    }

    // 9. What comes next.
    if (_gameType == kDGPlayTypeZen || _gameType == kDGPlayTypeBoss) {
        // Zen and Boss end after this one picture, without comparing it against the picture count:
        // the level passes 1 second later.
        _hasBeenEnterSpotStageNow = false;
        _stageStatus = kDGStageStatusPassed;
        // levelPassAfterDelay unschedules itself, so the level-pass notice fires once.
        schedule(owSelector(DGSpotStageLayer::levelPassAfterDelay), 1.0f);
        return;
    }
    // Set on every path that continues past Zen and Boss, the race included.
    _shouldHandleFoundSpotBeforeGetSpotIndex = true;
    // The race returns before the picture count is checked; battlePictureDone takes over.
    if (_gameType == kDGPlayTypeBattle) return battlePictureDone();  // the race decides the battle's end
    // With 3 pictures, index 1 gives 2 < 3 and loads the third picture; index 2 is the phase's
    // last.
    if (_currentStageIndex + 1 < pictures) {
        // b. The next picture of the phase loads while the tip shows.
        _transitionAnimOver = false;
        // Called before the index advances, so the fuse is stretched on the timer of the picture
        // just done.
        if (_gameType == kDGPlayTypeTimeBomb) keepTimeBombFuseForNextPicture();
        _currentStageIndex += 1;
        // The index is advanced first, so currentPicturePath names the next picture.
        loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadStageResAsyncCallback));
        // Time Spot waits in its own way and skips the tip.
        if (_gameType == kDGPlayTypeTimeSpot) return timedModesWaitForNextPicture();
        schedule(owSelector(DGSpotStageLayer::passStageTip), 1.0f);
        return;
    }
    // c. The phase's last picture.
    if (_gameType == kDGPlayTypeEndless) return restartEndlessSequence();
    _hasBeenEnterSpotStageNow = false;
    // This branch is taken once per level. After it, the status is boss pictures, so the end of
    // the boss phase falls through to the pass below.
    if (_gameType == kDGPlayTypeClassic && m_gameWorldType == 1 && _gameModelStatus == kModelNormalPicture) {
        // The first land's levels end with a boss picture.
        _stageStatus = kDGStageStatusToBoss;
        _currentStageIndex = 0;
        _gameModelStatus = kModelBossPicture;
        // The boss tip's texture is loaded ahead of time, with a callback that does nothing, so it
        // is ready when passStageTip shows it.
        OWTextureCache::sharedTextureCache()->addImageAsync(
            "BossTipsRes" + std::to_string(_currentLevelIndex) + ".png", this,
            owCallFuncO(DGSpotStageLayer::loadResDoNothingResAsync));
        schedule(owSelector(DGSpotStageLayer::passStageTip), 1.0f);
        return;
    }
    // Every other play type passes the level when its phase's last picture is done.
    _stageStatus = kDGStageStatusPassed;
    schedule(owSelector(DGSpotStageLayer::levelPassAfterDelay), 1.0f);
}

void DGSpotStageLayer::reportPictureAchievements() {
    DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
    const int32_t level = _currentLevelIndex;
    // Reported only when levelPicture returns a report for this level, this phase and this picture
    // index.
    if (auto r = DGStageAchievements::levelPicture(level, DGStage::normalPictureCount(level),
                                                   DGStage::bossPictureCount(level), _gameModelStatus,
                                                   _currentStageIndex))
        progress.report(*r);
    // A picture in which a hint was used earns neither the eye nor the speed achievement.
    if (_isCurrentStageUseHintSpot) return;
    const auto eye = DGStageAchievements::eye(level);
    const auto speed = DGStageAchievements::speed(level);
    // Both targets must exist for the level, or neither is set.
    if (!eye || !speed) return;
    DGStageProgressFields f = progressFields();
    progress.setArchievementsEye(f, eye->target, eye->index);
    progress.setArchievementsSpeed(f, speed->target, speed->index);
    // Only the streak is taken back from the updated copy.
    _continousePassStageCount = f.continousePassStageCount;
}

void DGSpotStageLayer::levelPassAfterDelay(owSeconds) {
    // Unscheduling first makes the selector run once, even though it was scheduled with a 1-second
    // interval.
    unschedule(owSelector(DGSpotStageLayer::levelPassAfterDelay));
    notifyLevelPass();
}

void DGSpotStageLayer::levelFailAfterDelay(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::levelFailAfterDelay));
    notifyLevelFail();
}

// ================================================================ the bunnies

void DGSpotStageLayer::flipBunnyWhenSpotSelected(int32_t remaining) {
    // The first half of the flip shrinks the not-found bunny's x scale to 0 over 0.15 s, keeping
    // its y scale. The callback then swaps in the found bunny.
    if (!_spotStageBatchNode) return;
    OWNode* notFound = _spotStageBatchNode->getChildByTag(kTagBunnyNotFound + remaining);
    if (!notFound) return;
    const float scaleY = notFound->scaleY();
    notFound->runAction(OWSequence::actions(
        OWScaleTo::actionWithDuration(0.15f, 0, scaleY),
        OWCallFuncND::actionWithTarget(this, owCallFuncND(DGSpotStageLayer::flipBunnyFailMidCallBack),
                                       reinterpret_cast<void*>(static_cast<intptr_t>(remaining)))));
}

void DGSpotStageLayer::flipBunnyFailMidCallBack(OWObject* node, void* data) {
    // The node is the not-found bunny, hidden at the flip's midpoint.
    if (auto* n = dynamic_cast<OWNode*>(node)) n->setVisible(false);
    const auto remaining = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    OWNode* found = _spotStageBatchNode ? _spotStageBatchNode->getChildByTag(kTagBunnyFound + remaining) : nullptr;
    if (!found) return;
    const float scale = found->scaleY();
    found->setVisible(true);
    // The found bunny starts edge-on and grows back to its own y scale, the second half of the
    // flip.
    found->setScaleX(0);
    found->runAction(OWSequence::actions(
        OWScaleTo::actionWithDuration(0.15f, scale, scale),
        OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::flipBunnySuccessMidCallBack))));
}

void DGSpotStageLayer::flipBunnySuccessMidCallBack(OWObject* node) {
    // The indicator keeps the size the HUD gave it.
    if (auto* n = dynamic_cast<OWNode*>(node)) n->setScale(n->scaleY());
}

// ================================================================ red circles

void DGSpotStageLayer::displayRedCircle(DGSpotItemObject* item, int32_t action) {
    if (!item || !item->spotSprite()) return;
    const CGRect box = item->getBoundingRect();  // (left, top, width, height)
    // The origin is the box's top, so the centre lies half a height below it. For example, the box
    // (100, 300, 80, 60) gives centre (140, 270).
    const CGPoint centre = CGPointMake(box.origin.x + box.size.width / 2, box.origin.y - box.size.height / 2);
    const int32_t m = static_cast<int32_t>(std::min(box.size.width, box.size.height));
    // Picks the circle size from the smaller side: 60 gives 1, 90 gives 2, 120 gives 3.
    const int32_t size = m <= 75 ? 1 : m <= 100 ? 2 : 3;
    // The opponent's find in the race uses the other circle frame.
    const bool other = action == kDGSpotSelectByHint && _gameType == kDGPlayTypeBattle;
    const std::string frame = std::string(other ? "spotOtherCircle" : "spotCircle") + std::to_string(size) + ".png";
    for (int32_t tag : {_currentLeftSpotLayerTag, _currentRightSpotLayerTag}) {
        auto* layer = dynamic_cast<DGStageBaseLayer*>(getChildByTag(tag));
        OWSprite* picture = layer ? layer->normalStageSprite() : nullptr;
        if (!picture) continue;
        OWSprite* circle = frameSprite(frame, "StageFrameRes.plist");
        // A frame that cannot be made ends the whole method, including the Classic score animation
        // below.
        if (!circle) return;
        circle->setPositionInPixels(centre);
        picture->addChild(circle, kZCircle);
        // A tapped spot's circle appears after 0.5 s and fades in over 0.3 s. A hinted spot's
        // circle blinks 3 times over 0.51 s, then blinkOver shows it.
        if (action == kDGSpotSelectByTap) {
            circle->setVisible(false);
            circle->setOpacity(0);
            circle->runAction(OWSequence::actions(OWDelayTime::actionWithDuration(0.5f), OWShow::action(),
                                                  OWFadeIn::actionWithDuration(0.3f)));
        } else {
            circle->runAction(OWSequence::actions(
                OWBlink::actionWithDuration(0.51f, 3),
                OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::blinkOver))));
        }
    }
    // Only a Classic hint plays the score animation, once, on the left picture at the circle's
    // centre.
    if (action == kDGSpotSelectByHint && _gameType == kDGPlayTypeClassic)
        if (auto* left = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag)))
            left->findSpotWithScoreAnim(centre);
}

void DGSpotStageLayer::blinkOver(OWObject* node) {
    // A blink can end with the node hidden; this leaves the circle shown.
    if (auto* n = dynamic_cast<OWNode*>(node)) n->setVisible(true);
}

// ================================================================ misses

void DGSpotStageLayer::handleClickErrorIfNeed() {
    // Zen and the race count their misses; the other play types pay for a
    // miss in time (the picture layer's 5-second tick).
    if (_gameType == kDGPlayTypeZen) zenMissCounted();
    if (_gameType == kDGPlayTypeBattle) battleMissCounted();
}

// ================================================================ hints

void DGSpotStageLayer::loadSpotHelperProps() {
    // Removing the old button and number first keeps repeated calls from stacking copies.
    removeChildByTag(kTagHintButton, true);
    removeChildByTag(kTagHintNumber, true);
    _spotHintSprite = nullptr;
    _spotHelpCountLabel = nullptr;
    const bool isTablet = tablet();
    DGUserProfileData* data = profile();
    // The hints shown are the level's own plus the profile's stock. The total also decides the
    // button's x.
    const int32_t total = _hintLeft + (data ? data->vipHintCount() : 0);
    const float x = DGStage::hintButtonX(_gameType, isTablet, total);
    _spotHintSprite = OWSceneGame::createMenuButton("SpotHelpIcon.png", CGPointMake(x, 35),
                                                    owCallFuncN(DGSpotStageLayer::menuSpotHintCallback), this,
                                                    kTagHintButton, 3, this, 0, nullptr, false, 1.0f, true, true);
    // The button's menu starts without touch; setSpotHintEnable turns it on.
    if (_spotHintSprite)
        if (auto* menu = dynamic_cast<OWMenu*>(_spotHintSprite->parent())) menu->setIsTouchEnabled(false);
    // The phones draw the stage at about 0.42 of its layout: their count
    // takes larger digits, so that it reads 10 points high there.
    _spotHelpCountLabel = DGDigitalWithStroke::initWithNumber(
        total, isTablet ? "SweetNumber25Color.fnt" : "SweetNumber32Color.fnt", CGPointMake(x + 30, 50),
        isTablet ? "SweetNumber25White.fnt" : "SweetNumber32White.fnt", owColor3B{50, 24, 0}, isTablet ? 3 : 2);
    if (_spotHelpCountLabel) addChild(_spotHelpCountLabel, 3, kTagHintNumber);
}

// Moves the button and its number, and updates the number, when the total changes, without
// building them again.
void DGSpotStageLayer::placeHintButtonForTotal() {
    DGUserProfileData* data = profile();
    const int32_t total = _hintLeft + (data ? data->vipHintCount() : 0);
    const bool isTablet = tablet();
    const float x = DGStage::hintButtonX(_gameType, isTablet, total);
    if (OWNode* menu = getChildByTag(kTagHintButton)) menu->setPositionInPixels(CGPointMake(x, 35));
    if (_spotHelpCountLabel) {
        _spotHelpCountLabel->setLabelPosition(CGPointMake(x + 30, 50));
        _spotHelpCountLabel->updateNumber(total);
    }
    // Past 99, the Zen place child is moved to make room for a three-digit number.
    if (_gameType == kDGPlayTypeZen && total > 99)
        if (OWNode* place = getChildByTag(kTagZenHintPlace))
            place->setPositionInPixels(CGPointMake(DGStage::zenHintPlaceX(isTablet), DGStage::kZenHintPlaceY));
}

void DGSpotStageLayer::setSpotHintEnable(bool enable) {
    // Each tag is tried as a menu; a child that is not an OWMenu is left as it is.
    for (int32_t tag : {kTagHintButton, kTagHintNumber})
        if (auto* menu = dynamic_cast<OWMenu*>(getChildByTag(tag))) menu->setIsTouchEnabled(enable);
    if (_spotHintSprite) _spotHintSprite->setIsEnabled(enable);
}

void DGSpotStageLayer::menuSpotHintCallback(OWObject*) {
    DGUserProfileData* data = profile();
    const int32_t stock = data ? data->vipHintCount() : 0;
    // With no hints at all, nothing changes and no sound plays.
    if (_hintLeft + stock <= 0) return;
    // A hint is only spent on a spot it can show: none while play is
    // stopped, none when every spot is found.
    if (_isFrozen || _stageStatus != kDGStageStatusPlaying || _spotIndexArray.empty()) return;
    const int32_t bind =
        _spotIndexArray[static_cast<size_t>(DGRandom::next() % static_cast<uint32_t>(_spotIndexArray.size()))];
    auto* left = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag));
    const int32_t index = left ? left->containsBindIndex(bind) : -1;
    if (index < 0) {
        // Nothing on the picture to show: the hint stays in its stock.
        std::fprintf(stderr, "stage: no difference %d on the picture for the hint\n", bind);
        return;
    }
    // The level's hints are spent before the profile's stock. Only a change to the stock is saved.
    if (_hintLeft > 0) {
        _hintLeft -= 1;
    } else {
        data->setVipHintCount(stock - 1);
        DGStageProgress(_userProfileDoc, DGStageGameService::shared()).save();
    }
    if (_spotHelpCountLabel) _spotHelpCountLabel->updateNumber(_hintLeft + (data ? data->vipHintCount() : 0));
    // Using a hint breaks the streak and marks the picture, which blocks eye and speed in
    // reportPictureAchievements.
    _continousePassStageCount = 0;
    _isCurrentStageUseHintSpot = true;
    OWRef<DGSpotItemObject> item(left->getObjectAtIndex(static_cast<uint32_t>(index)));
    // spotSelectedCallback reads _spotSelectType to tell a hint from a tap. The value stays set
    // after this method returns.
    _spotSelectType = kDGSpotSelectByHint;
    // The find is recorded first, so the circle is drawn for a spot already removed from the list.
    spotSelectedCallback(item.get());
    displayRedCircle(item.get(), kDGSpotSelectByHint);
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "SpotHint.wav", 1.0f, 0, 0.5f);
}

void DGSpotStageLayer::tipSpotHintUse() {
    if (!_spotHintSprite) return;
    // Earlier pulses are stopped so they don't overlap. The button then swells to 1.2 and back
    // four times, 2.4 s in all.
    _spotHintSprite->stopAllActions();
    _spotHintSprite->runAction(OWSequence::actions(
        OWRepeat::actionWithAction(OWSequence::actions(OWScaleTo::actionWithDuration(0.3f, 1.2f),
                                                       OWScaleTo::actionWithDuration(0.3f, 1.0f)),
                                   4),
        OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::tipSpotHintUseOver))));
}

void DGSpotStageLayer::tipSpotHintUseOver() {
    // Ends the pulse at full size, whatever scale the last step left.
    if (_spotHintSprite) _spotHintSprite->setScale(1.0f);
}
