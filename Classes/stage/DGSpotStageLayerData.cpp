// The stage's data: the picture sequence, the package loads and their
// callbacks, the spot choice laid on the two picture layers, the layer class
// of each side, and the start of each picture's play.
#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGSceneRegistry.h"
#include "DGSpotChoice.h"
#include "DGSpotStageLayer.h"
#include "DGSpotItemObject.h"
#include "DGStageBaseLayer.h"
#include "DGStageJigSawLayer.h"
#include "DGStageLayerClasses.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWArray.h"
#include "OWEncryptedTextureCache.h"
#include "OWLabelBMFont.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "UIDevice.h"

namespace {

constexpr int32_t kHoldCapacity = 35;
const CGSize kPictureSize = {kDGPictureWidth, kDGPictureHeight};

template <class T>
OWSelectorCallFunc call(void (T::*m)()) {
    return static_cast<OWSelectorCallFunc>(m);
}

OWTexture2D* textureOf(const char* key) {
    return key[0] ? OWTextureCache::sharedTextureCache()->textureForKey(key) : nullptr;
}

}  // namespace

// ================================================================ sequences and paths

void DGSpotStageLayer::createRandomPictureIndex() {
    _pictureIndexArray = DGStage::makePictureSequence(_gameType, _currentLevelIndex);
}

int32_t DGSpotStageLayer::getStageBaseIndex(int32_t level) const { return DGStage::stageBaseIndex(level); }

std::string DGSpotStageLayer::currentPicturePath() const {
    int32_t at = _stageBaseIndex + _currentStageIndex;
    // A Classic level's boss picture follows its normal pictures.
    if (_gameType == kDGPlayTypeClassic && _gameModelStatus == kModelBossPicture)
        at = _stageBaseIndex + DGStage::normalPictureCount(_currentLevelIndex);
    if (at < 0 || at >= static_cast<int32_t>(_pictureIndexArray.size())) return {};
    return DGStage::packagePath(static_cast<int32_t>(_pictureIndexArray[at]) + _SpotImageLibraryStartPoint);
}

// ================================================================ package loads

void DGSpotStageLayer::loadStageRes(const std::string& path, OWSelectorCallFunc selector) {
    if (path.empty()) {
        leaveAfterFailure("no picture to load at entry " + std::to_string(_stageBaseIndex + _currentStageIndex), true);
        return;
    }
    // Each load gets a record of its own: the loader fills it on its thread
    // while the stage may start another load or leave.
    PendingLoad load;
    load.generation = ++_loadGeneration;
    load.record = std::make_unique<dgSpotLevelData>();
    load.selector = selector;
    dgSpotLevelData* record = load.record.get();
    _pendingLoads.push_back(std::move(load));
    // The race's pause menu keeps its status while the next picture loads under it.
    if (!battlePauseHoldsStatus()) _stageStatus = kDGStageStatusLoading;
    _hasBeenHandledStageLoad = false;
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get())
        app->setHoldTextureArray(OWArray::arrayWithCapacity(kHoldCapacity));
    OWEncryptedTextureCache::sharedTextureCache()->addEncImageAsync(path, record, this,
                                                                    call(&DGSpotStageLayer::packageLoaded));
}

void DGSpotStageLayer::packageLoaded() {
    // The loader answers in the order it was asked.
    if (_pendingLoads.empty()) return;
    PendingLoad load = std::move(_pendingLoads.front());
    _pendingLoads.pop_front();
    if (load.generation != _loadGeneration) return;  // a newer load replaced it
    if (!isRunning() || _tornDown || _leaving) return;  // the stage has gone
    if (!load.record->filled) {
        // A file the loader could not read it has told the player about; a
        // damaged one is told here, in the same words.
        const bool told = load.record->alertShown;
        leaveAfterFailure(told ? "the picture's package could not be read" : "the picture's package is damaged",
                          !told);
        return;
    }
    _spotStageData = load.record.get();
    if (load.selector) (this->*load.selector)();
    _spotStageData = nullptr;
}

