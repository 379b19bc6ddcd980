// The embedded game service's views, drawn by the engine over the running
// scene in the game's own look: the leaderboard, the achievements and the
// matchmaker's "looking for a player" panel. Each is a GKViewController whose
// overlay is a dimmed screen with a paper panel (a wooden title bar, rows in
// pages of ten, one button, and arrows when there is more than one page).
// While presented it takes every touch below the alerts; its button (or Esc)
// finishes it and tells the delegate, which dismisses it; the arrows (or the
// arrow keys) turn the pages.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CGGeometry.h"
#include "DGGameService.h"
#include "OWLayer.h"
#include "OWTouchDelegateProtocol.h"

class DGEmbeddedGameService;
class OWLayerColor;

// The overlay node.
class DGGameServiceOverlay : public OWLayer {
public:
    struct Row {
        std::string left;
        std::string right;
        bool highlighted = false;  // the player's own entry, an achievement earned
        bool locked = false;       // an achievement still to earn
    };
    static constexpr std::size_t kRowsPerPage = 10;
    static DGGameServiceOverlay* overlay(const std::string& title, const std::vector<Row>& rows,
                                         const std::string& emptyText, const std::string& buttonTitle,
                                         std::function<void()> onButton);
    std::string className() const override { return "DGGameServiceOverlay"; }
    ~DGGameServiceOverlay() override;

    // Adds itself to the running scene above everything and takes touches and keys.
    void show();
    void hide();
    bool isShown() const { return shown_; }
    // The button's rectangle in GL points.
    CGRect buttonFrame() const { return button_; }
    CGRect panelFrame() const { return panel_; }
    void pressButton();
    // Every row, over all pages (for the views' tests).
    const std::vector<Row>& rows() const { return rows_; }
    std::size_t pageCount() const;
    std::size_t page() const { return page_; }
    // Turns to a page (clamped) and lays it out.
    void showPage(std::size_t page);
    // The arrows' rectangles in GL points (empty with one page).
    CGRect previousFrame() const { return previous_; }
    CGRect nextFrame() const { return next_; }

    bool owTouchBegan(UITouch* touch, UIEvent* event) override;
    void owTouchEnded(UITouch* touch, UIEvent* event) override;

private:
    void layOut();

    std::string title_;
    std::vector<Row> rows_;
    std::string emptyText_;
    std::string buttonTitle_;
    std::function<void()> onButton_;
    bool shown_ = false;
    uint64_t keyToken_ = 0;
    CGRect panel_;
    CGRect button_;
    CGRect previous_;
    CGRect next_;
    std::size_t page_ = 0;
    bool pressing_ = false;
};

// Common part of the three views.
class DGOverlayViewController : public GKViewController {
public:
    void present() override;
    void dismiss() override;
    bool isPresented() const override { return overlay_ && overlay_->isShown(); }
    DGGameServiceOverlay* overlay() const { return overlay_.get(); }

protected:
    virtual DGGameServiceOverlay* makeOverlay() = 0;
    virtual void didPresent() {}
    OWRef<DGGameServiceOverlay> overlay_;
};

class DGLeaderboardViewController : public DGOverlayViewController {
public:
    static DGLeaderboardViewController* controllerWithService(DGEmbeddedGameService* service, const std::string& category);
    std::string className() const override { return "GKLeaderboardViewController"; }
    Kind kind() const override { return Kind::Leaderboard; }

protected:
    DGGameServiceOverlay* makeOverlay() override;

private:
    DGEmbeddedGameService* service_ = nullptr;
    std::string category_;
};

class DGAchievementViewController : public DGOverlayViewController {
public:
    static DGAchievementViewController* controllerWithService(DGEmbeddedGameService* service);
    std::string className() const override { return "GKAchievementViewController"; }
    Kind kind() const override { return Kind::Achievements; }

protected:
    DGGameServiceOverlay* makeOverlay() override;

private:
    DGEmbeddedGameService* service_ = nullptr;
};

// Presenting it starts the search; its button cancels it.
class DGMatchmakerViewController : public DGOverlayViewController {
public:
    static DGMatchmakerViewController* controllerWithService(DGEmbeddedGameService* service, GKMatchRequest* request);
    std::string className() const override { return "GKMatchmakerViewController"; }
    Kind kind() const override { return Kind::Matchmaker; }
    void dismiss() override;

protected:
    DGGameServiceOverlay* makeOverlay() override;
    void didPresent() override;

private:
    DGEmbeddedGameService* service_ = nullptr;
    OWRef<GKMatchRequest> request_;
    bool searching_ = false;
};
