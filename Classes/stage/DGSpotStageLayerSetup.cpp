// The stage layer's creation, its frame, leaves and buttons, the HUD of each
// play type, the HUD helpers and the tear-down.
#include <cstdio>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGMenuItemScale.h"
#include "DGQuickAlert.h"
#include "DGRandom.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameSoundManager.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "OWUserDefaults.h"
#include "SNSoundSource.h"
#include "SimpleAudioEngine.h"
#include "UIDevice.h"

namespace {

template <class T>
OWSelectorCallFuncO textureCallback(void (T::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncO>(m);
}
template <class T>
OWSelectorCallFuncN senderCallback(void (T::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}

constexpr const char* kFrameSheet = "StageFrameRes.plist";
constexpr const char* kFrameTexture = "StageFrameRes.png";
constexpr const char* kPhoneSheet = "StageFrameRes_iPhoneAdd.plist";
constexpr const char* kPhoneTexture = "StageFrameRes_iPhoneAdd.png";
constexpr const char* kPostingSheet = "PostToSocialRes.plist";
constexpr const char* kStageMusic = "GameProgressBgMusic.caf";
constexpr const char* kAdsAtPlayKey = "kIsAdDisplayAtPlayKey";
constexpr int32_t kFrameBatchCapacity = 146;
constexpr int32_t kBunnyCount = 5;

// A leaf cover hung from its picture's top corner (its anchor). It turns
// about that corner and shows only inside the rectangle it covers when
// closed (its picture's, in its parent), so that a leaf swinging up and away
// goes under the frame round the picture, the top bar above it included,
// rather than over it.
class HingedLeaf : public OWSprite {
public:
    static HingedLeaf* leafWithFile(const std::string& file) {
        return owMake(new HingedLeaf, [&](HingedLeaf* l) { return l->initWithFile(file); });
    }
    std::string className() const override { return "HingedLeaf"; }

    void draw() override {
        if (usesBatchNode_) return OWSprite::draw();
        // The closed rectangle in the parent's pixels (a leaf unturned).
        const CGSize size = contentSizeInPixels();
        const CGPoint at = positionInPixels(), anchor = anchorPoint();
        const float w = size.width * scaleX(), h = size.height * scaleY();
        const float x0 = at.x - anchor.x * w, y0 = at.y - anchor.y * h;
        // Its four sides as half-planes of the parent (a half pixel of slack).
        struct Side {
            float ax, ay, limit;  // inside: ax * x + ay * y <= limit
        };
        const Side sides[4] = {{-1, 0, -x0 + 0.5f}, {1, 0, x0 + w + 0.5f}, {0, -1, -y0 + 0.5f}, {0, 1, y0 + h + 0.5f}};
        // The quad's corners (this node's pixels) going round, placed in the parent.
        const CGAffineTransform t = nodeToParentTransform();
        auto inParent = [&](const owV3F_C4B_T2F& v) {
            return CGPointMake(t.a * v.vertices.x + t.c * v.vertices.y + t.tx,
                               t.b * v.vertices.x + t.d * v.vertices.y + t.ty);
        };
        std::vector<owV3F_C4B_T2F> part = {quad_.tl, quad_.tr, quad_.br, quad_.bl};
        bool whole = true;
        for (const Side& side : sides) {
            auto beyond = [&](const owV3F_C4B_T2F& v) {
                const CGPoint p = inParent(v);
                return side.ax * p.x + side.ay * p.y - side.limit;
            };
            std::vector<owV3F_C4B_T2F> kept;
            for (size_t i = 0; i < part.size(); ++i) {
                const owV3F_C4B_T2F& a = part[i];
                const owV3F_C4B_T2F& b = part[(i + 1) % part.size()];
                const float da = beyond(a), db = beyond(b);
                if (da <= 0) kept.push_back(a);
                if ((da <= 0) != (db <= 0)) {
                    const float k = da / (da - db);
                    owV3F_C4B_T2F v = a;
                    v.vertices = {a.vertices.x + (b.vertices.x - a.vertices.x) * k,
                                  a.vertices.y + (b.vertices.y - a.vertices.y) * k,
                                  a.vertices.z + (b.vertices.z - a.vertices.z) * k};
                    v.texCoords = {a.texCoords.u + (b.texCoords.u - a.texCoords.u) * k,
                                   a.texCoords.v + (b.texCoords.v - a.texCoords.v) * k};
                    kept.push_back(v);
                }
                whole = whole && da <= 0;
            }
            part = std::move(kept);
            if (part.size() < 3) return;
        }
        if (whole) return OWSprite::draw();
        // Drawn as the sprite draws its quad: a fan of quads (tl, bl, br, tr
        // going round the part), the last one folded to a triangle.
        const owV3F_C4B_T2F_Quad closed = quad_;
        for (size_t i = 1; i + 1 < part.size(); i += 2) {
            quad_.tl = part[0];
            quad_.bl = part[i];
            quad_.br = part[i + 1];
            quad_.tr = i + 2 < part.size() ? part[i + 2] : part[i + 1];
            OWSprite::draw();
        }
        quad_ = closed;
    }
};

// Stage layers made and not yet torn down. A stage made while another is
// still up (the next level, a replay) builds from the sheets the other
// loaded; the older one's tear-down leaves them to the newer one.
int gLiveStages = 0;

// Pixel places of the HUD (tablet layout).
constexpr float kTopRow = 740;      // middle of the top frame's row
// Time Spot's and Endless's top row: the carrot's middle, the pictures done's
// left end (and its size on phones).
constexpr float kTimedCarrotX = 38;
constexpr float kTimedCountX = 68;
constexpr float kTimedCountPhoneScale = 1.15f;
constexpr float kPictureBottom = 65;
constexpr float kPictureTop = 720;

}  // namespace

// ================================================================ creation

DGSpotStageLayer* DGSpotStageLayer::initWithLevelIndex(int32_t level, int32_t type) {
    if (!DGStage::acceptsLevel(type, level)) {
        std::fprintf(stderr, "stage: play type %d does not play level %d; the stage is not made\n", type, level);
        return nullptr;
    }
    return owMake(new DGSpotStageLayer,
                  [level, type](DGSpotStageLayer* l) { return l->initWithLevelIndexWithType(level, type); });
}

bool DGSpotStageLayer::isTablet() { return UIDevice::currentDevice()->isTablet(); }

DGUserProfileData* DGSpotStageLayer::profile() const { return _userProfileDoc ? _userProfileDoc->data() : nullptr; }

bool DGSpotStageLayer::initWithLevelIndexWithType(int32_t level, int32_t type) {
    if (!OWLayer::init()) return false;
    ++gLiveStages;
    _counted = true;
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();

    // 1. Per device.
    const bool tablet = isTablet();
    const bool wide = OWDirector::sharedDirector()->winSizeInPixels().width == 960.0f;
    _universalBunnyInveral = tablet ? 33 : 37;
    _universalMoveOffset = tablet ? 1 : 2;
    _retinaScaleSize = tablet || wide ? 1.0f : 0.5f;
    _strokeSizeUniversal = tablet || !wide ? 5 : 3;

    // 2-4. Identity and flags.
    _currentLevelIndex = level;
    m_gameWorldType = DGStage::worldOfLevel(level);
    _gameType = type;
    _isDisplayFantasyValleyUnlock = false;
    _isLeavesClosed = false;
    if (app) app->setHoldTextureArray(nullptr);
    _pauseType = 1;
    _stageSequenceMessage.type = 1;
    _gameModelStatus = kModelNormalPicture;
    _selectedSpotIndex = -1;

    // 5. The profile.
    if (app && app->userProfileArray() && app->userProfileArray()->count() > 0)
        _userProfileDoc = dynamic_cast<DGUserProfileDoc*>(app->userProfileArray()->objectAtIndex(0));
    _SpotImageLibraryStartPoint = app ? app->spotImageLibraryStartPoint() : 0;
    DGUserProfileData* data = profile();
    _spotDifferencesCount = data ? data->spotDifferencesCount() : 0;

    // 6. Per play type.
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    switch (type) {
        case kDGPlayTypeClassic: _continousePassStageCount = -1; break;
        case kDGPlayTypeBattle:
            _battleOnlineWinCount = data ? data->battleOnlineWinCount() : 0;
            _receivedRandom = false;
            _battleOnlineRandom = DGRandom::next();
            _receieveRandom = 0;
            _waitingForPlayerTotalTime = 10;
            battleOnlineStageCreated();
            break;
        case kDGPlayTypeTimeSpot:
            textures->addImageAsync("TimeSpotRes.png", this, textureCallback(&DGSpotStageLayer::loadResDoNothingResAsync));
            break;
        case kDGPlayTypeBoss:
            textures->addImageAsync("BossTipsRes" + std::to_string(level) + ".png", this,
                                    textureCallback(&DGSpotStageLayer::loadResDoNothingResAsync));
            break;
        default: break;
    }
    // 7. The spot lists.
    _spotIndexArray.reserve(static_cast<size_t>(DGStage::differencesPerPicture(type)));
    _intervalBossUsedArray.reserve(4);

    // 8. The frame sheet; a player's first level 1 opens on the tutorial,
    // whose Play loads the frame. A sheet not in memory yet is asked for
    // once the scene before the stage has gone (its textures with it).
    _isTutorialDisplay = false;
    if (shouldShowTutorial(data, level, type))
        startTutorial();
    else if (textures->textureForKey(kFrameTexture))
        startStageFrameLoads();
    else
        _stageFrameDeferred = true;

    // 9. The banner.
    m_isNeedDisplayAds = OWUserDefaults::standardUserDefaults()->boolForKey(kAdsAtPlayKey);
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    return true;
}

void DGSpotStageLayer::loadResDoNothingResAsync(OWObject*) {}

void DGSpotStageLayer::previousSceneGone() {
    if (_stageFrameDeferred) startStageFrameLoads();
}

void DGSpotStageLayer::startStageFrameLoads() {
    _stageFrameDeferred = false;
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    _stageFrameLoadsPending = isTablet() ? 1 : 2;  // a cached sheet answers at once
    textures->addImageAsync(kFrameTexture, this, textureCallback(&DGSpotStageLayer::loadStageFrameAsync));
    if (!isTablet())
        textures->addImageAsync(kPhoneTexture, this, textureCallback(&DGSpotStageLayer::loadStageFrameAsync_iPhoneAdd));
}

// ================================================================ helpers

OWSprite* DGSpotStageLayer::frameSprite(const std::string& frame, const char* sheet) const {
    OWSpriteFrame* f = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame);
    if (!f) {
        std::fprintf(stderr, "stage: frame %s of %s is missing; not drawn\n", frame.c_str(), sheet);
        return nullptr;
    }
    return OWSprite::spriteWithSpriteFrame(f);
}

bool DGSpotStageLayer::addSheet(const std::string& plist, const std::string& probeFrame) {
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    frames->addSpriteFramesWithFile(plist);
    if (frames->spriteFrameByName(probeFrame)) return true;
    std::fprintf(stderr, "stage: sheet %s did not load (no frame %s)\n", plist.c_str(), probeFrame.c_str());
    return false;
}

OWSprite* DGSpotStageLayer::addFramePiece(const std::string& frame, const char* sheet, CGPoint pixels, CGPoint anchor,
                                          OWNode* parent, int32_t z, int32_t tag, bool fadeIn) {
    if (!parent) return nullptr;
    OWSprite* sprite = frameSprite(frame, sheet);
    if (!sprite) return nullptr;
    sprite->setAnchorPoint(anchor);
    sprite->setPositionInPixels(pixels);
    if (fadeIn) {
        sprite->setOpacity(0);
        sprite->runAction(OWFadeIn::actionWithDuration(0.5f));
    }
    parent->addChild(sprite, z, tag);
    return sprite;
}

void DGSpotStageLayer::addBunnyIndicatorSprite(const std::string& frame, float x, float y, int32_t tag) {
    const bool tablet = isTablet();
    OWSprite* sprite = addFramePiece(frame, kFrameSheet, CGPointMake(x, tablet ? y : y + 3), CGPointMake(0, 1),
                                     _spotStageBatchNode, 2, tag);
    if (sprite) sprite->setScale(bunnyScale(sprite));
}

float DGSpotStageLayer::bunnyScale(OWNode* bunny) const {
    // The bunny art is drawn large: an indicator is as wide as its spacing
    // on tablets and 1.2 times that on phones.
    const float width = bunny->contentSizeInPixels().width;
    const float fit = width > _universalBunnyInveral ? (_universalBunnyInveral - 3) / width : 1.0f;
    return fit * (isTablet() ? 1.0f : 1.2f);
}

void DGSpotStageLayer::resetIconSpriteWithVisible(int32_t firstShown, int32_t firstHidden, int32_t count,
                                                  OWNode* parent) {
    if (count < 1 || !parent) return;
    const float scale = isTablet() ? 1.0f : 1.2f;
    // Bunny indicators keep their fitted size.
    auto scaleOf = [&](OWNode* n) {
        return n->tag() >= kTagBunnyFound && n->tag() < kTagBunnyNotFound + kBunnyCount ? bunnyScale(n) : scale;
    };
    for (int32_t k = 0; k < count; ++k) {
        if (OWNode* shown = parent->getChildByTag(firstShown + k)) {
            shown->setVisible(true);
            shown->setScale(scaleOf(shown));
        }
        if (OWNode* hidden = parent->getChildByTag(firstHidden + k)) {
            hidden->setVisible(false);
            hidden->setScale(scaleOf(hidden));
        }
    }
}

void DGSpotStageLayer::resetBunnyIndicators() {
    resetIconSpriteWithVisible(kTagBunnyNotFound, kTagBunnyFound, kBunnyCount, _spotStageBatchNode);
}

void DGSpotStageLayer::fadeoutThenCallbackWith(OWSelectorCallFuncN selector, int32_t tag) {
    OWNode* node = getChildByTag(tag);
    if (!node) return;
    if (OWArray* children = node->children())
        for (size_t i = 0; i < children->count(); ++i)
            if (auto* child = dynamic_cast<OWNode*>(children->objectAtIndex(i)))
                child->runAction(OWFadeOut::actionWithDuration(0.15f));
    if (selector)
        node->runAction(OWSequence::actions(OWFadeOut::actionWithDuration(0.15f),
                                            OWCallFuncN::actionWithTarget(this, selector)));
    else
        node->runAction(OWFadeOut::actionWithDuration(0.15f));
}

void DGSpotStageLayer::leaveAfterFailure(const std::string& why, bool alert) {
    std::fprintf(stderr, "stage: %s; leaving the stage\n", why.c_str());
    if (_leaving) return;  // the player's way out, or an earlier failure, is under way
    if (alert) dgShowQuickAlert("Game Error", "Cannot find spot game data", "OK");
    // Back to where the player came from.
    const char* where = kDGSceneFirstLand;
    switch (_gameType) {
        case kDGPlayTypeClassic: where = m_gameWorldType == 2 ? kDGSceneSecondLand : kDGSceneFirstLand; break;
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss: where = kDGSceneZenAndBossMenu; break;
        case kDGPlayTypeEndless: where = kDGSceneEndlessMenu; break;
        case kDGPlayTypeBattle: where = kDGSceneMultiplayer; break;
        default: break;
    }
    const DGSceneArgs args{_currentLevelIndex, _gameType == kDGPlayTypeBoss ? 2 : 1};
    OWScene* back = DGSceneRegistry::hasScene(where) ? DGSceneRegistry::makeScene(where, args)
                                                     : DGSceneRegistry::makeScene(kDGSceneFirstLand, args);
    if (!back) back = DGSceneRegistry::makeScene(kDGSceneMenu);
    // With nowhere to go the stage stays, loading nothing more.
    if (!leaveStageFor(back)) _leaving = true;
}

// ================================================================ the frame

void DGSpotStageLayer::loadStageFrameAsync(OWObject* texture) {
    if (_stageFrameLoadsPending > 0) --_stageFrameLoadsPending;
    if (_tornDown || _leaving) return;  // the stage has gone meanwhile (a cached sheet answers at once, before the stage runs)
    // The texture answer is not looked at (the sheet loads its texture when
    // the background load failed); the sheet is checked: a frame built from
    // a sheet that did not load would be half a frame over no pictures.
    (void)texture;
    if (!addSheet(kFrameSheet, "WoodenFrameTop.png")) {
        leaveAfterFailure(std::string("the frame sheet ") + kFrameSheet + " did not load", true);
        return;
    }
    _spotStageBatchNode = OWSpriteBatchNode::batchNodeWithFile(kFrameTexture, kFrameBatchCapacity);
    if (!_spotStageBatchNode) {
        leaveAfterFailure(std::string("no batch node for ") + kFrameTexture, true);
        return;
    }
    addChild(_spotStageBatchNode, 2, kTagBatch);
    buildFrame();
    buildLeaves();
    buildButtons();
    buildPlayTypeHud();
}

void DGSpotStageLayer::buildFrame() {
    OWNode* batch = _spotStageBatchNode;
    addFramePiece("WoodenFrameTop.png", kFrameSheet, CGPointMake(512, 768), CGPointMake(0.5f, 1), batch, 1,
                  kTagFrameTop);
    // The bottom piece reaches up to the pictures.
    if (OWSprite* bottom = addFramePiece("WoodenFrameBottom.png", kFrameSheet, CGPointMake(512, 0),
                                         CGPointMake(0.5f, 0), batch, 1, kTagFrameBottom))
        bottom->setScaleY((kPictureBottom + 1) / bottom->contentSizeInPixels().height);
    // Between the pictures (left picture ends at 505, right begins at 521).
    addFramePiece("WoodenFrameCenter.png", kFrameSheet, CGPointMake(513, kPictureBottom), CGPointMake(0.5f, 0), batch,
                  1, kTagFrameCenter);
    if (isTablet()) {
        addFramePiece("WoodenFrameLeft.png", kFrameSheet, CGPointMake(0, kPictureBottom), CGPointMake(0, 0), batch, 1,
                      kTagFrameLeft);
        addFramePiece("WoodenFrameRight.png", kFrameSheet, CGPointMake(1024, kPictureBottom), CGPointMake(1, 0), batch,
                      1, kTagFrameRight);
    }
}

void DGSpotStageLayer::buildLeaves() {
    // Two leaf covers over each picture, the second flipped, hung from the
    // picture's top corners: opening swings them up and away about those
    // corners, under the frame round the pictures. They stay closed until
    // the first picture starts.
    struct Leaf {
        float x;
        bool flip;
        int32_t z;
    };
    const Leaf leaves[4] = {{20, false, 6}, {505, true, 8}, {521, false, 9}, {1006, true, 7}};
    for (int i = 0; i < 4; ++i) {
        OWSprite* leaf = HingedLeaf::leafWithFile("LeavesCover.png");
        if (!leaf) {
            std::fprintf(stderr, "stage: image LeavesCover.png is missing; the leaves are not drawn\n");
            return;
        }
        leaf->setFlipX(leaves[i].flip);
        leaf->setAnchorPoint(CGPointMake(leaves[i].flip ? 1.0f : 0.0f, 1.0f));
        leaf->setPositionInPixels(CGPointMake(leaves[i].x, kPictureTop));
        addChild(leaf, leaves[i].z, kTagLeafFirst + i);
    }
    _isLeavesClosed = true;
}

void DGSpotStageLayer::buildButtons() {
    // The pause and camera buttons wait, touches off, until play begins. The
    // camera's frame is in the posting sheet.
    const bool tablet = isTablet();
    const float size = tablet ? 1.0f : 1.3f;
    // The bigger phone buttons stand further right, clear of the bunnies
    // (the phone layout reaches past x 1024 over the side margin).
    const float row = tablet ? kTopRow : kTopRow - 9;
    const CGPoint pauseAt = CGPointMake(tablet ? 990 : 1012, row);
    const CGPoint cameraAt = CGPointMake(tablet ? 925 : 940, row);
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    if (frames->spriteFrameByName("Pause.png")) {
        if (DGMenuItemScale* pause = OWSceneGame::createMenuButton("Pause.png", pauseAt,
                                                                   senderCallback(&DGSpotStageLayer::pauseButtonCallback),
                                                                   this, kTagPause, 3, this, 0, nullptr, false, size,
                                                                   true, true))
            if (auto* menu = dynamic_cast<OWMenu*>(pause->parent())) menu->setIsTouchEnabled(false);
    } else {
        frameSprite("Pause.png", kFrameSheet);  // logs
    }
    if (!addSheet(kPostingSheet, "CameraIcon.png")) return;
    if (DGMenuItemScale* camera = OWSceneGame::createMenuButton("CameraIcon.png", cameraAt,
                                                                senderCallback(&DGSpotStageLayer::uploadPhotoToSocialNetworksSelectedCallback),
                                                                this, kTagCamera, 3, this, 0, "Shutter.wav", false,
                                                                size, true, true))
        if (auto* menu = dynamic_cast<OWMenu*>(camera->parent())) menu->setIsTouchEnabled(false);
}

void DGSpotStageLayer::loadStageFrameAsync_iPhoneAdd(OWObject* texture) {
    if (_stageFrameLoadsPending > 0) --_stageFrameLoadsPending;
    if (_tornDown || _leaving) return;
    (void)texture;
    if (!addSheet(kPhoneSheet, "WoodenFrameAddLeft.png")) {
        leaveAfterFailure(std::string("the phone frame sheet ") + kPhoneSheet + " did not load", true);
        return;
    }
    _spotStageBatchNode_iPhone = OWSpriteBatchNode::batchNodeWithFile(kPhoneTexture, 4);
    if (!_spotStageBatchNode_iPhone) return;
    addChild(_spotStageBatchNode_iPhone, 2, kTagBatchPhone);
    OWNode* batch = _spotStageBatchNode_iPhone;
    addFramePiece("WoodenFrameLeft_iPhone.png", kPhoneSheet, CGPointMake(0, kPictureBottom), CGPointMake(0, 0), batch,
                  1, kTagFrameLeft);
    addFramePiece("WoodenFrameRight_iPhone.png", kPhoneSheet, CGPointMake(1024, kPictureBottom), CGPointMake(1, 0),
                  batch, 1, kTagFrameRight);
    // The margins the scaled layer leaves (65 layer pixels a side).
    if (OWSprite* left = addFramePiece("WoodenFrameAddLeft.png", kPhoneSheet, CGPointMake(0, 0), CGPointMake(1, 0),
                                       batch, 1, kTagPhoneAddLeft))
        left->setScaleX(66.0f / left->contentSizeInPixels().width);
    if (OWSprite* right = addFramePiece("WoodenFrameAddRight.png", kPhoneSheet, CGPointMake(1024, 0), CGPointMake(0, 0),
                                        batch, 1, kTagPhoneAddRight))
        right->setScaleX(66.0f / right->contentSizeInPixels().width);
}

// ================================================================ HUD per play type

const char* DGSpotStageLayer::playTypeSheet() const {
    switch (_gameType) {
        case kDGPlayTypeZen: return "ZenSpotOverRes.plist";
        case kDGPlayTypeBattle: return "BattleOnlineStageRes.plist";
        case kDGPlayTypeTimeSpot: return "TimeSpotRes.plist";
        case kDGPlayTypeBoss: return "BossSpotOverRes.plist";
        case kDGPlayTypeEndless: return "EndlessSpotRes.plist";
        default: return nullptr;
    }
}

void DGSpotStageLayer::buildMissIcons(int32_t count) {
    addFramePiece("MissesTitle.png", kFrameSheet, CGPointMake(40, kTopRow), CGPointMake(0, 0.5f), this, 3,
                  kTagMissesTitle);
    for (int32_t i = 0; i < count; ++i) {
        const CGPoint at = CGPointMake(160 + 37.0f * i, kTopRow);
        addFramePiece("MissIconGray.png", kFrameSheet, at, CGPointMake(0.5f, 0.5f), _spotStageBatchNode, 2,
                      kTagMissGrey + i);
        addFramePiece("MissIconColor.png", kFrameSheet, at, CGPointMake(0.5f, 0.5f), _spotStageBatchNode, 2,
                      kTagMissColour + i);
    }
    resetIconSpriteWithVisible(kTagMissGrey, kTagMissColour, count, _spotStageBatchNode);
}

void DGSpotStageLayer::buildPlayTypeHud() {
    const char* sheet = playTypeSheet();
    if (sheet && _gameType != kDGPlayTypeBattle) {
        // The play type's own sheet (the two-player sheet loads in the background).
        const char* probe = _gameType == kDGPlayTypeZen        ? "ZenSpotTitle.png"
                            : _gameType == kDGPlayTypeTimeSpot ? "TimeSpotTitle.png"
                            : _gameType == kDGPlayTypeBoss     ? "BossSpotTitle.png"
                                                               : "EndlessSpotTitle.png";
        if (!addSheet(sheet, probe)) {
            leaveAfterFailure(std::string("the sheet ") + sheet + " did not load", true);
            return;
        }
    }
    DGUserProfileData* data = profile();
    switch (_gameType) {
        case kDGPlayTypeClassic: {
            loadClassicOrBossSpotStuff();
            addFramePiece("WoodenFrameTopCenterTitleBg.png", kFrameSheet, CGPointMake(512, 768), CGPointMake(0.5f, 1),
                          _spotStageBatchNode, 2, kTagTitleBackground);
            addFramePiece("CarrotIcon.png", kFrameSheet, CGPointMake(470, kTopRow), CGPointMake(0.5f, 0.5f),
                          _spotStageBatchNode, 3, kTagCarrotIcon);
            _scoreLabel = OWLabelBMFont::labelWithString("0", "SweetNumber17.fnt");
            if (_scoreLabel) {
                _scoreLabel->setAnchorPoint(CGPointMake(0, 0.5f));
                _scoreLabel->setPositionInPixels(CGPointMake(500, kTopRow));
                // The scaled-down layer of a phone would leave the carrots too
                // small to read.
                if (!isTablet()) _scoreLabel->setScale(2.2f);
                addChild(_scoreLabel, 3, kTagScoreLabel);
            }
            if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) {
                _countScoreSoundSource = audio->soundSourceForFile(kDGSoundTable[12]);
                if (_countScoreSoundSource) {
                    _countScoreSoundSource->setLooping(true);
                    _countScoreSoundSource->setGain(0.55f);
                }
            }
            const int32_t progress = data ? data->getStageProgressAtLevel(_currentLevelIndex) : -1;
            _currentStageIndex = progress == -1 ? 0 : progress;
            _stageBaseIndex = getStageBaseIndex(_currentLevelIndex);
            // A saved level stands on its saved picture (its boss picture when
            // the boss was in play) and offers to resume or replay it.
            if (progress != -1 && data->getProgressBossStatus(_currentLevelIndex))
                _gameModelStatus = kModelBossPicture;
            if (progress != -1)
                offerSavedLevel();
            else
                loadStageRes(currentPicturePath(), static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadLevelResAsyncCallback));
            fadeOutTutorial();
            break;
        }
        case kDGPlayTypeZen:
            buildZenHud();
            _stageBaseIndex = _currentStageIndex = 0;
            _timer = -1;
            loadStageRes(DGStage::zenPackagePath(_currentLevelIndex),
                         static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadLevelResAsyncCallback));
            break;
        case kDGPlayTypeTimeBomb:
            createRandomPictureIndex();
            addFramePiece("TimeBombTitle.png", kFrameSheet, CGPointMake(512, 25), CGPointMake(0.5f, 0.5f), this, 3,
                          kTagTimeModeTitle);
            _stageBaseIndex = _currentStageIndex = 0;
            _timer = -1;
            loadStageRes(currentPicturePath(), static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadLevelResAsyncCallback));
            break;
        case kDGPlayTypeBattle:
            _stageBaseIndex = _currentStageIndex = 0;
            _timer = 0;
            _shouldHandleFoundSpotBeforeGetSpotIndex = true;
            _disruptItems = OWArray::arrayWithCapacity(3);
            buildMissIcons(3);
            // The battle's sheet, preparing screen and pictures follow the race.
            break;
        case kDGPlayTypeTimeSpot:
            // The title stands in the top row's middle: the time bar runs below.
            if (OWSprite* title = addFramePiece("TimeSpotTitle.png", sheet, CGPointMake(512, kTopRow),
                                                CGPointMake(0.5f, 0.5f), this, 3, kTagTimeModeTitle))
                title->setScale(0.8f);
            loadSpotAndEndlessTitleStuff();
            displayTimeClockAndBugBar();
            startTimeSpotWorks();
            break;
        case kDGPlayTypeBoss: {
            loadClassicOrBossSpotStuff();
            const std::string tips = DGStage::bossTipSheet(_currentLevelIndex) + ".plist";
            addSheet(tips, DGStage::bossTipTextFrame(_currentLevelIndex));
            // The title in the top row: the time bar runs along the bottom.
            if (OWSprite* title = addFramePiece("BossSpotTitle.png", sheet, CGPointMake(512, 744),
                                                CGPointMake(0.5f, 0.5f), this, 3, kTagBossTitle))
                title->setScale(0.6f);
            _currentStageIndex = _stageBaseIndex = 0;
            _gameModelStatus = kModelBossPicture;
            OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), kStageMusic, 0.8f, 0.5f);
            frozenScene();
            const std::string n = std::to_string(_currentLevelIndex);
            addFramePiece("BossTitle" + n + ".png", kFrameSheet, CGPointMake(512, 560), CGPointMake(0.5f, 0.5f), this,
                          11, kTagBossIntroTitle, true);
            if (OWSprite* tip = addFramePiece(DGStage::bossTipTextFrame(_currentLevelIndex), tips.c_str(), CGPointMake(512, 400),
                                              CGPointMake(0.5f, 0.5f), this, 11, kTagBossTipText, true);
                tip && !isTablet()) {
                tip->setScale(1.2f);
                tip->setPositionInPixels(CGPointMake(512 - 70, 400 + 30));
            }
            _hintLeft = 0;
            loadSpotHelperProps();
            loadBossModePicture(static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadBossResAsyncCallback));
            break;
        }
        case kDGPlayTypeEndless:
            if (OWSprite* title = addFramePiece("EndlessSpotTitle.png", sheet, CGPointMake(512, kTopRow),
                                                CGPointMake(0.5f, 0.5f), this, 3, kTagEndlessTitle))
                title->setScale(isTablet() ? 0.8f : 0.88f);
            for (int32_t i = 0; i < kBunnyCount; ++i) {
                addBunnyIndicatorSprite("BunnyFail.png", 856 - i * _universalBunnyInveral, 757, kTagBunnyNotFound + i);
                addBunnyIndicatorSprite("BunnySuccess.png", 856 - i * _universalBunnyInveral, 757, kTagBunnyFound + i);
            }
            resetBunnyIndicators();
            loadSpotAndEndlessTitleStuff();
            displayTimeProgress();
            timeAndEndlessSpotBaseWorks();
            break;
        default: break;
    }
}

