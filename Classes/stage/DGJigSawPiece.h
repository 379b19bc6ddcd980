// One piece of the jigsaw, or one tile of the memory match: a layer holding
// the piece's image (cut from a render texture, so drawn flipped), its home
// slot, a lock, a bevel frame of four one-point lines (white above and
// left, grey below and right) and its blink effects.
//
// The node's origin is the piece's bottom-left corner; its touch area is its
// box in pixels (left = x, top = y + height).
#pragma once

#include <cstdint>
#include <functional>

#include "OWLayer.h"
#include "OWRGBAProtocol.h"

class DGStageBaseLayer;
class OWRenderTexture;
class OWSprite;

class DGJigSawPiece : public OWLayer, public OWRGBAProtocol {
public:
    static constexpr int32_t kTypeJigSaw = 1;
    static constexpr int32_t kTypeMatchTile = 2;
    // Children's tags.
    static constexpr int32_t kTagSquare = 1;
    static constexpr int32_t kTagLineTop = 2;
    static constexpr int32_t kTagLineBottom = 3;
    static constexpr int32_t kTagLineLeft = 4;
    static constexpr int32_t kTagLineRight = 5;
    static constexpr int32_t kTagBlink = 6;

    static DGJigSawPiece* pieceWithSprite(OWSprite* sprite, int32_t type);
    bool initWithSprite(OWSprite* sprite, int32_t type);
    ~DGJigSawPiece() override;

    // Locks the piece and takes its frame lines away.
    void removeLine();
    // The selection blink (repeating), its end, and one white flash.
    void openBlinkEffect();
    void closeBlinkEffect();
    void blinkOnceEffect();

    // The box for the touch test: left, top (y upward), width, height in pixels.
    CGRect touchRect() const;

    // Fading and tinting act on every child.
    owColor3B color() const override;
    void setColor(owColor3B color) override;
    uint8_t opacity() const override;
    void setOpacity(uint8_t opacity) override;

    CGPoint targetPosition() const { return targetPosition_; }
    void setTargetPosition(CGPoint p) { targetPosition_ = p; }
    bool isLocked() const { return isLocked_; }
    void setIsLocked(bool locked) { isLocked_ = locked; }
    int32_t groupId() const { return groupId_; }
    void setGroupId(int32_t g) { groupId_ = g; }
    int32_t itemId() const { return itemId_; }
    void setItemId(int32_t i) { itemId_ = i; }
    bool isMatchPieceOn3GS() const { return isMatchPieceOn3GS_; }
    OWSprite* squareSprite() const { return squareSprite_; }

    std::string className() const override { return "DGJigSawPiece"; }

private:
    OWSprite* squareSprite_ = nullptr;  // a child
    CGPoint targetPosition_;
    bool isLocked_ = false;
    int32_t groupId_ = 0;
    int32_t itemId_ = 0;
    bool isMatchPieceOn3GS_ = false;
};

// What the jigsaw and the match share.
// The picture layer's find burst over the middle of `piece` (no sound, no
// score): the layer comes to the front of its pair, its emitter shows and
// restarts there, on phones at 0.7 / the layer's density scale.
void DGShowPieceBurst(DGStageBaseLayer* layer, DGJigSawPiece* piece);
// Selects `piece` as the first of two taps: its tag into `clickTag`, the
// click sound, the selection blink.
void DGSelectPiece(DGJigSawPiece* piece, int32_t& clickTag);
// An effect at pitch 1, centred, at `gain` (nothing with the sound switch off).
void DGPlayPieceSound(const char* file, float gain);
// Cuts `columns` x `rows` pieces of `type` from the canvas of a picture of
// `pixels` (a DGMakeCoverTexture) (row 0 at the bottom), each with its cell as its target, and adds
// them to `layer` at z with the tags firstTag + columns x row + column;
// `dress` sees each piece before it is added.
void DGCutPieces(OWNode* layer, OWRenderTexture* canvas, CGSize pixels, int32_t columns, int32_t rows, int32_t type,
                 int32_t z, int32_t firstTag, const std::function<void(DGJigSawPiece*, int32_t row, int32_t column)>& dress);
