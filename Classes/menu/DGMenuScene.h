// The main menu: the game's title over an animated garden, the four main
// buttons (Play, Multiplayer, Score, Store), the gift box to the app hub with
// its badge, the promotion banner hanging from the top edge, the music and
// sound switches, the gift-app button and the pull-out board of links.
//
// The menu is laid out in tablet pixels (1024 x 768). A phone shows the
// 960 x 640 region that starts at (28, 40): the scene places the layer at
// (-28 f, -40 f) pixels with scale f (1.0 for 960-pixel windows, else 0.5).
//
// The garden is assembled as a short show the first time the menu appears
// after launch (DGMenuScenery.cpp); later it is one finished picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CGGeometry.h"
#include "DGMenuGardenLayout.h"
#include "DGOpenLink.h"
#include "OWLayer.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "UITouch.h"

class DGBirdExSprite;
class OWMenuItemSprite;
class OWSprite;
class SimpleAudioEngine;

class DGMenuLayer : public OWLayer {
public:
    static DGMenuLayer* node();
    std::string className() const override { return "DGMenuLayer"; }
    ~DGMenuLayer() override;

    // Tags of the layer's children (menus are tagged, not their items).
    enum Tag : int32_t {
        kTagBird = 17,
        kTagMusicSwitch = 22,
        kTagSoundSwitch = 23,
        kTagGiftApp = 24,
        kTagRightMask = 25,
        kTagLinkBoard = 26,
        kTagLinkBoardButton = 27,
        kTagLinkVideo = 28,
        kTagLinkFacebook = 29,
        kTagLinkTwitter = 30,
        kTagLinkWeibo = 31,
        kTagLinkFeedback = 32,
        kTagLinkAbout = 33,
        kTagAboutDialog = 34,
        kTagAboutClose = 35,
        kTagScoreSheet = 36,
        kTagScoreDialog = 37,
        kTagScoreLeaderboard = 38,
        kTagScoreAchievements = 39,
        kTagScoreBack = 40,
        kTagLandDark = 45,
        kTagLandFirst = 48,
        kTagLandSecond = 49,
        kTagLandBack = 50,
        kTagTitle = 110,
        kTagSunlightFirst = 200,  // 200-211
        kTagPlay = 300,
        kTagMultiplayer = 301,
        kTagScore = 302,
        kTagStore = 304,
        kTagGiftBox = 800,
        kTagBannerTab = 801,
        // Not in the shared table: the banner's own menu and the badge.
        kTagBannerMenu = 900,
        kTagHubBadge = 901,
        kTagLinkNote = kDGLinkNoteTag,  // "Opening ...", while a link's page is on its way
        // Under the scenery's parent: sky, clouds, bushes, grassland, logo,
        // flower, credits, water ball, animals.
        kTagSky = 102,
        kTagClouds = 103,
        kTagBushes = 104,
        kTagGrassland = 105,
        kTagLogo = 106,
        kTagFlower = 107,
        kTagCredits = 108,
        kTagWaterBall = 109,
        kTagRabbit = 111,
        kTagChicken = 115,
        kTagBranchFirst = 1,       // 1-37
        kTagTopBranchFirst = 38,   // 38-63
        kTagBottomBranchFirst = 64,  // 64-79
        kTagLeavesFirst = 80,      // 80-91
    };
    // The score dialog's centre on phones (layout pixels): 19 below the
    // tablet-derived 409, so that its title band clears the gift-app button.
    static constexpr float kPhoneScoreDialogY = 390;
    static constexpr int32_t kBranchCount = dgGarden::kBranchCount, kTopBranchCount = dgGarden::kTopBranchCount,
                             kBottomBranchCount = dgGarden::kBottomBranchCount, kLeavesCount = dgGarden::kLeavesCount;
    // The finished garden of later showings (a child of the layer).
    static constexpr int32_t kTagFinishedGarden = 101;
    // The sky and title shown while the first showing's sheets load.
    static constexpr int32_t kTagWaitingCurtain = 902;

