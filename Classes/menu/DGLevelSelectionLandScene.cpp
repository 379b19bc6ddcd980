/*
 * Builds the level selection for levels 1 to 8 and runs its entries. init only starts the tablet
 * texture's background load, so the layer stays empty until loadLevelSelectionResAsync calls
 * buildStaticParts once. That call lays out the background, back button, Endless road, the eight
 * carrots with their locks or score boards, the arrow, the Time Spot flower, the Zen lotus, the
 * walking duck and the rate button. Every place comes from layoutPoint, in pixels. _menuArray
 * holds the unlocked level items and the flower, so the Time Spot locked dialog can switch them
 * off while it shows. Two per-frame timers drive the flower's blinking and the duck title's scale.
 */
#include "DGLevelSelectionLandScene.h"

#include <algorithm>
#include <cstdio>

#include "DGBirdExSprite.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGLandShared.h"
#include "DGStageHost.h"
#include "DGMenuItemScale.h"
#include "DGMenuScene.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "DGZenAndBossSpotMenuScene.h"
#include "GameSoundManager.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWActionTween.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "Quillhaven.h"
#include "SimpleAudioEngine.h"

namespace {

using DGLand::call;
using DGLand::sel;
using DGLand::timer;

// The tag of the locked dialog's fade-out, so that a second close does nothing.
constexpr int32_t kFadeOutActionTag = 0x10C4;
// The game's round lettering, for the locked dialog's words.
constexpr const char* kLockedDialogFont = "SweetAsCandy";

// One level's entry point: the tablet point and the double-density phone's point, which
// layoutPoint chooses between.
struct LevelPlace {
    CGPoint tablet, phone;
};
// Level n's entry is at index n - 1. buildLevelButton moves each entry by half its item's size and
// a drop v before placing the menu there.
constexpr LevelPlace kLevelPlaces[8] = {
    {{325, 675}, {327, 564}}, {{719, 700}, {708, 570}}, {{591, 494}, {575, 396}}, {{237, 524}, {246, 424}},
    {{44, 385}, {76, 295}},   {{335, 360}, {340, 275}}, {{362, 196}, {366, 126}}, {{611, 243}, {610, 173}},
};

}  // namespace

// ================================================================ scene

DGLevelSelectionLandScene* DGLevelSelectionLandScene::node() {
    // Built through owMake, which runs init on the new scene.
    return owMake(new DGLevelSelectionLandScene, [](DGLevelSelectionLandScene* s) { return s->init(); });
}

bool DGLevelSelectionLandScene::init() {
    if (!OWScene::init()) return false;
    DGLevelSelectionLandLayer* layer = DGLevelSelectionLandLayer::node();
    // If the layer cannot be made, the scene's init fails too.
    if (!layer) return false;
    // Phones: scaled about the window's centre (the layer's anchor).
    if (!DGMenuLayout::isTablet()) layer->setScale(DGMenuLayout::retinaScaleSize());
    addChild(layer, 1, kTagLayer);
    return true;
}

// Returns nullptr when the child tagged kTagLayer is missing or is not this layer type.
DGLevelSelectionLandLayer* DGLevelSelectionLandScene::layer() const {
    return dynamic_cast<DGLevelSelectionLandLayer*>(getChildByTag(kTagLayer));
}

// ================================================================ set-up

DGLevelSelectionLandLayer* DGLevelSelectionLandLayer::node() {
    return owMake(new DGLevelSelectionLandLayer, [](DGLevelSelectionLandLayer* l) { return l->init(); });
}

// The device flags are read here, before anything is built, because every layout step in
// buildStaticParts depends on tablet_ and _retinaScaleSize.
bool DGLevelSelectionLandLayer::init() {
    if (!OWLayer::init()) return false;
    setIsTouchEnabled(true);
    tablet_ = DGMenuLayout::isTablet();
    _retinaScaleSize = DGMenuLayout::retinaScaleSize();
    _menuArray = OWArray::arrayWithCapacity(8);
    // Retained here and released in the destructor, so the array lives exactly as long as the
    // layer.
    if (_menuArray) _menuArray->retain();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    _userProfileDoc = app ? app->profileDoc() : nullptr;
    _simpleAudioEngine = DGMenuLayout::soundEngine();
    // The fade-in starts only when no background music is playing, so music carried over from the
    // previous screen keeps going.
    if (_simpleAudioEngine && !_simpleAudioEngine->isBackgroundMusicPlaying())
        OWSceneGame::playBackgroundMusicFadeIn(_simpleAudioEngine, kMusic, 2.0f, 0.3f);
    // Every device asks for the tablet texture, and its arrival is what builds the screen. Until
    // the callback runs the layer has no children, and only init's state is set.
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kTabletTexture, this, static_cast<OWSelectorCallFuncO>(&DGLevelSelectionLandLayer::loadLevelSelectionResAsync));
    return true;
}

// Stops the title timer, which the duck callbacks may have restarted, before the layer's members
// go away.
DGLevelSelectionLandLayer::~DGLevelSelectionLandLayer() {
    unschedule(timer(&DGLevelSelectionLandLayer::checkBossSpotTitleScale));
    if (_menuArray) _menuArray->release();
    _menuArray = nullptr;
    // A rating alert still up must not call back into a layer that has gone.
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        if (a->delegate() == this) a->setDelegate(nullptr);
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    frames->removeSpriteFramesFromFile(tablet_ ? kTabletSheet : kPhoneSheet);
    textures->removeTextureForKey(tablet_ ? kTabletTexture : kPhoneTexture);
    // Phones loaded the tablet texture in the background too.
    textures->removeTextureForKey(kTabletTexture);
    // The locked dialog's sheet is loaded only once the dialog opens, but it is removed here
    // either way.
    frames->removeSpriteFramesFromFile(kLockedSheet);
    textures->removeTextureForKey(kLockedTexture);
    OWLabelBMFont::purgeCachedData();
}

