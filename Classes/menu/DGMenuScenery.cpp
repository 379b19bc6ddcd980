// The main menu's garden: the sky and its turning sunlight, the intro of the
// first showing (a curtain slides away, animals jump out of the bushes, a
// branch grows with its leaves and the main buttons along it) and the
// finished picture of later showings, and the swinging title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "DGBirdExSprite.h"
#include "DGMenuGardenLayout.h"
#include "DGMenuScene.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWLayer.h"
#include "owGL.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"

namespace {

// Turns a no-argument DGMenuLayer method into the selector type that OWCallFunc actions take, so
// the growth chains below can name their next step as an action's target.
OWSelectorCallFunc call(void (DGMenuLayer::*m)()) { return static_cast<OWSelectorCallFunc>(m); }

// One picture serves both showings. The intro swaps it in for its settled pieces, and later
// showings draw it from the start. Its path without the HD suffix is both its texture-cache key
// and its key in knownCells.
constexpr const char* kFinishedGardenFile = "FrontCompleteBacground.png";

using dgGarden::Animal;
using dgGarden::bottomBranchAt;
using dgGarden::branchAt;
using dgGarden::kAnimals;
using dgGarden::leafTarget;
using dgGarden::leafStart;
using dgGarden::topBranchAt;

}  // namespace

// ================================================================ sky and sunlight

DGMenuSky* DGMenuSky::sky() {
    // The init lambda fails when the gradient cannot init. The first colour lies at the layout's
    // top and the second at its bottom. The size is the 1024 x 768 layout in pixels turned into
    // points, e.g. 512 x 384 points at a content scale of 2.
    return owMake(new DGMenuSky, [](DGMenuSky* s) {
        // The garden art's sky: deep blue at the top of the layout, light at its bottom.
        if (!s->initWithColor(owc4(84, 171, 242, 255), owc4(204, 237, 255, 255), CGPointMake(0, -1))) return false;
        const float cs = OWDirector::sharedDirector()->contentScaleFactor();
        s->setContentSize(CGSizeMake(1024 / cs, 768 / cs));
        return true;
    });
}

// Blending is off only for this opaque gradient, which is drawn first, and is turned back on so
// the nodes drawn after it blend as before.
void DGMenuSky::draw() {
    glDisable(GL_BLEND);
    OWLayerGradient::draw();
    glEnable(GL_BLEND);
}

// ---------------------------------------------------------------- one ray