void DGSpotStageLayer::loadLevelResAsyncCallback() {
    _stageStatus = kDGStageStatusReady;
    DGUserProfileData* data = profile();
    switch (_gameType) {
        case kDGPlayTypeClassic: {
            if (_currentLevelIndex == 1 || _currentLevelIndex == 3 || _currentLevelIndex == 5 ||
                _currentLevelIndex == 7)
                _continousePassStageCount = 0;
            _currentLevelCarrotScore = data ? data->getScoreProgressAtLevel(_currentLevelIndex) : 0;
            _timeLeftOrigin = 0;
            _ifStageIntervalBossSet = false;
            _intervalBossUsedArray.clear();
            _timeLeft = data ? data->getRemainingTimeProgressAtLevel(_currentLevelIndex) : 0;
            if (_scoreLabel) _scoreLabel->setString(std::to_string(_currentLevelCarrotScore));
            if (_gameModelStatus == kModelBossPicture)
                initWorkAfterLevelOrBossResCallBackWithTitle("BossTitle.png",
                                                            DGStage::bossPictureCount(_currentLevelIndex));
            else
                initWorkAfterLevelOrBossResCallBackWithTitle("StageTitle.png",
                                                            DGStage::normalPictureCount(_currentLevelIndex));
            _hintLeft = 0;
            loadSpotHelperProps();
            break;
        }
        case kDGPlayTypeZen:
            _hintLeft = 0;
            loadSpotHelperProps();
            _spotMissesCount = 0;
            _timer = 0;
            if (_timerLabel) _timerLabel->setString("0");
            resetIconSpriteWithVisible(kTagMissGrey, kTagMissColour, UIDevice::currentDevice()->isTablet() ? 3 : 5,
                                       _spotStageBatchNode);
            resetIconSpriteWithVisible(kTagLotusLeaves, kTagLotusFlower, 10, this);
            loadSpotImageStuff();
            break;
        case kDGPlayTypeTimeBomb:
            loadSpotImageStuff();
            timeBombFirstPictureLoaded();
            break;
        case kDGPlayTypeBattle: loadSpotImageStuff(); break;
        case kDGPlayTypeTimeSpot: initWorkAfterLevelBeganAtTimeSpot(); break;
        case kDGPlayTypeBoss:
            _hintLeft = 0;
            loadSpotHelperProps();
            _timer = 0;
            resetBunnyIndicators();
            loadSpotImageStuff();
            break;
        case kDGPlayTypeEndless: initWorkAfterLevelBeganAtEndless(); break;
        default: break;
    }
    // Every play type but the race and Time Spot then starts the "Go"
    // intro, which opens the leaves and begins play.
    if (_leaving || _gameType == kDGPlayTypeBattle || _gameType == kDGPlayTypeTimeSpot) return;
    letGoAndLeavesAnimBegin();
}

void DGSpotStageLayer::loadSpotImageStuff() {
    _currentLeftSpotLayerTag = kDGLeftSpotLayerTag;
    _currentRightSpotLayerTag = kDGRightSpotLayerTag;
    _prepareLeftSpotLayerTag = kDGNextLeftSpotLayerTag;
    _prepareRightSpotLayerTag = kDGNextRightSpotLayerTag;
    loadSpotImageatLeftPoint(CGPointMake(20, 65), CGPointMake(521, 65));
}

void DGSpotStageLayer::loadStageResAsyncCallback() {
    // Once the level has ended a late package builds nothing.
    if (_hasBeenHandledStageLoad || _stageStatus == kDGStageStatusPassed || _stageStatus == kDGStageStatusFailed)
        return;
    std::swap(_currentLeftSpotLayerTag, _prepareLeftSpotLayerTag);
    std::swap(_currentRightSpotLayerTag, _prepareRightSpotLayerTag);
    loadSpotImageatLeftPoint(CGPointMake(20, 1375), CGPointMake(521, -1245));
    _hasBeenHandledStageLoad = true;
    if (!battlePauseHoldsStatus()) _stageStatus = kDGStageStatusReady;
}

// ================================================================ building the pictures

bool DGSpotStageLayer::isSpotIndexArrayIncudeExclusive(uint8_t key, const std::vector<int32_t>& array) const {
    return _spotStageData && DGStage::includesExclusive(key, array, *_spotStageData);
}

