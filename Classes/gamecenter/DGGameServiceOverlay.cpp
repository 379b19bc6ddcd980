/*
 * Builds a modal panel that lists titled rows, ten to a page, over the running scene, together
 * with the three view controllers that fill it. A controller's present() calls its makeOverlay(),
 * which turns the service's scores or achievements (or nothing, for the matchmaker) into Rows and
 * a button callback. show() then lays the node out, adds it to the running scene and registers it
 * for touches and keys. layOut() rebuilds every child from rows_, page_ and pressing_ whenever one
 * of them changes, and stores the panel, button and arrow rectangles that the touch handlers test
 * against. hide() undoes show() and drops the sprite sheet; the button callback either tells the
 * controller's delegate or dismisses the controller.
 */
#include "DGGameServiceOverlay.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "DGEmbeddedGameService.h"
#include "DGStageProgress.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWKeyboard.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTouchDispatcher.h"
#include "UIAlertView.h"

namespace {

// Below the alerts, above everything else.
constexpr int32_t kOverlayTouchPriority = kUIAlertViewTouchPriority + 1;
// A z-order near the top of the int32 range, so the overlay lies above the scene's other children.
constexpr int32_t kOverlayZ = 0x7ffffff0;
// overlay() drops rows past this count; at ten rows a page, that means at most 10 pages.
constexpr std::size_t kMaxRows = 100;
// Tag that the button's sprite carries among the overlay's children.
constexpr int32_t kTagButton = 200;
// How far in from the panel's edge its rows begin (points at full size).
constexpr float kRowInset = 74;

// The game's look: its sheet, its rounded lettering, ink on paper.
constexpr const char* kSheet = "GameServiceViews.plist";
// The texture behind the sheet; hide() evicts it from the texture cache under this key.
constexpr const char* kTexture = "GameServiceViews.png";
constexpr const char* kFont = "SweetAsCandy";
// Translucent black (alpha 150 of 255), spread over the whole window behind the panel.
const owColor4B kDim{0, 0, 0, 150};
const owColor4B kPaper{250, 240, 214, 255};
const owColor3B kInk{92, 52, 20};
// Still greyer than the ink, yet dark enough to read on the paper (5.5 : 1).
const owColor3B kLockedInk{104, 94, 82};
const owColor3B kWhite{255, 255, 255};

// A solid layer covering r, placed by r's origin in the parent's GL points.
OWLayerColor* box(owColor4B colour, CGRect r) {
    OWLayerColor* l = OWLayerColor::layerWithColor(colour, r.size.width, r.size.height);
    l->setPosition(r.origin);
    return l;
}

// A font size scaled with the layout, yet never so small that its capitals
// come under 10 points (the small phone's layout is at half size).
float readable(float size, float u) { return std::max(size * u, 14.0f); }

// An empty string becomes a single space, so a label is still made. When no label can be made this
// returns null, and every caller then adds nothing.
OWLabelTTF* text(const std::string& s, float size, CGPoint at, CGPoint anchor, owColor3B colour = kInk) {
    OWLabelTTF* label = OWLabelTTF::labelWithString(s.empty() ? " " : s, kFont, size);
    if (!label) return nullptr;
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    label->setColor(colour);
    return label;
}

// A frame of the views' sheet fitted to a rectangle (in GL points); a plain
// box of `fallback` when the sheet is missing.
OWNode* piece(const char* frame, CGRect r, owColor4B fallback) {
    // The frame is scaled separately in x and y so that it fills r exactly. A frame of zero size
    // falls back to the box as well, which keeps the division from running on zero.
    if (OWSprite* s = OWSprite::spriteWithSpriteFrameName(frame)) {
        const CGSize size = s->contentSize();
        if (size.width > 0 && size.height > 0) {
            s->setAnchorPoint(CGPointZero);
            s->setPosition(r.origin);
            s->setScaleX(r.size.width / size.width);
            s->setScaleY(r.size.height / size.height);
            return s;
        }
    }
    return box(fallback, r);
}

// Rounds down, so 99.6 shows as "99%" and only a full 100 reads "100%".
std::string formatPercent(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", std::floor(p));
    return buf;
}

// "Dapplegrove_SpotBeginner" reads "Spot Beginner", "Dapplegrove_Level1" "Level 1";
// a localized name under the identifier wins.
std::string achievementName(const std::string& id) {
    // A lookup that returns the identifier itself counts as having no translation.
    const std::string localized = OWLocalizedString(id);
    if (!localized.empty() && localized != id) return localized;
    // Drops everything up to and including the first underscore: "Dapplegrove_Level1" leaves
    // "Level1". An identifier without an underscore is used whole.
    std::string base = id.substr(id.find('_') == std::string::npos ? 0 : id.find('_') + 1), out;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        // A space is wanted before a capital that follows a non-capital, or before a digit that
        // follows a non-digit. So "SpotBeginner" becomes "Spot Beginner" and "Level1" becomes
        // "Level 1", while a run of capitals stays together.
        const bool split = i > 0 && ((std::isupper(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(base[i - 1]))) ||
                                     (std::isdigit(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(base[i - 1]))));
        // Any further underscores become single spaces.
        if (c == '_') {
            out += ' ';
            continue;
        }
        // The check on out keeps the name from starting with a space and keeps it from doubling
        // the space left by an underscore.
        if (split && !out.empty() && out.back() != ' ') out += ' ';
        out += c;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The overlay

DGGameServiceOverlay* DGGameServiceOverlay::overlay(const std::string& title, const std::vector<Row>& rows,
                                                    const std::string& emptyText, const std::string& buttonTitle,
                                                    std::function<void()> onButton) {
    // The lambda fills in the new overlay once init() succeeds; it returns false when init()
    // fails.
    return owMake(new DGGameServiceOverlay, [&](DGGameServiceOverlay* o) {
        if (!o->init()) return false;
        o->title_ = title;
        o->rows_ = rows;
        // Rows are trimmed here, so a long leaderboard shows only its first kMaxRows entries.
        if (o->rows_.size() > kMaxRows) o->rows_.resize(kMaxRows);
        o->emptyText_ = emptyText;
        o->buttonTitle_ = buttonTitle;
        o->onButton_ = std::move(onButton);
        return true;
    });
}

// The key handler captures this, so it is removed here as well, for an overlay destroyed without
// hide().
DGGameServiceOverlay::~DGGameServiceOverlay() {
    if (keyToken_) OWKeyboard::removeKeyDownHandler(keyToken_);
}

std::size_t DGGameServiceOverlay::pageCount() const {
    // Ceiling division with a floor of one page: 0 rows give 1 page, 10 rows give 1 and 11 rows
    // give 2.
    return std::max<std::size_t>(1, (rows_.size() + kRowsPerPage - 1) / kRowsPerPage);
}

void DGGameServiceOverlay::showPage(std::size_t page) {
    // Clamped to the last page, so asking for the page past it stays put. pageCount() is at least
    // 1, so the subtraction cannot wrap. A hidden overlay only records the page.
    page_ = std::min(page, pageCount() - 1);
    if (shown_) layOut();
}

void DGGameServiceOverlay::layOut() {
    // Every call starts from nothing: the previous layout's children are released first.
    removeAllChildrenWithCleanup(true);
    // Loaded on each layout, because hide() removes the sheet's frames.
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSheet);
    const CGSize win = OWDirector::sharedDirector()->winSize();
    setContentSize(win);
    setPosition(CGPointZero);
    setAnchorPoint(CGPointZero);
    // Laid out for a 1024 x 768 screen and scaled down to smaller ones, as
    // large as the panel (640 x 600 and a margin) allows.
    const float u = std::min(1.0f, std::min(win.width / 700.0f, win.height / 640.0f));
    const float panelW = std::round(640 * u), panelH = std::round(600 * u), rowH = std::round(40 * u);
    // Centres the panel. Rounding to whole points keeps edges and art off half-pixels.
    panel_ = CGRectMake(std::round((win.width - panelW) / 2), std::round((win.height - panelH) / 2), panelW, panelH);
    const float top = panel_.origin.y + panelH, midX = panel_.origin.x + panelW / 2;
    addChild(box(kDim, CGRectMake(0, 0, win.width, win.height)), 0);
    addChild(piece("ServicePanel.png", panel_, kPaper), 1);

    // The wooden title bar across the panel's top.
    const CGRect bar = CGRectMake(std::round(midX - 260 * u), std::round(top - 86 * u), std::round(520 * u), std::round(70 * u));
    addChild(piece("ServiceTitleBar.png", bar, owColor4B{150, 96, 50, 255}), 2);
    if (OWLabelTTF* t = text(title_, 32 * u, CGPointMake(midX, bar.origin.y + bar.size.height / 2), CGPointMake(0.5f, 0.5f), kWhite))
        addChild(t, 3);

    // This page's rows.
    // The rows keep inside the panel's dashed border (which runs 48 points in
    // from its edge), their medals and locks included.
    const float left = panel_.origin.x + std::round(kRowInset * u), right = panel_.origin.x + panelW - std::round(kRowInset * u);
    // y walks down from 104 points below the panel's top, one rowH for each row drawn.
    float y = top - std::round(104 * u);
    if (rows_.empty()) {
        // The empty text sits two rows further down and carries tag 100 among the children.
        if (OWLabelTTF* t = text(emptyText_, readable(24, u), CGPointMake(midX, y - rowH * 2), CGPointMake(0.5f, 0.5f)))
            addChild(t, 3, 100);
    }
    // The slice of rows on this page: page 1 of 15 rows covers indices 10 to 14.
    const std::size_t first = page_ * kRowsPerPage, last = std::min(rows_.size(), first + kRowsPerPage);
    bool icons = false;
    // All rows are scanned, not just this page's, so every page indents its text alike whenever
    // any row is locked.
    for (const Row& row : rows_) icons |= row.locked;
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = rows_[i];
        const float mid = y - rowH / 2;
        if (row.highlighted)
            addChild(piece("ServiceRowMine.png", CGRectMake(left - 10 * u, y - rowH + 2 * u, right - left + 20 * u, rowH - 4 * u),
                           owColor4B{150, 205, 110, 255}),
                     2);
        float textLeft = left;
        if (icons) {
            // Earned achievements carry a medal, those still to earn a lock.
            const float side = std::round(30 * u);
            // Rows under way, neither earned nor locked, get no icon but keep the indent.
            if (row.highlighted || row.locked)
                addChild(piece(row.locked ? "ServiceLock.png" : "ServiceMedal.png",
                               CGRectMake(left, std::round(mid - side / 2), side, side), owColor4B{200, 190, 170, 255}),
                         3);
            textLeft += side + std::round(10 * u);
        }
        const owColor3B ink = row.locked ? kLockedInk : kInk;
        // The left text is anchored at its left middle and the right text at its right middle, so
        // both hug the row's inset edges.
        if (OWLabelTTF* t = text(row.left, readable(22, u), CGPointMake(textLeft, mid), CGPointMake(0, 0.5f), ink)) addChild(t, 4);
        if (OWLabelTTF* t = text(row.right, readable(22, u), CGPointMake(right, mid), CGPointMake(1, 0.5f), ink)) addChild(t, 4);
        y -= rowH;
    }