DGMenuSunRay* DGMenuSunRay::rayWithSpriteFrameName(const std::string& name) {
    return owMake(new DGMenuSunRay, [&](DGMenuSunRay* r) {
        return r->initWithSpriteFrame(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
    });
}

DGMenuSunRay* DGMenuSunRay::rayWithFile(const std::string& file) {
    return owMake(new DGMenuSunRay, [&](DGMenuSunRay* r) { return r->initWithFile(file); });
}

// Narrows the bottom edge of the ray's quad to its foot, so the ray becomes a wedge from a narrow
// foot to its full top. The foot's ends are fractions of the untrimmed width, turned into
// fractions t along the trimmed bottom edge. E.g. with an untrimmed width of 100 and a trimmed
// rect starting at 10 and 80 wide, a foot end at 45 px gives t = (45 - 10) / 80 = 0.4375; values
// outside the trim clamp to 0 or 1.
owV3F_C4B_T2F_Quad DGMenuSunRay::wedgeQuad() const {
    owV3F_C4B_T2F_Quad q = quad_;
    // The frame may be trimmed: the foot is placed on the untrimmed width.
    const float x1 = offsetPositionInPixels_.x, w = rectInPixels_.size.width;
    const float full = contentSizeInPixels_.width;
    // A frame with no width would divide by zero below, so the whole quad is kept.
    if (w <= 0 || full <= 0) return q;
    auto along = [&](float x) { return std::clamp((x - x1) / w, 0.0f, 1.0f); };
    // A pixel of margin at the foot keeps the art's smoothed sides whole.
    const float l = along(dgGarden::kRayFootLeft * full - 1), r = along(dgGarden::kRayFootRight * full + 1);
    const owV3F_C4B_T2F bl = quad_.bl, br = quad_.br;
    // Slides a bottom corner along the bottom edge. Position and texture coordinates both follow
    // t, so the art is cropped rather than squeezed, and the colours stay those of the bottom-left
    // corner.
    auto at = [&](float t) {
        owV3F_C4B_T2F v = bl;
        v.vertices = {bl.vertices.x + (br.vertices.x - bl.vertices.x) * t, bl.vertices.y + (br.vertices.y - bl.vertices.y) * t,
                      bl.vertices.z + (br.vertices.z - bl.vertices.z) * t};
        v.texCoords = {bl.texCoords.u + (br.texCoords.u - bl.texCoords.u) * t,
                       bl.texCoords.v + (br.texCoords.v - bl.texCoords.v) * t};
        return v;
    };
    q.bl = at(l);
    q.br = at(r);
    return q;
}

void DGMenuSunRay::updateTransform() {
    // Read before the base call, so it reflects the state the sprite came in with. Only a dirty,
    // visible, batched ray gets its wedge written.
    const bool update = dirty_ && textureAtlas_ && visible_;
    OWSprite::updateTransform();
    if (!update) return;
    // The sprite's own quad stays whole (its corners are recomputed from it);
    // the batch gets the wedge.
    owV3F_C4B_T2F_Quad wedge = wedgeQuad();
    // Written after the base update, so the wedge is the last quad stored at this ray's atlas
    // slot.
    textureAtlas_->updateQuad(&wedge, atlasIndex_);
}

void DGMenuSunRay::draw() {
    // A batched ray is drawn by its batch from the atlas, which updateTransform has already given
    // the wedge. A lone ray swaps the wedge in only for its own draw and then restores the whole
    // quad, because wedgeQuad always narrows whatever quad_ holds.
    if (usesBatchNode_) return OWSprite::draw();
    const owV3F_C4B_T2F_Quad whole = quad_;
    quad_ = wedgeQuad();
    OWSprite::draw();
    quad_ = whole;
}

// ---------------------------------------------------------------- the finished garden

std::vector<DGMenuGardenPicture::Cell> DGMenuGardenPicture::classify(const uint8_t* rgba, uint32_t width,
                                                                     uint32_t height, std::size_t rowBytes,
                                                                     uint32_t side, bool padded, int32_t* columns) {
    // Splits the image into side x side cells in row-major order, with columns = ceil(width /
    // side), so 1000 px at side 64 gives 16. Each cell is labelled by alpha: Clear when all 0,
    // Opaque when all 255, and Edge when any pixel lies in between or both 0 and 255 occur. Bad
    // input (null pixels, a zero size or side, or rows shorter than width * 4 bytes) gives no
    // cells and 0 columns.
    std::vector<Cell> cells;
    if (!rgba || width == 0 || height == 0 || side == 0 || rowBytes < static_cast<std::size_t>(width) * 4) {
        if (columns) *columns = 0;
        return cells;
    }
    const uint32_t cols = (width + side - 1) / side, rows = (height + side - 1) / side;
    if (columns) *columns = static_cast<int32_t>(cols);
    cells.reserve(static_cast<std::size_t>(cols) * rows);
    for (uint32_t cy = 0; cy < rows; ++cy)
        for (uint32_t cx = 0; cx < cols; ++cx) {
            // The cell and its one-pixel border, so that filtering at its
            // edge never reads a pixel of another kind.
            const uint32_t x0 = cx * side > 0 ? cx * side - 1 : 0, y0 = cy * side > 0 ? cy * side - 1 : 0;
            const uint32_t x1 = std::min(width, (cx + 1) * side + 1), y1 = std::min(height, (cy + 1) * side + 1);
            // When the texture is padded past the image, a cell reaching the image's right or
            // bottom edge starts as if it had seen a clear pixel. Such a cell turns Edge as soon
            // as it meets an opaque one.
            bool anyClear = padded && (x1 == width || y1 == height), anyOpaque = false, edge = false;
            // Scanning stops at the first proof of Edge: the break leaves the row and the outer
            // condition leaves the cell.
            for (uint32_t y = y0; y < y1 && !edge; ++y) {
                const uint8_t* row = rgba + static_cast<std::size_t>(y) * rowBytes;
                for (uint32_t x = x0; x < x1; ++x) {
                    const uint8_t a = row[static_cast<std::size_t>(x) * 4 + 3];
                    anyClear |= a == 0;
                    anyOpaque |= a == 255;
                    if ((a != 0 && a != 255) || (anyClear && anyOpaque)) {
                        edge = true;
                        break;
                    }
                }
            }
            cells.push_back(edge ? Cell::Edge : anyOpaque ? Cell::Opaque : Cell::Clear);
        }
    return cells;
}

namespace {

// The cells of the pictures decoded so far, by texture key (main thread only):
// a picture whose texture is still cached is not decoded again.
struct KnownCells {
    std::vector<DGMenuGardenPicture::Cell> cells;
    int32_t columns = 0;
};
std::map<std::string, KnownCells>& knownCells() {
    static std::map<std::string, KnownCells> known;
    return known;
}

}  // namespace

DGMenuGardenPicture* DGMenuGardenPicture::pictureWithFile(const std::string& file) {
    return owMake(new DGMenuGardenPicture, [&](DGMenuGardenPicture* g) {
        OWTextureCache* cache = OWTextureCache::sharedTextureCache();
        const std::string key = owPathWithoutHDSuffix(file);
        OWTexture2D* texture = cache->textureForKey(key);
        auto known = knownCells().find(key);
        // Reuse needs both the texture still in the cache and its cells. Once the texture has
        // gone, the file is decoded again and the cells are recomputed.
        if (texture && known != knownCells().end()) {
            g->cells_ = known->second.cells;
            g->columns_ = known->second.columns;
            return g->initWithTexture(texture);
        }
        // Decoded here once: its pixels give the cells, then it becomes the
        // texture as the texture cache would make it.
        OWImage* image = OWImage::imageWithContentsOfFile(OWFileUtils::fullPathFromRelativePath(key));
        if (!image) return false;
        // A texture already cached under the key is kept, and only the cells come from the decoded
        // image.
        if (!texture) texture = cache->addCGImage(image, key);
        if (!texture || !g->initWithTexture(texture)) return false;
        if (image->hasColorSpace() && image->hasAlpha()) {
            // The texture is larger than the image when it has been padded, e.g. a 1000 x 700
            // image in a 1024 x 1024 texture.
            const bool padded = texture->pixelsWide() > image->width() || texture->pixelsHigh() > image->height();
            g->cells_ = classify(image->pixels(), image->width(), image->height(), image->bytesPerRow(), kCellSide,
                                 padded, &g->columns_);
        } else {  // no alpha: opaque throughout; a mask: blended throughout
            // Without per-pixel alpha every cell gets one kind, on the same ceil(size / kCellSide)
            // grid that classify uses.
            g->columns_ = static_cast<int32_t>((image->width() + kCellSide - 1) / kCellSide);
            g->cells_.assign(static_cast<std::size_t>(g->columns_) * ((image->height() + kCellSide - 1) / kCellSide),
                             image->hasColorSpace() ? Cell::Opaque : Cell::Edge);
        }
        // Shared by later pictures of the same key, so a second showing skips decoding while the
        // texture stays cached.
        knownCells()[key] = {g->cells_, g->columns_};
        return true;
    });
}

// Draws the picture in two passes built from its cells: opaque runs without blending and edge runs
// with it, while clear cells are not drawn at all. A batched picture, one with no cells, or a
// texture of zero size uses the ordinary sprite draw.
void DGMenuGardenPicture::draw() {
    if (usesBatchNode_ || columns_ <= 0 || cells_.empty()) return OWSprite::draw();
    const int32_t rows = static_cast<int32_t>(cells_.size()) / columns_;
    // The picture's rectangle: cell (cx, cy) from its top-left corner maps
    // affinely onto the quad, in place and in texture alike.
    const owV3F_C4B_T2F tl = quad_.tl, tr = quad_.tr, bl = quad_.bl;
    const CGSize image = texture_ ? texture_->contentSizeInPixels() : CGSizeZero;
    if (image.width <= 0 || image.height <= 0) return OWSprite::draw();
    // Maps a pixel of the image to a vertex by the affine combination of the tl→tr and tl→bl
    // edges. Positions past the image are clamped, so a last cell that overhangs, e.g. x1 = 1024
    // for a 1000-wide image, ends at fx = 1.
    auto vertex = [&](float px, float py) {
        const float fx = std::min(px, static_cast<float>(image.width)) / static_cast<float>(image.width);
        const float fy = std::min(py, static_cast<float>(image.height)) / static_cast<float>(image.height);
        owV3F_C4B_T2F v = tl;
        v.vertices = {tl.vertices.x + (tr.vertices.x - tl.vertices.x) * fx + (bl.vertices.x - tl.vertices.x) * fy,
                      tl.vertices.y + (tr.vertices.y - tl.vertices.y) * fx + (bl.vertices.y - tl.vertices.y) * fy,
                      tl.vertices.z};
        v.texCoords = {tl.texCoords.u + (tr.texCoords.u - tl.texCoords.u) * fx + (bl.texCoords.u - tl.texCoords.u) * fy,
                       tl.texCoords.v + (tr.texCoords.v - tl.texCoords.v) * fx + (bl.texCoords.v - tl.texCoords.v) * fy};
        return v;
    };
    // A faded picture has no opaque cell.
    const bool faded = tl.colors.a != 255;
    std::vector<owV3F_C4B_T2F> opaque, edges;
    for (int32_t cy = 0; cy < rows; ++cy) {
        for (int32_t cx = 0; cx < columns_;) {
            Cell kind = cells_[static_cast<std::size_t>(cy) * columns_ + cx];
            if (faded && kind == Cell::Opaque) kind = Cell::Edge;
            int32_t end = cx + 1;  // a run of cells of one kind is one rectangle
            while (end < columns_) {
                Cell next = cells_[static_cast<std::size_t>(cy) * columns_ + end];
                if (faded && next == Cell::Opaque) next = Cell::Edge;
                if (next != kind) break;
                ++end;
            }
            if (kind != Cell::Clear) {
                std::vector<owV3F_C4B_T2F>& out = kind == Cell::Opaque ? opaque : edges;
                const float x0 = static_cast<float>(cx * kCellSide), x1 = static_cast<float>(end * kCellSide);
                const float y0 = static_cast<float>(cy * kCellSide), y1 = static_cast<float>((cy + 1) * kCellSide);
                const owV3F_C4B_T2F a = vertex(x0, y0), b = vertex(x1, y0), c = vertex(x0, y1), d = vertex(x1, y1);
                // Each run that is not clear becomes two triangles, a-c-b and b-c-d, so a row of
                // kinds O O E E C gives one opaque and one edge rectangle.
                for (const owV3F_C4B_T2F& v : {a, c, b, b, c, d}) out.push_back(v);
            }
            cx = end;
        }
    }
    OWNode::draw();
    // glDrawArrays reads the client-side vectors during the call itself, so they only need to live
    // through drawAll.
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    constexpr GLsizei stride = sizeof(owV3F_C4B_T2F);
    auto drawAll = [&](const std::vector<owV3F_C4B_T2F>& v) {
        if (v.empty()) return;
        glVertexPointer(3, GL_FLOAT, stride, &v[0].vertices);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, &v[0].colors);
        glTexCoordPointer(2, GL_FLOAT, stride, &v[0].texCoords);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
    };
    // Opaque runs go first without blending. Blending is then left on for the edges and for
    // whatever draws next.
    glDisable(GL_BLEND);
    drawAll(opaque);
    glEnable(GL_BLEND);
    drawAll(edges);
}

