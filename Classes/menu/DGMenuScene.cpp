/*
 * Runs the main menu: a scene that holds one layer, and the layer that builds the garden, the
 * buttons, the promotion banner and the score, about, land and shop overlays. On a first showing
 * whose sheets are not cached yet, init puts up a sky-only curtain; the scene's first visit posts
 * firstFramePresented, which starts two async sheet loads, and the second sheetLoaded builds the
 * intro. Overlays go through frozenCurrentStage on opening and unfrozenCurrentStage on closing.
 * These pause the bird, the rays and the title and switch off every menu, while frozen_ tells
 * late-made buttons and callbacks to stay off. The banner's up or down state (m_isHugeBannerShow)
 * decides whether the right-hand menus take taps and which way the tab's arrow points.
 */
#include "DGMenuScene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "AppHubScene.h"
#include "DGBirdExSprite.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGFormat.h"
#include "DGGreenValleyScene.h"
#include "DGLandShared.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuItemScale.h"
#include "DGMultiplayerScene.h"
#include "DGOpenLink.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "DGWebService.h"
#include "GameKitHelper.h"
#include "GameSoundManager.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "OWAnalytics.h"
#include "OWDirector.h"
#include "OWLabelTTF.h"
#include "OWLayer.h"
#include "OWLocalizedStrings.h"
#include "OWRGBAProtocol.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWPaths.h"
#include "OWRunLoop.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "OWUserDefaults.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertViewQuick.h"

namespace {

// The right-hand menus' look while the banner holds them.
constexpr uint8_t kRightMenuDimmedOpacity = 110;

// Turns a one-argument member function of a derived class into the framework's node-callback
// pointer type, so the button tables below can name DGMenuLayer methods directly; the target
// passed beside it must be an object of that class for the call to be valid.
template <class T>
OWSelectorCallFuncN sel(void (T::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}
// The same for callbacks without arguments, used as the OWCallFunc step that ends an action
// sequence.
template <class T>
OWSelectorCallFunc call(void (T::*m)()) {
    return static_cast<OWSelectorCallFunc>(m);
}

// The action tag of a dialog's fade-out, so that a second close does nothing.
constexpr int32_t kFadeOutActionTag = 0x0D1A;

// Returns the first entry of the preferred-language list stored under "AppleLanguages", or an
// empty string when the key is missing or its list is empty; the video link and the banner's
// analytics label are built from it.
std::string firstLanguage() {
    auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    return languages && !languages->elements().empty() ? languages->elements().front().stringValue() : "";
}

// True only for an existing regular file: a directory, or a path stat cannot reach, counts as
// missing, and makeBanner then falls back to the bundled banner image.
bool fileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The tap sound, played by hand in the callbacks of items made without a sound of their own
// (banner, its close button and tab, the shop's close).
void clickOnce() { GameSoundManager::playEffectEx(kDGSoundTable[1], 1.0f, 0.0f, 1.0f); }

}  // namespace

// ================================================================ scene

DGMenuScene* DGMenuScene::node() {
    return owMake(new DGMenuScene, [](DGMenuScene* s) { return s->init(); });
}

bool DGMenuScene::init() {
    if (!OWScene::init()) return false;
    DGMenuLayer* layer = DGMenuLayer::node();
    if (!layer) return false;
    // On phones the layer, laid out in tablet-sized layout pixels, is scaled from its bottom-left
    // corner by the retina factor and shifted by (-28, -40) layout pixels times that factor; with
    // f = 2 it moves by (-56, -80) pixels.
    if (!DGMenuLayout::isTablet()) {
        const float f = DGMenuLayout::retinaScaleSize();
        layer->setAnchorPoint(CGPointZero);
        layer->setPositionInPixels(CGPointMake(-28 * f, -40 * f));
        layer->setScale(f);
    }
    // layer() finds it again by this tag, and visit uses that to tell it of its first frame.
    addChild(layer, 1, kTagLayer);
    return true;
}

namespace {
// One handler shared by every menu scene, held in a function-local static so it exists before any
// scene does; setFirstFrameHandler fills it and the next scene to draw takes and runs it once.
std::function<void()>& firstFrameHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

// A handler set here replaces any earlier one that has not run yet.
void DGMenuScene::setFirstFrameHandler(std::function<void()> handler) { firstFrameHandler() = std::move(handler); }

void DGMenuScene::visit() {
    OWScene::visit();
    // The frame is presented when the director's drawing returns: the
    // handler, then the layer, hear of it after that.
    if (std::function<void()> handler = std::exchange(firstFrameHandler(), nullptr))
        OWRunLoop::mainRunLoop()->performOnMainThread(std::move(handler));
    // framePresented_ lets each scene tell its layer only once; self is held by reference count so
    // the scene outlives the posted call, and the layer is looked up again when it runs, since by
    // then it may be gone.
    if (!std::exchange(framePresented_, true)) {
        OWRef<DGMenuScene> self = this;
        OWRunLoop::mainRunLoop()->performOnMainThread([self] {
            if (DGMenuLayer* l = self->layer()) l->firstFramePresented();
        });
    }
}

// Null when no child carries kTagLayer or that child is not a DGMenuLayer.
DGMenuLayer* DGMenuScene::layer() const { return dynamic_cast<DGMenuLayer*>(getChildByTag(kTagLayer)); }

// ================================================================ layer set-up

DGMenuLayer* DGMenuLayer::node() {
    return owMake(new DGMenuLayer, [](DGMenuLayer* l) { return l->init(); });
}

bool DGMenuLayer::init() {
    if (!OWLayer::init()) return false;
    // Cached here for rightHandPoint, the banner offset, the hub badge and the link board's slide,
    // all of which branch on whether it equals 1.
    _retinaScaleSize = DGMenuLayout::retinaScaleSize();
    // A score whose submission failed earlier is sent again.
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        app && GameKitHelper::sharedGameKitHelper()->isAuthenticated())
        app->checkUnsubmitScore();
    setIsTouchEnabled(true);
    _isMenuBoardOpen = false;

    // Called with zero, it either starts the music now or keeps rescheduling itself each frame
    // until the sound manager's setup has ended.
    startMusicWhenSoundIsReady(0);

    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // Without an app delegate every showing counts as the first; the flag set below sends later
    // menus of the same run down the finished-garden branch.
    const bool firstShowing = !app || !app->isMenuSceneLoaded();
    if (firstShowing) {
        if (app) app->setIsMenuSceneLoaded(true);
        // Right after launch the two sheets are not loaded yet: the window
        // shows the curtain's sky at once; its title follows, and the sheets
        // load behind it, once that frame is on the screen.
        OWTextureCache* textures = OWTextureCache::sharedTextureCache();
        // With both textures cached the intro is built at once; otherwise curtainSkyOnly_ marks
        // that only the sky stands, and firstFramePresented carries on from there.
        if (textures->textureForKey(kMenuTexture) && textures->textureForKey(kSceneTexture)) {
            buildFirstShowing();
        } else {
            showWaitingCurtain();
            curtainSkyOnly_ = true;
        }
    } else {
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kMenuSheet);
        if (DGBirdExSprite* bird = DGBirdExSprite::node()) addChild(bird, 4, kTagBird);
        // The scenery's parent is the layer itself on this branch, so holdScreen's lookups under
        // _sceneBatchNode find the rays and the title directly among the layer's children.
        _sceneBatchNode = this;
        buildFinishedGarden();
        // In the order the intro makes them, so that they stack alike.
        for (int32_t tag : {kTagPlay, kTagStore, kTagScore, kTagMultiplayer}) createMainButton(tag);
        if (DGBirdExSprite* b = bird()) b->startDisplay();
        displayDapplegroveAndMenu(0);
        buildSkyAndSunlight(false);
    }

