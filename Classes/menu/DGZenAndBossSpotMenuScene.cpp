/*
 * Builds the Zen (type 1) and Boss (type 2) spot menus and the Endless menu. Each scene wraps one
 * layer, scaled on phones, whose init starts music and an asynchronous texture load. The load
 * callback builds the art and, for Zen and Boss, eight page cards handed to an OWScrollLayer that
 * opens on the page saved in the profile. Choosing an open page or the Endless button fades to the
 * spot stage made through the scene registry, and back buttons fade to the level-selection land.
 * The destructors free the sheets and textures the menus loaded.
 */
#include "DGZenAndBossSpotMenuScene.h"

#include <cstdio>

#include "DGBirdExSprite.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGLandShared.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameSoundManager.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWAnalytics.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"

namespace {

using DGLand::sel;

// The fade time passed to DGLand::fadeTo for every scene change in this file.
constexpr float kFade = 1.0f;
// The best time's font on both menus' cards.
constexpr const char* kBestFont = "SweetNumber17Blank.fnt";
// The Endless menu's best score.
constexpr const char* kEndlessBestFont = "SweetNumber30.fnt";
// The Zen card's best-time plate on the card (its top-left corner), and its
// time on the plate (top-left), further right in Chinese.
constexpr CGPoint kZenBestFrameAt{92, 383};
constexpr CGPoint kZenBestLabelAt{79, 31};
constexpr CGPoint kZenBestLabelAtChinese{83, 31};

// Everything that differs between the two modes: the sheet and its texture, the art of the
// background, logo, title tip and back button, the tip's top-left in pixels on tablet and phone,
// the analytics event, and the play type handed to the stage.
struct ModeColumn {
    const char* texture;
    const char* sheet;
    const char* background;
    const char* logo;
    const char* titleTip;
    CGPoint tipTablet, tipPhone;
    const char* back;
    const char* event;
    int32_t playType;
};
constexpr ModeColumn kZen{"zenSpotBaseRes.png", "zenSpotBaseRes.plist", "ZenSpotBlueColor.png", "ZenSpotLogo.png",
                          "ZenSpotTip.png", {165, 714}, {122, 619}, "ZenSpotBack.png", "Zen Spot", 2};
constexpr ModeColumn kBoss{"BossSpotBase.png", "BossSpotBase.plist", "ZenSpotPurpleColor.png", "ZenSpotPurpleLogo.png",
                           "BossSpotTip.png", {205, 711}, {169, 616}, "BossSpotBack.png", "Boss Spot", 6};

// Type 1 is Zen and any other value is Boss. The layer's init admits only 1 and 2.
const ModeColumn& column(int32_t type) { return type == 1 ? kZen : kBoss; }

// No profile doc gives no data, which the pages read as locked with no best time.
DGUserProfileData* profile(DGUserProfileDoc* doc) { return doc ? doc->data() : nullptr; }

bool isChinese() {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    return app && app->isChinese();
}

// The stage comes from the registry by id, with the spot number as its level and the mode's play
// type.
void fadeToStage(int32_t level, int32_t playType) {
    DGSceneArgs args;
    args.level = level;
    args.playType = playType;
    DGLand::fadeTo(DGSceneRegistry::makeScene(kDGSceneSpotStage, args), kFade);
}

void stopMusicIfOn(SimpleAudioEngine* engine) { DGLand::stopMusic(engine); }

}  // namespace

// ================================================================ Zen and Boss menu

DGZenAndBossSpotMenuScene* DGZenAndBossSpotMenuScene::initWithType(int32_t type) {
    return owMake(new DGZenAndBossSpotMenuScene, [type](DGZenAndBossSpotMenuScene* s) { return s->initWithSceneType(type); });
}

bool DGZenAndBossSpotMenuScene::initWithSceneType(int32_t type) {
    if (!OWScene::init()) return false;
    DGZenAndBossSpotMenuLayer* layer = DGZenAndBossSpotMenuLayer::initWithType(type);
    if (!layer) return false;
    // Phones scale the whole layer by the retina scale from its bottom-left corner, while tablets
    // keep the layout at 1.
    if (!DGMenuLayout::isTablet()) {
        layer->setScale(DGMenuLayout::retinaScaleSize());
        layer->setAnchorPoint(CGPointZero);
        layer->setPosition(CGPointZero);
    }
    addChild(layer, 1, kTagLayer);
    return true;
}