// Adds the sky to the layer and up to twelve turning rays around a centre. On the first showing
// the rays join the scene batch when there is one, as sprite frames; otherwise they are loose
// sprites on the layer, made from the file.
void DGMenuLayer::buildSkyAndSunlight(bool firstShowing) {
    const bool tablet = DGMenuLayout::isTablet();
    const CGSize w = OWDirector::sharedDirector()->winSizeInPixels();
    CGPoint centre;
    // On the first showing a tablet's centre is the window's centre shifted 120 right and 50 down.
    // A phone's centre is divided by the retina scale, e.g. a 960 x 640 window at 0.5 gives (960,
    // 740).
    if (firstShowing) {
        centre = tablet ? CGPointMake(w.width / 2 + 120, w.height / 2 - 50)
                        : CGPointMake(w.width / 2 / _retinaScaleSize, (w.height / 2 + 50) / _retinaScaleSize);
    } else {
        // Later showings at retina scale 0.5 turn the rays about the window's top-right corner, 50
        // px above it.
        centre = _retinaScaleSize == 0.5f ? CGPointMake(w.width, w.height + 50)
                                          : CGPointMake(w.width / 2, w.height / 2 + 50);
    }
    OWNode* parent = firstShowing && _sceneBatchNode ? _sceneBatchNode : this;
    const bool isFrame = parent != this;
    // The sky is the bottom of the picture and nothing shows through it: it
    // is drawn as its own opaque gradient under the scenery, unblended (a
    // textured, blended sky cost as much as the rest of the menu together).
    if (DGMenuSky* sky = DGMenuSky::sky()) addChild(sky, 0, kTagSky);
    // Rays lie 30 degrees apart, from -90 to 240, covering the circle. Each turns a full circle
    // every 20 s, so the fan keeps its spacing while it turns. A ray that fails to load leaves its
    // tag unused.
    for (int32_t i = 0; i < 12; ++i) {
        OWSprite* ray = isFrame ? DGMenuSunRay::rayWithSpriteFrameName("Sunlight.png") : DGMenuSunRay::rayWithFile("Sunlight.png");
        if (!ray) continue;
        ray->setAnchorPoint(CGPointMake(0.5f, 0));
        ray->setPositionInPixels(centre);
        ray->setRotation(30.0f * static_cast<float>(i) - 90.0f);
        ray->setScale(1.2f);
        ray->runAction(OWRepeatForever::actionWithAction(OWRotateBy::actionWithDuration(20, 360)));
        parent->addChild(ray, 1, kTagSunlightFirst + i);
    }
}

