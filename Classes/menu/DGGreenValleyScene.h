// The second land's map (levels 9-16): eight level buttons with their locks
// or stars, and the way back to the main menu. Laid out in window points.
// The layer is empty until the sheet's texture has come back from the
// texture cache's background load.
#pragma once

#include <cstdint>
#include <string>

#include "OWLayer.h"
#include "OWScene.h"

class DGMenuItemScale;
class DGUserProfileDoc;
class SimpleAudioEngine;

class DGGreenValleyLayer : public OWLayer {
public:
    static DGGreenValleyLayer* node();
    std::string className() const override { return "DGGreenValleyLayer"; }
    ~DGGreenValleyLayer() override;

    // Tags: the map (in the batch node), the back button's menu, the batch
    // node, level n's menu (n - 6) and, on an item, its lock and stars.
    enum Tag : int32_t {
        kTagMap = 1,
        kTagBack = 2,
        kTagBatch = 30,
        kTagLevelFirst = 3,  // level n: n - 6 (3..10)
        kTagTip = 20,
        kTagLock = 1,        // children of a level item
        kTagStarFirst = 2,   // 2..4
    };

    static constexpr const char* kAsyncTexture = "GreenValleyResiPad.png";
    static constexpr const char* kTabletSheet = "GreenValleyResiPad.plist";
    static constexpr const char* kTabletTexture = "GreenValleyResiPad.png";
    static constexpr const char* kPhoneSheet = "GreenValleyRes.plist";
    static constexpr const char* kPhoneTexture = "GreenValleyRes.png";
    static constexpr const char* kMusic = "FantasyValley.caf";

    bool init() override;
    void loadLevelSelectionResAsync(OWObject* texture);
    void selectedCarrotCallback(OWObject* sender);
    void ReplaceToSpotScene(owSeconds dt);
    void menuBackToMenuSceneCallback(OWObject* sender);
    void afterDialogFadeOut(OWObject* sender);

    // State, for the screen's own tests.
    bool isBuilt() const { return built_; }
    int32_t selectedLevelIndex() const { return _selectedLevelIndex; }
    // Level n's item (n = 9..16), or nullptr.
    DGMenuItemScale* levelItem(int32_t n) const;

private:
    bool built_ = false;
    bool tablet_ = true;
    float _retinaScaleSize = 1.0f;
    DGUserProfileDoc* _userProfileDoc = nullptr;  // not owned
    SimpleAudioEngine* _simpleAudioEngine = nullptr;
    int32_t _selectedLevelIndex = 0;
};

class DGGreenValleyScene : public OWScene {
public:
    static DGGreenValleyScene* node();
    std::string className() const override { return "DGGreenValleyScene"; }
    static constexpr int32_t kTagLayer = 1;

    bool init() override;
    DGGreenValleyLayer* layer() const;
};