    // While only the curtain's sky stands, the gift box waits; firstFramePresented makes it then.
    if (!curtainSkyOnly_) makeGiftBox();
    return true;
}

void DGMenuLayer::makeGiftBox() {
    // The gift box to the app hub, and its badge.
    const CGPoint giftAt = DGMenuLayout::isTablet() ? CGPointMake(80, 704) : CGPointMake(80, 622);
    // The badge is added only if the button was made; addHubBadge adds nothing when no hub entry
    // counts.
    if (DGMenuItemScale* gift = OWSceneGame::createMenuButton("GiftBox.png", giftAt, sel(&DGMenuLayer::openGiftBoxMenuCallback),
                                                              this, kTagGiftBox, 8, this, 0, nullptr, false, 1.0f, false))
        addHubBadge(gift);
}

void DGMenuLayer::startMusicWhenSoundIsReady(owSeconds) {
    // Under way from the moment the launch started it, before its thread
    // has said so.
    GameSoundManager* sound = GameSoundManager::sharedManager();
    const int state = sound->state();
    // While setup has started but reached neither ready nor failed, the method is scheduled per
    // frame and returns; once setup has ended, or never started, the schedule goes and the music
    // starts.
    if (sound->isSetupStarted() && state != kGSMStateReady && state != kGSMStateFailed) {
        schedule(static_cast<OWSelector>(&DGMenuLayer::startMusicWhenSoundIsReady));
        return;
    }
    // Also called on the first, direct call when nothing was scheduled, so the waiting schedule is
    // removed in every case that gets past the check.
    unschedule(static_cast<OWSelector>(&DGMenuLayer::startMusicWhenSoundIsReady));
    _simpleAudioEngine = DGMenuLayout::soundEngine();
    // Music already playing is left as it is, with no second fade-in.
    if (_simpleAudioEngine && !_simpleAudioEngine->isBackgroundMusicPlaying())
        OWSceneGame::playBackgroundMusicFadeIn(_simpleAudioEngine, kDGSoundTable[0], 2.0f, 0.3f);
}

// Runs either straight from init or after both sheets have loaded; the curtain goes first so it
// does not remain behind the intro, and sceneryReady_ is set only after the sheet's frames are in
// the cache.
void DGMenuLayer::buildFirstShowing() {
    removeChildByTag(kTagWaitingCurtain, true);
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kMenuSheet);
    if (DGBirdExSprite* bird = DGBirdExSprite::node()) addChild(bird, 4, kTagBird);
    startIntro();  // the scenery's parent, the main buttons during the show, the title after 1 s
    buildSkyAndSunlight(true);
    sceneryReady_ = true;
}

// A plain node holding the sky at z 0, tagged so that buildFirstShowing can remove it and
// firstFramePresented can add the lettering to it.
void DGMenuLayer::showWaitingCurtain() {
    // The sky's own gradient; the logo's lettering comes once it is shown.
    OWNode* curtain = OWNode::node();
    if (!curtain) return;
    if (DGMenuSky* sky = DGMenuSky::sky()) curtain->addChild(sky, 0);
    addChild(curtain, 0, kTagWaitingCurtain);
}

void DGMenuLayer::firstFramePresented() {
    // A menu left before its first frame came builds nothing.
    if (!curtainSkyOnly_ || !isRunning()) return;
    curtainSkyOnly_ = false;
    // The lettering where the curtain holds it.
    if (OWNode* curtain = getChildByTag(kTagWaitingCurtain))
        OWSceneGame::createStageStuff("Dapplegrove.png", CGPointMake(512, 470), CGPointMake(0.5f, 0.5f), 1, 1, false,
                                      curtain, false, 0);
    makeGiftBox();
    // A gift box made now missed any freeze set while waiting, so it is switched off by hand.
    if (frozen_) setMenuEnabled(this, kTagGiftBox, false);
    // Counts the two async loads; sheetLoaded builds the garden when this reaches zero.
    sheetsPending_ = 2;
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    for (const char* sheet : {kMenuTexture, kSceneTexture})
        textures->addImageAsync(sheet, this, static_cast<OWSelectorCallFuncO>(&DGMenuLayer::sheetLoaded));
}

void DGMenuLayer::sheetLoaded(OWObject* texture) {
    // A failed load only logs and still counts down, so one missing sheet does not stop the build.
    if (!texture) std::fprintf(stderr, "menu: a sheet of the garden did not load\n");
    // With 2 pending, the first call leaves 1 and returns, the second reaches 0 and goes on; at
    // zero or below every further call returns, so the garden is built once.
    if (sheetsPending_ <= 0 || --sheetsPending_ > 0) return;
    // A menu left before its sheets came builds nothing.
    if (!parent()) return;
    buildFirstShowing();
    // A banner asked for by onEnterTransitionDidFinish during the wait is made now that the
    // sheet's frames exist.
    if (std::exchange(bannerPending_, false)) makeBanner();
    // An overlay opened during the wait froze a screen without these new buttons and rays; holding
    // again switches them off and pauses them too.
    if (isFrozen()) holdScreen(true);
}

DGMenuLayer::~DGMenuLayer() {
    // The reference is dropped before the textures are removed and the director's cached data
    // purged, in that order.
    firstGardenPicture_ = nullptr;  // its texture goes with the purge below
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    const char* const sheets[][2] = {{kSceneSheet, kSceneTexture},
                                     {kMenuSheet, kMenuTexture},
                                     {kScoreSheet, kScoreTexture},
                                     {kAboutSheet, kAboutTexture}};
    // Frames and textures of all four sheets go, the score and about sheets included, whether or
    // not those dialogs were opened.
    for (const auto& s : sheets) {
        frames->removeSpriteFramesFromFile(s[0]);
        textures->removeTextureForKey(s[1]);
    }
    if (OWDirector* d = OWDirector::currentDirector()) d->purgeCachedData();
}

DGBirdExSprite* DGMenuLayer::bird() const { return dynamic_cast<DGBirdExSprite*>(getChildByTag(kTagBird)); }

CGPoint DGMenuLayer::phonePoint(CGPoint tablet, CGPoint phone) const {
    // Picks one of the two coordinates as given; no scaling is applied.
    return DGMenuLayout::isTablet() ? tablet : phone;
}

