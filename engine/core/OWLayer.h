// Layers: window-sized nodes that can take touches.
//
// OWLayer registers with the touch dispatcher while it is running and touch
// is enabled: as a standard delegate at priority 0 unless a subclass
// overrides registerWithTouchDispatcher (menus, scroll views). It withdraws
// on exit, which is what lets a layer that left the screen go, as the
// dispatcher's handler retains it.
//
// OWLayerColor draws a solid rectangle, OWLayerGradient a two-colour
// gradient along a direction, and OWLayerMultiplex shows one of several
// layers at a time.
#pragma once

#include <initializer_list>
#include <vector>

#include "OWNode.h"
#include "OWRGBAProtocol.h"
#include "OWTouchDelegateProtocol.h"
#include "owTypes.h"

class OWLayer : public OWNode, public OWStandardTouchDelegate, public OWTargetedTouchDelegate {
public:
    static OWLayer* node() {
        return owMake(new OWLayer, [](OWLayer* l) { return l->init(); });
    }

    // Anchor (0.5, 0.5), the director's window size, no relative anchor
    // point; touch and accelerometer off.
    bool init() override;

    // Standard delegate at priority 0. Override to register otherwise.
    virtual void registerWithTouchDispatcher();

    bool isTouchEnabled() const { return isTouchEnabled_; }
    // Registers or withdraws at once when running; otherwise on the next enter.
    virtual void setIsTouchEnabled(bool enabled);
    bool isAccelerometerEnabled() const { return isAccelerometerEnabled_; }
    // The device has no accelerometer here: the flag is kept and the layer
    // would become the accelerometer's delegate while running.
    virtual void setIsAccelerometerEnabled(bool enabled);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Claims every touch, for subclasses registered as targeted delegates.
    bool owTouchBegan(UITouch* touch, UIEvent* event) override;

    std::string className() const override { return "OWLayer"; }

protected:
    bool isTouchEnabled_ = false;
    bool isAccelerometerEnabled_ = false;

private:
    // Where the platform's shared accelerometer would take or drop this
    // layer as its delegate. There is no accelerometer on this platform.
    void attachAccelerometer() {}
    void detachAccelerometer() {}
};

// A solid coloured rectangle drawn with a blend function; fades and tints
// reach it through its colour and blend protocols.
class OWLayerColor : public OWLayer, public OWRGBAProtocol, public OWBlendProtocol {
public:
    // Autoreleased layers of the given colour (a = opacity) and size in
    // points; without a size, the window size.
    static OWLayerColor* layerWithColor(owColor4B color, float width, float height);
    static OWLayerColor* layerWithColor(owColor4B color);

    bool initWithColor(owColor4B color, float width, float height);
    bool initWithColor(owColor4B color);

    // Also places the corners, in pixels.
    void setContentSize(CGSize size) override;
    void changeWidth(float w, float h);
    void changeWidth(float w);
    void changeHeight(float h);

    void draw() override;

    owColor3B color() const override { return color_; }
    void setColor(owColor3B color) override;
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t opacity) override;
    owBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(owBlendFunc blend) override { blendFunc_ = blend; }

    // The corners (0,0), (w,0), (0,h), (w,h) in pixels and their colours.
    const owVertex2F* squareVertices() const { return squareVertices_; }
    const owColor4B* squareColors() const { return squareColors_; }

    std::string className() const override { return "OWLayerColor"; }

protected:
    // Every corner becomes (colour, opacity).
    virtual void updateColor();

    uint8_t opacity_ = 0;
    owColor3B color_;
    owVertex2F squareVertices_[4];
    owColor4B squareColors_[4];
    owBlendFunc blendFunc_{OW_BLEND_SRC, OW_BLEND_DST};
};

// A two-colour gradient: the start colour (the colour layer's colour) at the
// tail of `vector`, the end colour at its head.
class OWLayerGradient : public OWLayerColor {
public:
    static OWLayerGradient* layerWithColor(owColor4B start, owColor4B end);
    static OWLayerGradient* layerWithColor(owColor4B start, owColor4B end, CGPoint vector);

    bool initWithColor(owColor4B start, owColor4B end);
    bool initWithColor(owColor4B start, owColor4B end, CGPoint vector);

    owColor3B startColor() const { return color_; }
    void setStartColor(owColor3B color) { setColor(color); }
    owColor3B endColor() const { return endColor_; }
    void setEndColor(owColor3B color);
    uint8_t startOpacity() const { return startOpacity_; }
    void setStartOpacity(uint8_t o);
    uint8_t endOpacity() const { return endOpacity_; }
    void setEndOpacity(uint8_t o);
    CGPoint vector() const { return vector_; }
    void setVector(CGPoint v);
    bool compressedInterpolation() const { return compressedInterpolation_; }
    void setCompressedInterpolation(bool compress);

    std::string className() const override { return "OWLayerGradient"; }

protected:
    void updateColor() override;

    owColor3B endColor_;
    uint8_t startOpacity_ = 0;
    uint8_t endOpacity_ = 0;
    CGPoint vector_{0, -1};
    bool compressedInterpolation_ = true;
};

// Shows exactly one of its layers; switching removes the shown one with
// cleanup and adds the chosen one.
class OWLayerMultiplex : public OWLayer {
public:
    // An autoreleased multiplex of the layers up to the first nullptr;
    // nullptr when there is no first layer.
    static OWLayerMultiplex* layerWithLayers(std::initializer_list<OWLayer*> layers);

    bool initWithLayers(const std::vector<OWLayer*>& layers);

    // Shows layer n. An index past the end, or of a layer already let go,
    // is refused and the shown layer stays.
    void switchTo(unsigned n);
    // The same, and the multiplex lets go of the layer it hides (refused for
    // the layer already shown).
    void switchToAndReleaseMe(unsigned n);

    unsigned enabledLayer() const { return enabledLayer_; }
    std::size_t layerCount() const { return layers_.size(); }
    // nullptr for a layer let go by switchToAndReleaseMe.
    OWLayer* layerAtIndex(unsigned n) const { return n < layers_.size() ? layers_[n].get() : nullptr; }

    std::string className() const override { return "OWLayerMultiplex"; }

private:
    bool canShow(unsigned n) const { return n < layers_.size() && layers_[n]; }

    unsigned enabledLayer_ = 0;
    std::vector<OWRef<OWLayer>> layers_;
};