    // The sheets the menu loads, and removes again when it goes.
    static constexpr const char* kSceneSheet = "MenuStageStuff.plist";
    static constexpr const char* kSceneTexture = "MenuStageStuff.png";
    static constexpr const char* kMenuSheet = "MenuAndBirdEx.plist";
    static constexpr const char* kMenuTexture = "MenuAndBirdEx.png";
    static constexpr const char* kScoreSheet = "ScoreDialogRes.plist";
    static constexpr const char* kScoreTexture = "ScoreDialogRes.png";
    static constexpr const char* kAboutSheet = "AboutRes.plist";
    static constexpr const char* kAboutTexture = "AboutRes.png";

    bool init() override;
    void onEnterTransitionDidFinish() override;

    // Title and right-hand menus; a non-zero argument (the intro) also
    // starts the animals.
    void displayDapplegroveAndMenu(owSeconds dt);

    // Play and the land board.
    void menuPlaySelectedCallback(OWObject* sender);
    void ReplaceToLevelSelectionScene(owSeconds dt);
    void openPlaySceneSelection();
    void selectGreenForestScene(OWObject* sender);
    void selectFantasyValleyScene(OWObject* sender);
    void back2MainScene(OWObject* sender);
    // Other main buttons.
    void menuMultiPlayerSelectedCallback(OWObject* sender);
    void menuScoreSelectedCallback(OWObject* sender);
    void menuLeaderboardsSelectedCallback(OWObject* sender);
    void menuArchievementsSelectedCallback(OWObject* sender);
    void menuBackSelectedCallback(OWObject* sender);
    void fadeoutScoreDialog();
    void scoreDialogCloseCallBack();
    void openStoreSelectedCallback(OWObject* sender);
    // Called by the shop overlay when the player closes it.
    void closeShopMenuCallback(OWObject* sender);
    void openGiftBoxMenuCallback(OWObject* sender);
    // The hub badge's count from the stored hub versions (n = 1..5).
    static int32_t hubBadgeCount();

    // The link board and its links.
    void menuBoardSelectedCallback(OWObject* sender);
    void boardOpenedCallBack();
    void boardCloseCallBack();
    void aboutDialogCallback(OWObject* sender);
    void closeAboutSelectedCallback(OWObject* sender);
    void fadeoutAboutDialog();
    void aboutDialogCloseCallBack();
    void mailToMirthcoveCallback(OWObject* sender);
    void openFacebookCallback(OWObject* sender);
    void openTwitterCallback(OWObject* sender);
    void openWeiboCallback(OWObject* sender);
    void openVideoCallback(OWObject* sender);
    void giftAppSelectedCallback(OWObject* sender);
    void musicButtonSwitchCallback(OWObject* sender);
    void soundButtonSwitchCallback(OWObject* sender);

    // The promotion banner.
    void showTopBanner(OWObject* sender);
    void pointBannerTab();
    void openTopBannerCallback(OWObject* sender);
    void closeTopBannerCallback(OWObject* sender);
    void closeTopBannerAction();
    void setRightMenuEnable(bool enable);
    // The page the banner's tap opens, as its alert and note name it: the
    // game the menu's own banner shows, or a downloaded banner's news.
    const DGLinkPage& bannerPage() const;
    // Opens a link of the menu (the banner's, the link board's, the gift
    // app's): the note that it is on its way hangs under the banner's tab.
    void openLink(const std::string& url, const DGLinkPage& page);
    DGLinkNoteSpot linkNoteSpot() const;

    // Freezing the screen under an overlay.
    void frozenCurrentStage();
    void unfrozenCurrentStage();

