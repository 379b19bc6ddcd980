// A node that shows part of an image by a percentage: a pie sweeping around a
// centre (radial types) or a bar growing from one edge (bar types). The image,
// colour, opacity, blend function and flips come from a sprite that the timer
// holds but never draws; the timer builds its own vertex list from the
// sprite's texture and draws it in its own node space.
//
// The geometry is worked out in texture coordinates (s, t) of the sprite's
// texture, t growing downward (t = 0 is the image's top row), the image
// covering [0, maxS] x [0, maxT]; each vertex also carries the position (in
// pixels) of its coordinate.
//
// The vertex list is built by the first percentage change after creation or
// after a change of type or sprite; later changes rewrite only the moving
// vertices, unless the sweep passes a corner. Colours are written when the
// list is made, so later colour or opacity changes of the sprite show after
// the next rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OWNode.h"
#include "owTypes.h"

class OWSprite;
class OWTexture2D;

enum OWProgressTimerType : int32_t {
    kOWProgressTimerTypeRadialCCW = 0,        // counter-clockwise from 12 o'clock
    kOWProgressTimerTypeRadialCW = 1,         // clockwise from 12 o'clock
    kOWProgressTimerTypeHorizontalBarLR = 2,  // from the left edge to the right
    kOWProgressTimerTypeHorizontalBarRL = 3,  // from the right edge to the left
    kOWProgressTimerTypeVerticalBarBT = 4,    // from the bottom edge up
    kOWProgressTimerTypeVerticalBarTB = 5,    // from the top edge down
};

class OWProgressTimer : public OWNode {
public:
    // The image through the shared texture cache; nullptr when it cannot be loaded.
    static OWProgressTimer* progressWithFile(const std::string& path);
    static OWProgressTimer* progressWithTexture(OWTexture2D* texture);
    bool initWithFile(const std::string& path);
    // Refuses nullptr. Percentage 0, no vertex list, anchor (0.5, 0.5), the
    // sprite's content size, type 0.
    bool initWithTexture(OWTexture2D* texture);
    ~OWProgressTimer() override;

    std::string className() const override { return "OWProgressTimer"; }

    float percentage() const { return percentage_; }
    // Clamped to 0..100. A value equal to the current one (before clamping)
    // changes nothing; one that is not a number is ignored.
    void setPercentage(float percentage);
    OWSprite* sprite() const { return sprite_.get(); }
    // A new sprite drops the vertex list.
    void setSprite(OWSprite* sprite);
    int32_t type() const { return type_; }
    // A new type drops the vertex list; the new shape is built at the next
    // percentage change.
    void setType(int32_t type);

    // The position (pixels, node space) of texture coordinate (s, t).
    owVertex2F vertexFromTexCoord(CGPoint texCoord) const;
    void updateColor();
    void updateProgress();
    void updateRadial();
    void updateBar();
    // Corner i (0 to 3) of the unit square in sweep order for the radial
    // types: clockwise from the top-right (type 1) or counter-clockwise from
    // the top-left (type 0). (0, 0) for any other index or type.
    CGPoint boundaryTexCoord(int8_t index) const;
    void draw() override;

    // The vertex list: radial types a fan (centre, 12 o'clock, the corners
    // passed, the hit point), bar types a strip of four.
    const std::vector<owV2F_C4B_T2F>& vertexData() const { return vertexData_; }
    int32_t vertexDataCount() const { return static_cast<int32_t>(vertexData_.size()); }

private:
    // Sets vertex i's texture coordinate and position, flipped as the sprite is
    // (texture coordinates only).
    void setVertex(std::size_t i, CGPoint texCoord);

    int32_t type_ = 0;
    float percentage_ = 0;
    OWRef<OWSprite> sprite_;
    std::vector<owV2F_C4B_T2F> vertexData_;  // empty: no list
};