// A tablet uses its own point. The double-density phone uses the phone point as it is, and any
// other phone moves the phone point by (-240, -160). The scene scales that layer by 0.5 about a
// 480 x 320 window's centre (240, 160). So level 1's (327, 564) becomes (87, 404), which is drawn
// at (240 + 0.5 × (87 - 240), 160 + 0.5 × (404 - 160)) = (163.5, 282), exactly half of the
// double-density point.
CGPoint DGLevelSelectionLandLayer::layoutPoint(CGPoint tablet, CGPoint phone) const {
    if (tablet_) return tablet;
    return _retinaScaleSize == 1.0f ? phone : CGPointMake(phone.x - 240, phone.y - 160);
}

CGPoint DGLevelSelectionLandLayer::endlessRoadCorner() const {
    // Its top-left corner, under the place the arrow points at once the land is done.
    return layoutPoint(CGPointMake(855, 215), CGPointMake(787, 165));
}

// Where the arrow stands when the arrow index is -1. On both layouts it is (75, 33) from the
// Endless road's top-left corner.
CGPoint DGLevelSelectionLandLayer::endlessArrowPoint() const {
    return layoutPoint(CGPointMake(930, 248), CGPointMake(862, 198));
}

// Looks up frames already loaded from the land's sheet (or the locked sheet). Callers check the
// result for null.
OWSprite* DGLevelSelectionLandLayer::frameSprite(const std::string& name) const {
    return OWSprite::spriteWithSpriteFrameName(name);
}

// Level n's menu is tagged n + 15 (16..23). The result is that menu's first DGMenuItemScale child,
// or nullptr when the menu or its children are missing.
DGMenuItemScale* DGLevelSelectionLandLayer::levelItem(int32_t n) const {
    OWNode* menu = getChildByTag(n + 15);
    if (!menu || !menu->children()) return nullptr;
    for (OWNode* c : owEach<OWNode>(menu->children()))
        if (auto* item = dynamic_cast<DGMenuItemScale*>(c)) return item;
    return nullptr;
}

// A sender that is not a menu item is ignored.
void DGLevelSelectionLandLayer::disableSender(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
}

// ================================================================ building

void DGLevelSelectionLandLayer::loadLevelSelectionResAsync(OWObject*) {
    // The flag keeps a second texture callback from building the screen twice.
    if (built_) return;
    built_ = true;
    buildStaticParts();
}

void DGLevelSelectionLandLayer::buildStaticParts() {
    // Sheet, batch node and background.
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(tablet_ ? kTabletSheet : kPhoneSheet);
    // The sheet must be in the frame cache before the first frameSprite call below, and the batch
    // draws from the texture the async load fetched.
    _levelSelectionBatchNode = OWSpriteBatchNode::batchNodeWithFile(tablet_ ? kTabletTexture : kPhoneTexture, 42);
    if (_levelSelectionBatchNode) {
        addChild(_levelSelectionBatchNode, 1, kTagBatch);
        if (OWSprite* bg = frameSprite(tablet_ ? "LevelSelectionLand.png" : "LevelSelectionLand_iPhone.png")) {
            const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
            bg->setPositionInPixels(CGPointMake(win.width / 2, win.height / 2));
            _levelSelectionBatchNode->addChild(bg, 1, kTagBackground);
        }
    }

    // Back, bottom left.
    if (auto* back = OWMenuItemSprite::itemFromNormalSprite(frameSprite("BackOn.png"), frameSprite("BackOff.png"),
                                                            frameSprite("BackOn.png"), this,
                                                            sel(&DGLevelSelectionLandLayer::menuBackToMenuSceneCallback))) {
        // With anchor (0, 1) the given point is the button's top-left corner.
        back->setAnchorPoint(CGPointMake(0, 1));
        DGLand::addItemMenu(this, back, layoutPoint(CGPointMake(12, 94), CGPointMake(12, 104)), 2, kTagBack);
    }

    // The Endless road, under the place the arrow points at once the land is done.
    const bool endlessLocked = _userProfileDoc && _userProfileDoc->data() && _userProfileDoc->data()->isEndlessSpotLock();
    const char* roadOn = endlessLocked ? "EndlessRoadLockOn.png" : "EndlessRoadUnlockOn.png";
    const char* roadOff = endlessLocked ? "EndlessRoadLockOff.png" : "EndlessRoadUnlockOff.png";
    // The callback is chosen once, here. A road unlocked later keeps its tip callback until the
    // screen is rebuilt.
    if (auto* road = OWMenuItemSprite::itemFromNormalSprite(
            frameSprite(roadOn), frameSprite(roadOff), frameSprite(roadOn), this,
            endlessLocked ? sel(&DGLevelSelectionLandLayer::endlessSpotTipMenuSceneCallback)
                          : sel(&DGLevelSelectionLandLayer::enterEndlessSceneCallback))) {
        road->setAnchorPoint(CGPointMake(0, 1));
        DGLand::addItemMenu(this, road, endlessRoadCorner(), 2, kTagEndlessRoad);
    }

    // The carrots come before the arrow, because buildArrow finds its target through the level
    // menu's tag n + 15.
    for (int32_t n = 1; n <= 8; ++n) buildLevelButton(n);
    buildArrow();
    buildTimeSpot();
    buildZen();
    buildBoss();

    OWSceneGame::createMenuButton("lovethisapp.png", layoutPoint(CGPointMake(100, 716), CGPointMake(90, 598)),
                                  sel(&DGLevelSelectionLandLayer::loveThisAppCallback), this, kTagRateButton, 10, this,
                                  0.1f, nullptr, true, tablet_ ? 1.0f : 0.9f, true);
    // Each frame the title takes the scale of the duck that is showing. The duck callbacks stop
    // and restart this timer around each turn.
    schedule(timer(&DGLevelSelectionLandLayer::checkBossSpotTitleScale), 1.0f / 60);
}