// ================================================================ first showing

void DGMenuLayer::startIntro() {
    // Starts the first showing. The scene sheet's frames go into a batch of capacity 110 that
    // holds the garden pieces, the settled picture is prepared, the logo and flower curtain
    // leaves, and the credits fade. After 1 s, displayDapplegroveAndMenu takes over with a
    // non-zero dt, which marks the intro.
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSceneSheet);
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile(kSceneTexture, 110);
    if (batch) {
        addChild(batch, 2);
        _sceneBatchNode = batch;
    } else {
        _sceneBatchNode = this;  // the sheet is missing: the sprites below fail alike
    }
    // Only with a batch is the finished picture made, since settleFirstGarden swaps pieces of that
    // batch for it.
    const bool isFrame = batch != nullptr;
    OWNode* p = _sceneBatchNode;
    // The picture the intro's garden becomes once it has settled.
    if (batch) firstGardenPicture_ = DGMenuGardenPicture::pictureWithFile(kFinishedGardenFile);
    OWSceneGame::createStageStuff("MainMenuClound.png", CGPointMake(600, 745), CGPointMake(0, 1), 2, kTagClouds, isFrame,
                                  p, false, 0);
    OWSceneGame::createStageStuff("Grassland.png", dgGarden::kGrasslandAt, CGPointMake(0, 1), dgGarden::kGrasslandZ,
                                  kTagGrassland, isFrame, p, false, 0);

    // The curtain: the logo leaves upwards, the flower downwards.
    const bool smallPhone = !DGMenuLayout::isTablet() && _retinaScaleSize == 0.5f;
    OWSceneGame::createStageStuff("MainMenuLogo.png", CGPointMake(512, 470), CGPointMake(0.5f, 0.5f), 6, kTagLogo,
                                  isFrame, p, false, 0);
    OWSceneGame::createStageStuff("MainMenuFlower.png", CGPointMake(512, 290), CGPointMake(0.5f, 0.5f), 6, kTagFlower,
                                  isFrame, p, false, 0);
    // The logo rises to y 911 (711 on a small phone) and the flower drops to 0, and
    // afterMovedOutScreen then removes each.
    if (OWNode* logo = p->getChildByTag(kTagLogo))
        moveOutScreen(logo, logo->position(), smallPhone ? 711.0f : 911.0f, -5);
    if (OWNode* flower = p->getChildByTag(kTagFlower)) moveOutScreen(flower, flower->position(), 0, 5);

    OWSceneGame::createStageStuff("MainMenuCredits.png", CGPointMake(362, 210), CGPointMake(0, 1), 6, kTagCredits,
                                  isFrame, p, false, 0);
    if (OWNode* credits = p->getChildByTag(kTagCredits)) {
        credits->setScale(DGMenuLayout::isTablet() ? 1.0f : 1.3f);
        credits->runAction(OWFadeOut::actionWithDuration(0.5));
    }
    // Fires once: the callee unschedules itself first.
    schedule(static_cast<OWSelector>(&DGMenuLayer::displayDapplegroveAndMenu), 1.0f);
}

