/*
 * Builds the pieces shared by the jigsaw and the memory match. DGCutPieces slices a render texture
 * into a grid of sprites and wraps each in a DGJigSawPiece, which shows the flipped image. Each
 * piece adds four frame lines, except a match tile on a screen 480 pixels wide. The line textures
 * go into the shared texture cache and the destructor removes them again. A tap runs
 * DGSelectPiece, whose repeating blink lasts until closeBlinkEffect removes the kTagBlink child.
 * removeLine locks a piece that has reached its place.
 */
#include "DGJigSawPiece.h"

#include "DGStageBaseLayer.h"
#include "OWActionInterval.h"
#include "OWParticleSystemQuad.h"
#include "OWRenderTexture.h"
#include "OWDirector.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr const char* kWhiteLine = "JigSawWhiteLineHori.png";
constexpr const char* kGreyLine = "JigSawGrayLineHori.png";
constexpr uint8_t kBlinkAlpha = 160;

// Falls back to 1 when the factor is zero or negative, so the divisions in DGCutPieces never
// divide by zero.
float contentScale() { return owContentScaleFactor > 0 ? owContentScaleFactor : 1.0f; }

}  // namespace

DGJigSawPiece* DGJigSawPiece::pieceWithSprite(OWSprite* sprite, int32_t type) {
    return owMake(new DGJigSawPiece, [&](DGJigSawPiece* p) { return p->initWithSprite(sprite, type); });
}

bool DGJigSawPiece::initWithSprite(OWSprite* sprite, int32_t type) {
    if (!sprite || !OWLayer::init()) return false;
    OWDirector* director = OWDirector::currentDirector();
    // This flag decides both whether frame lines are made here and whether the destructor releases
    // their textures, so it is set before anything else depends on it.
    isMatchPieceOn3GS_ = type == kTypeMatchTile && director && director->winSizeInPixels().width == 480;
    isLocked_ = false;
    squareSprite_ = sprite;
    sprite->setFlipY(true);
    sprite->setAnchorPoint(CGPointZero);
    setContentSize(sprite->contentSize());
    addChild(sprite, 1, kTagSquare);
    // A match tile on the 480-pixel screen stops here, before any line texture is added to the
    // cache, which is why the destructor skips the release for it.
    if (isMatchPieceOn3GS_) return true;

    const CGSize s = sprite->contentSize();
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    OWTexture2D* white = cache->addImage(kWhiteLine);
    OWTexture2D* grey = cache->addImage(kGreyLine);
    struct Line {
        OWTexture2D* texture;
        CGRect rect;
        CGPoint at;
        int32_t tag;
    } const lines[] = {
        {white, {{0, 0}, {s.width, 1}}, {0, s.height - 1}, kTagLineTop},
        {white, {{0, 0}, {1, s.height}}, {0, 0}, kTagLineLeft},
        {grey, {{0, 0}, {s.width, 1}}, {0, 0}, kTagLineBottom},
        {grey, {{0, 0}, {1, s.height}}, {s.width - 1, 0}, kTagLineRight},
    };
    // Lines sit at z 2, above the image at z 1. For an 80x60 piece the top line is 80x1 at y 59
    // and the right line is 1x60 at x 79.
    for (const Line& l : lines) {
        // A missing texture or sprite leaves only that edge without its line, and init still
        // succeeds.
        if (!l.texture) continue;
        OWSprite* line = OWSprite::spriteWithTexture(l.texture, l.rect);
        if (!line) continue;
        line->setAnchorPoint(CGPointZero);
        line->setPosition(l.at);
        addChild(line, 2, l.tag);
    }
    return true;
}

DGJigSawPiece::~DGJigSawPiece() {
    // Mirrors initWithSprite, so the textures are removed only by pieces that added them.
    if (isMatchPieceOn3GS_) return;
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    cache->removeTextureForKey(kWhiteLine);
    cache->removeTextureForKey(kGreyLine);
}

void DGJigSawPiece::removeLine() {
    // The piece is locked even when it has no lines to remove.
    isLocked_ = true;
    if (isMatchPieceOn3GS_) return;
    for (int32_t tag : {kTagLineTop, kTagLineBottom, kTagLineLeft, kTagLineRight}) removeChildByTag(tag, true);
}

void DGJigSawPiece::openBlinkEffect() {
    const CGSize s = contentSize();
    OWLayerColor* blink = OWLayerColor::layerWithColor(owColor4B{255, 255, 255, kBlinkAlpha}, s.width, s.height);
    if (!blink) return;
    addChild(blink, 3, kTagBlink);
    // The sequence fades to 0 over 0.4 s and back to alpha 160 over 0.4 s, and it repeats until
    // closeBlinkEffect removes the layer.
    auto* once = static_cast<OWActionInterval*>(
        OWSequence::actions(OWFadeTo::actionWithDuration(0.4f, 0), OWFadeTo::actionWithDuration(0.4f, kBlinkAlpha)));
    blink->runAction(OWRepeatForever::actionWithAction(once));
}