// Null when the child is missing or is of another class.
DGZenAndBossSpotMenuLayer* DGZenAndBossSpotMenuScene::layer() const {
    return dynamic_cast<DGZenAndBossSpotMenuLayer*>(getChildByTag(kTagLayer));
}

DGZenAndBossSpotMenuLayer* DGZenAndBossSpotMenuLayer::initWithType(int32_t type) {
    return owMake(new DGZenAndBossSpotMenuLayer, [type](DGZenAndBossSpotMenuLayer* l) { return l->initWithSceneType(type); });
}

bool DGZenAndBossSpotMenuLayer::initWithSceneType(int32_t type) {
    // Only types 1 and 2 exist, and anything else fails before the layer inits.
    if (type != 1 && type != 2) {
        std::fprintf(stderr, "zen and boss menu: no menu of type %d\n", static_cast<int>(type));
        return false;
    }
    if (!OWLayer::init()) return false;
    _sceneType = type;
    tablet_ = DGMenuLayout::isTablet();
    _retinaScaleSize = DGMenuLayout::retinaScaleSize();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    _userProfileDoc = app ? app->profileDoc() : nullptr;
    engine_ = DGMenuLayout::soundEngine();
    // Music that is already playing is left alone, so it carries on rather than restarting.
    if (engine_ && !engine_->isBackgroundMusicPlaying())
        OWSceneGame::playBackgroundMusicFadeIn(engine_, "ZenSpotBackgroundMusic.caf", 2.0f, 0.4f);
    // The sheet loads in the background, and the menu's content appears only in
    // loadZenOrBossSpotBaseResAsync.
    OWTextureCache::sharedTextureCache()->addImageAsync(
        column(type).texture, this,
        static_cast<OWSelectorCallFuncO>(&DGZenAndBossSpotMenuLayer::loadZenOrBossSpotBaseResAsync));
    return true;
}

// Frees what this menu loaded: the page array it retained, its sheet's frames and texture, and the
// texture keys of its mode's eight colour and eight grey icons. It then purges the director's
// cached data.
DGZenAndBossSpotMenuLayer::~DGZenAndBossSpotMenuLayer() {
    if (_pageArray) _pageArray->release();
    const ModeColumn& c = column(_sceneType);
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(c.sheet);
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    textures->removeTextureForKey(c.texture);
    for (int n = 1; n <= 8; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, _sceneType == 1 ? "spotIconColor%d.png" : "bossSpotIconColor%d.png", n);
        textures->removeTextureForKey(name);
        std::snprintf(name, sizeof name, _sceneType == 1 ? "spotIconGray%d.png" : "bossSpotIconGray%d.png", n);
        textures->removeTextureForKey(name);
    }
    OWDirector::sharedDirector()->purgeCachedData();
}

// Pages are numbered from 1, and any n outside the array gives null.
OWLayer* DGZenAndBossSpotMenuLayer::page(int32_t n) const {
    if (!_pageArray || n < 1 || n > static_cast<int32_t>(_pageArray->count())) return nullptr;
    return dynamic_cast<OWLayer*>(_pageArray->objectAtIndex(static_cast<uint32_t>(n - 1)));
}

// Gives the x offset of the seconds title after the best time, by bands of the number's width plus
// a 2 px gap. E.g. 45 gives 30 + 2 = 32, and 105 gives 41 + 2 = 43.
float DGZenAndBossSpotMenuLayer::bossSecondsOffset(int32_t seconds) {
    const float w = seconds < 10 ? 12 : seconds < 20 ? 25 : seconds < 100 ? 30 : seconds < 110 ? 41 : 36;
    return w + 2;
}