CGPoint DGMenuLayer::rightHandPoint(CGPoint tablet, CGPoint phone) const {
    if (DGMenuLayout::isTablet()) return tablet;
    // On double-density phones the point moves by (-42, -30): the music switch's (963, 698)
    // becomes (921, 668).
    return _retinaScaleSize == 1.0f ? phone : CGPointMake(phone.x - 42, phone.y - 30);
}

void DGMenuLayer::createMainButton(int32_t tag) {
    struct Main {
        int32_t tag;
        const char* frame;
        CGPoint pos;
        OWSelectorCallFuncN selector;
    };
    static const Main kMain[] = {
        {kTagPlay, "PlayMenu.png", {108, 277}, sel(&DGMenuLayer::menuPlaySelectedCallback)},
        {kTagMultiplayer, "MultiPlayerMenu.png", {211, 149}, sel(&DGMenuLayer::menuMultiPlayerSelectedCallback)},
        {kTagScore, "ScoreMenu.png", {385, 76}, sel(&DGMenuLayer::menuScoreSelectedCallback)},
        {kTagStore, "StoreMenu.png", {368, 179}, sel(&DGMenuLayer::openStoreSelectedCallback)},
    };
    for (const Main& m : kMain) {
        // Only the button whose tag is asked for is made, and only while no child has that tag, so
        // a repeated call adds nothing.
        if (m.tag != tag || getChildByTag(tag)) continue;
        OWSceneGame::createMenuButton(m.frame, m.pos, m.selector, this, m.tag, 8, this, 0.3f, nullptr, true, 1.0f, true);
        // A button made while an overlay is open waits for the thaw.
        if (frozen_) setMenuEnabled(this, tag, false);
    }
}

// ================================================================ title and right-hand menus

void DGMenuLayer::makeRightHandMenus() {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // Each switch starts on the image matching the current setting and swaps to the other; without
    // an app delegate both start on the off image.
    const bool musicOn = app && app->isGameMusicOn(), soundOn = app && app->isGameSoundOn();
    OWSceneGame::createSwitchButtonWithOn(musicOn ? "music-menu.png" : "musicoff-menu.png",
                                          musicOn ? "musicoff-menu.png" : "music-menu.png",
                                          rightHandPoint(CGPointMake(913, 721), CGPointMake(963, 698)),
                                          sel(&DGMenuLayer::musicButtonSwitchCallback), kTagMusicSwitch, this);
    OWSceneGame::createSwitchButtonWithOn(soundOn ? "sound-menu.png" : "soundoff-menu.png",
                                          soundOn ? "soundoff-menu.png" : "sound-menu.png",
                                          rightHandPoint(CGPointMake(975, 721), CGPointMake(1033, 698)),
                                          sel(&DGMenuLayer::soundButtonSwitchCallback), kTagSoundSwitch, this);
    if (DGMenuItemScale* gift = DGMenuItemScale::itemFromNormalSprite(
            OWSprite::spriteWithSpriteFrameName("giftapp.png"), nullptr, this,
            sel(&DGMenuLayer::giftAppSelectedCallback), kDGSoundTable[1])) {
        // The fade-in from 0 to full over 0.5 s is stopped by setRightMenuEnable when it dims
        // these items, so it cannot undo the dimming.
        gift->setOpacity(0);
        gift->runAction(OWFadeIn::actionWithDuration(0.5));
        if (OWMenu* menu = OWMenu::menuWithItems({gift})) {
            menu->setPositionInPixels(rightHandPoint(CGPointMake(851, 721), CGPointMake(893, 698)));
            addChild(menu, 10, kTagGiftApp);
        }
    }
    if (!DGMenuLayout::isTablet())
        for (int32_t tag : {kTagMusicSwitch, kTagSoundSwitch, kTagGiftApp})
            if (OWNode* n = getChildByTag(tag)) n->setScale(1.2f);
    // Now that the gift-app menu exists, a banner made before it is moved out of its way.
    placeBanner();

    OWSceneGame::createStageStuff("rightmask.png", CGPointMake(949, 127), CGPointMake(0, 1), 7, kTagRightMask, true,
                                  this, false, 0);
    OWSceneGame::createStageStuff("menuboard.png", phonePoint(CGPointMake(957, 92.5f), CGPointMake(952, 114.5f)),
                                  CGPointMake(0, 1), 6, kTagLinkBoard, true, this, false, 0);
    if (!DGMenuLayout::isTablet())
        if (OWNode* board = getChildByTag(kTagLinkBoard)) board->setScale(1.1f);
    OWSceneGame::createMenuButton("menu-icon.png", phonePoint(CGPointMake(959, 66), CGPointMake(939, 86)),
                                  sel(&DGMenuLayer::menuBoardSelectedCallback), this, kTagLinkBoardButton, 8, this,
                                  0.3f, nullptr, true, 1.0f, true);
    // Menus made during a freeze start off like the rest and come back at the thaw.
    if (frozen_)
        for (int32_t tag : {kTagMusicSwitch, kTagSoundSwitch, kTagGiftApp, kTagLinkBoardButton})
            setMenuEnabled(this, tag, false);
}

// ================================================================ Play and the land board

void DGMenuLayer::menuPlaySelectedCallback(OWObject*) {
    // Play waits 0.1 s through a schedule; ReplaceToLevelSelectionScene unschedules itself first,
    // so the land board opens once.
    schedule(static_cast<OWSelector>(&DGMenuLayer::ReplaceToLevelSelectionScene), 0.1f);
}

void DGMenuLayer::ReplaceToLevelSelectionScene(owSeconds) {
    unschedule(static_cast<OWSelector>(&DGMenuLayer::ReplaceToLevelSelectionScene));
    openPlaySceneSelection();
}

void DGMenuLayer::addStarPlate(OWNode* landItem, int64_t stars) {
    // A land with no stars, or a missing item, gets no plate.
    if (!landItem || stars <= 0) return;
    OWSprite* plate = OWSprite::spriteWithSpriteFrameName("StarDisplayBg.png");
    if (!plate) return;
    plate->setAnchorPoint(CGPointMake(0, 1));
    plate->setPositionInPixels(CGPointMake(296, 52));
    landItem->addChild(plate, 1);
    char text[32];
    // The count is shown against a fixed 24: 5 stars read "5/24"; 32 bytes hold any 64-bit count.
    std::snprintf(text, sizeof text, "%lld/%d", static_cast<long long>(stars), 24);
    const float h = plate->contentSizeInPixels().height;
    if (DGDigitalWithStroke* count = DGDigitalWithStroke::initWithString(
            text, "StarNumberCount.fnt", CGPointMake(56, h - 8), "StarNumberCount.fnt", owColor3B{107, 58, 16}, 2))
        plate->addChild(count, 1);
}