    // Taps outside the score and about dialogs.
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    // ---- the scenery (DGMenuScenery.cpp) ----
    void buildSkyAndSunlight(bool firstShowing);
    void startIntro();
    void buildFinishedGarden();
    void displayAnimalAnimation(owSeconds dt);
    void spriteJumpOutwithFirstPoint(OWNode* sprite, CGPoint first, owSeconds firstDuration, CGPoint second,
                                     owSeconds secondDuration, owSeconds delay, int32_t tag);
    void moveOutScreen(OWNode* sprite, CGPoint pos, float to, float offset);
    void afterMovedOutScreen(OWObject* sender);
    void spriteSwingAction(OWNode* sprite, CGPoint point, owSeconds time, OWNode* parent);
    void createBranch();
    void sparkBranchGrowthCallBack();
    void sparkTopBranchGrowthCallBack();
    void sparkBottomBranchGrowthCallBack();
    void sparkLeavesGrowthAt(int32_t n);
    // When the first showing's intro has settled, its garden pieces give way
    // to the finished garden's one picture, which looks the same and draws
    // with less overdraw; the pieces stay, hidden, under the scenery's
    // parent. Nothing changes while a piece still moves or stands elsewhere.
    void settleFirstGarden(owSeconds dt);
    static constexpr float kSettleAfterBird = 2.5f;  // seconds after the bird starts
    // The main buttons, one at a time (during the intro) or all at once.
    void createMainButton(int32_t tag);
    // The first showing once its sheets are loaded; until then the curtain
    // waits with the sky and the title.
    void buildFirstShowing();
    void showWaitingCurtain();
    void sheetLoaded(OWObject* texture);
    // The scene's first frame is on the screen. On the first showing that
    // frame is the curtain's sky alone (it needs no picture decoded and the
    // loader is not yet competing with it); now come the title and the gift
    // box, and the sheets start loading.
    void firstFramePresented();
    // True from the first showing's start until its first frame is presented.
    bool isCurtainSkyOnly() const { return curtainSkyOnly_; }
    // The music, as soon as the sound start-up is done: until then the menu
    // looks again each frame instead of waiting on the main thread.
    void startMusicWhenSoundIsReady(owSeconds dt);

    // State, for the screen's own tests.
    OWNode* sceneBatchNode() const { return _sceneBatchNode; }
    float retinaScaleSize() const { return _retinaScaleSize; }
    bool isMenuBoardOpen() const { return _isMenuBoardOpen; }
    bool isHugeBannerShow() const { return m_isHugeBannerShow; }
    OWMenuItemSprite* topBannerMenuItem() const { return m_topBannerMenuItem; }
    // Keeps the banner left of the gift-app button (called when either is made).
    void placeBanner();
    int32_t branchIndex() const { return _branchIndex; }
    int32_t topBranchIndex() const { return _topBranchIndex; }
    int32_t bottomBranchIndex() const { return _bottomBranchIndex; }
    DGBirdExSprite* bird() const;
    bool isFrozen() const { return frozen_; }
    // The garden is built (false only while the first showing's sheets load).
    bool isSceneryReady() const { return sceneryReady_ || _sceneBatchNode != nullptr; }

    // The maker's pages the links open.
    static constexpr const char* kFeedbackURL = "mailto:feedback@mirthcove.com?subject=Dapplegrove";
    static constexpr const char* kFacebookURL = "https://www.facebook.com/mirthcove";
    static constexpr const char* kTwitterURL = "https://twitter.com/mirthcove";
    static constexpr const char* kWeiboURL = "https://weibo.com/mirthcove";
    // The store's gift page for this game, as the maker's redirect names it.
    static constexpr const char* kGiftType = "purchasegift";

private:
    void setMenuEnabled(OWNode* parent, int32_t tag, bool enabled);
    void setMenusEnabled(bool enabled);
    void makeRightHandMenus();
    void makeBanner();
    void makeGiftBox();
    void addHubBadge(OWNode* giftItem);
    void addStarPlate(OWNode* landItem, int64_t stars);
    CGPoint phonePoint(CGPoint tablet, CGPoint phone) const;
    CGPoint rightHandPoint(CGPoint tablet, CGPoint phone) const;
    void slideBanner(OWNode* node, float by, owSeconds d);
    // A dialog's children fade out in 0.1 s, the dialog in 0.2 s, then `done`
    // (once: a second call while it fades does nothing).
    void fadeOutDialog(int32_t tag, OWSelectorCallFunc done);
    // Pauses (or resumes) the bird, the sunlight and the title, and turns the
    // entries off (or on).
    void holdScreen(bool hold);
    bool isMenuTakingTaps(int32_t tag) const;