void DGSpotStageLayer::loadSpotImageatLeftPoint(CGPoint left, CGPoint right) {
    const dgSpotLevelData* record = _spotStageData;
    if (!record) return;
    OWTexture2D* picture = textureOf(record->textureKey);
    if (!picture) {
        leaveAfterFailure(std::string("the picture ") + record->textureKey + " is not in the texture cache", true);
        return;
    }
    // The classes of the two sides (the left side is asked first). What the
    // right side asks to store is stored once the picture is built.
    const std::string leftClass = layerChoice(0).className;
    const DGStage::LayerChoice rightChoice = layerChoice(1);
    const std::string rightClass = rightChoice.className;
    const int32_t storeKind = rightChoice.storeKind;

    // The spots of this playing; a package that cannot give them builds nothing.
    const int32_t differences = DGStage::differencesPerPicture(_gameType);
    std::optional<int32_t> given;
    if (_gameType == kDGPlayTypeBattle && !_isPlayer1) given = _battleOnlineCurrentSpotIndex;
    DGStage::SpotChoice choice = DGStage::chooseSpots(*record, _gameType, _currentLevelIndex, differences, given);
    // Every image of a drawn spot must be in the cache.
    for (const DGStage::SpotShow& show : choice.shows) {
        const dgStageData& spot = record->groups[show.bindIndex - 1];
        for (int32_t m : {show.leftImage, show.rightImage})
            if (choice.ok && !textureOf(spot.images[m].textureKey)) {
                choice.ok = false;
                choice.problem = std::string("image ") + spot.images[m].textureKey + " is not in the texture cache";
            }
    }
    if (!choice.ok) {
        leaveAfterFailure("the picture's package is damaged: " + choice.problem, true);
        return;
    }
    _spotIndexArray = choice.chosen;
    if (_gameType == kDGPlayTypeBattle && _isPlayer1) {
        _battleOnlineCurrentSpotIndex = choice.chosen.front();
        _hasBeenReceivedSpotIndex = true;
        // Sending the spot to the other player comes with the two-player stage.
    }
    if (storeKind >= 0) {
        // A picture left unfinished comes back with the same mini-game.
        if (DGUserProfileData* data = profile()) {
            data->setLastBossLayerIndex(storeKind, _currentLevelIndex);
            if (_userProfileDoc) _userProfileDoc->saveData();
        }
    }

    // The two picture layers.
    buildPictureSide(0, leftClass, left, _currentLeftSpotLayerTag);
    buildPictureSide(1, rightClass, right, _currentRightSpotLayerTag);
    DGStageBaseLayer* const layers[2] = {dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag)),
                                         dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentRightSpotLayerTag))};

    // Each drawn spot on both sides: unchosen spots identically, chosen ones
    // as tappable items showing two different images (kind 0: one side only).
    for (const DGStage::SpotShow& show : choice.shows) {
        const dgStageData& spot = record->groups[show.bindIndex - 1];
        for (int32_t side = 0; side < 2; ++side) {
            const dgSpotImageData& image = spot.images[side == 0 ? show.leftImage : show.rightImage];
            OWSprite* sprite = OWSprite::spriteWithTexture(textureOf(image.textureKey));
            if (!sprite || !_bgSprite[side]) continue;
            const CGPoint at = CGPointMake(image.x, image.y);
            if (show.kind == DGStage::SpotShow::Same) {
                sprite->setAnchorPoint(CGPointMake(0, 0));
                sprite->setPositionInPixels(at);
                _bgSprite[side]->addChild(sprite);
                continue;
            }
            if (!(side == 0 ? show.leftVisible : show.rightVisible)) sprite->setOpacity(0);
            DGSpotItemObject* item = DGSpotItemObject::itemWithSpot(
                sprite, this, owCallFuncN(DGSpotStageLayer::spotSelectedCallback), "", at, show.bindIndex);
            if (!item || !layers[side]) continue;
            layers[side]->addObject(item);
            _bgSprite[side]->addChild(item);
        }
    }
    _spotStageData = nullptr;
    // A jigsaw on the right is cut from the left picture, spots and all.
    if (auto* jigsaw = dynamic_cast<DGStageJigSawLayer*>(layers[1])) jigsaw->suffixWorkAfterInit(_bgSprite[0]);
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->setHoldTextureArray(nullptr);
}

void DGSpotStageLayer::buildPictureSide(int32_t side, const std::string& className, CGPoint offset, int32_t tag) {
    _bgSprite[side] = nullptr;
    OWTexture2D* picture = _spotStageData ? textureOf(_spotStageData->textureKey) : nullptr;
    OWSprite* sprite = picture ? OWSprite::spriteWithTexture(picture) : nullptr;
    if (!sprite) return;
    const CGSize px = sprite->contentSizeInPixels();
    sprite->setPositionInPixels(CGPointMake(px.width / 2, px.height / 2));
    DGRegisterPictureLayerClasses();
    DGStageBaseLayer* layer = DGSceneRegistry::makePictureLayer(className, kPictureSize, offset, sprite);
    if (!layer) {
        std::fprintf(stderr, "stage: no picture layer of class %s\n", className.c_str());
        return;
    }
    _bgSprite[side] = sprite;
    addChild(layer, 0, tag);
}