// After 0.4 s the node nudges by offset (the logo 5 down, the flower 5 up). It then eases to y =
// to over 0.5 s, keeping its x, and finally calls afterMovedOutScreen.
void DGMenuLayer::moveOutScreen(OWNode* sprite, CGPoint pos, float to, float offset) {
    sprite->runAction(OWSequence::actions(
        OWDelayTime::actionWithDuration(0.4), OWMoveTo::actionWithDuration(0.2, CGPointMake(pos.x, pos.y + offset)),
        OWEaseInOut::actionWithAction(OWMoveTo::actionWithDuration(0.5, CGPointMake(pos.x, to)), 2.0f),
        OWCallFuncN::actionWithTarget(this, static_cast<OWSelectorCallFuncN>(&DGMenuLayer::afterMovedOutScreen))));
}

void DGMenuLayer::afterMovedOutScreen(OWObject* sender) {
    auto* node = dynamic_cast<OWNode*>(sender);
    // Only a node still under the scene node is removed, with cleanup so its actions stop.
    if (node && _sceneBatchNode && node->parent() == _sceneBatchNode) _sceneBatchNode->removeChild(node, true);
}

void DGMenuLayer::displayDapplegroveAndMenu(owSeconds dt) {
    unschedule(static_cast<OWSelector>(&DGMenuLayer::displayDapplegroveAndMenu));
    // A scheduled call brings a non-zero dt. With dt 0 only the title and the right-hand menus are
    // rebuilt, without the bushes, water ball and animals.
    const bool intro = dt != 0;
    if (intro) {
        schedule(static_cast<OWSelector>(&DGMenuLayer::displayAnimalAnimation), 0.15f);
        const bool isFrame = _sceneBatchNode != this;
        OWSceneGame::createStageStuff("Bushes.png", dgGarden::kBushesAt, CGPointMake(0, 1), dgGarden::kBushesZ,
                                      kTagBushes, isFrame, _sceneBatchNode, true, 0.2f);
        OWSceneGame::createStageStuff("WaterBall.png", dgGarden::kWaterBallAt, CGPointMake(0.5f, 0.5f),
                                      dgGarden::kWaterBallZ, kTagWaterBall, isFrame, _sceneBatchNode, true, 0.2f);
    }
    // The title, swinging forever.
    removeChildByTag(kTagTitle, true);
    OWSceneGame::createStageStuff("Dapplegrove.png", CGPointMake(528.5f, 305.5f), CGPointMake(0.5f, 0.5f), 7, kTagTitle,
                                  false, this, intro, 0.2f);
    // Moves 5 down and back, 1.2 s each way.
    if (OWNode* title = getChildByTag(kTagTitle)) spriteSwingAction(title, CGPointMake(0, -5), 1.2f, this);
    makeRightHandMenus();
    if (isFrozen()) holdScreen(true);  // the new title and menus wait for the thaw
}