void DGLevelSelectionLandLayer::buildLevelButton(int32_t n) {
    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    // Level 8 has the big carrot, which also gets a larger drop v and a taller arrow.
    OWSprite* image = frameSprite(n == 8 ? "BigCarrotLevel.png" : "Carrot.png");
    if (!image) return;
    char name[32];
    std::snprintf(name, sizeof name, "%d.png", static_cast<int>(n));
    // The level's number is centred on the carrot picture, as its child.
    if (OWSprite* number = frameSprite(name)) {
        const CGSize s = image->contentSize();
        number->setPosition(CGPointMake(s.width / 2, s.height / 2));
        image->addChild(number, 1);
    }
    DGMenuItemScale* item = DGMenuItemScale::itemFromNormalSprite(
        image, nullptr, this, sel(&DGLevelSelectionLandLayer::selectedCarrotCallback), kDGSoundTable[1]);
    if (!item) return;
    // The level number rides on the item into selectedCarrotCallback.
    item->setCurrentIndex(static_cast<uint8_t>(n));
    item->setAnchorPoint(CGPointMake(0.5f, 0.15f));

    // The small phone shows the double-density phone's map at half size about
    // the window's centre: a place moves with the map (layoutPoint), so every
    // carrot stands on the road on both phones.
    const LevelPlace& place = kLevelPlaces[n - 1];
    const CGPoint entry = layoutPoint(place.tablet, place.phone);
    const float u = 0, v = n == 8 ? 60 : 40;
    const CGSize wh = item->contentSizeInPixels();
    // The menu's point is the entry moved right by half the item's width and down by half its
    // height plus v. For example, an item 100 x 120 pixels at tablet level 1's (325, 675) lands at
    // (375, 675 - 60 - 40) = (375, 575).
    const CGPoint at = CGPointMake(entry.x + wh.width / 2 - u, entry.y - wh.height / 2 - v);
    const bool phone8 = !tablet_ && n == 8;
    // On phones, level 8's menu and its lock or board sit above the arrow (z 6). The menu does so
    // only on the double-density phone, but the lock or board does on every phone (z 7).
    const int32_t menuZ = phone8 && _retinaScaleSize == 1.0f ? 6 : 2;
    const int32_t decorZ = phone8 ? 7 : 3;
    // Tag n + 15 is how levelItem, buildArrow and setLevelMenusEnabled find this menu.
    DGLand::addItemMenu(this, item, at, menuZ, n + 15);

    // Lock or score board, beside the button's top right.
    CGPoint corner = CGPointMake(at.x + wh.width / 2 - 6, at.y + wh.height * 0.85f + 6);
    const bool locked = !data || data->getLevelLockStatus(n);
    // With no profile every level is locked. A locked item never joins _menuArray, so
    // setLevelMenusEnabled reaches it only through its menu.
    if (locked) {
        if (OWSprite* lock = frameSprite(n == 8 ? "MiddleLock.png" : "SmallLock.png")) {
            lock->setAnchorPoint(CGPointMake(0, 1));
            lock->setPositionInPixels(corner);
            // The lock and the board share tag n + 39, and a level only ever gets one of them.
            addChild(lock, decorZ, n + 39);
        }
        return;
    }
    // Only unlocked items join the array the locked dialog switches off.
    if (_menuArray) _menuArray->addObject(item);
    // A board shows a result: a best score, a finished level's stars or a
    // level under way. A level never played has none, whether its file holds
    // the new profile's 0 or "none" (-1).
    const bool played = data->getScoreAtLevel(n) > 0 || data->getStarCountAtLevel(n) != -1 ||
                        data->getStageProgressAtLevel(n) != -1;
    // A score of -1 means no board at all, even when stars or progress are recorded.
    if (data->getScoreAtLevel(n) == -1 || !played) return;
    OWSprite* board = frameSprite("LevelScoreBgNormal.png");
    if (!board) return;
    board->setAnchorPoint(CGPointMake(0, 1));
    if (!tablet_) {
        // The phones' map is tighter than the tablet's (and their cards a
        // little narrower): level 3's card stands left of its carrot, leaving
        // the right-hand side to the duck's walk, lifted over the carrot's
        // number to the height of level 4's card beside it and stopping short
        // of the arrow over level 3; level 8's card stands above the Endless
        // road, clear of its sign and left of the arrow that points at the
        // road once the land is done.
        const CGSize card = board->contentSizeInPixels();
        if (n == 3) {
            const OWSprite* arrow = frameSprite("LevelArrow.png");
            const float arrowHalf = arrow ? arrow->contentSizeInPixels().width * 0.7f / 2 : 21;
            // The card's right edge stops 2 pixels left of the arrow's half-width, which is 0.7 of
            // its frame width halved, or 21 when the frame is missing.
            corner.x = at.x - arrowHalf - 2 - card.width;
            // Level 4's card stands at its carrot's top (the same picture as this one's).
            const LevelPlace& four = kLevelPlaces[3];
            // The same formula as corner.y, applied to level 4's entry. With level 4's phone y of
            // 424 this gives 424 - h/2 - 40 + 0.85h + 6 = 390 + 0.35h, where h is the shared
            // carrot height.
            corner.y = layoutPoint(four.tablet, four.phone).y - wh.height / 2 - v + wh.height * 0.85f + 6;
        }
        if (n == 8) {
            // The card hangs down from its corner, so its bottom edge stays at least 6 pixels
            // above the road's top.
            corner.y = std::max(corner.y, endlessRoadCorner().y + 6 + card.height);
            if (OWSprite* arrow = frameSprite("LevelArrow.png")) {
                const float arrowLeft = endlessArrowPoint().x - arrow->contentSizeInPixels().width * 0.7f / 2;
                // The card's right edge stays at least 4 pixels left of the arrow's left edge,
                // measured at the 0.7 scale buildArrow uses for the Endless point.
                corner.x = std::min(corner.x, arrowLeft - 4 - card.width);
            }
        }
    }
    board->setPositionInPixels(corner);
    addChild(board, decorZ, n + 39);
    const float top = board->contentSizeInPixels().height;

    // With -1 there are no stars. Otherwise the first `stars` of the three are full, so 0 shows
    // three blanks and any count of 3 or more shows three full.
    const int32_t stars = data->getStarCountAtLevel(n);
    if (stars != -1)
        for (int32_t i = 0; i < 3; ++i)
            if (OWSprite* star = frameSprite(i < stars ? "SmallStarFull.png" : "SmallStarBlank.png")) {
                star->setAnchorPoint(CGPointMake(0, 1));
                // Stars sit 29 pixels apart from x 30 (30, 59, 88), hanging 43 pixels below the
                // board's top. Their tags are 1 to 3, and the score label's tag is 4.
                star->setPositionInPixels(CGPointMake(30 + 29.0f * i, top - 43));
                board->addChild(star, 1, 1 + i);
            }
    char score[24];
    std::snprintf(score, sizeof score, "%d", static_cast<int>(data->getScoreAtLevel(n)));
    if (OWLabelBMFont* label = OWLabelBMFont::labelWithString(score, "SweetNumber17White.fnt")) {
        label->setColor(owColor3B{115, 65, 29});
        label->setPositionInPixels(CGPointMake(72, top - 25));
        board->addChild(label, 1, 4);
    }

    // The bunny runs along a 75-pixel track as the level advances.
    int32_t progress = data->getStageProgressAtLevel(n);
    // A level with no recorded progress that the arrow points at gets its bunny at the start of
    // the track.
    if (progress == -1 && data->arrowIndex() == n) progress = 0;
    if (progress == -1) return;
    const int32_t stages = kStagesPerLevel[n - 1], total = stages + kBossStagesPerLevel[n - 1];
    // A passed boss status counts every regular stage as done, and the boss stages then add their
    // share of the track.
    if (data->getProgressBossStatus(n)) progress += stages;
    // The bunny starts at x 30 and covers 75 pixels over all stages. For example, progress 4 of a
    // total 12 gives 30 + 4 × 75 / 12 = 55.
    float x = 30 + static_cast<float>(progress) * 75.0f / static_cast<float>(total), y = top + 18;
    // Phones shift the bunny 37 pixels left and 57 down from the tablet placement.
    if (!tablet_) x -= 37, y -= 57;
    OWSceneGame::createAnimationSprite("BunnyRun%d.png", "BunnyRun1.png", 9, board, CGPointMake(0.5f, 0.5f),
                                       CGPointMake(x, y), 0.08f, 2, kTagBunny, 1.0f);
}