    float _retinaScaleSize = 1.0f;
    OWNode* _sceneBatchNode = nullptr;  // a child (or the layer itself)
    SimpleAudioEngine* _simpleAudioEngine = nullptr;
    bool _isMenuBoardOpen = false;
    OWMenuItemSprite* m_topBannerMenuItem = nullptr;  // lives in the banner's menu
    bool m_isHugeBannerShow = false;
    int32_t _branchIndex = 0;
    int32_t _topBranchIndex = 0;
    int32_t _bottomBranchIndex = 0;
    bool frozen_ = false;
    int32_t sheetsPending_ = 0;
    bool curtainSkyOnly_ = false;
    bool sceneryReady_ = false;
    bool bannerPending_ = false;
    bool bannerIsOurs_ = true;  // the banner shows the menu's own picture, not a downloaded one
    bool rightMenusOnAtFreeze_ = true;
    OWRef<OWSprite> firstGardenPicture_;  // decoded while the first showing starts
};

// The menu's sky: the layout's full 1024 x 768 in the sky's vertical
// gradient, drawn opaque (without blending), under everything else.
class DGMenuSky : public OWLayerGradient {
public:
    static DGMenuSky* sky();
    std::string className() const override { return "DGMenuSky"; }
    void draw() override;
};

// One sunlight ray: its frame is a wedge, narrow at the foot (the bottom
// of the frame, at the sun) and as wide as the frame at its faded end. The
// ray is drawn as that wedge's trapezoid rather than its whole rectangle,
// with the same texture mapping, so the clear corners cost nothing.
class DGMenuSunRay : public OWSprite {
public:
    static DGMenuSunRay* rayWithSpriteFrameName(const std::string& name);
    static DGMenuSunRay* rayWithFile(const std::string& file);
    std::string className() const override { return "DGMenuSunRay"; }
    void updateTransform() override;
    void draw() override;
    // The drawn quad: the sprite's quad with its bottom corners moved in to the foot.
    owV3F_C4B_T2F_Quad wedgeQuad() const;
};

// The finished garden of later showings, one picture over the whole layout.
// It is cut into cells by what its pixels hold: cells wholly clear are not
// drawn, wholly opaque cells are drawn without blending (nothing shows
// through them) and only the cells with edges are blended.
class DGMenuGardenPicture : public OWSprite {
public:
    enum class Cell : uint8_t { Clear, Opaque, Edge };
    static DGMenuGardenPicture* pictureWithFile(const std::string& file);
    std::string className() const override { return "DGMenuGardenPicture"; }
    void draw() override;
    // The cells, row by row from the picture's top, `columns()` a row.
    const std::vector<Cell>& cells() const { return cells_; }
    int32_t columns() const { return columns_; }
    // Cells of `side` x `side` pixels of an RGBA picture (alpha in the 4th
    // byte, rows `rowBytes` apart), row by row from the top; a cell is opaque
    // or clear only with its one-pixel border. `padded`: the texture is larger
    // than the picture, so clear texels lie beyond its right and bottom edges.
    static std::vector<Cell> classify(const uint8_t* rgba, uint32_t width, uint32_t height, std::size_t rowBytes,
                                      uint32_t side, bool padded, int32_t* columns);
    static constexpr uint32_t kCellSide = 64;

private:
    std::vector<Cell> cells_;
    int32_t columns_ = 0;
};

class DGMenuScene : public OWScene {
public:
    static DGMenuScene* node();
    std::string className() const override { return "DGMenuScene"; }
    static constexpr int32_t kTagLayer = 1;

    bool init() override;
    void visit() override;
    DGMenuLayer* layer() const;

    // Called once on the main thread right after the first frame that holds
    // a main menu has been drawn and presented (once per process; nullptr:
    // nothing is called).
    static void setFirstFrameHandler(std::function<void()> handler);

private:
    bool framePresented_ = false;  // this scene's first frame has been drawn
};