void DGMenuLayer::openPlaySceneSelection() {
    // Freezing first stops the main menus taking taps; the dark cover goes at z 101 and the land
    // buttons at 102 above it.
    frozenCurrentStage();
    const bool tablet = DGMenuLayout::isTablet();
    const float cs = OWDirector::sharedDirector()->contentScaleFactor();
    const CGSize visible = tablet ? CGSizeMake(1024, 768) : CGSizeMake(960, 640);
    // layerWithColor takes points, so the visible pixel size is divided by the content scale: a
    // tablet at scale 2 gets 512 x 384 points.
    if (OWLayerColor* dark = OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 180}, visible.width / cs, visible.height / cs)) {
        // On phones (28, 40) in the layer's pixels cancels the scene's (-28, -40) shift, putting
        // the cover at the window's corner.
        dark->setPositionInPixels(tablet ? CGPointZero : CGPointMake(28, 40));
        addChild(dark, 101, kTagLandDark);
    }
    const float landScale = tablet ? 1.0f : 0.95f;
    DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get() ? DGDapplegroveAppDelegate::get()->profileDoc() : nullptr;
    DGUserProfileData* data = doc ? doc->data() : nullptr;
    DGMenuItemScale* first = OWSceneGame::createBigMenuButton(
        "GreenForest.png", phonePoint(CGPointMake(283, 403), CGPointMake(290, 380)),
        sel(&DGMenuLayer::selectGreenForestScene), this, kTagLandFirst, 102, this, 0, nullptr, true, landScale, true);
    // Each plate shows the profile's count for its own pair of arguments; without a profile
    // neither land gets a plate.
    if (data) addStarPlate(first, data->getStarCountFrom(0, 8));
    DGMenuItemScale* second = OWSceneGame::createBigMenuButton(
        "FantasyValley.png", phonePoint(CGPointMake(745, 403), CGPointMake(731, 380)),
        sel(&DGMenuLayer::selectFantasyValleyScene), this, kTagLandSecond, 102, this, 0, nullptr, true, landScale, true);
    if (data) addStarPlate(second, data->getStarCountFrom(8, 16));
    OWSceneGame::createMenuButton("Back2MainMenu.png", phonePoint(CGPointMake(85, 74), CGPointMake(110, 120)),
                                  sel(&DGMenuLayer::back2MainScene), this, kTagLandBack, 102, this, 0, nullptr, false,
                                  0.7f, true);
}

void DGMenuLayer::selectGreenForestScene(OWObject* sender) {
    // Disabling the tapped item keeps a second tap during the 1 s fade from starting another one;
    // the music stops before the fade.
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    if (_simpleAudioEngine) _simpleAudioEngine->stopBackgroundMusic();
    DGLand::fadeTo(DGLevelSelectionLandScene::node(), 1.0f);
}

void DGMenuLayer::selectFantasyValleyScene(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    if (_simpleAudioEngine) _simpleAudioEngine->stopBackgroundMusic();
    DGLand::fadeTo(DGGreenValleyScene::node(), 1.0f);
}

void DGMenuLayer::back2MainScene(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    // Thawing comes before the four land children are removed.
    unfrozenCurrentStage();
    for (int32_t tag : {kTagLandDark, kTagLandFirst, kTagLandSecond, kTagLandBack}) removeChildByTag(tag, true);
}

// ================================================================ Multiplayer, Score, Store, gift box

void DGMenuLayer::menuMultiPlayerSelectedCallback(OWObject* sender) {
    // The item is disabled so one tap makes one scene.
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    // The music goes on into the two-player menu.
    DGLand::fadeTo(DGMultiplayerScene::node(), 1.0f);
}

void DGMenuLayer::menuScoreSelectedCallback(OWObject*) {
    // One score dialog at a time: a tap while it stands does nothing.
    if (getChildByTag(kTagScoreDialog)) return;
    frozenCurrentStage();
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kScoreSheet);
    if (OWSpriteBatchNode* sheet = OWSpriteBatchNode::batchNodeWithFile(kScoreTexture, 4))
        addChild(sheet, 8, kTagScoreSheet);
    OWSprite* dialog = OWSprite::spriteWithSpriteFrameName("ScoreDialogBg.png");
    // If the dialog sprite cannot be made, the close path runs at once, removing the sheet and
    // thawing the screen.
    if (!dialog) {
        scoreDialogCloseCallBack();
        return;
    }
    // Its title stands in a band of its own above the buttons, inside the
    // rim. On phones that taller dialog stands 19 layout pixels lower than at
    // (528, 409), where its top would reach under the gift-app button.
    dialog->setPositionInPixels(phonePoint(CGPointMake(556, 449), CGPointMake(528, kPhoneScoreDialogY)));
    dialog->setScale(0.8f);
    dialog->setOpacity(0);
    // It pops from 0.8 scale and no opacity to full size and opacity in 0.15 s; the three buttons
    // are its children, placed in its own coordinates.
    dialog->runAction(OWSpawn::actions(OWScaleTo::actionWithDuration(0.15, 1.0f), OWFadeIn::actionWithDuration(0.15)));
    addChild(dialog, 9, kTagScoreDialog);
    OWSceneGame::createMenuButton("Leaderboards.png", CGPointMake(286, 315),
                                  sel(&DGMenuLayer::menuLeaderboardsSelectedCallback), this, kTagScoreLeaderboard, 9,
                                  dialog, 0, nullptr, false, 1.0f, true);
    OWSceneGame::createMenuButton("Archievements.png", CGPointMake(286, 223),
                                  sel(&DGMenuLayer::menuArchievementsSelectedCallback), this, kTagScoreAchievements, 9,
                                  dialog, 0, nullptr, false, 1.0f, true);
    OWSceneGame::createMenuButton("BackOnScoreDialog.png", CGPointMake(286, 136),
                                  sel(&DGMenuLayer::menuBackSelectedCallback), this, kTagScoreBack, 9, dialog, 0,
                                  nullptr, false, 1.0f, true);
}

void DGMenuLayer::menuLeaderboardsSelectedCallback(OWObject*) {
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    // Without the game service only an alert is shown.
    if (helper->isGameCenterAvailable()) helper->showLeaderboard();
    else UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("NotSupportGameCenterTitle"),
                                             OWLocalizedString("NotSupportGameCenterMessage"), "OK");
}

void DGMenuLayer::menuArchievementsSelectedCallback(OWObject*) {
    // The menu's animations stop for the rest of its life.
    OWActionManager::sharedManager()->removeAllActions();
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    if (helper->isGameCenterAvailable()) helper->showAchievements();
    else UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("NotSupportGameCenterTitle"),
                                             OWLocalizedString("NotSupportGameCenterMessage"), "OK");
}

void DGMenuLayer::menuBackSelectedCallback(OWObject* sender) {
    // This comes on top of fadeOutDialog's own guard against a second fade.
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    fadeoutScoreDialog();
}

void DGMenuLayer::fadeOutDialog(int32_t tag, OWSelectorCallFunc done) {
    OWNode* dialog = getChildByTag(tag);
    // Returns when the dialog is gone or its tagged fade already runs, so touches outside it can
    // call this repeatedly without stacking fades.
    if (!dialog || dialog->getActionByTag(kFadeOutActionTag)) return;
    if (OWArray* kids = dialog->children())
        for (OWNode* child : owEach<OWNode>(kids)) child->runAction(OWFadeOut::actionWithDuration(0.1));
    OWAction* out = static_cast<OWAction*>(
        OWSequence::actions(OWFadeOut::actionWithDuration(0.2), OWCallFunc::actionWithTarget(this, done)));
    out->setTag(kFadeOutActionTag);
    dialog->runAction(out);
}