void DGLevelSelectionLandLayer::buildArrow() {
    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    // Without a profile the arrow points at level 1.
    const int32_t index = data ? data->arrowIndex() : 1;
    CGPoint at;
    float scale = 0.7f;
    if (index >= 1 && index <= 8) {
        OWNode* target = getChildByTag(index + 15);
        if (!target) return;
        float height = 125;
        // Level 8's arrow is drawn at full scale and 145 pixels up. On phones, level 2's arrow
        // sits lower, at 117 pixels.
        if (index > 7) scale = 1.0f, height = 145;
        else if (!tablet_ && index == 2) height = 117;
        at = CGPointMake(target->positionInPixels().x, target->positionInPixels().y + height);
    } else if (index == -1) {
        at = endlessArrowPoint();
    } else {
        // Any index other than 1..8 or -1 leaves the screen without an arrow.
        return;  // no current level to point at
    }
    OWSprite* arrow = frameSprite("LevelArrow.png");
    if (!arrow) return;
    arrow->setScale(scale);
    arrow->setPositionInPixels(at);
    const float bob = tablet_ ? -10.0f : -5.0f;
    OWMoveBy* down = OWMoveBy::actionWithDuration(0.3, CGPointMake(0, bob));
    // The same move is played and then reversed, 0.3 s each, so the arrow bobs 10 pixels on
    // tablets and 5 on phones and always comes back to its start.
    arrow->runAction(OWRepeatForever::actionWithAction(
        static_cast<OWActionInterval*>(OWSequence::actions(down, down->reverse()))));
    // z 6 keeps the arrow over the level menus (z 2), except for a phone's level 8 pieces.
    addChild(arrow, 6, kTagArrow);
}

void DGLevelSelectionLandLayer::buildTimeSpot() {
    DGMenuItemScale* flower =
        DGMenuItemScale::itemFromNormalSprite(frameSprite("TimeSpotFlower.png"), nullptr, this,
                                              sel(&DGLevelSelectionLandLayer::timeChallengeCallback), kDGSoundTable[1]);
    if (!flower) return;
    flower->setAnchorPoint(CGPointMake(0.5f, 0.15f));
    // The flower joins the array whether or not Time Spot is locked, so the locked dialog switches
    // it off too.
    if (_menuArray) _menuArray->addObject(flower);
    const CGSize s = flower->contentSize();
    _flowerEyeOpen = frameSprite("TimeSpotFlowerEyeOpen.png");
    _flowerEyeClose = frameSprite("TimeSpotFlowerEyeClose.png");
    if (_flowerEyeOpen) {
        _flowerEyeOpen->setPosition(CGPointMake(s.width / 2, s.height / 2));
        flower->addChild(_flowerEyeOpen, 1, kTagFlowerEyeOpen);
    }
    if (_flowerEyeClose) {
        _flowerEyeClose->setPosition(CGPointMake(s.width / 2, s.height / 2));
        // Both eyes sit centred on the flower, and the blink timer only swaps which of them is
        // visible.
        _flowerEyeClose->setVisible(false);
        flower->addChild(_flowerEyeClose, 1, kTagFlowerEyeClose);
    }
    DGLand::addItemMenu(this, flower, layoutPoint(CGPointMake(905, 270), CGPointMake(120, 360)), 2, kTagTimeSpot);
    _2secTimeCount = 0;
    // The first blink comes 1.8 s after the flower appears.
    _eyeAnimTimeCount = 1.8f;
    _02secTimeCount = 0;
    _eyeAnimTwoCount = 0;
    schedule(timer(&DGLevelSelectionLandLayer::timeSpotFlowerEyeAnim), 1.0f / 60);
}