// The parent argument is not used. The swing is a move by point and back, repeated forever.
void DGMenuLayer::spriteSwingAction(OWNode* sprite, CGPoint point, owSeconds time, OWNode* parent) {
    (void)parent;
    auto* swing = static_cast<OWActionInterval*>(OWSequence::actions(
        OWMoveBy::actionWithDuration(time, point), OWMoveBy::actionWithDuration(time, CGPointMake(-point.x, -point.y))));
    sprite->runAction(OWRepeatForever::actionWithAction(swing));
}

// Fires once, 0.15 s after the bushes appear. createBranch follows at once, so the branch grows
// while the animals jump.
void DGMenuLayer::displayAnimalAnimation(owSeconds) {
    unschedule(static_cast<OWSelector>(&DGMenuLayer::displayAnimalAnimation));
    const bool isFrame = _sceneBatchNode != this;
    // The jumps are layout pixels, as the places are; moves go in points.
    const float cs = OWDirector::sharedDirector()->contentScaleFactor();
    for (const Animal& a : kAnimals) {
        OWSceneGame::createStageStuff(a.frame, a.start, CGPointMake(0, 1), a.z, a.tag, isFrame, _sceneBatchNode, true,
                                      0.1f);
        // E.g. at content scale 2, a jump of (40, 60) layout pixels moves by (20, 30) points.
        if (OWNode* s = _sceneBatchNode->getChildByTag(a.tag))
            spriteJumpOutwithFirstPoint(s, CGPointMake(a.first.x / cs, a.first.y / cs), 0.3,
                                        CGPointMake(a.second.x / cs, a.second.y / cs), 0.9, a.delay, a.tag);
    }
    createBranch();
}

void DGMenuLayer::spriteJumpOutwithFirstPoint(OWNode* sprite, CGPoint first, owSeconds firstDuration, CGPoint second,
                                              owSeconds secondDuration, owSeconds delay, int32_t tag) {
    (void)firstDuration;
    (void)secondDuration;  // the settle always takes 0.9 s
    (void)tag;
    sprite->runAction(OWSequence::actions(
        OWDelayTime::actionWithDuration(delay), OWMoveBy::actionWithDuration(0.3, first),
        OWEaseElasticOut::actionWithAction(OWMoveBy::actionWithDuration(0.9, second))));
}

void DGMenuLayer::createBranch() {
    const bool isFrame = _sceneBatchNode != this;
    // Makes one hidden segment from a numbered frame, e.g. Branch007.png for i = 7. It returns the
    // segment, or null when it could not be made.
    auto make = [&](const char* format, int32_t i, CGPoint at, int32_t z, int32_t tag) {
        char name[40];
        std::snprintf(name, sizeof name, format, static_cast<int>(i));
        OWSceneGame::createStageStuff(name, at, CGPointMake(0, 1), z, tag, isFrame, _sceneBatchNode, false, 0);
        if (OWNode* n = _sceneBatchNode->getChildByTag(tag)) n->setVisible(false);
        return _sceneBatchNode->getChildByTag(tag);
    };
    // Each twig turns along its branch: the main branch's twigs are drawn
    // pointing right, those of the side branches pointing down.
    auto along = [](OWNode* n, CGPoint (*at)(int32_t), int32_t i, int32_t count, float drawnDegrees) {
        if (n) n->setRotation(dgGarden::twigRotation(at, i, count, drawnDegrees));
    };
    // Each branch's tags run contiguously from its first tag, one per segment. settleFirstGarden
    // relies on this range.
    for (int32_t i = 1; i <= kBranchCount; ++i)
        along(make("Branch%03d.png", i, branchAt(i), dgGarden::kBranchZ, kTagBranchFirst + i - 1), branchAt, i, kBranchCount, 0);
    for (int32_t i = 1; i <= kTopBranchCount; ++i)
        along(make("TopBranch%03d.png", i, topBranchAt(i), dgGarden::kSideBranchZ, kTagTopBranchFirst + i - 1), topBranchAt, i,
              kTopBranchCount, 90);
    for (int32_t i = 1; i <= kBottomBranchCount; ++i)
        along(make("BottomBranch%03d.png", i, bottomBranchAt(i), dgGarden::kSideBranchZ, kTagBottomBranchFirst + i - 1), bottomBranchAt, i,
              kBottomBranchCount, -90);
    // Leaves start hidden at leafStart, at scale 0.4 and z 8, until their milestone.
    for (int32_t n = 1; n <= kLeavesCount; ++n)
        if (OWNode* leaf = make("Leaves%03d.png", n, leafStart(n), 8, kTagLeavesFirst + n - 1)) leaf->setScale(0.4f);

    // The indexes count segments shown, and each chain begins at its first segment.
    _branchIndex = _topBranchIndex = _bottomBranchIndex = 1;
    OWNode* first = _sceneBatchNode->getChildByTag(kTagBranchFirst);
    if (!first) return;
    first->setVisible(true);
    // Opacity 0 comes first so the fade-in starts from clear.
    if (auto* rgba = dynamic_cast<OWSprite*>(first)) rgba->setOpacity(0);
    first->runAction(OWSequence::actions(OWFadeIn::actionWithDuration(0.4),
                                         OWCallFunc::actionWithTarget(this, call(&DGMenuLayer::sparkBranchGrowthCallBack))));
}

