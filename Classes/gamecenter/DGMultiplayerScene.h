// The two-player menu, reached from the main menu: Time Bomb, played on one
// device, and the race between two players matched through the game
// service. Each choice first shows its tip panel with a start button. Laid
// out in tablet pixels; on phones the layer is scaled (1.0 on 960-pixel-wide
// windows, else 0.5) and positions are multiplied by the phone's factors
// (0.9375 across, 0.8333 up). The layer is empty until the sheet's texture
// has come back from the texture cache's background load.
#pragma once

#include <cstdint>
#include <string>

#include "OWLayer.h"
#include "OWScene.h"

class OWSpriteBatchNode;
class SimpleAudioEngine;

class DGMultiplayerLayer : public OWLayer {
public:
    static DGMultiplayerLayer* node();
    std::string className() const override { return "DGMultiplayerLayer"; }
    ~DGMultiplayerLayer() override;

    enum Tag : int32_t {
        kTagBatch = 1,
        kTagBackground = 2,  // in the batch node
        kTagTimeBomb = 3,
        kTagBattle = 4,
        kTagBack = 5,        // also the tip panel's back button
        kTagTip = 6,
        kTagStart = 7,
    };

    static constexpr const char* kTabletSheet = "MultiplayerBackground.plist";
    static constexpr const char* kTabletTexture = "MultiplayerBackground.png";
    static constexpr const char* kPhoneSheet = "MultiplayerBackground_iPhone.plist";
    static constexpr const char* kPhoneTexture = "MultiplayerBackground_iPhone.png";

    bool init() override;
    void loadMultiplayerResAsync(OWObject* texture);
    void loadMenuTipDialog(const std::string& tipName, void (DGMultiplayerLayer::*startSelector)(OWObject*));
    void timeBombSelectedCallback(OWObject* sender);
    void battleOnlineSelectedCallback(OWObject* sender);
    void dialogTipBackSelectedCallback(OWObject* sender);
    void timeBombStartCallback(OWObject* sender);
    void battleOnlineStartCallback(OWObject* sender);
    void backSelectedCallback(OWObject* sender);
    void ReplaceToSpotScene(owSeconds dt);
    void ReplaceToPreScene(owSeconds dt);

    // For the screen's own tests.
    bool isBuilt() const { return _multiplayerBatchNode != nullptr; }
    float universalScaleWidth() const { return _universalScaleWidth; }
    float universalScaleHeight() const { return _universalScaleHeight; }

private:
    // The three mode buttons; `delay` pops them in after that long.
    void createModeButtons(float delay);
    CGPoint place(float x, float y) const;

    OWSpriteBatchNode* _multiplayerBatchNode = nullptr;  // a child
    float _universalScaleWidth = 1.0f;
    float _universalScaleHeight = 1.0f;
    bool tablet_ = true;
};

class DGMultiplayerScene : public OWScene {
public:
    static DGMultiplayerScene* node();
    std::string className() const override { return "DGMultiplayerScene"; }
    static constexpr int32_t kTagLayer = 1;

    bool init() override;
    DGMultiplayerLayer* layer() const;
};