void DGSpotStageLayer::loadClassicOrBossSpotStuff() {
    createRandomPictureIndex();
    const bool tablet = isTablet();
    if (_gameType == kDGPlayTypeBoss) {
        buildBossBestTimeLine();
    } else {
        OWSprite* icon = addFramePiece("LevelIcon.png", kFrameSheet, CGPointMake(40, kTopRow), CGPointMake(0.5f, 0.5f),
                                       this, 3, kTagLevelIcon);
        OWSprite* title = addFramePiece("LevelTitle.png", kFrameSheet, CGPointMake(70, kTopRow),
                                        CGPointMake(0, 0.5f), _spotStageBatchNode, 2, kTagLevelTitle);
        loadStageInformation();
        _levelIndicatorSprite =
            addFramePiece("LevelStageDigital" + std::to_string(_currentLevelIndex) + ".png", kFrameSheet,
                          CGPointMake(190, kTopRow), CGPointMake(0, 0.5f), _spotStageBatchNode, 2, kTagLevelDigit);
        if (!tablet) {
            if (icon) icon->setScale(1.2f);
            if (title) {
                title->setScale(1.4f);
                title->setPositionInPixels(CGPointMake(75, kTopRow));
            }
            if (_levelIndicatorSprite) {
                _levelIndicatorSprite->setScale(1.4f);
                _levelIndicatorSprite->setPositionInPixels(CGPointMake(235, kTopRow));
            }
        }
    }
    displayTimeClockAndBugBar();
    for (int32_t i = 0; i < kBunnyCount; ++i) {
        addBunnyIndicatorSprite("BunnyFail.png", 856 - i * _universalBunnyInveral, 757, kTagBunnyNotFound + i);
        addBunnyIndicatorSprite("BunnySuccess.png", 856 - i * _universalBunnyInveral, 757, kTagBunnyFound + i);
    }
    resetBunnyIndicators();
}

