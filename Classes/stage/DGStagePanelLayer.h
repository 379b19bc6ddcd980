// The panel picture: each side carries two mask panels that slide up and
// down as one endless belt. At the start the right picture is covered and
// the left picture's panels wait just above and below it. Dragging a panel
// on either side slides the panels of both sides by the same amount in the
// same direction (through the stage), so uncovering part of one picture
// covers part of the other. A touch that grabs a panel drags it and is never
// a tap; any other touch is the base layer's.
#pragma once

#include <cstdint>

#include "DGStageBaseLayer.h"

class DGStagePanelLayer : public DGStageBaseLayer {
public:
    static constexpr const char* kPanelImage = "MaskPanel.png";
    // Panel tags: the side the layer sits on, passed with each drag step.
    static constexpr int32_t kPanelTagLeft = 1;
    static constexpr int32_t kPanelTagRight = 2;
    // A drag step moves the panels only when longer than this (pixels).
    static constexpr float kMinStep = 5;
    // How far a panel leaves the picture before it jumps round the belt.
    static constexpr float kJumpMargin = 80;

    static DGStagePanelLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStagePanelLayer() override;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // Whether `touch` lies inside the picture on a panel; when it does the
    // touch drags from there (its point becomes the drag's start).
    bool checkPanelDrag(const UITouch* touch);
    // One drag step of this side from `from` to `to`, also sent to the stage
    // for the other side.
    void movePanelTo(CGPoint to, CGPoint from);
    // Slides this side's panels by `distance` along the unit `direction`.
    void handlePanelMoving(float distance, CGPoint direction);
    // The panel's touch area (left, top, width, height; y upward).
    CGRect getPanelRect(const OWSprite* panel) const;
    // The stage's call for the other side's drag step.
    void movePanel(float distance, CGPoint direction);

    // Panel A (0) or B (1).
    OWSprite* panelSprite(int index) const { return panelSprite_[index & 1]; }
    bool isDragPanel() const { return isDragPanel_; }
    int32_t currentPanelTag() const { return currentPanelTag_; }

    std::string className() const override { return "DGStagePanelLayer"; }

private:
    OWSprite* panelSprite_[2] = {};  // children
    bool isDragPanel_ = false;
    int32_t currentPanelTag_ = 0;
};
