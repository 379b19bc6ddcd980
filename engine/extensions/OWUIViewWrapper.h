// A platform view that follows a node: while the wrapper has a parent, the
// view is a subview of the window holding the director's GL view, and the
// wrapper's position, rotation, scale and anchor point setters recompute the
// view's transform from the whole chain of nodes up to the root, so that the
// view sits where the node would be drawn. Opacity, visibility and content
// size are mirrored onto the view. Changes made through other setters (such
// as setScale) or to ancestors reach the view at the next of those setters.
#pragma once

#include "OWSprite.h"
#include "UIView.h"

class OWUIViewWrapper : public OWSprite {
public:
    // A new autoreleased wrapper, or nullptr.
    static OWUIViewWrapper* wrapperForUIView(UIView* view);

    OWUIViewWrapper() = default;
    // The view is released, not removed from its superview.
    ~OWUIViewWrapper() override;
    std::string className() const override { return "OWUIViewWrapper"; }

    bool initForUIView(UIView* view);

    void setParent(OWNode* parent) override;
    // Sets the view's transform from this node and its ancestors.
    void updateUIViewTransform();

    void setVisible(bool visible) override;
    void setRotation(float degrees) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setOpacity(uint8_t opacity) override;
    void setContentSize(CGSize size) override;
    void setAnchorPoint(CGPoint anchor) override;
    void setPosition(CGPoint position) override;

    UIView* uiItem() const { return uiItem_.get(); }
    void setUiItem(UIView* view) { uiItem_ = view; }

private:
    OWRef<UIView> uiItem_;
};