void DGMenuLayer::fadeoutScoreDialog() { fadeOutDialog(kTagScoreDialog, call(&DGMenuLayer::scoreDialogCloseCallBack)); }

// Also the fallback when the dialog sprite could not be made; thawing and bird touches come after
// the removals.
void DGMenuLayer::scoreDialogCloseCallBack() {
    removeChildByTag(kTagScoreDialog, true);
    removeChildByTag(kTagScoreSheet, true);
    unfrozenCurrentStage();
    if (DGBirdExSprite* b = bird()) b->setIsTouchEnabled(true);
}

void DGMenuLayer::openStoreSelectedCallback(OWObject*) {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // Without an app delegate no shop opens and nothing is frozen.
    if (!app) return;
    frozenCurrentStage();
    // A banner that is down goes up before the shop is made.
    closeTopBannerAction();
    app->createShopStuff(this, sel(&DGMenuLayer::closeShopMenuCallback));
}

void DGMenuLayer::closeShopMenuCallback(OWObject*) {
    clickOnce();
    // The screen thaws before the shop is asked to leave.
    unfrozenCurrentStage();
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->exitShop(this, false);
}

void DGMenuLayer::openGiftBoxMenuCallback(OWObject*) {
    OWScene* hub = AppHubScene::scene();
    if (!hub) return;
    OWDirector* director = OWDirector::sharedDirector();
    // The hub replaces the menu with a 0.5 s fade through black, or directly when the transition
    // cannot be made.
    if (OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(0.5, hub, owColor3B{0, 0, 0}))
        director->replaceScene(fade);
    else
        director->replaceScene(hub);
}

int32_t DGMenuLayer::hubBadgeCount() {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    int32_t count = 0;
    // Entries 1 to 5 are checked: one with a network version of 0 is skipped; otherwise it counts
    // when the seen version is lower or it was never clicked, so network 3, seen 3, not clicked
    // counts.
    for (int n = 1; n <= 5; ++n) {
        char networkKey[40], seenKey[40], clickedKey[40];
        std::snprintf(networkKey, sizeof networkKey, "kNetworkAppHub%dVer", n);
        std::snprintf(seenKey, sizeof seenKey, "kAppHub%dVer", n);
        std::snprintf(clickedKey, sizeof clickedKey, "kAppHub%dClicked", n);
        const int64_t network = defaults->integerForKey(networkKey);
        if (network == 0) continue;
        if (defaults->integerForKey(seenKey) < network || !defaults->boolForKey(clickedKey)) ++count;
    }
    return count;
}

void DGMenuLayer::addHubBadge(OWNode* giftItem) {
    const int32_t count = hubBadgeCount();
    if (count <= 0 || !giftItem) return;
    OWSprite* badge = OWSprite::spriteWithFile("AppHubBadgeBg.png");
    if (!badge) return;
    // Position and font size are divided by k: on a tablet (k 0.5) the badge stands at (76, height
    // - 32) with a 20-point font, on a phone with retina factor 2 at (19, height - 8) with a
    // 5-point font.
    const float k = DGMenuLayout::isTablet() ? 0.5f : _retinaScaleSize;
    const CGSize item = giftItem->contentSize();
    badge->setPosition(CGPointMake(38 / k, item.height - 16 / k));
    giftItem->addChild(badge, 1, kTagHubBadge);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
    if (OWLabelTTF* label = OWLabelTTF::labelWithString(text, "Helvetica-Bold", 10 / k)) {
        label->setColor(owColor3B{255, 255, 255});
        const CGSize b = badge->contentSize();
        // The count sits at the badge's centre, nudged by (1.3, 0.3).
        label->setPosition(CGPointMake(b.width / 2 + 1.3f, b.height / 2 + 0.3f));
        badge->addChild(label, 1, 1);
    }
}

// ================================================================ link board and links

void DGMenuLayer::menuBoardSelectedCallback(OWObject*) {
    // The button is off for the whole slide; the callback at its end turns it back on unless a
    // freeze holds.
    setMenuEnabled(this, kTagLinkBoardButton, false);
    _isMenuBoardOpen = !_isMenuBoardOpen;
    OWNode* board = getChildByTag(kTagLinkBoard);
    // In the layer's points: the small phone's layer has one layout pixel a
    // point, the double-density phone's two, so the board slides the same
    // 380 layout pixels on both and comes to rest under its six links.
    const float dx = DGMenuLayout::isTablet() ? 335.0f : _retinaScaleSize == 1.0f ? 190.0f : 379.0f;
    if (_isMenuBoardOpen) {
        SimpleAudioEngineGame::playEffectEx(_simpleAudioEngine, "MenuBoardOpen.caf", 1.0f, 0.0f, 0.5f);
        // Without a board sprite the state still toggles and the end callback runs at once.
        if (!board) return boardOpenedCallBack();
        board->runAction(OWSequence::actions(
            OWEaseInOut::actionWithAction(OWMoveBy::actionWithDuration(0.5, CGPointMake(-dx, 0)), 2.0f),
            OWCallFunc::actionWithTarget(this, call(&DGMenuLayer::boardOpenedCallBack))));
    } else {
        // Every tag from kTagLinkVideo through kTagLinkAbout is removed before the board slides
        // back, so the links do not ride over it.
        for (int32_t tag = kTagLinkVideo; tag <= kTagLinkAbout; ++tag) removeChildByTag(tag, true);
        SimpleAudioEngineGame::playEffectEx(_simpleAudioEngine, "MenuBoardClose.caf", 1.0f, 0.0f, 0.5f);
        if (!board) return boardCloseCallBack();
        board->runAction(OWSequence::actions(
            OWEaseInOut::actionWithAction(OWMoveBy::actionWithDuration(0.5, CGPointMake(dx, 0)), 2.0f),
            OWCallFunc::actionWithTarget(this, call(&DGMenuLayer::boardCloseCallBack))));
    }
}

void DGMenuLayer::boardOpenedCallBack() {
    // The button comes back whether the board is now open or not.
    if (!frozen_) setMenuEnabled(this, kTagLinkBoardButton, true);
    // Closed again while it was sliding out (an overlay froze the screen).
    if (!_isMenuBoardOpen) return;
    struct Link {
        const char* frame;
        int32_t tag;
        OWSelectorCallFuncN selector;
    };
    const Link links[] = {
        {"about-menu.png", kTagLinkAbout, sel(&DGMenuLayer::aboutDialogCallback)},
        {"email-menu.png", kTagLinkFeedback, sel(&DGMenuLayer::mailToMirthcoveCallback)},
        {"facebook-menu.png", kTagLinkFacebook, sel(&DGMenuLayer::openFacebookCallback)},
        {"twitter-menu.png", kTagLinkTwitter, sel(&DGMenuLayer::openTwitterCallback)},
        {"weibo-menu.png", kTagLinkWeibo, sel(&DGMenuLayer::openWeiboCallback)},
        {"video-menu.png", kTagLinkVideo, sel(&DGMenuLayer::openVideoCallback)},
    };
    // The six links stand 50 layout pixels apart on tablets (650.5 to 900.5) and 55 on phones,
    // where they are also scaled by 1.1.
    const float b = DGMenuLayout::isTablet() ? 1.0f : 1.1f;
    const CGPoint start = phonePoint(CGPointMake(650.5f, 67), CGPointMake(604.5f, 87));
    for (int i = 0; i < 6; ++i) {
        // Each link is removed before it is made, so a second opening adds no copies.
        removeChildByTag(links[i].tag, true);
        OWSceneGame::createMenuButton(links[i].frame, CGPointMake(start.x + 50 * b * static_cast<float>(i), start.y),
                                      links[i].selector, this, links[i].tag, 9, this, 0, nullptr, false, b, true);
    }
}

