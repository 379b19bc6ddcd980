// The first land's side-mode menus. The Zen menu and the Boss menu are one
// scene in two types: eight level pages on a paged scroll layer, each with the
// level's icon, its lock and its best time; a tap on an open page starts that
// level's Zen (play type 2) or Boss (play type 6) stage, a tap on a locked one
// shows a lock tip. The Endless menu shows the mode's best score and starts
// Endless (play type 7, level 1). Both are laid out in tablet pixels and
// scaled on phones; each builds when its sheet's texture has come back from
// the background load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OWLayer.h"
#include "OWScene.h"
#include "OWScrollLayer.h"

class DGUserProfileDoc;
class OWArray;
class SimpleAudioEngine;

class DGZenAndBossSpotMenuLayer : public OWLayer, public OWScrollLayerParent {
public:
    static DGZenAndBossSpotMenuLayer* initWithType(int32_t type);
    std::string className() const override { return "DGZenAndBossSpotMenuLayer"; }
    ~DGZenAndBossSpotMenuLayer() override;

    enum Tag : int32_t {
        kTagTitleTip = 1,
        kTagBack = 2,
        kTagBatch = 3,
        kTagScroller = 4,
        kTagLockTip = 5,
        kTagBackground = 6,
        kTagPageDotsPlate = 7,  // the plate the scroll layer's page dots stand on
    };
    // Children of a page.
    enum PageTag : int32_t {
        kPageTagBackground = 1,  // Zen: the icon's board
        kPageTagIcon = 2,
        kPageTagLock = 3,
        kPageTagBestFrame = 4,
        kPageTagBestLabel = 1,   // in the best-time frame
        kPageTagSecTitle = 2,    // in the best-time frame
    };

    bool initWithSceneType(int32_t type);
    void loadZenOrBossSpotBaseResAsync(OWObject* texture);
    void iconSelectedCallback(int32_t page) override;
    void zenAndBossSpotBackCallback(OWObject* sender);
    void afterDialogFadeOut(OWObject* node);

    // For the screen's own tests.
    bool isBuilt() const { return scroller != nullptr; }
    int32_t sceneType() const { return _sceneType; }
    OWScrollLayer* scrollLayer() const { return scroller; }
    OWLayer* page(int32_t n) const;  // n = 1..8
    int32_t logoCount() const { return logos_; }

    // Where "sec" follows a Boss best time's label: the label's x plus this.
    static float bossSecondsOffset(int32_t seconds);

private:
    void buildPage(int32_t n, float middleX, float middleY);

    int32_t _sceneType = 1;
    DGUserProfileDoc* _userProfileDoc = nullptr;  // not owned
    OWScrollLayer* scroller = nullptr;            // a child
    float _retinaScaleSize = 1.0f;
    OWArray* _pageArray = nullptr;                // owned
    SimpleAudioEngine* engine_ = nullptr;
    bool tablet_ = true;
    int32_t logos_ = 0;
};

class DGZenAndBossSpotMenuScene : public OWScene {
public:
    static DGZenAndBossSpotMenuScene* initWithType(int32_t type);
    std::string className() const override { return "DGZenAndBossSpotMenuScene"; }
    static constexpr int32_t kTagLayer = 1;

    bool initWithSceneType(int32_t type);
    DGZenAndBossSpotMenuLayer* layer() const;
};

class DGEndlessLayer : public OWLayer {
public:
    static DGEndlessLayer* node();
    std::string className() const override { return "DGEndlessLayer"; }
    ~DGEndlessLayer() override;

    enum Tag : int32_t {
        kTagBackground = 1,
        kTagEndless = 2,
        kTagBestLabel = 3,
        kTagBestTitle = 4,
        kTagComingSoon = 5,
        kTagBack = 6,
        kTagBatch = 7,
    };

    bool init() override;
    void loadEndlessResAsync(OWObject* texture);
    void endlessSpotSelectedCallback(OWObject* sender);
    void menuBackToMapSelectedCallback(OWObject* sender);

    bool isBuilt() const { return built_; }

private:
    bool built_ = false;
    bool tablet_ = true;
    SimpleAudioEngine* engine_ = nullptr;
};

class DGEndlessScene : public OWScene {
public:
    static DGEndlessScene* node();
    std::string className() const override { return "DGEndlessScene"; }
    static constexpr int32_t kTagLayer = 1;

    bool init() override;
    DGEndlessLayer* layer() const;
};