// Builds the menu once its sheet is in the texture cache. An existing scroller means the menu was
// already built, so a repeated callback does nothing.
void DGZenAndBossSpotMenuLayer::loadZenOrBossSpotBaseResAsync(OWObject*) {
    if (scroller) return;
    const ModeColumn& c = column(_sceneType);
    if (OWSprite* bg = OWSprite::spriteWithFile(c.background)) {
        // Scaled by 4 from its bottom-left corner.
        bg->setScale(4.0f);
        bg->setAnchorPoint(CGPointZero);
        bg->setPosition(CGPointZero);
        addChild(bg, 0, kTagBackground);
    }
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(c.sheet);
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile(c.texture, 15);
    if (!batch) {
        std::fprintf(stderr, "zen and boss menu: the sheet %s did not load\n", c.sheet);
        return;
    }
    addChild(batch, 0, kTagBatch);

    // The wallpaper: rows of logos drifting down and right, each jumping back
    // to its start.
    const float rowY[6] = {0, 153, 306, 459, 612, 765};
    const float rowX[6] = {0, -170.5f, -341, -170.5f, -341, -170.5f};
    const int rowCount[6] = {3, 4, 4, 4, 4, 3};
    // Rows stand 153 px apart, and alternate rows are staggered by 170.5 px, half the 341 px
    // spacing; the second row's logos start at x -170.5, 170.5, 511.5 and 852.5. Each logo slides
    // right by half its width and down by its height over 4.5 s, then snaps back to its start.
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < rowCount[r]; ++i) {
            OWSprite* logo = OWSprite::spriteWithSpriteFrameName(c.logo);
            if (!logo) continue;
            logo->setPositionInPixels(CGPointMake(rowX[r] + 341.0f * i, rowY[r]));
            const CGPoint start = logo->position();
            const CGSize s = logo->contentSize();
            logo->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
                OWMoveBy::actionWithDuration(4.5f, CGPointMake(s.width / 2, -s.height)), OWPlace::actionWithPosition(start)))));
            batch->addChild(logo, 0);
            ++logos_;
        }

    if (OWSprite* tip = OWSprite::spriteWithSpriteFrameName(c.titleTip)) {
        tip->setAnchorPoint(CGPointMake(0, 1));
        tip->setPositionInPixels(tablet_ ? c.tipTablet : c.tipPhone);
        // Moving the anchor to the centre and the position by half the size keeps the tip in place
        // before it grows. E.g. a 200 x 80 tip at (169, 616) moves to (269, 576).
        if (!tablet_ && _sceneType == 2 && !isChinese()) {
            // Larger about its centre.
            const CGSize s = tip->contentSizeInPixels();
            const CGPoint p = tip->positionInPixels();
            tip->setAnchorPoint(CGPointMake(0.5f, 0.5f));
            tip->setPositionInPixels(CGPointMake(p.x + s.width / 2, p.y - s.height / 2));
            tip->setScale(1.2f);
        }
        addChild(tip, 1, kTagTitleTip);
    }

    DGMenuItemScale* back = DGMenuItemScale::itemFromNormalSprite(
        OWSprite::spriteWithSpriteFrameName(c.back), nullptr, this,
        sel(&DGZenAndBossSpotMenuLayer::zenAndBossSpotBackCallback), kDGSoundTable[1]);
    if (back)
        if (OWMenu* menu = OWMenu::menuWithItems({back})) {
            // The back button stands near the bottom-left corner, in layout pixels for tablet and
            // phone.
            menu->setPositionInPixels(tablet_ ? CGPointMake(133, 88) : CGPointMake(103, 63));
            addChild(menu, 2, kTagBack);
        }

    const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
    // midX and midY are the window's centre in the layer's own units: the window size divided by
    // the layer's scale, then halved. E.g. 960 px at scale 0.5 gives 960 / 0.5 / 2 = 960. A scale
    // of 0 or less counts as 1.
    const float k = scale() > 0 ? scale() : 1.0f;
    const float midX = win.width / k / 2, midY = win.height / k / 2;
    // Retained here and released in the destructor. buildPage appends in order, so page n sits at
    // index n - 1.
    _pageArray = OWArray::arrayWithCapacity(8);
    _pageArray->retain();
    for (int32_t n = 1; n <= 8; ++n) buildPage(n, midX, midY);

    DGUserProfileData* data = profile(_userProfileDoc);
    // The page last shown in this mode comes from the profile. Without a profile, or outside 1 to
    // 8, it is page 1.
    int32_t current = data ? (_sceneType == 1 ? data->zenSpotCurrentPage() : data->bossSpotCurrentPage()) : 1;
    if (current < 1 || current > 8) current = 1;
    std::vector<OWLayer*> pages;
    for (int32_t n = 1; n <= 8; ++n) pages.push_back(page(n));
    scroller = OWScrollLayer::nodeWithLayers(pages, static_cast<int32_t>(win.width / 2), current, _sceneType);
    if (!scroller) return;
    // The page dots stand on a plate with a socket for each, over the
    // drifting wallpaper: drawn before the scroll layer, which draws its dots
    // last.
    const std::vector<CGPoint> dots = scroller->pageDotPositions();
    if (OWSprite* plate = OWSprite::spriteWithSpriteFrameName("PageDotsPlate.png"); plate && !dots.empty()) {
        const float k = OWDirector::sharedDirector()->contentScaleFactor();
        // Dot positions are in points. The plate sits midway between the first and last dot, at
        // their height, turned into pixels: dots at x 100 and 240, y 50 at content scale 2 put it
        // at (340, 100).
        const CGPoint mid = CGPointMake((dots.front().x + dots.back().x) / 2, dots.front().y);
        plate->setPositionInPixels(CGPointMake(mid.x * k, mid.y * k));
        // Drawn for the phones' dot spacing; a tablet's dots are half as far apart.
        plate->setScale(tablet_ ? 0.5f : 1.0f);
        addChild(plate, 1, kTagPageDotsPlate);
    }
    addChild(scroller, 1, kTagScroller);
}