    // The button, and the arrows beside it when there are more pages.
    const float bw = std::round(200 * u), bh = std::round(56 * u);
    button_ = CGRectMake(std::round(midX - bw / 2), panel_.origin.y + std::round(22 * u), bw, bh);
    // The sprite is chosen from pressing_, which is why the touch handlers lay out again whenever
    // pressing_ changes.
    addChild(piece(pressing_ ? "ServiceButtonPressed.png" : "ServiceButton.png", button_, owColor4B{236, 120, 40, 255}), 3,
             kTagButton);
    if (OWLabelTTF* t = text(buttonTitle_, readable(26, u), CGPointMake(midX, button_.origin.y + bh * 0.55f), CGPointMake(0.5f, 0.5f), kWhite))
        addChild(t, 4);
    // Reset on every layout, so with a single page both arrow rectangles stay empty, as
    // previousFrame() and nextFrame() report.
    previous_ = next_ = CGRectZero;
    if (pageCount() > 1) {
        const float side = bh;
        previous_ = CGRectMake(button_.origin.x - std::round(40 * u) - side, button_.origin.y, side, side);
        next_ = CGRectMake(button_.origin.x + bw + std::round(40 * u), button_.origin.y, side, side);
        // Each arrow is drawn only where there is a page to turn to, but both rectangles are kept
        // for the touch test.
        if (page_ > 0) addChild(piece("ServicePrevious.png", previous_, owColor4B{70, 130, 200, 255}), 3);
        if (page_ + 1 < pageCount()) addChild(piece("ServiceNext.png", next_, owColor4B{70, 130, 200, 255}), 3);
        char label[32];
        // Reads, for example, "2/3" on the second of three pages.
        std::snprintf(label, sizeof label, "%zu/%zu", page_ + 1, pageCount());
        // After the next-page arrow, clear of it.
        if (OWLabelTTF* t = text(label, readable(18, u), CGPointMake(next_.origin.x + side + std::round(8 * u), button_.origin.y + bh / 2),
                                 CGPointMake(0, 0.5f)))
            addChild(t, 4);
    }
}

