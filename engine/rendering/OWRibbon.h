// A textured strip of a given width through a sequence of points, each of
// which fades out a fixed time after it was added. Points are kept in
// segments of 50 (fixed arrays, no allocation per point); consecutive
// segments share one point so the strip has no gap; segments whose points
// have all faded are kept for reuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OWNode.h"
#include "OWTexture2D.h"
#include "OWTextureProtocol.h"
#include "owTypes.h"

class OWRibbonSegment : public OWObject {
public:
    static constexpr uint32_t kPoints = 50;

    OWRibbonSegment() { reset(); }
    std::string className() const override { return "OWRibbonSegment"; }
    // "<OWRibbonSegment = 0x... | end = N, begin = M>"
    std::string description() const override;
    void reset();
    // Draws the points not yet faded at ribbon time `curTime`; a segment whose
    // 50 points have all faded becomes finished and draws nothing.
    void draw(float curTime, float fadeTime, owColor4B color);

    // Per point two vertices (x, y, 0) in pixels, two texture coordinates
    // (0, v) and (1, v), two colours.
    GLfloat verts[kPoints * 6] = {};
    GLfloat coords[kPoints * 4] = {};
    GLubyte colors[kPoints * 8] = {};
    float creationTime[kPoints] = {};
    bool finished = false;
    uint32_t end = 0;    // points written
    uint32_t begin = 0;  // first point not yet faded
};

class OWRibbon : public OWNode, public OWTextureProtocol {
public:
    // A new autoreleased ribbon, or nullptr.
    static OWRibbon* ribbonWithWidth(float width, const std::string& image, float length, owColor4B color, float fade);

    OWRibbon() = default;
    // width: strip width (pixels); image: texture path; length: strip length
    // (pixels) over which the texture runs once; fade: seconds.
    bool initWithWidth(float width, const std::string& image, float length, owColor4B color, float fade);
    std::string className() const override { return "OWRibbon"; }

    // v turned counter-clockwise by a radians.
    static CGPoint rotatePoint(CGPoint v, float a);
    // Ribbon time advances by dt.
    void update(owSeconds dt) override;
    // 0 on the line through l1 and l2, negative to its left, positive to its right.
    static float sideOfLine(CGPoint p, CGPoint l1, CGPoint l2);
    // Appends a point (in points) with the given width (pixels).
    void addPointAt(CGPoint location, float width);
    void draw() override;

    // OWTextureProtocol
    OWTexture2D* texture() const override { return texture_.get(); }
    // Also sets the node's pixel size to the texture's.
    void setTexture(OWTexture2D* texture) override;
    owBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(owBlendFunc b) override { blendFunc_ = b; }
    owColor4B color() const { return color_; }
    void setColor(owColor4B c) { color_ = c; }
    float textureLength() const { return textureLength_; }
    void setTextureLength(float l) { textureLength_ = l; }

    const std::vector<OWRef<OWRibbonSegment>>& segments() const { return segments_; }
    const std::vector<OWRef<OWRibbonSegment>>& deletedSegments() const { return deletedSegments_; }
    float curTime() const { return curTime_; }

protected:
    std::vector<OWRef<OWRibbonSegment>> segments_;
    std::vector<OWRef<OWRibbonSegment>> deletedSegments_;
    CGPoint lastPoint1_, lastPoint2_;
    CGPoint lastLocation_;
    float texVPos_ = 0;
    float curTime_ = 0;
    float fadeTime_ = 0;
    float delta_ = 0;
    float lastWidth_ = 0;
    bool pastFirstPoint_ = false;
    OWRef<OWTexture2D> texture_;
    float textureLength_ = 0;
    owColor4B color_;
    owBlendFunc blendFunc_;
};