// Builds page n's card and appends it to _pageArray even when its art fails, so page n stays at
// index n - 1. Zen pages put the icon, a lock when locked and the best time on a card. Boss pages
// use the icon itself as the card, with a whole-number best time followed by a seconds title.
void DGZenAndBossSpotMenuLayer::buildPage(int32_t n, float midX, float midY) {
    OWLayer* pageLayer = OWLayer::node();
    if (!pageLayer) return;
    DGUserProfileData* data = profile(_userProfileDoc);
    // Without profile data every spot counts as locked.
    const bool locked = !data || data->isZenOrBossSpotLocked(n, _sceneType);
    char name[40];
    if (_sceneType == 1) {
        OWSprite* board = OWSprite::spriteWithSpriteFrameName("SpotIconBg.png");
        if (board) {
            board->setPositionInPixels(CGPointMake(midX, midY - 28));
            pageLayer->addChild(board, 0, kPageTagBackground);
            pageLayer->setContentSize(board->contentSize());
            const CGSize b = board->contentSizeInPixels();
            std::snprintf(name, sizeof name, locked ? "spotIconGray%d.png" : "spotIconColor%d.png", static_cast<int>(n));
            if (OWSprite* icon = OWSprite::spriteWithSpriteFrameName(name)) {
                icon->setPositionInPixels(CGPointMake(b.width / 2, b.height / 2 + 4));
                board->addChild(icon, 1, kPageTagIcon);
            }
            if (locked)
                if (OWSprite* lock = OWSprite::spriteWithSpriteFrameName("spotBigLock.png")) {
                    lock->setPositionInPixels(CGPointMake(b.width / 2, b.height / 2 + 4));
                    board->addChild(lock, 2, kPageTagLock);
                }
            // The best time on its plate along the card's top edge, the
            // clock's sign at the plate's left end and the time after it.
            const float best = data ? data->getZenSpotBestTime(n) : -1.0f;
            // Only a positive best time, i.e. a recorded one, gets a plate.
            if (best > 0)
                if (OWSprite* frame = OWSprite::spriteWithSpriteFrameName("BestTimeFrame.png")) {
                    frame->setAnchorPoint(CGPointMake(0, 1));
                    frame->setPositionInPixels(kZenBestFrameAt);
                    board->addChild(frame, 3, kPageTagBestFrame);
                    if (OWLabelBMFont* label = OWLabelBMFont::labelWithString(dgZenTimeString(best), kBestFont)) {
                        label->setColor(owColor3B{0xDC, 0xF2, 0xFF});
                        label->setAnchorPoint(CGPointMake(0, 1));
                        label->setPositionInPixels(isChinese() ? kZenBestLabelAtChinese : kZenBestLabelAt);
                        frame->addChild(label, 1, kPageTagBestLabel);
                    }
                }
        }
    } else {
        std::snprintf(name, sizeof name, locked ? "bossSpotIconGray%d.png" : "bossSpotIconColor%d.png", static_cast<int>(n));
        if (OWSprite* icon = OWSprite::spriteWithSpriteFrameName(name)) {
            icon->setPositionInPixels(CGPointMake(midX, midY - 8));
            pageLayer->addChild(icon, 0, kPageTagIcon);
            pageLayer->setContentSize(icon->contentSize());
            const int32_t best = data ? data->getBossSpotBestTime(n) : -1;
            // Only a best of at least 1 is shown.
            if (best >= 1)
                if (OWSprite* frame = OWSprite::spriteWithSpriteFrameName("BossSpotBestTimeFrame.png")) {
                    frame->setAnchorPoint(CGPointMake(0, 1));
                    frame->setPositionInPixels(CGPointMake(131, 104));
                    icon->addChild(frame, 1, kPageTagBestFrame);
                    if (OWLabelBMFont* label =
                            OWLabelBMFont::labelWithString(std::to_string(best), kBestFont)) {
                        label->setColor(owColor3B{0xAD, 0x38, 0x80});
                        label->setAnchorPoint(CGPointMake(0, 1));
                        label->setPositionInPixels(CGPointMake(79, 31));
                        frame->addChild(label, 1, kPageTagBestLabel);
                    }
                    if (OWSprite* sec = OWSprite::spriteWithSpriteFrameName("bossSpotSecTitle.png")) {
                        sec->setAnchorPoint(CGPointMake(0, 1));
                        // E.g. a best of 45 puts the seconds title at x 79 + 32 = 111, just after
                        // the digits.
                        sec->setPositionInPixels(CGPointMake(79 + bossSecondsOffset(best), 31));
                        frame->addChild(sec, 1, kPageTagSecTitle);
                    }
                }
        }
    }
    _pageArray->addObject(pageLayer);
}