void DGSpotStageLayer::setBossSpotBestTimeStuffVisible(bool visible) {
    for (int32_t tag : {kTagBestTitle, kTagBestShadowFront, kTagBestShadowBack, kTagSecsTitle})
        if (OWNode* node = getChildByTag(tag)) node->setVisible(visible);
}

void DGSpotStageLayer::loadSpotAndEndlessTitleStuff() {
    const char* sheet = "TimeSpotRes.plist";
    const bool tablet = isTablet();
    addSheet(sheet, "TimeSpotBigCarrot.png");
    // The row from the left: the carrot, the pictures done (growing to the
    // right), "Best" ending just before the best's number.
    addFramePiece("TimeSpotBigCarrot.png", sheet, CGPointMake(kTimedCarrotX, kTopRow - 10), CGPointMake(0.5f, 0.5f), this,
                  3, kTagBigCarrot, true);
    _stageIndexInTimeAndEndlessSpot = OWLabelBMFont::labelWithString(std::to_string(_currentStageIndex),
                                                                     "SweetNumber30.fnt");
    if (_stageIndexInTimeAndEndlessSpot) {
        _stageIndexInTimeAndEndlessSpot->setAnchorPoint(CGPointMake(0, 0.5f));
        _stageIndexInTimeAndEndlessSpot->setPositionInPixels(CGPointMake(kTimedCountX, kTopRow));
        // The phone's scaled-down layer draws the count larger, to read.
        if (!tablet) _stageIndexInTimeAndEndlessSpot->setScale(kTimedCountPhoneScale);
        addChild(_stageIndexInTimeAndEndlessSpot, 3, kTagPicturesDone);
    }
    if (OWSprite* best = addFramePiece("TimeSpotBestTitle.png", sheet, CGPointMake(tablet ? 170 : 181, kTopRow + 2),
                                       CGPointMake(0.5f, 0.5f), this, 3, kTagBestTitle, true);
        best && !tablet) {
        best->setScale(1.3f);
        best->setPositionInPixels(CGPointMake(181, kTopRow + 2 + 5));
    }
}