void DGLevelSelectionLandLayer::buildZen() {
    DGMenuItemScale* zen = DGMenuItemScale::itemFromNormalSprite(
        frameSprite("ZenSpot.png"), nullptr, this, sel(&DGLevelSelectionLandLayer::menuZenSpotCallback), "NewRecord.wav");
    if (!zen) return;
    zen->setAnchorPoint(CGPointMake(0.5f, 0.15f));
    DGLand::addItemMenu(this, zen, layoutPoint(CGPointMake(150, 150), CGPointMake(240, 80)), 5, kTagZen);
    // 16 pixels on tablets and the double-density phone, 32 on the small phone, which the layer's
    // 0.5 scale shows as 16.
    const float dx = 16 / _retinaScaleSize;
    zen->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
        OWEaseOut::actionWithAction(OWMoveBy::actionWithDuration(2.0, CGPointMake(dx, 0)), 1.2f),
        OWEaseOut::actionWithAction(OWMoveBy::actionWithDuration(2.0, CGPointMake(-dx, 0)), 1.2f)))));
}

void DGLevelSelectionLandLayer::buildBoss() {
    // The duck walks to the left and back on the grass right of the road;
    // its ribbon over it on a tablet, under it on the phones' tighter map,
    // where the road bends close by above it. Neither ever lies on the road.
    const CGPoint at = layoutPoint(CGPointMake(940, 440), CGPointMake(895, 330));
    _bossSpotTitleSprite = frameSprite("BossSpotDuckTitle.png");
    if (_bossSpotTitleSprite) {
        _bossSpotTitleSprite->setAnchorPoint(CGPointMake(0.5f, 0.15f));
        // The title's foot is 100 pixels above the duck on tablets and 62 below it on phones.
        _bossSpotTitleSprite->setPositionInPixels(CGPointMake(at.x, at.y + (tablet_ ? 100 : -62)));
        addChild(_bossSpotTitleSprite, 4, kTagBossTitle);
    }
    _bossSpotMenuItem = DGMenuItemScale::itemFromNormalSprite(
        frameSprite("BossSpotDuck.png"), nullptr, this, sel(&DGLevelSelectionLandLayer::menuBossSpotCallback), "DuckToy.wav");
    _bossSpotMenuItemReverse =
        DGMenuItemScale::itemFromNormalSprite(frameSprite("BossSpotDuckReverse.png"), nullptr, this,
                                              sel(&DGLevelSelectionLandLayer::menuBossSpotCallback), "DuckToy.wav");
    // Both pictures are needed to turn the duck. If either is missing neither is kept, and the
    // title timer then does nothing.
    if (!_bossSpotMenuItem || !_bossSpotMenuItemReverse) {
        _bossSpotMenuItem = _bossSpotMenuItemReverse = nullptr;
        return;
    }
    _bossSpotMenuItem->setAnchorPoint(CGPointMake(0.5f, 0.15f));
    _bossSpotMenuItemReverse->setAnchorPoint(CGPointMake(0.5f, 0.15f));
    // The reverse duck starts mirrored, hidden and disabled, below the front one (z 3 against z
    // 5).
    _bossSpotMenuItemReverse->setScaleX(-1);
    _bossSpotMenuItemReverse->setVisible(false);
    _bossSpotMenuItemReverse->setIsEnabled(false);
    DGLand::addItemMenu(this, _bossSpotMenuItem, at, 5, kTagBoss);
    DGLand::addItemMenu(this, _bossSpotMenuItemReverse, at, 3, kTagBossReverse);

    // The walk is 35 pixels on the double-density phone and 70 elsewhere; the small phone's 0.5
    // layer scale shows its 70 as 35.
    const float d = !tablet_ && _retinaScaleSize == 1.0f ? 35.0f : 70.0f;
    auto move = [](float by) { return OWMoveBy::actionWithDuration(3.0, CGPointMake(by, 0)); };
    auto forever = [](OWFiniteTimeAction* seq) {
        return OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(seq));
    };
    // The title walks the same distances and waits 0.3 s where the ducks turn, so all three repeat
    // every 6.6 s and stay in step.
    if (_bossSpotTitleSprite)
        _bossSpotTitleSprite->runAction(forever(OWSequence::actions(move(-d), OWDelayTime::actionWithDuration(0.3),
                                                                    move(d), OWDelayTime::actionWithDuration(0.3))));
    const OWSelectorCallFuncN swap = sel(&DGLevelSelectionLandLayer::handleDuckVisableCallBack);
    const OWSelectorCallFuncN swapReverse = sel(&DGLevelSelectionLandLayer::handleDuckReverseVisableCallBack);
    // At each end of the walk the ducks are switched off and the title stops following the duck's
    // scale. The shown duck is then squashed through zero by the 0.3 s scaleX tween, and the swap
    // callback toggles the duck's visibility. Only the front duck's callback restarts the title
    // timer.
    _bossSpotMenuItem->runAction(forever(OWSequence::actions(
        move(-d), OWCallFunc::actionWithTarget(this, call(&DGLevelSelectionLandLayer::stopTitleScaleAction)),
        OWActionTween::actionWithDuration(0.3, "scaleX", 1, -1), OWCallFuncN::actionWithTarget(this, swap), move(d),
        OWCallFunc::actionWithTarget(this, call(&DGLevelSelectionLandLayer::stopTitleScaleAction)),
        OWActionTween::actionWithDuration(0.3, "scaleX", -1, 1), OWCallFuncN::actionWithTarget(this, swap))));
    // The same timing as the front duck, with the opposite tweens. Each duck toggles once per
    // turn, so after every turn exactly one of them shows and takes taps.
    _bossSpotMenuItemReverse->runAction(forever(OWSequence::actions(
        move(-d), OWCallFunc::actionWithTarget(this, call(&DGLevelSelectionLandLayer::stopMenuHandle)),
        OWActionTween::actionWithDuration(0.3, "scaleX", -1, 1), OWCallFuncN::actionWithTarget(this, swapReverse),
        move(d), OWCallFunc::actionWithTarget(this, call(&DGLevelSelectionLandLayer::stopMenuHandle)),
        OWActionTween::actionWithDuration(0.3, "scaleX", 1, -1), OWCallFuncN::actionWithTarget(this, swapReverse))));
}

