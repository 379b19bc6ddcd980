// The first land's map (levels 1-8) and its entries to the other single-player
// modes: the Time Spot flower, the Zen lotus, the Boss duck, the Endless road
// and the button that invites the player to rate the game.
//
// The screen is laid out in pixels: tablets in 1024 x 768, phones in the
// 960 x 640 phone layout. A phone whose window is not 960 pixels wide scales
// the layer to 0.5 about the window's centre and shifts its positions into
// the visible part. The layer is empty until the sheet's texture has come
// back from the texture cache's background load.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWLayer.h"
#include "OWScene.h"
#include "UIAlertView.h"
#include "UITouch.h"

class DGMenuItemScale;
class DGUserProfileDoc;
class OWArray;
class OWSprite;
class OWSpriteBatchNode;
class OWTexture2D;
class SimpleAudioEngine;

class DGLevelSelectionLandLayer : public OWLayer, public UIAlertViewDelegate {
public:
    static DGLevelSelectionLandLayer* node();
    std::string className() const override { return "DGLevelSelectionLandLayer"; }
    ~DGLevelSelectionLandLayer() override;

    // Tags of the layer's children.
    enum Tag : int32_t {
        kTagBatch = 1,          // in it: kTagBackground
        kTagBackground = 2,
        kTagBack = 3,
        kTagEndlessRoad = 4,
        kTagRateButton = 6,
        kTagZen = 7,
        kTagBoss = 8,
        kTagBossTitle = 9,
        kTagBossReverse = 10,
        kTagEndlessTip = 11,
        kTagLockedDialog = 12,
        kTagLockedDialogOk = 13,
        kTagArrow = 14,
        kTagBunny = 15,          // on a level's score board
        kTagLevelFirst = 16,     // level n's menu: n + 15
        kTagTimeSpot = 30,       // the flower's menu
        kTagLevelDecorFirst = 40,  // level n's lock or board: n + 39
        kTagFlowerEyeOpen = 1,   // children of the flower
        kTagFlowerEyeClose = 2,
        kTagAlertRate = 1,       // the rating alert's tag
        kTagLockedDialogTitle = 1,    // children of the locked dialog: its words
        kTagLockedDialogMessage = 2,
    };

    // The sheets the screen loads and removes again when it goes.
    static constexpr const char* kTabletSheet = "LevelSelectionLandRes.plist";
    static constexpr const char* kTabletTexture = "LevelSelectionLandRes.png";
    static constexpr const char* kPhoneSheet = "LevelSelectionLandRes_iPhone.plist";
    static constexpr const char* kPhoneTexture = "LevelSelectionLandRes_iPhone.png";
    static constexpr const char* kLockedSheet = "TimeChallengeLockedRes.plist";
    static constexpr const char* kLockedTexture = "TimeChallengeLockedRes.png";
    static constexpr const char* kMusic = "GreenForest.caf";

    // Stages per level and boss stages per level (levels 1-8).
    static constexpr int32_t kStagesPerLevel[8] = {5, 5, 8, 8, 10, 10, 12, 12};
    static constexpr int32_t kBossStagesPerLevel[8] = {1, 1, 1, 1, 1, 1, 1, 1};

    bool init() override;
    // The sheet's texture is loaded: builds the screen.
    void loadLevelSelectionResAsync(OWObject* texture);

    // Entries.
    void selectedCarrotCallback(OWObject* sender);
    void ReplaceToSpotScene(owSeconds dt);
    void menuBackToMenuSceneCallback(OWObject* sender);
    void ReplaceToPreScene(owSeconds dt);
    void timeChallengeCallback(OWObject* sender);
    void timeChallengeLockedOkCallback(OWObject* sender);
    void timeChallengeLockedDialogFadeoutCallback();
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void menuZenSpotCallback(OWObject* sender);
    void menuBossSpotCallback(OWObject* sender);
    void enterEndlessSceneCallback(OWObject* sender);
    void endlessSpotTipMenuSceneCallback(OWObject* sender);
    void afterDialogFadeOut(OWObject* sender);
    void loveThisAppCallback(OWObject* sender);
    void alertView(UIAlertView* alertView, int32_t buttonIndex) override;

    // Timers and the duck's walk.
    void timeSpotFlowerEyeAnim(owSeconds dt);
    void checkBossSpotTitleScale(owSeconds dt);
    void stopMenuHandle();
    void stopTitleScaleAction();
    void handleDuckVisableCallBack(OWObject* sender);
    void handleDuckReverseVisableCallBack(OWObject* sender);

    // State, for the screen's own tests.
    bool isBuilt() const { return built_; }
    float retinaScaleSize() const { return _retinaScaleSize; }
    int32_t selectedLevelIndex() const { return _selectedLevelIndex; }
    OWArray* menuArray() const { return _menuArray; }
    OWSpriteBatchNode* batchNode() const { return _levelSelectionBatchNode; }
    OWSprite* flowerEyeOpen() const { return _flowerEyeOpen; }
    OWSprite* flowerEyeClose() const { return _flowerEyeClose; }
    DGMenuItemScale* bossSpotMenuItem() const { return _bossSpotMenuItem; }
    DGMenuItemScale* bossSpotMenuItemReverse() const { return _bossSpotMenuItemReverse; }
    // Level n's menu item (n = 1..8), or nullptr.
    DGMenuItemScale* levelItem(int32_t n) const;
    // A point of the layout (tablet or phone pixels) for this device: phones
    // at scale factor 0.5 see the phone layout shifted by (-240, -160).
    CGPoint layoutPoint(CGPoint tablet, CGPoint phone) const;
    CGPoint endlessRoadCorner() const;
    CGPoint endlessArrowPoint() const;

private:
    void buildStaticParts();
    void buildLevelButton(int32_t n);
    void buildArrow();
    void buildTimeSpot();
    void buildZen();
    void buildBoss();
    void openTimeSpotLockedDialog();
    void setLevelMenusEnabled(bool enabled);
    // Disables the button that was pressed.
    static void disableSender(OWObject* sender);
    OWSprite* frameSprite(const std::string& name) const;

    bool built_ = false;
    bool tablet_ = true;
    float _retinaScaleSize = 1.0f;
    OWArray* _menuArray = nullptr;  // owned
    DGUserProfileDoc* _userProfileDoc = nullptr;  // not owned
    SimpleAudioEngine* _simpleAudioEngine = nullptr;
    OWSpriteBatchNode* _levelSelectionBatchNode = nullptr;  // a child
    int32_t _selectedLevelIndex = 0;
    OWSprite* _flowerEyeOpen = nullptr;   // children of the flower
    OWSprite* _flowerEyeClose = nullptr;
    float _2secTimeCount = 0;
    float _eyeAnimTimeCount = 1.8f;
    float _02secTimeCount = 0;
    int32_t _eyeAnimTwoCount = 0;
    DGMenuItemScale* _bossSpotMenuItem = nullptr;         // in their menus
    DGMenuItemScale* _bossSpotMenuItemReverse = nullptr;
    OWSprite* _bossSpotTitleSprite = nullptr;             // a child
};

class DGLevelSelectionLandScene : public OWScene {
public:
    static DGLevelSelectionLandScene* node();
    std::string className() const override { return "DGLevelSelectionLandScene"; }
    static constexpr int32_t kTagLayer = 1;

    bool init() override;
    DGLevelSelectionLandLayer* layer() const;
};