namespace {

// Shows a hidden segment and lets it fade in quickly before the next one.
void growSegment(OWNode* parent, int32_t tag, OWObject* target, OWSelectorCallFunc next) {
    // A missing segment ends its chain, because no callback is queued for the next one. The 0.01 s
    // fade makes each step last about one frame.
    OWNode* seg = parent ? parent->getChildByTag(tag) : nullptr;
    if (!seg) return;
    seg->setVisible(true);
    if (auto* s = dynamic_cast<OWSprite*>(seg)) s->setOpacity(0);
    seg->runAction(OWSequence::actions(OWFadeIn::actionWithDuration(0.01), OWCallFunc::actionWithTarget(target, next)));
}

}  // namespace

// Runs after main segment b has appeared. Milestones at chosen values of b start the top and
// bottom branches, send leaves out and add the main buttons. Then segment b + 1 grows and calls
// back here. E.g. at b = 13, leaf 3 grows, the Play button is made and segment 14 follows. The
// chain stops once b reaches kBranchCount.
void DGMenuLayer::sparkBranchGrowthCallBack() {
    const int32_t b = _branchIndex;
    if (b > kBranchCount - 1) return;  // the growth is over
    switch (b) {
    case 3:
        growSegment(_sceneBatchNode, kTagTopBranchFirst, this, call(&DGMenuLayer::sparkTopBranchGrowthCallBack));
        break;
    case 5: sparkLeavesGrowthAt(1); break;
    case 7: sparkLeavesGrowthAt(2); break;
    case 13:
        // The leaf takes its depth before it grows.
        if (OWNode* leaf = _sceneBatchNode->getChildByTag(82)) _sceneBatchNode->reorderChild(leaf, dgGarden::leafZ(3));
        sparkLeavesGrowthAt(3);
        createMainButton(kTagPlay);
        break;
    case 17:
        sparkLeavesGrowthAt(6);
        createMainButton(kTagStore);
        break;
    case 20:
        sparkLeavesGrowthAt(4);
        sparkLeavesGrowthAt(7);
        createMainButton(kTagScore);
        break;
    case 24:
        if (OWNode* leaf = _sceneBatchNode->getChildByTag(84)) _sceneBatchNode->reorderChild(leaf, dgGarden::leafZ(5));
        sparkLeavesGrowthAt(5);
        createMainButton(kTagMultiplayer);
        break;
    case 27: sparkLeavesGrowthAt(8); break;
    case 29:
        growSegment(_sceneBatchNode, kTagBottomBranchFirst, this, call(&DGMenuLayer::sparkBottomBranchGrowthCallBack));
        break;
    case 30: sparkLeavesGrowthAt(9); break;
    case 32: sparkLeavesGrowthAt(10); break;
    case 35:
        sparkLeavesGrowthAt(11);
        sparkLeavesGrowthAt(12);
        break;
    default: break;
    }
    _branchIndex = b + 1;
    growSegment(_sceneBatchNode, kTagBranchFirst + _branchIndex - 1, this, call(&DGMenuLayer::sparkBranchGrowthCallBack));
}

// The main chain starts this chain at b = 3 by showing the first top segment. Each call then shows
// the next one, up to kTopBranchCount.
void DGMenuLayer::sparkTopBranchGrowthCallBack() {
    if (_topBranchIndex >= kTopBranchCount) return;
    ++_topBranchIndex;
    growSegment(_sceneBatchNode, kTagTopBranchFirst + _topBranchIndex - 1, this,
                call(&DGMenuLayer::sparkTopBranchGrowthCallBack));
}

