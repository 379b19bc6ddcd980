// The memory-match picture: 30 small picture tiles (5 columns, 6 rows, 15
// pairs) lie over the picture. Tapping two tiles of the same image takes both
// away and uncovers the picture beneath; tapping two different ones shakes
// them and costs 5 seconds, in every play type. A touch that lands on no tile
// is the base layer's (a find or a miss), so the uncovered parts can be
// searched while tiles remain; a touch on a tile never is.
//
// A matched tile is locked at once: while it fades out it takes no touches.
#pragma once

#include <array>
#include <cstdint>

#include "DGStageBaseLayer.h"

class DGJigSawPiece;

class DGStageMatchLayer : public DGStageBaseLayer {
public:
    static constexpr int32_t kColumns = 5;
    static constexpr int32_t kRows = 6;
    static constexpr int32_t kTileCount = kColumns * kRows;
    static constexpr int32_t kGroupCount = 15;  // picture groups of the sheet
    static constexpr int32_t kTagFirstTile = 1000;  // tile k: 1000 + k, k = 5 x row + column
    static constexpr int32_t kZTile = 2;
    static constexpr float kWrongPairSeconds = 5.0f;
    static constexpr float kFade = 0.2f;

    static DGStageMatchLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStageMatchLayer() override;

    void fadePreviousPieceEnd(OWObject* tile);
    void fadeCurrentPieceEnd(OWObject* tile);

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    // Tile k (5 x row + column, row 0 at the bottom), or nullptr once gone.
    DGJigSawPiece* tile(int32_t k) const;
    int32_t clickTag() const { return clickTag_; }
    float squareWidth() const { return squareWidth_; }
    float squareHeight() const { return squareHeight_; }
    bool isSpotGameBegan() const { return isSpotGameBegan_; }
    const std::array<int32_t, kTileCount>& indexArray() const { return indexArray_; }
    const std::array<int32_t, 3>& groups() const { return groups_; }

    std::string className() const override { return "DGStageMatchLayer"; }

private:
    void shake(DGJigSawPiece* tile, float direction);

    int32_t clickTag_ = -1;
    float squareWidth_ = 0;
    float squareHeight_ = 0;
    int32_t matchPictureCount_ = kTileCount;
    bool isSpotGameBegan_ = false;
    std::array<int32_t, kTileCount> indexArray_{};
    std::array<int32_t, 3> groups_{};
};

// The item (1-5) of the tile in row r, column c: each row shows the five
// items once, each group's two rows hold every item twice.
int32_t DGMatchItemAt(int32_t row, int32_t column);
