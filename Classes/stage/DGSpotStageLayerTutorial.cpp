// The tutorial: three picture pages shown over the stage the first time a
// player opens Classic level 1. Next and Back slide the pictures by a page's
// width; Back on the first page leaves for the first land; Play on the last
// page starts building the stage, and the frame builder fades the pages out.
#include <cstdio>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "SimpleAudioEngine.h"
#include "UIDevice.h"

namespace {

constexpr int32_t kTutorialPages = 3;
constexpr int32_t kTutorialBatchCapacity = 13;
constexpr float kSlideSeconds = 0.5f;
constexpr float kSlideRate = 2.0f;
constexpr float kFadeSeconds = 0.3f;
// The pictures hang from this height (their top-left corner at x 0).
constexpr float kPictureTop = 694;
// On phones the backdrop starts at the window's left edge, this far left of
// the layout.
constexpr float kPhoneLayoutMargin = 64.8026f;
constexpr float kBackdropScale = 4;
// A page's furniture: its title, its words (their bottom-right corner) and
// its two buttons.
constexpr CGPoint kTutorialTitleAt{512, 728};
constexpr CGPoint kTutorialTextAt{552, 31};
constexpr CGPoint kTutorialForwardAt{939, 48};
constexpr CGPoint kTutorialBackAt{94, 48};

std::string numbered(const char* format, int32_t page) {
    char name[64];
    std::snprintf(name, sizeof name, format, static_cast<int>(page));
    return name;
}

void disableItem(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
}

}  // namespace

bool DGSpotStageLayer::shouldShowTutorial(const DGUserProfileData* data, int32_t level, int32_t playType) {
    // A level 1 that was passed once has its saved place cleared again:
    // its stars say the player has been through it.
    return data && playType == kDGPlayTypeClassic && level == 1 && data->getStageProgressAtLevel(1) == -1 &&
           data->getStarCountAtLevel(1) == -1;
}

const char* DGSpotStageLayer::tutorialSheetBase() { return isTablet() ? "TutorialRes" : "TutorialRes_iPhone"; }

float DGSpotStageLayer::tutorialPageWidth() { return isTablet() ? 1024.0f : 1196.4479f; }

// ================================================================ opening

void DGSpotStageLayer::startTutorial() {
    _isTutorialDisplay = true;
    _currentTutorialIndex = 1;
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "GameProgressBgMusic.caf", 0.8f, 0.5f);
    OWTextureCache::sharedTextureCache()->addImageAsync(std::string(tutorialSheetBase()) + ".png", this,
                                                        static_cast<OWSelectorCallFuncO>(&DGSpotStageLayer::loadTutorialAsync));
}

void DGSpotStageLayer::loadTutorialAsync(OWObject* texture) {
    (void)texture;  // the sheet is checked instead
    if (_tornDown || _leaving || !_isTutorialDisplay) return;
    const std::string base = tutorialSheetBase();
    if (!addSheet(base + ".plist", "Tutorial-1.png")) {
        // No pages to show: the player goes straight to the level.
        std::fprintf(stderr, "stage: the tutorial is skipped\n");
        tutorialPlaySelectedCallback();
        return;
    }
    _tutorialBatchNode = OWSpriteBatchNode::batchNodeWithFile(base + ".png", kTutorialBatchCapacity);
    if (!_tutorialBatchNode) {
        tutorialPlaySelectedCallback();
        return;
    }
    addChild(_tutorialBatchNode, 300, kTagTutorialBatch);
    const std::string sheet = base + ".plist";
    if (OWSprite* backdrop = addFramePiece("BlackBgColor.png", sheet.c_str(),
                                           CGPointMake(isTablet() ? 0 : -kPhoneLayoutMargin, 0), CGPointMake(0, 0),
                                           _tutorialBatchNode, 1, kTagTutorialBackdrop))
        backdrop->setScale(kBackdropScale);
    startTutorialPicture(_currentTutorialIndex, 0);
    createTutorialStage();
}

void DGSpotStageLayer::startTutorialPicture(int32_t page, float fromOffset) {
    const std::string sheet = std::string(tutorialSheetBase()) + ".plist";
    // Its top-left corner at (0, 694) of the layout; a phone's screen is
    // wider than the layout, and the backdrop carries the page's sky and
    // meadow on to its edges.
    OWSprite* picture = addFramePiece(numbered("Tutorial-%d.png", page), sheet.c_str(),
                                      CGPointMake(fromOffset, kPictureTop), CGPointMake(0, 1), _tutorialBatchNode, 2,
                                      kTagTutorialPictureBase + page);
    if (!picture || fromOffset == 0) return;
    const float points = -fromOffset / OWDirector::sharedDirector()->contentScaleFactor();
    picture->runAction(OWEaseInOut::actionWithAction(
        OWMoveBy::actionWithDuration(kSlideSeconds, CGPointMake(points, 0)), kSlideRate));
}