// ================================================================ timers and the duck

void DGLevelSelectionLandLayer::timeSpotFlowerEyeAnim(owSeconds dt) {
    // The eye stays open until the wait runs out. The eye is then closed from 0.04 s to 0.09 s
    // into the blink and opens again after that. Two blinks come 0.5 s apart before the 1.8 s wait
    // starts again. Traced from the start: the first close runs from 1.84 s to 1.89 s, and the
    // second from 2.43 s to 2.48 s.
    _2secTimeCount += static_cast<float>(dt);
    if (_2secTimeCount < _eyeAnimTimeCount) return;
    _02secTimeCount += static_cast<float>(dt);
    if (_02secTimeCount >= 0.04f && _02secTimeCount < 0.09f) {
        if (_flowerEyeOpen) _flowerEyeOpen->setVisible(false);
        if (_flowerEyeClose) _flowerEyeClose->setVisible(true);
    } else if (_02secTimeCount >= 0.09f) {
        if (_flowerEyeOpen) _flowerEyeOpen->setVisible(true);
        if (_flowerEyeClose) _flowerEyeClose->setVisible(false);
        _02secTimeCount = 0;
        _2secTimeCount = 0;
        _eyeAnimTimeCount = 0.5f;
        if (++_eyeAnimTwoCount >= 2) {
            _eyeAnimTimeCount = 1.8f;
            _2secTimeCount = 0;
            _eyeAnimTwoCount = 0;
        }
    }
}

// Copies the shown duck's scale onto the title each frame, and does nothing while any of the three
// is missing.
void DGLevelSelectionLandLayer::checkBossSpotTitleScale(owSeconds) {
    if (!_bossSpotTitleSprite || !_bossSpotMenuItem || !_bossSpotMenuItemReverse) return;
    DGMenuItemScale* shown = _bossSpotMenuItem->visible() ? _bossSpotMenuItem : _bossSpotMenuItemReverse;
    _bossSpotTitleSprite->setScale(shown->scale());
}

void DGLevelSelectionLandLayer::stopMenuHandle() {
    if (_bossSpotMenuItem) _bossSpotMenuItem->setIsEnabled(false);
    if (_bossSpotMenuItemReverse) _bossSpotMenuItemReverse->setIsEnabled(false);
}

// The timer is restarted only by handleDuckVisableCallBack, so after a boss tap the title stops
// following the duck.
void DGLevelSelectionLandLayer::stopTitleScaleAction() {
    stopMenuHandle();
    unschedule(timer(&DGLevelSelectionLandLayer::checkBossSpotTitleScale));
}

void DGLevelSelectionLandLayer::handleDuckVisableCallBack(OWObject* sender) {
    schedule(timer(&DGLevelSelectionLandLayer::checkBossSpotTitleScale), 1.0f / 60);
    handleDuckReverseVisableCallBack(sender);
}

// Toggles the duck, takes taps only while it shows, and resets the tween's scale to 1. A sender
// that is not a menu item is ignored.
void DGLevelSelectionLandLayer::handleDuckReverseVisableCallBack(OWObject* sender) {
    auto* duck = dynamic_cast<OWMenuItem*>(sender);
    if (!duck) return;
    duck->setScale(1);
    duck->setVisible(!duck->visible());
    duck->setIsEnabled(duck->visible());
}

// ================================================================ entries

void DGLevelSelectionLandLayer::selectedCarrotCallback(OWObject* sender) {
    auto* item = dynamic_cast<DGMenuItemScale*>(sender);
    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    // With no profile a carrot tap does nothing, and a locked level is turned away here, even
    // though its item still takes taps.
    if (!item || !data) return;
    const int32_t n = item->currentIndex();
    if (n < 1 || n > 8 || data->getLevelLockStatus(n)) return;
    // The item stays off until the stage opens or fails, so repeated taps cannot schedule the
    // transition twice.
    item->setIsEnabled(false);
    _selectedLevelIndex = n;
    // The timer removes itself on its first run, so the stage is opened once, 0.1 s after the tap.
    schedule(timer(&DGLevelSelectionLandLayer::ReplaceToSpotScene), 0.1f);
}

void DGLevelSelectionLandLayer::ReplaceToSpotScene(owSeconds) {
    unschedule(timer(&DGLevelSelectionLandLayer::ReplaceToSpotScene));
    // If the stage cannot open, only the carrot comes back on. openStage has already stopped the
    // music.
    if (DGLand::openStage(_simpleAudioEngine, _selectedLevelIndex, kDGPlayTypeClassic, "Classic Spot")) return;
    if (DGMenuItemScale* item = levelItem(_selectedLevelIndex)) item->setIsEnabled(true);
}

void DGLevelSelectionLandLayer::menuBackToMenuSceneCallback(OWObject* sender) {
    disableSender(sender);
    setIsTouchEnabled(false);
    DGLand::click(_simpleAudioEngine);
    // The click plays right away, and the fade back to the menu follows 0.1 s later.
    schedule(timer(&DGLevelSelectionLandLayer::ReplaceToPreScene), 0.1f);
}

void DGLevelSelectionLandLayer::ReplaceToPreScene(owSeconds) {
    unschedule(timer(&DGLevelSelectionLandLayer::ReplaceToPreScene));
    DGLand::stopMusic(_simpleAudioEngine);
    DGLand::fadeTo(DGMenuScene::node(), 0.5f);
}