void DGMenuLayer::boardCloseCallBack() {
    // Not while the about dialog (or any other overlay) holds the screen.
    if (!getChildByTag(kTagAboutDialog) && !frozen_) setMenuEnabled(this, kTagLinkBoardButton, true);
}

void DGMenuLayer::aboutDialogCallback(OWObject*) {
    // One about dialog at a time, like the score dialog.
    if (getChildByTag(kTagAboutDialog)) return;
    frozenCurrentStage();
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kAboutSheet);
    OWSprite* dialog = OWSprite::spriteWithSpriteFrameName("AboutDialog.png");
    if (!dialog) {
        aboutDialogCloseCallBack();
        return;
    }
    const bool tablet = DGMenuLayout::isTablet();
    dialog->setPositionInPixels(tablet ? CGPointMake(512, 384) : CGPointMake(500, 350));
    // It pops from 0.8 to 1.0 on tablets and from 1.0 to 1.3 on phones, fading in over 0.15 s.
    dialog->setScale(tablet ? 0.8f : 1.0f);
    dialog->setOpacity(0);
    dialog->runAction(OWSpawn::actions(OWScaleTo::actionWithDuration(0.15, tablet ? 1.0f : 1.3f),
                                       OWFadeIn::actionWithDuration(0.15)));
    addChild(dialog, 10, kTagAboutDialog);
    OWSceneGame::createMenuButton("CloseAbout.png", CGPointMake(320, 105), sel(&DGMenuLayer::closeAboutSelectedCallback),
                                  this, kTagAboutClose, 1, dialog, 0, nullptr, false, tablet ? 1.0f : 1.2f, true);
}

void DGMenuLayer::closeAboutSelectedCallback(OWObject* sender) {
    // The item is disabled so a second tap does nothing during the fade.
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    fadeoutAboutDialog();
}

void DGMenuLayer::fadeoutAboutDialog() { fadeOutDialog(kTagAboutDialog, call(&DGMenuLayer::aboutDialogCloseCallBack)); }

void DGMenuLayer::aboutDialogCloseCallBack() {
    // The dialog is removed before the thaw, so boardCloseCallBack, if it runs later, no longer
    // finds it.
    removeChildByTag(kTagAboutDialog, true);
    unfrozenCurrentStage();
    if (DGBirdExSprite* b = bird()) b->setIsTouchEnabled(true);
}

void DGMenuLayer::mailToMirthcoveCallback(OWObject*) {
    // No analytics package with a feedback screen here: the player writes to
    // the maker instead.
    OWAnalytics::sharedAnalytics()->logEvent("Feedback");
    // The event is logged before the link opens.
    openLink(kFeedbackURL, DGLinkPages::kFeedback);
}

void DGMenuLayer::openFacebookCallback(OWObject*) { openLink(kFacebookURL, DGLinkPages::kFacebook); }
void DGMenuLayer::openTwitterCallback(OWObject*) { openLink(kTwitterURL, DGLinkPages::kTwitter); }
void DGMenuLayer::openWeiboCallback(OWObject*) { openLink(kWeiboURL, DGLinkPages::kWeibo); }

void DGMenuLayer::openVideoCallback(OWObject*) {
    const std::string url = DGWebService::videoURL(firstLanguage());
    // An empty URL is logged and still handed to openLink.
    if (url.empty()) std::fprintf(stderr, "menu: no web service host is set, the video link has nowhere to go\n");
    openLink(url, DGLinkPages::kVideo);
}

void DGMenuLayer::giftAppSelectedCallback(OWObject*) {
    // Built from the device family, the product name and kGiftType, with no further value.
    const std::string url = DGWebService::statisticsRedirectURL(DGMenuLayout::isTablet() ? "iPad" : "iPhone",
                                                                DGWebService::kProductName, kGiftType, std::nullopt);
    if (url.empty()) std::fprintf(stderr, "menu: no web service host is set, the gift link has nowhere to go\n");
    openLink(url, DGLinkPages::kGift);
}

void DGMenuLayer::musicButtonSwitchCallback(OWObject*) {
    // The app delegate flips the setting; the switch item swaps its own image.
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->musicButtonSwitch();
}

void DGMenuLayer::soundButtonSwitchCallback(OWObject*) {
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->soundButtonSwitch();
}

// ================================================================ promotion banner

void DGMenuLayer::onEnterTransitionDidFinish() {
    // The base class's handling runs first.
    OWLayer::onEnterTransitionDidFinish();
    // The banner's buttons are frames of the menu's sheet: while it loads,
    // the banner waits for it.
    if (isSceneryReady()) makeBanner();
    else bannerPending_ = true;
}

void DGMenuLayer::slideBanner(OWNode* node, float by, owSeconds d) {
    // A positive amount moves the node up, a negative one down; a missing node is skipped.
    if (node) node->runAction(OWMoveBy::actionWithDuration(d, CGPointMake(0, by)));
}