void DGJigSawPiece::closeBlinkEffect() { removeChildByTag(kTagBlink, true); }

void DGJigSawPiece::blinkOnceEffect() {
    const CGSize s = contentSize();
    OWLayerColor* flash = OWLayerColor::layerWithColor(owColor4B{255, 255, 255, 255}, s.width, s.height);
    if (!flash) return;
    flash->setOpacity(0);
    // This uses the same tag as the selection blink, so closeBlinkEffect also removes it. After
    // its 0.3 s fade in and 0.3 s fade out it stays as an invisible child.
    addChild(flash, 3, kTagBlink);
    flash->runAction(OWSequence::actions(OWFadeIn::actionWithDuration(0.3f), OWFadeOut::actionWithDuration(0.3f)));
}

CGRect DGJigSawPiece::touchRect() const {
    const CGPoint p = positionInPixels();
    const CGSize s = contentSizeInPixels();
    // The y grows upward, so the top edge is y plus height. For a position of (100, 200) and a
    // size of 80x60 the rect is origin (100, 260), size 80x60.
    return CGRect{{p.x, p.y + s.height}, s};
}

// With no image these report opaque white.
owColor3B DGJigSawPiece::color() const { return squareSprite_ ? squareSprite_->color() : owColor3B{255, 255, 255}; }

uint8_t DGJigSawPiece::opacity() const { return squareSprite_ ? squareSprite_->opacity() : 255; }

void DGJigSawPiece::setColor(owColor3B c) {
    // Only children that take colour and opacity are changed; every other child is skipped.
    for (OWNode* child : owEach<OWNode>(children()))
        if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(child)) rgba->setColor(c);
}

void DGJigSawPiece::setOpacity(uint8_t o) {
    for (OWNode* child : owEach<OWNode>(children()))
        if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(child)) rgba->setOpacity(o);
}

void DGShowPieceBurst(DGStageBaseLayer* layer, DGJigSawPiece* piece) {
    if (!layer || !piece) return;
    layer->reorderLayer();
    OWParticleSystemQuad* emitter = layer->spotEmitter();
    if (!emitter) return;
    const CGPoint p = piece->positionInPixels();
    const CGSize s = piece->contentSizeInPixels();
    emitter->setVisible(true);
    emitter->resetSystem();
    // On tablets the emitter keeps whatever scale it already had.
    if (!UIDevice::currentDevice()->isTablet()) emitter->setScale(0.7f / layer->retinaScaleSize());
    // For a piece at (100, 200) pixels of size 160x160 the burst is centred at (180, 280).
    emitter->setPositionInPixels(CGPointMake(p.x + s.width / 2, p.y + s.height / 2));
}

void DGSelectPiece(DGJigSawPiece* piece, int32_t& clickTag) {
    // The tag is the one DGCutPieces gave the piece, firstTag + columns x row + column.
    clickTag = piece->tag();
    DGPlayPieceSound("JigSawClick.wav", 0.4f);
    piece->openBlinkEffect();
}

void DGPlayPieceSound(const char* file, float gain) {
    // The arguments are pitch 1.0 and pan 0, with `gain` as the last value.
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), file, 1.0f, 0, gain);
}

void DGCutPieces(OWNode* layer, OWRenderTexture* canvas, CGSize pixels, int32_t columns, int32_t rows, int32_t type,
                 int32_t z, int32_t firstTag, const std::function<void(DGJigSawPiece*, int32_t, int32_t)>& dress) {
    // If any argument is unusable, nothing is added to the layer.
    if (!layer || !canvas || columns <= 0 || rows <= 0) return;
    // Texture rectangles are taken in points.
    const float scale = contentScale();
    // Cell size in pixels. A 640x480 picture in 4 columns and 3 rows gives 160x160 cells; at scale
    // 2, cell (row 2, column 1) takes texture rect (80, 160, 80, 80) in points, targets (160, 320)
    // in pixels and gets tag firstTag + 9.
    const float w = pixels.width / columns, h = pixels.height / rows;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            OWSprite* square = OWSprite::spriteWithTexture(
                canvas->texture(), CGRect{{c * w / scale, r * h / scale}, {w / scale, h / scale}});
            DGJigSawPiece* piece = DGJigSawPiece::pieceWithSprite(square, type);
            // A cell that fails leaves its tag unused, and the cells after it keep their own tags.
            if (!piece) continue;
            piece->setAnchorPoint(CGPointZero);
            piece->setTargetPosition(CGPointMake(c * w, r * h));
            // `dress` runs before the piece joins the layer, so it can set group, item or position
            // first.
            if (dress) dress(piece, r, c);
            layer->addChild(piece, z, firstTag + columns * r + c);
        }
}