void DGLevelSelectionLandLayer::timeChallengeCallback(OWObject* sender) {
    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    // With no profile Time Spot counts as locked.
    if (!data || data->isTimeSpotLock()) {
        openTimeSpotLockedDialog();
        return;
    }
    // The flower off, the music stopped, a 1 s fade to the Time Spot stage.
    auto* flower = dynamic_cast<OWMenuItem*>(sender);
    if (flower) flower->setIsEnabled(false);
    // Time Spot opens as level 0 with its own play type. The flower comes back on only when the
    // stage cannot be opened.
    if (!DGLand::openStage(_simpleAudioEngine, 0, kDGPlayTypeTimeSpot, "Time Spot") && flower) flower->setIsEnabled(true);
}

// Reaches the unlocked level items and the flower through the array, and every level menu, locked
// ones included, through its touch switch. The back, Endless, Zen, duck and rate buttons keep
// working.
void DGLevelSelectionLandLayer::setLevelMenusEnabled(bool enabled) {
    if (!_menuArray) return;
    for (OWObject* o : owEach<OWObject>(_menuArray))
        if (auto* item = dynamic_cast<OWMenuItem*>(o)) item->setIsEnabled(enabled);
    // The locked levels' menus too: the dialog lies over some of them, and a
    // tap on the dialog must not reach a level under it.
    for (int32_t n = 1; n <= 8; ++n)
        if (auto* menu = dynamic_cast<OWMenu*>(getChildByTag(n + 15))) menu->setIsTouchEnabled(enabled);
}

void DGLevelSelectionLandLayer::openTimeSpotLockedDialog() {
    // Only one dialog at a time.
    if (getChildByTag(kTagLockedDialog)) return;
    setLevelMenusEnabled(false);
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kLockedSheet);
    OWSprite* dialog = frameSprite("TimeChallengeLocked.png");
    if (!dialog) {
        // Without the dialog's picture the menus are switched back on and nothing opens.
        setLevelMenusEnabled(true);
        return;
    }
    // Near the screen's middle; on phones high enough to stay off the Zen
    // lotus below it, which takes taps while the dialog shows.
    const float scale = tablet_ ? 1.0f : 1.2f;
    const CGPoint at = layoutPoint(CGPointMake(512, 400), CGPointMake(480, 374));
    dialog->setScale(scale);
    dialog->setPositionInPixels(at);
    // The dialog, its words and its Ok all fade in from transparent over 0.1 s.
    dialog->setOpacity(0);
    dialog->runAction(OWFadeIn::actionWithDuration(0.1));
    // Above every level's pieces (a phone draws level 8's at z 7).
    addChild(dialog, 8, kTagLockedDialog);
    // What it says, in the player's language, above the button's band: the
    // title at the top, the way to open Time Spot under it.
    const CGSize d = dialog->contentSize();
    // A box height of 0 or less asks for one line, shrunk to the box's width when it is wider. For
    // example, a 400-pixel title in a 320-pixel box is drawn at 0.8. Otherwise the text wraps
    // inside the box.
    auto words = [&](const char* key, CGSize box, float size, owColor3B colour, CGPoint at, int32_t tag) {
        // The title is one line, narrowed to the dialog when it is longer;
        // the message wraps in its box.
        const bool line = box.height <= 0;
        OWLabelTTF* label = line ? OWLabelTTF::labelWithString(OWLocalizedString(key), kLockedDialogFont, size)
                                 : OWLabelTTF::labelWithString(OWLocalizedString(key), box, UITextAlignmentCenter,
                                                               kLockedDialogFont, size);
        if (!label) return;
        if (line && label->contentSize().width > box.width) label->setScale(box.width / label->contentSize().width);
        label->setColor(colour);
        label->setPosition(at);
        label->setOpacity(0);
        label->runAction(OWFadeIn::actionWithDuration(0.1));
        dialog->addChild(label, 1, tag);
    };
    // Sizes and places are shares of the dialog: the title is 13% of its height at 79% up, and the
    // message is 10% in a box 30% high, centred at 52%.
    words("TimeSpotLockedTitle", CGSizeMake(d.width * 0.8f, 0), d.height * 0.13f,
          owColor3B{226, 104, 24}, CGPointMake(d.width / 2, d.height * 0.79f), kTagLockedDialogTitle);
    words("TimeSpotLockedMessage", CGSizeMake(d.width * 0.8f, d.height * 0.3f), d.height * 0.1f,
          owColor3B{92, 52, 20}, CGPointMake(d.width / 2, d.height * 0.52f), kTagLockedDialogMessage);
    DGMenuItemScale* ok =
        DGMenuItemScale::itemFromNormalSprite(frameSprite("TimeChallengeLockedOk.png"), nullptr, this,
                                              sel(&DGLevelSelectionLandLayer::timeChallengeLockedOkCallback),
                                              kDGSoundTable[1]);
    // Without an Ok the dialog stays until a tap outside it, and the close then removes it on the
    // dialog's own delay.
    if (!ok) return;
    ok->setScale(scale);
    const float h = dialog->contentSizeInPixels().height * scale;
    // The Ok is the layer's child at z 9, above the dialog. It sits below the dialog's centre by
    // 0.3 of the dialog's scaled pixel height.
    if (OWMenu* menu = DGLand::addItemMenu(this, ok, CGPointMake(at.x, at.y - h * 0.3f), 9, kTagLockedDialogOk)) {
        menu->setOpacity(0);
        menu->runAction(OWFadeIn::actionWithDuration(0.1));
    }
}