void DGMenuLayer::makeBanner() {
    // Any earlier banner is removed and the pointer cleared first, so makeBanner can run again; a
    // failure below leaves no banner and a null pointer.
    removeChildByTag(kTagBannerMenu, true);
    m_topBannerMenuItem = nullptr;
    const std::string downloaded = owLibraryDirectory() + DGDapplegroveAppDelegate::kTopBannerImagePath;
    // bannerIsOurs_ ends false only when the downloaded file exists and loads; otherwise the
    // bundled image is used and bannerPage points at the game.
    const bool useDownloaded = fileExists(downloaded);
    bannerIsOurs_ = true;
    auto image = [&]() -> OWSprite* {
        OWSprite* s = useDownloaded ? OWSprite::spriteWithFile(downloaded) : nullptr;
        if (s) bannerIsOurs_ = false;
        return s ? s : OWSprite::spriteWithFile("LocalTopBanner.jpg");
    };
    OWSprite* normal = image();
    // Two sprites are needed, one for each state; the selected one is tinted grey.
    OWSprite* selected = image();
    if (!normal || !selected) return;
    selected->setColor(owColor3B{200, 200, 200});
    OWMenuItemSprite* item =
        OWMenuItemSprite::itemFromNormalSprite(normal, selected, this, sel(&DGMenuLayer::openTopBannerCallback));
    OWMenu* menu = item ? OWMenu::menuWithItems({item}) : nullptr;
    if (!menu) return;
    m_topBannerMenuItem = item;
    const bool tablet = DGMenuLayout::isTablet();
    const float cs = OWDirector::sharedDirector()->contentScaleFactor();
    const CGSize win = OWDirector::sharedDirector()->winSize();
    const float offset = tablet ? 3.0f : (_retinaScaleSize == 1.0f ? 14.0f : 269.0f);
    const float topEdge = tablet ? 768.0f : 680.0f;  // layout pixels
    const CGSize size = item->contentSize();         // points
    // The banner's centre stands half its height above the top edge, so it starts wholly off
    // screen: with a tablet at scale 1 and a banner 100 points high, y is 818.
    menu->setPosition(CGPointMake(win.width / 2 + offset, topEdge / cs + size.height / 2));

    // The close button at the top-right corner, the pull tab under the bottom edge.
    OWMenuItemSprite* close = OWMenuItemSprite::itemFromNormalSprite(
        OWSprite::spriteWithSpriteFrameName("CloseTopBanner.png"),
        OWSprite::spriteWithSpriteFrameName("CloseTopBanner_Pressed.png"), this,
        sel(&DGMenuLayer::closeTopBannerCallback));
    if (OWMenu* closeMenu = close ? OWMenu::menuWithItems({close}) : nullptr) {
        const CGSize c = close->contentSize();
        // The close button sits in the banner's top-right corner with a 2-point margin.
        closeMenu->setPosition(CGPointMake(size.width - c.width / 2 - 2, size.height - c.height / 2 - 2));
        item->addChild(closeMenu, 2);
    }
    float tabHeight = 0;
    if (DGMenuItemScale* tab = DGMenuItemScale::itemFromNormalSprite(
            OWSprite::spriteWithSpriteFrameName("TopBannerNewsButton.png"), nullptr, this,
            sel(&DGMenuLayer::showTopBanner), nullptr)) {
        if (OWMenu* tabMenu = OWMenu::menuWithItems({tab})) {
            tabHeight = tab->contentSize().height;
            // The tab is centred at the banner's bottom, then slid down by its own height so it
            // hangs below the edge.
            tabMenu->setPosition(CGPointMake(size.width / 2, tabHeight / 2));
            item->addChild(tabMenu, 1, kTagBannerTab);
        }
    }
    addChild(menu, 100, kTagBannerMenu);
    placeBanner();

    // The stored flag decides whether the banner starts down; openTopBannerCallback clears it
    // after a tap.
    m_isHugeBannerShow = OWUserDefaults::standardUserDefaults()->boolForKey("kHugeBannerShow");
    // The tab comes out from behind the banner's bottom edge in both cases,
    // so that a banner pulled up again can always be pulled down by it.
    if (m_isHugeBannerShow) slideBanner(item, -size.height, 0.3);
    slideBanner(item->getChildByTag(kTagBannerTab), -tabHeight, 0.3);
    pointBannerTab();
    // A banner made during a freeze keeps its tab off until the thaw.
    if (frozen_) setMenuEnabled(item, kTagBannerTab, false);
}

void DGMenuLayer::pointBannerTab() {
    // The tab's arrow shows which way a tap moves the banner: down into the
    // screen while it is up, up again while it is down.
    OWNode* tabMenu = m_topBannerMenuItem ? m_topBannerMenuItem->getChildByTag(kTagBannerTab) : nullptr;
    // Nothing happens before a banner with a tab exists.
    if (!tabMenu || !tabMenu->children()) return;
    for (OWNode* n : owEach<OWNode>(tabMenu->children()))
        if (auto* tab = dynamic_cast<DGMenuItemScale*>(n))
            if (auto* image = dynamic_cast<OWSprite*>(tab->normalImage())) image->setFlipY(m_isHugeBannerShow);
}

void DGMenuLayer::placeBanner() {
    // Horizontally centred, unless that would lay it over the gift-app
    // button at the right (the right-hand menus come a moment after the
    // banner on the first showing): then it stands just left of that button.
    OWNode* bannerMenu = getChildByTag(kTagBannerMenu);
    OWNode* giftMenu = getChildByTag(kTagGiftApp);
    // Runs from both makeBanner and makeRightHandMenus, and does nothing until both exist.
    if (!bannerMenu || !m_topBannerMenuItem || !giftMenu || !giftMenu->children()) return;
    for (OWNode* gift : owEach<OWNode>(giftMenu->children())) {
        const float giftLeft = convertToNodeSpace(gift->convertToWorldSpace(CGPointZero)).x;
        const float gap = 8 / OWDirector::sharedDirector()->contentScaleFactor();
        const float right = bannerMenu->position().x + m_topBannerMenuItem->contentSize().width / 2;
        // The banner moves left by its overlap: right edge 900, gap 8, gift-app left edge 880
        // moves it 28 to the left.
        if (right + gap > giftLeft)
            bannerMenu->setPosition(CGPointMake(bannerMenu->position().x - (right + gap - giftLeft), bannerMenu->position().y));
    }
}

void DGMenuLayer::showTopBanner(OWObject*) {
    clickOnce();
    // The click sounds even when no banner exists.
    if (!m_topBannerMenuItem) return;
    const float h = m_topBannerMenuItem->contentSize().height;
    if (m_isHugeBannerShow) {
        slideBanner(m_topBannerMenuItem, h, 0.2);
        m_isHugeBannerShow = false;
        // The right-hand menus take taps only while the banner is up, since a banner that is down
        // covers them.
        setRightMenuEnable(true);
    } else {
        slideBanner(m_topBannerMenuItem, -h, 0.2);
        m_isHugeBannerShow = true;
        setRightMenuEnable(false);
    }
    pointBannerTab();
}

void DGMenuLayer::closeTopBannerCallback(OWObject*) {
    clickOnce();
    closeTopBannerAction();
}

void DGMenuLayer::closeTopBannerAction() {
    // Only a banner that is down goes up (a second close would lift it off screen).
    if (!m_isHugeBannerShow || !m_topBannerMenuItem) return;
    m_isHugeBannerShow = false;
    slideBanner(m_topBannerMenuItem, m_topBannerMenuItem->contentSize().height, 0.2);
    setRightMenuEnable(true);
    pointBannerTab();
}

const DGLinkPage& DGMenuLayer::bannerPage() const {
    // The downloaded banner leads to the news page, the bundled one to the game page.
    return bannerIsOurs_ ? DGLinkPages::kBannerGame : DGLinkPages::kNews;
}

void DGMenuLayer::openTopBannerCallback(OWObject*) {
    clickOnce();
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // With no stored URL an empty one is handed on.
    openLink(defaults->stringForKey("kHugeBannerUrlAdd").value_or(""), bannerPage());
    char label[64];
    std::snprintf(label, sizeof label, "%lld-", static_cast<long long>(defaults->integerForKey("kHugeBannerVersion")));
    // The label is the stored version, a dash and the first language: version 7 with "en" gives
    // "7-en".
    OWAnalytics::sharedAnalytics()->logEventWithLabel("Click Huge Banner", label + firstLanguage());
    closeTopBannerAction();
    // Stored as false, so later banners start up.
    defaults->setBool(false, "kHugeBannerShow");
}