// n is the chosen spot, from 1 to 8. A locked spot plays a sound and pops a tip with its number,
// which grows elastically, holds for 1 s, fades over 0.3 s and is removed. An open spot saves the
// page shown, logs the mode's event and fades into the stage.
void DGZenAndBossSpotMenuLayer::iconSelectedCallback(int32_t n) {
    if (n < 1 || n > 8) return;
    DGUserProfileData* data = profile(_userProfileDoc);
    if (!data || data->isZenOrBossSpotLocked(n, _sceneType)) {
        SimpleAudioEngineGame::playEffectEx(engine_, kDGSoundTable[1], 1.0f, 0.0f, 0.5f);
        OWSprite* tip = OWSprite::spriteWithSpriteFrameName("ZenSpotLockTipDialog.png");
        if (!tip) return;
        char name[32];
        std::snprintf(name, sizeof name, "ZenSpotLockTipNum%d.png", static_cast<int>(n));
        // On phones the tip ends at 1.3 times its size, on tablets at 1, and it starts from 0.9 of
        // that.
        const float h = tablet_ ? 1.0f : 1.3f;
        const float y = tablet_ ? (_sceneType == 1 ? 352.0f : 366.0f) : (_sceneType == 1 ? 292.0f : 316.0f);
        tip->setPositionInPixels(CGPointMake(tablet_ ? 505 : 473, y));
        tip->setScale(0.9f * h);
        addChild(tip, 10, kTagLockTip);
        tip->runAction(OWSequence::actions(
            OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.5f, h)), OWDelayTime::actionWithDuration(1.0f),
            OWFadeOut::actionWithDuration(0.3f),
            OWCallFuncN::actionWithTarget(this, sel(&DGZenAndBossSpotMenuLayer::afterDialogFadeOut))));
        if (OWSprite* num = OWSprite::spriteWithSpriteFrameName(name)) {
            num->setPositionInPixels(CGPointMake(218, 135));
            num->setScale(0.9f);
            tip->addChild(num, 1);
            num->runAction(OWSequence::actions(OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.5f, 1.0f)),
                                               OWDelayTime::actionWithDuration(1.0f), OWFadeOut::actionWithDuration(0.3f)));
        }
        return;
    }
    SimpleAudioEngineGame::playEffectEx(engine_, kDGSoundTable[1], 1.0f, 0.0f, 0.35f);
    stopMusicIfOn(engine_);
    // The page saved is the scroller's current screen, or the chosen spot when there is no
    // scroller.
    const int32_t shown = scroller ? scroller->currentScreen() : n;
    if (_sceneType == 1) data->setZenSpotCurrentPage(shown);
    else data->setBossSpotCurrentPage(shown);
    OWAnalytics::sharedAnalytics()->logEvent(column(_sceneType).event);
    if (_userProfileDoc) _userProfileDoc->saveData();
    // Touches go off on both the layer and the scroller, so no second choice starts another fade.
    setIsTouchEnabled(false);
    if (scroller) scroller->setIsTouchEnabled(false);
    fadeToStage(n, column(_sceneType).playType);
}