void DGGameServiceOverlay::show() {
    OWDirector* director = OWDirector::currentDirector();
    OWScene* scene = director ? director->runningScene() : nullptr;
    // Does nothing when the overlay is already shown or when no scene is running.
    if (shown_ || !scene) return;
    shown_ = true;
    // Laid out before it joins the scene, so its first frame is already complete.
    layOut();
    scene->addChild(this, kOverlayZ);
    // Registered with swallowing on, so touches it takes go no further.
    OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kOverlayTouchPriority, true);
    // Returning true claims the key. While shown, every key is claimed, not only the handled ones.
    keyToken_ = OWKeyboard::addKeyDownHandler([this](int32_t key) {
        if (!shown_) return false;
        if (key == SDLK_ESCAPE || key == SDLK_RETURN || key == SDLK_AC_BACK) pressButton();
        else if (key == SDLK_LEFT && page_ > 0) showPage(page_ - 1);
        else if (key == SDLK_RIGHT) showPage(page_ + 1);
        return true;
    });
}

void DGGameServiceOverlay::hide() {
    if (!shown_) return;
    // Removing the overlay from its parent may release the last other reference; keep holds it
    // alive until hide() returns.
    OWRef<DGGameServiceOverlay> keep(this);
    shown_ = false;
    pressing_ = false;
    OWTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    OWKeyboard::removeKeyDownHandler(keyToken_);
    keyToken_ = 0;
    if (parent()) parent()->removeChild(this, true);
    removeAllChildrenWithCleanup(true);
    // The sheet goes with the view, as every screen's sheets go with it.
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kTexture);
}