// ================================================================ tear-down

// The tear-down runs when the stage leaves the scene tree: a package load
// in flight keeps the layer alive until its answer, which may come after the
// game has ended, so nothing here waits for the layer's release.
void DGSpotStageLayer::cleanup() {
    OWLayer::cleanup();
    if (_tornDown) return;
    _tornDown = true;
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    battleOnlineStageTornDown();
    tearDownPosting();
    if (app) app->setHoldTextureArray(nullptr);
    if (_countScoreSoundSource) _countScoreSoundSource->stop();
    _countScoreSoundSource = nullptr;
    _bugWalkingAction = nullptr;
    _disruptItems = nullptr;

    if (_counted) --gLiveStages;
    _counted = false;
    // Every sheet the stage may have loaded, unless a newer stage uses them,
    // then the cached data.
    if (gLiveStages > 0) {
        OWDirector::sharedDirector()->purgeCachedData();
        return;
    }
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    auto unload = [&](const std::string& base) {
        frames->removeSpriteFramesFromFile(base + ".plist");
        textures->removeTextureForKey(base + ".png");
    };
    unload("StageFrameRes");
    if (!isTablet()) unload("StageFrameRes_iPhoneAdd");
    unload("PostToSocialRes");
    unload(isTablet() ? "TutorialRes" : "TutorialRes_iPhone");
    if (const char* own = playTypeSheet()) unload(std::string(own).substr(0, std::string(own).size() - 6));
    if (_gameType == kDGPlayTypeBoss) {
        unload(DGStage::bossTipSheet(_currentLevelIndex));
        unload("TimeSpotRes");
    }
    if (_gameType == kDGPlayTypeEndless) unload("TimeSpotRes");
    OWDirector::sharedDirector()->purgeCachedData();
}

DGSpotStageLayer::~DGSpotStageLayer() {
    if (_counted) --gLiveStages;  // made but never in a scene
}