// Disables the button and all touches first, saves the page shown when it can, stops the music and
// fades back to the level-selection land.
void DGZenAndBossSpotMenuLayer::zenAndBossSpotBackCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    setIsTouchEnabled(false);
    if (scroller) scroller->setIsTouchEnabled(false);
    // The page is saved only when both a profile and a scroller exist.
    if (DGUserProfileData* data = profile(_userProfileDoc); data && scroller) {
        if (_sceneType == 1) data->setZenSpotCurrentPage(scroller->currentScreen());
        else data->setBossSpotCurrentPage(scroller->currentScreen());
        _userProfileDoc->saveData();
    }
    stopMusicIfOn(engine_);
    DGLand::fadeTo(DGLevelSelectionLandScene::node(), kFade);
}

// Called at the end of the lock tip's sequence, and removes the tip with its number.
void DGZenAndBossSpotMenuLayer::afterDialogFadeOut(OWObject* node) {
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
}

// ================================================================ Endless menu

DGEndlessScene* DGEndlessScene::node() {
    return owMake(new DGEndlessScene, [](DGEndlessScene* s) { return s->init(); });
}

bool DGEndlessScene::init() {
    if (!OWScene::init()) return false;
    DGEndlessLayer* layer = DGEndlessLayer::node();
    if (!layer) return false;
    if (!DGMenuLayout::isTablet()) {
        // The 1024 x 768 layout at 0.93 of the phone's scale, centred.
        const float x = DGMenuLayout::retinaScaleSize();
        const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
        layer->setScale(0.93f * x);
        layer->setAnchorPoint(CGPointZero);
        // The layout is 1024 x 768 at 0.93 of the retina scale (952.32 x 714.24 times x), centred
        // in the window. E.g. with x = 0.5 on a 960 x 640 window, the layer is 476.16 x 357.12 px
        // at (241.92, 141.44).
        layer->setPositionInPixels(CGPointMake((win.width - 952.32f * x) / 2, (win.height - 714.24f * x) / 2));
    }
    addChild(layer, 1, kTagLayer);
    return true;
}

DGEndlessLayer* DGEndlessScene::layer() const { return dynamic_cast<DGEndlessLayer*>(getChildByTag(kTagLayer)); }

DGEndlessLayer* DGEndlessLayer::node() {
    return owMake(new DGEndlessLayer, [](DGEndlessLayer* l) { return l->init(); });
}

// The Endless music always starts, whatever was playing. The menu's content waits for the sheet's
// asynchronous load.
bool DGEndlessLayer::init() {
    if (!OWLayer::init()) return false;
    tablet_ = DGMenuLayout::isTablet();
    engine_ = DGMenuLayout::soundEngine();
    if (engine_) OWSceneGame::playBackgroundMusicFadeIn(engine_, "EndlessSpotBgMusic.caf", 0.5f, 0.4f);
    OWTextureCache::sharedTextureCache()->addImageAsync(
        "EndlessResStage.png", this, static_cast<OWSelectorCallFuncO>(&DGEndlessLayer::loadEndlessResAsync));
    return true;
}

