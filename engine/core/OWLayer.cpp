#include "OWLayer.h"

#include <cmath>
#include <cstdlib>

#include "OWDirector.h"
#include "OWTouchDispatcher.h"

// ---- OWLayer ----

bool OWLayer::init() {
    if (!OWNode::init()) return false;
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(OWDirector::sharedDirector()->winSize());
    setIsRelativeAnchorPoint(false);
    isTouchEnabled_ = false;
    isAccelerometerEnabled_ = false;
    return true;
}

void OWLayer::registerWithTouchDispatcher() {
    OWTouchDispatcher::sharedDispatcher()->addStandardDelegate(this, 0);
}

void OWLayer::setIsTouchEnabled(bool enabled) {
    if (isTouchEnabled_ == enabled) return;
    isTouchEnabled_ = enabled;
    if (!isRunning()) return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else {
        OWTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    }
}

void OWLayer::setIsAccelerometerEnabled(bool enabled) {
    if (isAccelerometerEnabled_ == enabled) return;
    isAccelerometerEnabled_ = enabled;
    if (!isRunning()) return;
    if (enabled) {
        attachAccelerometer();
    } else {
        detachAccelerometer();
    }
}

void OWLayer::onEnter() {
    // Registered before the children enter, so a child's registration at the
    // same priority goes ahead of its parent's.
    if (isTouchEnabled_) registerWithTouchDispatcher();
    OWNode::onEnter();
}

void OWLayer::onEnterTransitionDidFinish() {
    if (isAccelerometerEnabled_) attachAccelerometer();
    OWNode::onEnterTransitionDidFinish();
}

void OWLayer::onExit() {
    if (isTouchEnabled_) OWTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    if (isAccelerometerEnabled_) detachAccelerometer();
    OWNode::onExit();
}

bool OWLayer::owTouchBegan(UITouch*, UIEvent*) {
    return true;
}

// ---- OWLayerColor ----

OWLayerColor* OWLayerColor::layerWithColor(owColor4B color, float width, float height) {
    return owMake(new OWLayerColor, [&](OWLayerColor* l) { return l->initWithColor(color, width, height); });
}

OWLayerColor* OWLayerColor::layerWithColor(owColor4B color) {
    return owMake(new OWLayerColor, [&](OWLayerColor* l) { return l->initWithColor(color); });
}

bool OWLayerColor::initWithColor(owColor4B color, float width, float height) {
    if (!OWLayer::init()) return false;
    blendFunc_ = owBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    color_ = owColor3B{color.r, color.g, color.b};
    opacity_ = color.a;
    for (int i = 0; i < 4; ++i) squareVertices_[i] = owVertex2F{0, 0};
    updateColor();
    // Through the base so that the corners follow even when the size is the
    // one the layer already has (the window size).
    OWLayerColor::setContentSize(CGSizeMake(width, height));
    return true;
}

bool OWLayerColor::initWithColor(owColor4B color) {
    CGSize s = OWDirector::sharedDirector()->winSize();
    return initWithColor(color, s.width, s.height);
}

void OWLayerColor::setContentSize(CGSize size) {
    const float f = owContentScaleFactor;
    squareVertices_[1].x = size.width * f;
    squareVertices_[2].y = size.height * f;
    squareVertices_[3].x = size.width * f;
    squareVertices_[3].y = size.height * f;
    OWLayer::setContentSize(size);
}

void OWLayerColor::changeWidth(float w, float h) {
    setContentSize(CGSizeMake(w, h));
}

void OWLayerColor::changeWidth(float w) {
    setContentSize(CGSizeMake(w, contentSize().height));
}

void OWLayerColor::changeHeight(float h) {
    setContentSize(CGSizeMake(contentSize().width, h));
}

void OWLayerColor::updateColor() {
    for (owColor4B& c : squareColors_) c = owColor4B{color_.r, color_.g, color_.b, opacity_};
}

void OWLayerColor::setColor(owColor3B color) {
    color_ = color;
    updateColor();
}

void OWLayerColor::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
    updateColor();
}

void OWLayerColor::draw() {
    OWLayer::draw();

    // Between draws the texture and its coordinate array are on; a plain
    // rectangle needs neither.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);

    glVertexPointer(2, GL_FLOAT, 0, squareVertices_);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, squareColors_);

    // Corner colours are not premultiplied: unless every corner is opaque,
    // the default blend would add the colour at full strength, so such a
    // layer blends by its alpha. A gradient's corners can be translucent
    // while the layer's own opacity is 255.
    bool translucent = false;
    for (const owColor4B& c : squareColors_) translucent = translucent || c.a != 255;

    bool newBlend = false;
    if (blendFunc_.src != OW_BLEND_SRC || blendFunc_.dst != OW_BLEND_DST) {
        newBlend = true;
        glBlendFunc(blendFunc_.src, blendFunc_.dst);
    } else if (translucent) {
        newBlend = true;
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);

    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// ---- OWLayerGradient ----