DGStage::LayerChoice DGSpotStageLayer::layerChoice(int32_t side) {
    DGStage::MiniGamePlan plan{_ifStageIntervalBossSet, _stageIntervalBossIndex, _intervalBossUsedArray};
    DGUserProfileData* data = profile();
    const int32_t saved = data ? data->getLastBossLayerIndex(_currentLevelIndex) : -1;
    const DGStage::LayerChoice c = DGStage::chooseLayerClass(_gameType, _currentLevelIndex, _gameModelStatus,
                                                             _currentStageIndex, saved, side, plan);
    _ifStageIntervalBossSet = plan.windowChosen;
    _stageIntervalBossIndex = plan.chosenPicture;
    _intervalBossUsedArray = plan.used;
    return c;
}

std::string DGSpotStageLayer::getStageLayerClass(int32_t side) {
    const DGStage::LayerChoice c = layerChoice(side);
    if (c.storeKind >= 0)
        if (DGUserProfileData* data = profile()) {
            data->setLastBossLayerIndex(c.storeKind, _currentLevelIndex);
            if (_userProfileDoc) _userProfileDoc->saveData();
        }
    return c.className;
}

void DGSpotStageLayer::cleanupLeftSpotLayerTag(int32_t left, int32_t right) {
    removeChildByTag(left, true);
    removeChildByTag(right, true);
    OWTextureCache::sharedTextureCache()->removeUnusedTextures();
}

// ================================================================ picture start

void DGSpotStageLayer::stageDataInitAndBegin() {
    // In a race the picture opens only when the race's presence says it may.
    if (_gameType == kDGPlayTypeBattle) {
        _initStageAtPauseMode = false;
        battleOpenPlayIfDue();
        return;
    }
    auto* l = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag));
    auto* r = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentRightSpotLayerTag));
    if (!_hasBeenHandledPause || _initStageAtPauseMode) {
        // A fresh start.
        _selectedSpotIndex = -1;
        switch (_gameType) {
            case kDGPlayTypeClassic:
                _isCurrentStageUseHintSpot = false;
                _isDisplayFantasyValleyUnlock = false;
                stageIndexChange();
                resetBunnyIndicators();
                if (!_initStageAtPauseMode) setSpotHintEnable(true);
                _timer = 0;
                resetProgressTimeBarAndBugAnim();
                if (_gameModelStatus == kModelNormalPicture) handleBossLayerTips();
                break;
            case kDGPlayTypeZen:
                if (!_initStageAtPauseMode) setSpotHintEnable(true);
                break;
            case kDGPlayTypeBoss:
                if (!_initStageAtPauseMode) setSpotHintEnable(true);
                resetBunnyIndicators();
                _timer = 0;
                resetProgressTimeBarAndBugAnim();
                break;
            case kDGPlayTypeTimeBomb: timeBombPictureBegan(); break;
            case kDGPlayTypeTimeSpot:
            case kDGPlayTypeEndless: timedModesPictureStart(); break;
            default:
                // The other play types start their clocks with their own features.
                break;
        }
        if (l) l->startSomeWorksIfNeed();
        if (r) r->startSomeWorksIfNeed();
    } else {
        // A pause is being left. Each other play type's clocks come with it.
        // The hint total may have grown under the pause (the shop): the
        // button makes room for a third digit.
        if (_spotHintSprite) placeHintButtonForTotal();
        if (_gameType == kDGPlayTypeClassic || _gameType == kDGPlayTypeBoss || _gameType == kDGPlayTypeZen)
            setSpotHintEnable(true);
        if (_gameType == kDGPlayTypeTimeBomb) timeBombPlayResumed();
        timedModesPictureResume();
        _stageStatus = kDGStageStatusPlaying;
        if (l) l->resumeSomeWorksIfNeed();
        if (r) r->resumeSomeWorksIfNeed();
    }
    if (_initStageAtPauseMode || isTimeSpotTimeUp()) {
        _initStageAtPauseMode = false;
        return;  // the timers start when the pause ends
    }
    _hasBeenHandledPause = false;
    if (l) l->setIsTouchEnabled(true);
    if (r) r->setIsTouchEnabled(true);
    _isFrozen = false;
    setPauseAndCameraButtonEnable(true);
    switch (_gameType) {
        case kDGPlayTypeClassic:
        case kDGPlayTypeBoss:
            schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
            startBugWalk();
            break;
        case kDGPlayTypeZen: schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f); break;
        default: break;
    }
}