DGEndlessLayer::~DGEndlessLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile("EndlessResStage.plist");
    OWTextureCache::sharedTextureCache()->removeTextureForKey("EndlessResStage.png");
    OWDirector::sharedDirector()->purgeCachedData();
}

void DGEndlessLayer::loadEndlessResAsync(OWObject*) {
    // built_ is set before anything else, so a second callback, even one after a failed load,
    // builds nothing.
    if (built_) return;
    built_ = true;
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("EndlessResStage.plist");
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile("EndlessResStage.png", 5);
    if (!batch) {
        std::fprintf(stderr, "endless menu: the sheet EndlessResStage.plist did not load\n");
        return;
    }
    addChild(batch, 0, kTagBatch);
    if (OWSprite* bg = OWSprite::spriteWithSpriteFrameName("EndlessBg.png")) {
        bg->setAnchorPoint(CGPointZero);
        bg->setPositionInPixels(CGPointZero);
        batch->addChild(bg, 0, kTagBackground);
    }
    OWSceneGame::createMenuButton("backArrowAtEndless.png", tablet_ ? CGPointMake(139, 56) : CGPointMake(103, 106),
                                  sel(&DGEndlessLayer::menuBackToMapSelectedCallback), this, kTagBack, 1, this, 0.1f,
                                  nullptr, false, tablet_ ? 1.0f : 1.3f, true, true);
    if (OWSprite* soon = OWSprite::spriteWithSpriteFrameName("NewLevelsComingsoon.png")) {
        soon->setPositionInPixels(tablet_ ? CGPointMake(881, 47) : CGPointMake(861, 82));
        soon->setScale(tablet_ ? 1.0f : 1.4f);
        addChild(soon, 1, kTagComingSoon);
    }
    // The Endless button pulses between full size and 0.9, 0.6 s each way, forever.
    if (DGMenuItemScale* endless = OWSceneGame::createMenuButton(
            "EndlessSpot.png", CGPointMake(547, 380), sel(&DGEndlessLayer::endlessSpotSelectedCallback), this,
            kTagEndless, 1, this, 0.1f, nullptr, false, 1.0f, true, true))
        endless->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
            OWScaleTo::actionWithDuration(0.6f, 1.0f), OWScaleTo::actionWithDuration(0.6f, 0.9f)))));
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    DGUserProfileData* data = app && app->profileDoc() ? app->profileDoc()->data() : nullptr;
    // A best score appears only once one above 0 has been recorded.
    if (data && data->endlessSpotBestScore() > 0) {
        // The best in the game's number style (the top bar's orange digits
        // with their dark rim), on the baseline of "Best" before it.
        if (OWLabelBMFont* label =
                OWLabelBMFont::labelWithString(std::to_string(data->endlessSpotBestScore()), kEndlessBestFont)) {
            label->setAnchorPoint(CGPointMake(0, 1));
            label->setPositionInPixels(CGPointMake(540, 479));
            addChild(label, 1, kTagBestLabel);
        }
        if (OWSprite* title = OWSprite::spriteWithSpriteFrameName("BestScoreTitle.png")) {
            title->setPositionInPixels(CGPointMake(tablet_ ? 507 : 498, 455));
            if (!tablet_) title->setScale(1.3f);
            addChild(title, 1, kTagBestTitle);
        }
    }
}

// Only the tapped item is disabled, and the stage opens with level 1 and play type 7.
void DGEndlessLayer::endlessSpotSelectedCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    SNXPropertyModifierAction::fadeBackgroundMusic(0.8f, 0.0f, 0, true);
    fadeToStage(1, 7);
    OWAnalytics::sharedAnalytics()->logEvent("Endless Spot");
}

// Disables the button, stops the music and fades back to the level-selection land.
void DGEndlessLayer::menuBackToMapSelectedCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    DGLand::stopMusic(engine_);
    DGLand::fadeTo(DGLevelSelectionLandScene::node(), kFade);
}