OWLayerGradient* OWLayerGradient::layerWithColor(owColor4B start, owColor4B end) {
    return owMake(new OWLayerGradient, [&](OWLayerGradient* l) { return l->initWithColor(start, end); });
}

OWLayerGradient* OWLayerGradient::layerWithColor(owColor4B start, owColor4B end, CGPoint vector) {
    return owMake(new OWLayerGradient, [&](OWLayerGradient* l) { return l->initWithColor(start, end, vector); });
}

bool OWLayerGradient::initWithColor(owColor4B start, owColor4B end) {
    return initWithColor(start, end, CGPointMake(0, -1));
}

bool OWLayerGradient::initWithColor(owColor4B start, owColor4B end, CGPoint vector) {
    endColor_ = owColor3B{end.r, end.g, end.b};
    endOpacity_ = end.a;
    startOpacity_ = start.a;
    vector_ = vector;
    compressedInterpolation_ = true;
    // The colour layer's own colour update already runs the gradient's.
    return OWLayerColor::initWithColor(owColor4B{start.r, start.g, start.b, 255});
}

void OWLayerGradient::updateColor() {
    OWLayerColor::updateColor();

    const float h = std::sqrt(vector_.x * vector_.x + vector_.y * vector_.y);
    if (h == 0) return;

    CGPoint u = CGPointMake(vector_.x / h, vector_.y / h);
    if (compressedInterpolation_) {
        // Stretch the unit vector so that the corners reach the full colours.
        const float k = 1.0f / (std::fabs(u.x) + std::fabs(u.y)) * 1.4142135f;
        u = CGPointMake(u.x * k, u.y * k);
    }

    const float o = opacity_ / 255.0f;
    const owColor4B S{color_.r, color_.g, color_.b, static_cast<uint8_t>(static_cast<int>(startOpacity_ * o))};
    const owColor4B E{endColor_.r, endColor_.g, endColor_.b, static_cast<uint8_t>(static_cast<int>(endOpacity_ * o))};

    // Share of the start colour at each corner: (0,0), (w,0), (0,h), (w,h).
    const double c = std::sqrt(2.0);
    const double weight[4] = {
        (c + u.x + u.y) / (2.0 * c),
        (c - u.x + u.y) / (2.0 * c),
        (c + u.x - u.y) / (2.0 * c),
        (c - u.x - u.y) / (2.0 * c),
    };
    auto mix = [](uint8_t e, uint8_t s, double w) {
        const int v = static_cast<int>(e + (s - e) * w);
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    for (int i = 0; i < 4; ++i) {
        squareColors_[i] = owColor4B{mix(E.r, S.r, weight[i]), mix(E.g, S.g, weight[i]), mix(E.b, S.b, weight[i]),
                                     mix(E.a, S.a, weight[i])};
    }
}

void OWLayerGradient::setEndColor(owColor3B color) {
    endColor_ = color;
    updateColor();
}

void OWLayerGradient::setStartOpacity(uint8_t o) {
    startOpacity_ = o;
    updateColor();
}

void OWLayerGradient::setEndOpacity(uint8_t o) {
    endOpacity_ = o;
    updateColor();
}

void OWLayerGradient::setVector(CGPoint v) {
    vector_ = v;
    updateColor();
}

void OWLayerGradient::setCompressedInterpolation(bool compress) {
    compressedInterpolation_ = compress;
    updateColor();
}

// ---- OWLayerMultiplex ----

OWLayerMultiplex* OWLayerMultiplex::layerWithLayers(std::initializer_list<OWLayer*> layers) {
    return owMake(new OWLayerMultiplex,
                  [&](OWLayerMultiplex* m) { return m->initWithLayers(std::vector<OWLayer*>(layers)); });
}

bool OWLayerMultiplex::initWithLayers(const std::vector<OWLayer*>& layers) {
    if (layers.empty() || !layers.front()) return false;
    if (!OWLayer::init()) return false;
    layers_.clear();
    layers_.reserve(5);
    for (OWLayer* l : layers) {
        if (!l) break;  // the end of the list
        layers_.emplace_back(l);
    }
    enabledLayer_ = 0;
    addChild(layers_[0].get());
    return true;
}

void OWLayerMultiplex::switchTo(unsigned n) {
    if (!canShow(n)) return;
    removeChild(layers_[enabledLayer_].get(), true);
    enabledLayer_ = n;
    addChild(layers_[n].get());
}

void OWLayerMultiplex::switchToAndReleaseMe(unsigned n) {
    // Letting go of the layer about to be shown would leave nothing to show.
    if (!canShow(n) || n == enabledLayer_) return;
    // The child array keeps the hidden layer alive through its own removal.
    OWRef<OWLayer> hidden = std::move(layers_[enabledLayer_]);
    layers_[enabledLayer_] = nullptr;
    removeChild(hidden.get(), true);
    enabledLayer_ = n;
    addChild(layers_[n].get());
}