DGLinkNoteSpot DGMenuLayer::linkNoteSpot() const {
    // Centred under the banner's tab, which hangs from the window's top
    // once the banner has gone up, and under the right-hand menus (a phone's
    // note is wide enough to reach them).
    const CGSize win = OWDirector::sharedDirector()->winSize();
    float tab = 0;
    if (OWNode* tabMenu = m_topBannerMenuItem ? m_topBannerMenuItem->getChildByTag(kTagBannerTab) : nullptr)
        for (OWNode* item : owEach<OWNode>(tabMenu->children()))
            tab = std::max(tab, item->convertToWorldSpace(CGPointMake(0, item->contentSize().height)).y -
                                    item->convertToWorldSpace(CGPointZero).y);
    // The tab's share is held to 30% of the window height: a 40-pixel tab in a 768-pixel window
    // gives 728, and the lowest right-hand menu's bottom lowers that further.
    float top = win.height - std::clamp(tab, 0.0f, win.height * 0.3f);
    for (int32_t tag : {kTagGiftApp, kTagMusicSwitch, kTagSoundSwitch})
        if (OWNode* menu = getChildByTag(tag))
            for (OWNode* item : owEach<OWNode>(menu->children()))
                top = std::min(top, item->convertToWorldSpace(CGPointZero).y);
    const float gap = DGMenuLayout::isTablet() ? 12.0f : 6.0f;
    // The note never comes below half the window: with top 700 and a 12-pixel gap it stands at
    // 688; the layer is passed without const because the spot holds a plain pointer.
    return {const_cast<DGMenuLayer*>(this), std::max(win.height * 0.5f, top - gap)};
}

void DGMenuLayer::openLink(const std::string& url, const DGLinkPage& page) {
    // Every link of the menu goes through here, so its note stands at linkNoteSpot.
    dgOpenLinkOrSay(url, page, nullptr, linkNoteSpot());
}

void DGMenuLayer::setRightMenuEnable(bool enable) {
    // Under an overlay they stay off and take this state at the thaw.
    if (frozen_) {
        // Remembered for unfrozenCurrentStage, which applies it once frozen_ is false.
        rightMenusOnAtFreeze_ = enable;
        return;
    }
    for (int32_t tag : {kTagGiftApp, kTagMusicSwitch, kTagSoundSwitch}) {
        setMenuEnabled(this, tag, enable);
        // Off, they look off: dimmed while the banner holds them.
        if (OWNode* menu = getChildByTag(tag))
            for (OWNode* item : owEach<OWNode>(menu->children()))
                if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(item)) {
                    item->stopAllActions();  // a fade-in still running would undo it
                    rgba->setOpacity(enable ? 255 : kRightMenuDimmedOpacity);
                }
    }
}

// ================================================================ freezing and taps

void DGMenuLayer::setMenuEnabled(OWNode* parent, int32_t tag, bool enabled) {
    // Only children that are layers, as the menus are, are switched; a missing parent or child, or
    // any other node, is skipped.
    if (auto* layer = parent ? dynamic_cast<OWLayer*>(parent->getChildByTag(tag)) : nullptr)
        layer->setIsTouchEnabled(enabled);
}

void DGMenuLayer::setMenusEnabled(bool enabled) {
    for (int32_t tag : {kTagPlay, kTagMultiplayer, kTagScore, kTagStore, kTagLinkBoardButton, kTagGiftBox, kTagGiftApp,
                        kTagMusicSwitch, kTagSoundSwitch})
        setMenuEnabled(this, tag, enabled);
    // The banner's tab lies inside the banner item, so it is looked up there; with no banner this
    // does nothing.
    setMenuEnabled(m_topBannerMenuItem, kTagBannerTab, enabled);
}

void DGMenuLayer::holdScreen(bool hold) {
    // frozen_ is set first, so the callbacks and menu makers below already see the new state.
    frozen_ = hold;
    if (DGBirdExSprite* b = bird()) {
        if (hold) b->pauseTwitterBirdAction();
        else b->resumeTwitterBirdAction();
        b->setIsTouchEnabled(!hold);
    }
    OWActionManager* actions = OWActionManager::sharedManager();
    auto pauseOrResume = [&](OWNode* n) {
        if (!n) return;
        if (hold) actions->pauseTarget(n);
        else actions->resumeTarget(n);
    };
    // The rays and the title are looked up under the scenery's parent: on the
    // first showing the title (a child of the layer) is not found there and
    // swings on under an overlay.
    if (_sceneBatchNode) {
        // The twelve sunlight tags follow kTagSunlightFirst in order.
        for (int32_t i = 0; i < 12; ++i) pauseOrResume(_sceneBatchNode->getChildByTag(kTagSunlightFirst + i));
        pauseOrResume(_sceneBatchNode->getChildByTag(kTagTitle));
    }
    // The menus follow last, so a thaw turns all right-hand menus on and unfrozenCurrentStage then
    // restores their banner state.
    setMenusEnabled(!hold);
}

bool DGMenuLayer::isMenuTakingTaps(int32_t tag) const {
    // A missing menu, or one that is not a layer, counts as taking no taps.
    auto* layer = dynamic_cast<OWLayer*>(getChildByTag(tag));
    return layer && layer->isTouchEnabled();
}

void DGMenuLayer::frozenCurrentStage() {
    // The right-hand menus come back as they were (off while a banner pulled
    // down by its tab covers them, on when it started down).
    if (!frozen_) rightMenusOnAtFreeze_ = !getChildByTag(kTagGiftApp) || isMenuTakingTaps(kTagGiftApp);
    holdScreen(true);
    // An open link board is closed with a null sender, playing its close sound and sliding back.
    if (_isMenuBoardOpen) menuBoardSelectedCallback(nullptr);
}

void DGMenuLayer::unfrozenCurrentStage() {
    const bool wasFrozen = frozen_;
    // holdScreen(false) runs even when nothing was frozen, turning every menu on.
    holdScreen(false);
    // Only a real thaw puts back the right-hand menus' state, dimming them again when the banner
    // was down at the freeze.
    if (wasFrozen) setRightMenuEnable(rightMenusOnAtFreeze_);
}

void DGMenuLayer::owTouchesEnded(const UITouchSet& touches, UIEvent*) {
    // Only the first touch of the set is looked at.
    if (touches.empty() || !touches.front()) return;
    const CGPoint p = DGMenuLayout::layoutPointOfTouch(touches.front());
    if (getChildByTag(kTagScoreDialog)) {
        // A tap ending outside the score dialog's area, x 265 to 847 and y 178.5 to 719.5 layout
        // pixels, closes it.
        if (!CGRectContainsPoint(CGRectMake(265, 178.5f, 582, 541), p)) fadeoutScoreDialog();
    } else if (getChildByTag(kTagAboutDialog)) {
        // On phones every tap closes the about dialog; on tablets only those outside its area do.
        if (!DGMenuLayout::isTablet() || !CGRectContainsPoint(CGRectMake(206, 161, 612, 446), p)) fadeoutAboutDialog();
    }
}