void DGGameServiceOverlay::pressButton() {
    // The callback may dismiss the controller and release this overlay, so a reference is held
    // across it.
    OWRef<DGGameServiceOverlay> keep(this);
    if (onButton_) onButton_();
}

bool DGGameServiceOverlay::owTouchBegan(UITouch* touch, UIEvent*) {
    // Converted to GL points, the space that button_ and the arrow rectangles are stored in.
    const CGPoint p = OWDirector::sharedDirector()->convertToGL(touch->locationInView());
    const bool press = CGRectContainsPoint(button_, p);
    if (press != pressing_) {
        pressing_ = press;
        layOut();
    }
    return true;  // modal: every touch is the overlay's
}

void DGGameServiceOverlay::owTouchEnded(UITouch* touch, UIEvent*) {
    const CGPoint p = OWDirector::sharedDirector()->convertToGL(touch->locationInView());
    // The button fires only when the touch both began and ended inside it.
    const bool press = pressing_ && CGRectContainsPoint(button_, p);
    if (pressing_) {
        pressing_ = false;
        // The touch may end after hide(); the redraw happens only while shown.
        if (shown_) layOut();
    }
    // A button press ends here, so the arrows are not tested for the same touch.
    if (press) return pressButton();
    if (CGRectContainsPoint(previous_, p) && page_ > 0) showPage(page_ - 1);
    else if (CGRectContainsPoint(next_, p)) showPage(page_ + 1);
}

// ---------------------------------------------------------------------------
// View controllers

void DGOverlayViewController::present() {
    // A controller whose overlay is already shown is left alone. Otherwise a fresh overlay is
    // built, so its rows come from the service's current data.
    if (isPresented()) return;
    overlay_ = makeOverlay();
    if (overlay_) overlay_->show();
    // Runs even when makeOverlay() gave no overlay.
    didPresent();
}

void DGOverlayViewController::dismiss() {
    if (overlay_) overlay_->hide();
}

DGLeaderboardViewController* DGLeaderboardViewController::controllerWithService(DGEmbeddedGameService* service,
                                                                                const std::string& category) {
    auto* c = new DGLeaderboardViewController;
    c->service_ = service;
    c->category_ = category;
    return owAutorelease(c);
}

DGGameServiceOverlay* DGLeaderboardViewController::makeOverlay() {
    std::vector<DGGameServiceOverlay::Row> rows;
    // Entries that are not GKScore are skipped. The left column reads "rank.  alias", and the
    // player's own score is highlighted.
    if (OWArray* scores = service_->scoresForView(category_)) {
        for (OWObject* o : scores->getNSArray()) {
            auto* s = dynamic_cast<GKScore*>(o);
            if (!s) continue;
            rows.push_back({std::to_string(s->rank()) + ".  " + s->alias(), std::to_string(s->value()),
                            s->playerID() == service_->localPlayerID()});
        }
    }
    // The button callback holds this reference, which keeps the controller alive as long as its
    // overlay.
    OWRef<DGLeaderboardViewController> self(this);
    return DGGameServiceOverlay::overlay(OWLocalizedString("GameServiceLeaderboard"), rows, OWLocalizedString("GameServiceNoScores"),
                                        OWLocalizedString("GameServiceDone"), [self] {
        // A delegate is told and left to dismiss; without one, the controller dismisses itself.
        if (GKViewControllerDelegate* d = self->delegate()) d->leaderboardViewControllerDidFinish(self.get());
        else self->dismiss();
    });
}

