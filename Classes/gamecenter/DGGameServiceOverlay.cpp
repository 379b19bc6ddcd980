#include "DGGameServiceOverlay.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DGEmbeddedGameService.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWKeyboard.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWScene.h"
#include "OWTouchDispatcher.h"
#include "UIAlertView.h"

namespace {

// Below the alerts, above everything else.
constexpr int32_t kOverlayTouchPriority = kUIAlertViewTouchPriority + 1;
constexpr int32_t kOverlayZ = 0x7ffffff0;
constexpr std::size_t kMaxRows = 10;

const owColor4B kDim{0, 0, 0, 150};
const owColor4B kPanel{28, 44, 70, 245};
const owColor4B kBorder{210, 220, 235, 255};
const owColor4B kRowMine{70, 110, 60, 255};
const owColor4B kButton{60, 90, 140, 255};
const owColor4B kButtonPressed{95, 130, 190, 255};

OWLayerColor* box(owColor4B colour, CGRect r) {
    OWLayerColor* l = OWLayerColor::layerWithColor(colour, r.size.width, r.size.height);
    l->setPosition(r.origin);
    return l;
}

OWLabelTTF* text(const std::string& s, float size, CGPoint at, CGPoint anchor, owColor3B colour = {255, 255, 255}) {
    OWLabelTTF* label = OWLabelTTF::labelWithString(s.empty() ? " " : s, "Helvetica", size);
    if (!label) return nullptr;
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    label->setColor(colour);
    return label;
}

std::string formatPercent(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", std::floor(p));
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// The overlay

DGGameServiceOverlay* DGGameServiceOverlay::overlay(const std::string& title, const std::vector<Row>& rows,
                                                    const std::string& emptyText, const std::string& buttonTitle,
                                                    std::function<void()> onButton) {
    return owMake(new DGGameServiceOverlay, [&](DGGameServiceOverlay* o) {
        if (!o->init()) return false;
        o->title_ = title;
        o->rows_ = rows;
        if (o->rows_.size() > kMaxRows) o->rows_.resize(kMaxRows);
        o->emptyText_ = emptyText;
        o->buttonTitle_ = buttonTitle;
        o->onButton_ = std::move(onButton);
        return true;
    });
}

DGGameServiceOverlay::~DGGameServiceOverlay() {
    if (keyToken_) OWKeyboard::removeKeyDownHandler(keyToken_);
}

void DGGameServiceOverlay::layOut() {
    removeAllChildrenWithCleanup(true);
    const CGSize win = OWDirector::sharedDirector()->winSize();
    setContentSize(win);
    setPosition(CGPointZero);
    setAnchorPoint(CGPointZero);
    const float scale = std::min(1.0f, std::min(win.width / 1024.0f, win.height / 768.0f));
    const float rowH = std::round(40 * scale), pad = std::round(24 * scale);
    const float panelW = std::round(std::min(640.0f * scale, win.width - 20));
    const float panelH = pad * 4 + rowH * (static_cast<float>(kMaxRows) + 2.5f);
    panel_ = CGRectMake(std::round((win.width - panelW) / 2), std::round((win.height - panelH) / 2), panelW, panelH);
    addChild(box(kDim, CGRectMake(0, 0, win.width, win.height)), 0);
    addChild(box(kBorder, CGRectMake(panel_.origin.x - 2, panel_.origin.y - 2, panelW + 4, panelH + 4)), 1);
    addChild(box(kPanel, panel_), 2);
    const float left = panel_.origin.x + pad, right = panel_.origin.x + panelW - pad;
    float y = panel_.origin.y + panelH - pad;
    if (OWLabelTTF* t = text(title_, 30 * scale, CGPointMake(panel_.origin.x + panelW / 2, y), CGPointMake(0.5f, 1)))
        addChild(t, 3);
    y -= rowH * 1.5f;
    if (rows_.empty()) {
        if (OWLabelTTF* t = text(emptyText_, 22 * scale, CGPointMake(panel_.origin.x + panelW / 2, y - rowH / 2),
                                 CGPointMake(0.5f, 0.5f), {200, 210, 225}))
            addChild(t, 3, 100);
    }
    for (const Row& row : rows_) {
        if (row.highlighted) addChild(box(kRowMine, CGRectMake(left - 8, y - rowH + 2, right - left + 16, rowH - 4)), 3);
        if (OWLabelTTF* t = text(row.left, 22 * scale, CGPointMake(left, y - rowH / 2), CGPointMake(0, 0.5f)))
            addChild(t, 4);
        if (OWLabelTTF* t = text(row.right, 22 * scale, CGPointMake(right, y - rowH / 2), CGPointMake(1, 0.5f)))
            addChild(t, 4);
        y -= rowH;
    }
    const float bw = std::round(200 * scale), bh = std::round(48 * scale);
    button_ = CGRectMake(std::round(panel_.origin.x + (panelW - bw) / 2), panel_.origin.y + pad, bw, bh);
    addChild(box(kButton, button_), 3, 200);
    if (OWLabelTTF* t = text(buttonTitle_, 24 * scale,
                             CGPointMake(button_.origin.x + bw / 2, button_.origin.y + bh / 2), CGPointMake(0.5f, 0.5f)))
        addChild(t, 4);
}

void DGGameServiceOverlay::show() {
    OWDirector* director = OWDirector::currentDirector();
    OWScene* scene = director ? director->runningScene() : nullptr;
    if (shown_ || !scene) return;
    layOut();
    scene->addChild(this, kOverlayZ);
    shown_ = true;
    OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kOverlayTouchPriority, true);
    keyToken_ = OWKeyboard::addKeyDownHandler([this](int32_t key) {
        if (!shown_) return false;
        if (key == SDLK_ESCAPE || key == SDLK_RETURN || key == SDLK_AC_BACK) pressButton();
        return true;
    });
}

void DGGameServiceOverlay::hide() {
    if (!shown_) return;
    OWRef<DGGameServiceOverlay> keep(this);
    shown_ = false;
    pressing_ = false;
    OWTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    OWKeyboard::removeKeyDownHandler(keyToken_);
    keyToken_ = 0;
    if (parent()) parent()->removeChild(this, true);
}

void DGGameServiceOverlay::pressButton() {
    OWRef<DGGameServiceOverlay> keep(this);
    if (onButton_) onButton_();
}

bool DGGameServiceOverlay::owTouchBegan(UITouch* touch, UIEvent*) {
    const CGPoint p = OWDirector::sharedDirector()->convertToGL(touch->locationInView());
    pressing_ = CGRectContainsPoint(button_, p);
    if (auto* b = dynamic_cast<OWLayerColor*>(getChildByTag(200)))
        b->setColor(owColor3B{pressing_ ? kButtonPressed.r : kButton.r, pressing_ ? kButtonPressed.g : kButton.g,
                              pressing_ ? kButtonPressed.b : kButton.b});
    return true;  // modal: every touch is the overlay's
}

void DGGameServiceOverlay::owTouchEnded(UITouch* touch, UIEvent*) {
    const CGPoint p = OWDirector::sharedDirector()->convertToGL(touch->locationInView());
    const bool press = pressing_ && CGRectContainsPoint(button_, p);
    pressing_ = false;
    if (auto* b = dynamic_cast<OWLayerColor*>(getChildByTag(200))) b->setColor(owColor3B{kButton.r, kButton.g, kButton.b});
    if (press) pressButton();
}

// ---------------------------------------------------------------------------
// View controllers

void DGOverlayViewController::present() {
    if (isPresented()) return;
    overlay_ = makeOverlay();
    if (overlay_) overlay_->show();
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
    if (OWArray* scores = service_->scoresForView(category_)) {
        for (OWObject* o : scores->getNSArray()) {
            auto* s = dynamic_cast<GKScore*>(o);
            if (!s) continue;
            rows.push_back({std::to_string(s->rank()) + ".  " + s->alias(), std::to_string(s->value()),
                            s->playerID() == service_->localPlayerID()});
        }
    }
    OWRef<DGLeaderboardViewController> self(this);
    return DGGameServiceOverlay::overlay(OWLocalizedString("GameServiceLeaderboard"), rows, OWLocalizedString("GameServiceNoScores"),
                                        OWLocalizedString("GameServiceDone"), [self] {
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
    std::vector<DGGameServiceOverlay::Row> rows;
    if (OWArray* all = service_->achievementsForView()) {
        for (OWObject* o : all->getNSArray()) {
            auto* a = dynamic_cast<GKAchievement*>(o);
            if (!a) continue;
            rows.push_back({a->identifier(), formatPercent(a->percentComplete()), a->isCompleted()});
        }
    }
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
    return DGGameServiceOverlay::overlay(OWLocalizedString("GameServiceBattle"), {}, OWLocalizedString("GameServiceLookingForPlayer"),
                                        OWLocalizedString("GameServiceCancel"), [self] {
        if (self->searching_) self->service_->cancelMatchmaking();
        self->searching_ = false;
        if (GKViewControllerDelegate* d = self->delegate()) d->matchmakerViewControllerWasCancelled(self.get());
        else self->dismiss();
    });
}

void DGMatchmakerViewController::didPresent() {
    searching_ = true;
    OWRef<DGMatchmakerViewController> self(this);
    service_->findMatch(request_.get(), [self](GKMatch* match, GKError* error) {
        if (!self->searching_) return;  // cancelled or dismissed meanwhile
        self->searching_ = false;
        GKViewControllerDelegate* d = self->delegate();
        if (!d) return;
        if (match) d->matchmakerViewControllerDidFindMatch(self.get(), match);
        else d->matchmakerViewControllerDidFailWithError(
                self.get(), error ? error : GKError::errorWithCode(GKErrorUnknown, "No match was found."));
    });
}

void DGMatchmakerViewController::dismiss() {
    if (searching_) service_->cancelMatchmaking();
    searching_ = false;
    DGOverlayViewController::dismiss();
}