// When the last bottom segment is shown, the bird starts and settleFirstGarden is scheduled
// kSettleAfterBird later. Only this chain's end leads there, and the chain itself begins at main
// segment 29.
void DGMenuLayer::sparkBottomBranchGrowthCallBack() {
    if (_bottomBranchIndex >= kBottomBranchCount) {
        if (DGBirdExSprite* b = bird()) b->startDisplay();
        if (isFrozen()) holdScreen(true);  // the bird waits for the thaw
        schedule(static_cast<OWSelector>(&DGMenuLayer::settleFirstGarden), kSettleAfterBird);
        return;
    }
    ++_bottomBranchIndex;
    growSegment(_sceneBatchNode, kTagBottomBranchFirst + _bottomBranchIndex - 1, this,
                call(&DGMenuLayer::sparkBottomBranchGrowthCallBack));
}

// n runs from 1 to kLeavesCount. The leaf moves from its start to leafTarget(n), given in layout
// pixels and turned into points, while it scales from 0.4 to 1; both take 0.5 s.
void DGMenuLayer::sparkLeavesGrowthAt(int32_t n) {
    if (n < 1 || n > kLeavesCount) return;
    OWNode* leaf = _sceneBatchNode->getChildByTag(kTagLeavesFirst + n - 1);
    if (!leaf) return;
    leaf->setVisible(true);
    const float cs = OWDirector::sharedDirector()->contentScaleFactor();
    const CGPoint target = leafTarget(n);
    leaf->runAction(OWSpawn::actions(OWMoveTo::actionWithDuration(0.5, CGPointMake(target.x / cs, target.y / cs)),
                                     OWScaleTo::actionWithDuration(0.5, 1.0f)));
}

// Replaces the intro's pieces with the finished picture once they have come to rest. The picture
// is moved out of firstGardenPicture_ first, so this acts at most once. If any piece is not yet
// settled, the live pieces stay and no picture is added.
void DGMenuLayer::settleFirstGarden(owSeconds) {
    unschedule(static_cast<OWSelector>(&DGMenuLayer::settleFirstGarden));
    OWRef<OWSprite> picture = std::move(firstGardenPicture_);
    if (!picture || !_sceneBatchNode || _sceneBatchNode == this || getChildByTag(kTagFinishedGarden)) return;
    std::vector<OWNode*> pieces;
    // A piece counts as settled when it is visible, idle, within half a pixel of where it should
    // end and within 0.001 of its scale. Settled pieces are collected to be hidden.
    auto at = [&](int32_t tag, CGPoint where, float scale) {
        OWNode* n = _sceneBatchNode->getChildByTag(tag);
        if (!n || !n->visible() || n->numberOfRunningActions() > 0) return false;
        const CGPoint p = n->positionInPixels();
        if (std::fabs(p.x - where.x) > 0.5f || std::fabs(p.y - where.y) > 0.5f || std::fabs(n->scale() - scale) > 0.001f)
            return false;
        pieces.push_back(n);
        return true;
    };
    // For pieces with no fixed end, only visible and idle are checked, against their own position
    // and scale.
    auto still = [&](int32_t tag) {
        OWNode* n = _sceneBatchNode->getChildByTag(tag);
        return n && at(tag, n->positionInPixels(), n->scale());
    };
    bool settled = still(kTagGrassland) && still(kTagBushes) && still(kTagWaterBall);
    for (const Animal& a : kAnimals) settled = settled && at(a.tag, dgGarden::animalEnd(a), 1.0f);
    for (int32_t n = 1; n <= kLeavesCount; ++n) settled = settled && at(kTagLeavesFirst + n - 1, leafTarget(n), 1.0f);
    // Covers every tag from the main branch's first to the bottom branch's last, so the main, top
    // and bottom segment tags must fill that range with nothing else in it.
    for (int32_t tag = kTagBranchFirst; tag < kTagBottomBranchFirst + kBottomBranchCount; ++tag) settled = settled && still(tag);
    if (!settled) return;
    picture->setAnchorPoint(CGPointZero);
    picture->setPosition(CGPointZero);
    // The picture goes on the layer at z 3, over the batch at z 2. The collected pieces are then
    // hidden, so the picture alone shows them.
    addChild(picture.get(), 3, kTagFinishedGarden);
    for (OWNode* n : pieces) n->setVisible(false);
}

// ================================================================ later showings

void DGMenuLayer::buildFinishedGarden() {
    // Later showings start with the picture. A failed load is logged and leaves the garden out.
    DGMenuGardenPicture* garden = DGMenuGardenPicture::pictureWithFile(kFinishedGardenFile);
    if (!garden) {
        std::fprintf(stderr, "menu: the finished garden \"FrontCompleteBacground.png\" did not load\n");
        return;
    }
    garden->setAnchorPoint(CGPointZero);
    garden->setPosition(CGPointZero);
    addChild(garden, 3, kTagFinishedGarden);
}