DGAchievementViewController* DGAchievementViewController::controllerWithService(DGEmbeddedGameService* service) {
    auto* c = new DGAchievementViewController;
    c->service_ = service;
    return owAutorelease(c);
}

DGGameServiceOverlay* DGAchievementViewController::makeOverlay() {
    // The player's progress by identifier, then every achievement of the
    // game in its own order: earned, under way, or still to earn (locked).
    std::map<std::string, double> progress;
    if (OWArray* all = service_->achievementsForView())
        for (OWObject* o : all->getNSArray())
            if (auto* a = dynamic_cast<GKAchievement*>(o)) progress[a->identifier()] = a->percentComplete();
    std::vector<DGGameServiceOverlay::Row> rows;
    auto row = [&](const std::string& id) {
        auto it = progress.find(id);
        // An achievement the player has no entry for counts as 0 percent.
        const double percent = it == progress.end() ? 0 : it->second;
        // Zero or less reads as locked. Anything above shows its percent and earns the medal
        // (highlighted) only at 100 or more.
        if (percent <= 0) rows.push_back({achievementName(id), OWLocalizedString("GameServiceLocked"), false, true});
        else rows.push_back({achievementName(id), formatPercent(percent), percent >= 100, false});
    };
    for (const char* id : kDGAchievementIDs) row(id);
    // Anything else the service holds for the player comes after them.
    for (const auto& [id, percent] : progress)
        if (std::find(kDGAchievementIDs.begin(), kDGAchievementIDs.end(), id) == kDGAchievementIDs.end()) row(id);
    OWRef<DGAchievementViewController> self(this);
    return DGGameServiceOverlay::overlay(OWLocalizedString("GameServiceAchievements"), rows,
                                        OWLocalizedString("GameServiceNoAchievements"), OWLocalizedString("GameServiceDone"), [self] {
        if (GKViewControllerDelegate* d = self->delegate()) d->achievementViewControllerDidFinish(self.get());
        else self->dismiss();
    });
}

DGMatchmakerViewController* DGMatchmakerViewController::controllerWithService(DGEmbeddedGameService* service,
                                                                              GKMatchRequest* request) {
    auto* c = new DGMatchmakerViewController;
    c->service_ = service;
    c->request_ = request;
    return owAutorelease(c);
}

DGGameServiceOverlay* DGMatchmakerViewController::makeOverlay() {
    OWRef<DGMatchmakerViewController> self(this);
    // No rows, so the empty text shows the "looking for a player" message.
    return DGGameServiceOverlay::overlay(OWLocalizedString("GameServiceBattle"), {}, OWLocalizedString("GameServiceLookingForPlayer"),
                                        OWLocalizedString("GameServiceCancel"), [self] {
        // Matchmaking is cancelled only while a search is still under way.
        if (self->searching_) self->service_->cancelMatchmaking();
        self->searching_ = false;
        if (GKViewControllerDelegate* d = self->delegate()) d->matchmakerViewControllerWasCancelled(self.get());
        else self->dismiss();
    });
}

void DGMatchmakerViewController::didPresent() {
    // Set before findMatch(), because the completion checks it and may run later.
    searching_ = true;
    OWRef<DGMatchmakerViewController> self(this);
    service_->findMatch(request_.get(), [self](GKMatch* match, GKError* error) {
        if (!self->searching_) return;  // cancelled or dismissed meanwhile
        // Cleared here, so a dismiss after the result does not cancel a finished search.
        self->searching_ = false;
        GKViewControllerDelegate* d = self->delegate();
        if (!d) return;
        if (match) d->matchmakerViewControllerDidFindMatch(self.get(), match);
        else d->matchmakerViewControllerDidFailWithError(
                self.get(), error ? error : GKError::errorWithCode(GKErrorUnknown, "No match was found."));
    });
}

void DGMatchmakerViewController::dismiss() {
    // Dismissing stops the search, so a later result is dropped at its searching_ check.
    if (searching_) service_->cancelMatchmaking();
    searching_ = false;
    DGOverlayViewController::dismiss();
}