void DGLevelSelectionLandLayer::timeChallengeLockedOkCallback(OWObject*) {
    OWNode* dialog = getChildByTag(kTagLockedDialog);
    // The tagged fade-out marks a close already under way, so a second Ok tap or an outside tap
    // does nothing.
    if (!dialog || dialog->getActionByTag(kFadeOutActionTag)) return;
    setLevelMenusEnabled(true);
    if (OWNode* menu = getChildByTag(kTagLockedDialogOk)) {
        // The Ok stops taking taps at once, and its fade's callback removes the dialog and the Ok
        // together.
        if (auto* m = dynamic_cast<OWMenu*>(menu)) m->setIsTouchEnabled(false);
        menu->runAction(OWSequence::actions(
            OWFadeOut::actionWithDuration(0.1),
            OWCallFunc::actionWithTarget(this, call(&DGLevelSelectionLandLayer::timeChallengeLockedDialogFadeoutCallback))));
    }
    OWAction* out = OWFadeOut::actionWithDuration(0.1);
    out->setTag(kFadeOutActionTag);
    dialog->runAction(out);
    for (int32_t tag : {kTagLockedDialogTitle, kTagLockedDialogMessage})
        if (OWNode* words = dialog->getChildByTag(tag)) words->runAction(OWFadeOut::actionWithDuration(0.1));
    // With no Ok menu, the dialog removes itself through the same callback once its 0.1 s fade is
    // over.
    if (!getChildByTag(kTagLockedDialogOk))
        dialog->runAction(OWSequence::actions(
            OWDelayTime::actionWithDuration(0.1),
            OWCallFunc::actionWithTarget(this, call(&DGLevelSelectionLandLayer::timeChallengeLockedDialogFadeoutCallback))));
}

void DGLevelSelectionLandLayer::timeChallengeLockedDialogFadeoutCallback() {
    removeChildByTag(kTagLockedDialog, true);
    removeChildByTag(kTagLockedDialogOk, true);
}

void DGLevelSelectionLandLayer::owTouchesEnded(const UITouchSet& touches, UIEvent*) {
    OWNode* dialog = getChildByTag(kTagLockedDialog);
    // Taps matter here only while the locked dialog shows.
    if (!dialog || touches.empty() || !touches.front()) return;
    const CGPoint p = convertTouchToNodeSpace(touches.front());
    const CGSize s = dialog->contentSize();
    const CGPoint c = dialog->position();
    // A tap outside the dialog's unscaled content rectangle, centred on its position, closes the
    // dialog as the Ok would.
    if (!CGRectContainsPoint(CGRectMake(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height), p))
        timeChallengeLockedOkCallback(nullptr);
}

void DGLevelSelectionLandLayer::menuZenSpotCallback(OWObject* sender) {
    disableSender(sender);
    setIsTouchEnabled(false);
    DGLand::stopMusic(_simpleAudioEngine);
    // Zen Spot opens the spot menu with type 1, and the boss opens it with type 2.
    DGLand::fadeTo(DGZenAndBossSpotMenuScene::initWithType(1), 1.0f);
}

void DGLevelSelectionLandLayer::menuBossSpotCallback(OWObject*) {
    // Both ducks and the title stand still.
    stopTitleScaleAction();
    for (DGMenuItemScale* duck : {_bossSpotMenuItem, _bossSpotMenuItemReverse})
        if (duck) duck->stopAllActions();
    if (_bossSpotTitleSprite) {
        _bossSpotTitleSprite->stopAllActions();
        _bossSpotTitleSprite->setScale(1.0f);
    }
    setIsTouchEnabled(false);
    DGLand::stopMusic(_simpleAudioEngine);
    DGLand::fadeTo(DGZenAndBossSpotMenuScene::initWithType(2), 1.0f);
}

void DGLevelSelectionLandLayer::enterEndlessSceneCallback(OWObject* sender) {
    disableSender(sender);
    setIsTouchEnabled(false);
    DGLand::click(_simpleAudioEngine);
    // The music goes on into the Endless menu.
    DGLand::fadeTo(DGEndlessScene::node(), 1.0f);
}

void DGLevelSelectionLandLayer::endlessSpotTipMenuSceneCallback(OWObject*) {
    // Only one tip at a time: a tap while one shows does nothing, not even the click.
    if (getChildByTag(kTagEndlessTip)) return;
    DGLand::click(_simpleAudioEngine);
    OWSprite* tip = OWSprite::spriteWithFile("EndlessSpotTip.png");
    if (!tip) return;
    tip->setScale(0.9f);
    tip->setPositionInPixels(layoutPoint(CGPointMake(760, 330), CGPointMake(700, 290)));
    addChild(tip, 10, kTagEndlessTip);
    // The tip grows elastically from 0.9 to 1.0 on tablets (1.2 on phones), stays 1.2 s, fades for
    // 0.3 s and is then removed by afterDialogFadeOut.
    tip->runAction(OWSequence::actions(
        OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.5, tablet_ ? 1.0f : 1.2f)),
        OWDelayTime::actionWithDuration(1.2), OWFadeOut::actionWithDuration(0.3),
        OWCallFuncN::actionWithTarget(this, sel(&DGLevelSelectionLandLayer::afterDialogFadeOut))));
}

void DGLevelSelectionLandLayer::afterDialogFadeOut(OWObject* sender) {
    // Removes whatever node ran the action, along with its actions.
    if (auto* n = dynamic_cast<OWNode*>(sender)) n->removeFromParentAndCleanup(true);
}

void DGLevelSelectionLandLayer::loveThisAppCallback(OWObject*) {
    UIAlertView* alert = UIAlertView::alertWithTitle(OWLocalizedString("LoveThisAppTitle"),
                                                     OWLocalizedString("LoveThisAppMessage"), this,
                                                     OWLocalizedString("QuillhavenNoThanks"),
                                                     {OWLocalizedString("QuillhavenRateNow")});
    if (!alert) return;
    // The tag is how alertView tells the rate alert apart. The layer is its delegate until the
    // destructor clears it.
    alert->setTag(kTagAlertRate);
    alert->show();
}

void DGLevelSelectionLandLayer::alertView(UIAlertView* alert, int32_t buttonIndex) {
    // The alert has one button besides "no thanks", at index 1, and only that button opens the
    // review page.
    if (alert && alert->tag() == kTagAlertRate && buttonIndex == 1) Quillhaven::openReviewPage();
}
