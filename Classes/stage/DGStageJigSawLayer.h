// The jigsaw picture: before its differences can be looked for, the picture
// lies under a shuffled jigsaw of 20 pieces (4 columns, 5 rows) cut from a
// rendering of the stage's other (left) picture, over a black backdrop. A
// tap selects a piece, a second tap swaps the two; a piece that reaches its
// own slot locks. When every piece is home they flash, two shutters close
// over the picture, the pieces and the backdrop go, the shutters open and
// the layer is a plain picture layer from then on. Until then no touch on it
// is a find or a miss.
//
// A piece counts as home within half a pixel of its slot and is then set
// exactly on it: at double density the slots (485 / 4 = 121.25 pixels
// apart) are not whole points, and a move can stop a hair away.
#pragma once

#include <array>
#include <cstdint>

#include "DGStageBaseLayer.h"

class DGJigSawPiece;

class DGStageJigSawLayer : public DGStageBaseLayer {
public:
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kRows = 5;
    static constexpr int32_t kPieceCount = kColumns * kRows;
    // Children's tags and z-orders.
    static constexpr int32_t kTagBackdrop = 1000;
    static constexpr int32_t kTagShutterTop = 1001;
    static constexpr int32_t kTagShutterBottom = 1002;
    static constexpr int32_t kTagFirstPiece = 1003;  // piece n: 1003 + n, n = 4 x row + column
    static constexpr int32_t kZBackdrop = 1;
    static constexpr int32_t kZPiece = 2;
    static constexpr int32_t kZMovingFirst = 3;
    static constexpr int32_t kZMovingSecond = 4;
    static constexpr int32_t kZShutter = 5;
    // How far from its slot a piece may stop and still count as home.
    static constexpr float kHomeTolerance = 0.5f;

    static DGStageJigSawLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStageJigSawLayer() override;

    // Builds the jigsaw from `picture` (the left picture's sprite, with its
    // spots); the stage calls it once, right after making both layers. A
    // layer the stage has not built by its first frame on the stage builds
    // itself from its partner of the pair (tag 33 for 34, 35 for 36).
    void suffixWorkAfterInit(OWSprite* picture);
    void onEnter() override;
    void buildFromPartner(owSeconds dt);
    bool isBuilt() const { return built_; }

    void openSpotNowEnd();
    void openSpotNow(owSeconds dt);
    void closeSpotNowEnd();
    void handleSpotNowMask(owSeconds dt);
    void loadSpotNowAsync(OWObject* texture);
    void checkAndHandleJigSawCorrect(OWObject* piece);
    void movePreviousPieceEnd(OWObject* piece);
    void moveCurrentPieceEnd(OWObject* piece);

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    // Piece n (4 x row + column, row 0 at the bottom), or nullptr once gone.
    DGJigSawPiece* piece(int32_t n) const;
    int32_t clickTag() const { return clickTag_; }
    float squareWidth() const { return squareWidth_; }
    float squareHeight() const { return squareHeight_; }
    int32_t jigSawCorrectCount() const { return jigSawCorrectCount_; }
    bool isSpotGameBegan() const { return isSpotGameBegan_; }
    bool isLastBlinkHandled() const { return isLastBlinkHandled_; }
    const std::array<int32_t, kPieceCount>& indexArray() const { return indexArray_; }

    std::string className() const override { return "DGStageJigSawLayer"; }

private:
    int32_t clickTag_ = -1;
    float squareWidth_ = 0;
    float squareHeight_ = 0;
    int32_t previousOrder_ = kZPiece;
    int32_t currentOrder_ = kZPiece;
    bool isCorrectSoundPlayed_ = false;
    bool isLastBlinkHandled_ = false;
    int32_t jigSawCorrectCount_ = kPieceCount;
    bool isSpotNowResLoaded_ = false;
    bool isSpotGameBegan_ = false;
    bool built_ = false;
    std::array<int32_t, kPieceCount> indexArray_{};
};

// Whether a piece at `at` stands on its slot `target` (within half a pixel
// on both axes).
bool DGJigSawPieceIsHome(CGPoint at, CGPoint target);