void DGSpotStageLayer::createTutorialStage() {
    const int32_t p = _currentTutorialIndex;
    const std::string sheet = std::string(tutorialSheetBase()) + ".plist";
    const float size = isTablet() ? 1.0f : 1.2f;
    addFramePiece(numbered("TutorialTitle-%d.png", p), sheet.c_str(), kTutorialTitleAt, CGPointMake(0.5f, 0.5f),
                  _tutorialBatchNode, 2, kTagTutorialTitleBase + p);
    _tutorialBackMenuItem = OWSceneGame::createMenuButton(
        "Tutorial-Back.png", kTutorialBackAt, owCallFuncN(DGSpotStageLayer::tutorialBackSelectedCallback), this,
        kTagTutorialBack, 301, this, 0, nullptr, false, size, true, true);
    // The forward button pulses to 1.15 times its size: its art is narrow
    // enough that the tablet's edge never cuts it.
    _tutorialPlayMenuItem = OWSceneGame::createMenuWithScaleAction(
        p < kTutorialPages ? "Tutorial-Next.png" : "Tutorial-Play.png", kTutorialForwardAt,
        kTagTutorialForward,
        owCallFuncN(DGSpotStageLayer::tutorialNextSelectedCallback), 301, this, size);
    addFramePiece(numbered("TutorialPage%d.png", p), sheet.c_str(), kTutorialTextAt, CGPointMake(1, 0),
                  _tutorialBatchNode, 2, kTagTutorialTextBase + p);
}

// ================================================================ the pages

void DGSpotStageLayer::tutorialNextSelectedCallback(OWObject* sender) {
    disableItem(sender);
    if (!_isTutorialDisplay || !_tutorialBatchNode) return;
    const int32_t p = ++_currentTutorialIndex;
    if (p > kTutorialPages) {
        _currentTutorialIndex = kTutorialPages;
        tutorialPlaySelectedCallback();
        return;
    }
    turnTutorialPage(p - 1, p);
}

void DGSpotStageLayer::tutorialBackSelectedCallback(OWObject* sender) {
    disableItem(sender);
    if (!_isTutorialDisplay || !_tutorialBatchNode) return;
    const int32_t p = --_currentTutorialIndex;
    if (p < 1) {
        _currentTutorialIndex = 1;
        // Back to the first land, without building the stage.
        leaveStageTo(kDGSceneFirstLand, 1);
        return;
    }
    turnTutorialPage(p + 1, p);
}

void DGSpotStageLayer::turnTutorialPage(int32_t from, int32_t to) {
    // Forward slides the pictures left, back slides them right.
    const float shift = (to > from ? -1.0f : 1.0f) * tutorialPageWidth();
    if (OWNode* leaving = _tutorialBatchNode->getChildByTag(kTagTutorialPictureBase + from)) {
        leaving->setTag(-1);  // its tag may be the next page's while it slides away
        leaving->runAction(OWSequence::actions(
            OWEaseInOut::actionWithAction(
                OWMoveBy::actionWithDuration(kSlideSeconds,
                                             CGPointMake(shift / OWDirector::sharedDirector()->contentScaleFactor(), 0)),
                kSlideRate),
            OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::afterTutorialImageMoved))));
    }
    removeChildByTag(kTagTutorialForward, true);
    removeChildByTag(kTagTutorialBack, true);
    _tutorialBatchNode->removeChildByTag(kTagTutorialTextBase + from, true);
    _tutorialBatchNode->removeChildByTag(kTagTutorialTitleBase + from, true);
    startTutorialPicture(to, -shift);
    createTutorialStage();
}

void DGSpotStageLayer::afterTutorialImageMoved(OWObject* node) {
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
}

// ================================================================ Play and closing

void DGSpotStageLayer::tutorialPlaySelectedCallback() {
    // One Play: the page's buttons take no more presses.
    for (int32_t tag : {kTagTutorialForward, kTagTutorialBack})
        if (auto* menu = dynamic_cast<OWMenu*>(getChildByTag(tag))) menu->setIsTouchEnabled(false);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (app && app->isGameMusicOn())
        if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    startStageFrameLoads();
}

void DGSpotStageLayer::fadeOutTutorial() {
    if (!_isTutorialDisplay) return;
    _isTutorialDisplay = false;
    if (_tutorialBatchNode)
        if (OWArray* pages = _tutorialBatchNode->children())
            for (size_t i = 0; i < pages->count(); ++i)
                if (auto* page = dynamic_cast<OWNode*>(pages->objectAtIndex(i)))
                    page->runAction(OWFadeOut::actionWithDuration(kFadeSeconds));
    if (_tutorialBackMenuItem) _tutorialBackMenuItem->runAction(OWFadeOut::actionWithDuration(kFadeSeconds));
    if (_tutorialPlayMenuItem)
        _tutorialPlayMenuItem->runAction(OWSequence::actions(
            OWFadeOut::actionWithDuration(kFadeSeconds),
            OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::tutorialPlayFadeOut))));
    else
        tutorialPlayFadeOut();
}

void DGSpotStageLayer::tutorialPlayFadeOut() {
    if (_tutorialBatchNode) _tutorialBatchNode->removeFromParentAndCleanup(true);
    _tutorialBatchNode = nullptr;
    removeChildByTag(kTagTutorialForward, true);
    removeChildByTag(kTagTutorialBack, true);
    _tutorialPlayMenuItem = nullptr;
    _tutorialBackMenuItem = nullptr;
    const std::string base = tutorialSheetBase();
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(base + ".plist");
    OWTextureCache::sharedTextureCache()->removeTextureForKey(base + ".png");
}
