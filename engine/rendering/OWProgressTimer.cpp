/*
 * Builds and draws the vertex list of a progress timer. setPercentage clamps the value and calls
 * updateProgress, which picks updateRadial (a fan from the anchor through 12 o'clock, the corners
 * passed and the point where the sweep ray leaves the image) or updateBar (a strip of four, two
 * vertices fixed and two moving). Every vertex goes through setVertex, which takes its pixel
 * position from vertexFromTexCoord and applies the sprite's flips to its texture coordinate.
 * updateColor fills colours only when a list is made. draw binds the sprite's texture and blend
 * function and draws the list as a fan or a strip.
 */
#include "OWProgressTimer.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "OWPointExtension.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// The corners in sweep order, read two bits a corner.
constexpr unsigned kCornerBits = 0x1E;
// Relative tolerance of the sweep's edge tests: a ray through a corner meets
// both edges there, and the float sines put the two meeting points a few
// units of the last place apart, on either side of the corner.
constexpr float kSlack = 1e-5f;

// Bit n of the pattern, as 0 or 1.
unsigned bit(unsigned pattern, int n) { return (pattern >> n) & 1u; }

}  // namespace

OWProgressTimer* OWProgressTimer::progressWithFile(const std::string& path) {
    return owMake(new OWProgressTimer, [&](OWProgressTimer* p) { return p->initWithFile(path); });
}

OWProgressTimer* OWProgressTimer::progressWithTexture(OWTexture2D* texture) {
    return owMake(new OWProgressTimer, [&](OWProgressTimer* p) { return p->initWithTexture(texture); });
}

bool OWProgressTimer::initWithFile(const std::string& path) {
    return initWithTexture(OWTextureCache::sharedTextureCache()->addImage(path));
}

bool OWProgressTimer::initWithTexture(OWTexture2D* texture) {
    // The texture is checked before the node is initialised, so a null texture leaves the node
    // untouched.
    if (!texture || !OWNode::init()) return false;
    OWSprite* sprite = OWSprite::spriteWithTexture(texture);
    if (!sprite) return false;
    setSprite(sprite);
    percentage_ = 0;
    // With no list and percentage 0, a later setPercentage(0) returns early and nothing is drawn
    // until the percentage actually changes.
    vertexData_.clear();
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(sprite_->contentSize());
    type_ = kOWProgressTimerTypeRadialCCW;
    return true;
}

OWProgressTimer::~OWProgressTimer() = default;

void OWProgressTimer::setPercentage(float percentage) {
    // The comparison is made before clamping: at 100, setPercentage(150) still clamps to 100 and
    // rebuilds the same geometry.
    if (std::isnan(percentage) || percentage_ == percentage) return;
    percentage_ = owClampf(percentage, 0, 100);
    updateProgress();
}

void OWProgressTimer::setSprite(OWSprite* sprite) {
    if (sprite_.get() == sprite) return;
    sprite_ = sprite;
    vertexData_.clear();
}

void OWProgressTimer::setType(int32_t type) {
    if (type == type_) return;
    vertexData_.clear();
    type_ = type;
}

owVertex2F OWProgressTimer::vertexFromTexCoord(CGPoint texCoord) const {
    OWTexture2D* texture = sprite_ ? sprite_->texture() : nullptr;
    if (!texture) return owVertex2F{0, 0};
    const float maxS = texture->maxS(), maxT = texture->maxT();
    if (maxS == 0 || maxT == 0) return owVertex2F{0, 0};
    const CGSize size = texture->contentSizeInPixels();
    // t is flipped so the image's top row gets the largest y: with a 64x32 content size and maxS =
    // maxT = 1, (0.5, 0.25) maps to (32, 24).
    return owVertex2F{texCoord.x * size.width / maxS, size.height * (1 - texCoord.y / maxT)};
}

void OWProgressTimer::updateColor() {
    if (!sprite_) return;
    const uint8_t opacity = sprite_->opacity();
    owColor3B c = sprite_->color();
    OWTexture2D* texture = sprite_->texture();
    if (texture && texture->hasPremultipliedAlpha()) {
        // Premultiplied textures need the colour scaled by opacity too: red 200 at opacity 128
        // gives 200 * 128 / 255 = 100 in integer division.
        c.r = static_cast<uint8_t>(c.r * opacity / 255);
        c.g = static_cast<uint8_t>(c.g * opacity / 255);
        c.b = static_cast<uint8_t>(c.b * opacity / 255);
    }
    const owColor4B color{c.r, c.g, c.b, opacity};
    for (owV2F_C4B_T2F& v : vertexData_) v.colors = color;
}

void OWProgressTimer::updateProgress() {
    switch (type_) {
    case kOWProgressTimerTypeRadialCCW:
    case kOWProgressTimerTypeRadialCW: updateRadial(); break;
    case kOWProgressTimerTypeHorizontalBarLR:
    case kOWProgressTimerTypeHorizontalBarRL:
    case kOWProgressTimerTypeVerticalBarBT:
    case kOWProgressTimerTypeVerticalBarTB: updateBar(); break;
    default: break;
    }
}

CGPoint OWProgressTimer::boundaryTexCoord(int8_t index) const {
    if (index < 0 || index >= 4) return CGPointZero;
    const int i = index;
    if (type_ == kOWProgressTimerTypeRadialCW)
        return CGPointMake(static_cast<float>(bit(kCornerBits, 2 * i + 1)), static_cast<float>(bit(kCornerBits, 2 * i)));
    if (type_ == kOWProgressTimerTypeRadialCCW)
        return CGPointMake(static_cast<float>(bit(kCornerBits, 7 - 2 * i)), static_cast<float>(bit(kCornerBits, 6 - 2 * i)));
    return CGPointZero;
}

void OWProgressTimer::setVertex(std::size_t i, CGPoint texCoord) {
    // Reads the sprite and its texture without checks; updateRadial and updateBar test both before
    // any call.
    const float maxS = sprite_->texture()->maxS(), maxT = sprite_->texture()->maxT();
    owV2F_C4B_T2F& v = vertexData_[i];
    // The position comes from the unflipped coordinate, so a flip changes only which texel shows
    // at a place, not where the vertex is.
    v.vertices = vertexFromTexCoord(texCoord);
    if (sprite_->flipX()) texCoord.x = maxS - texCoord.x;
    if (sprite_->flipY()) texCoord.y = maxT - texCoord.y;
    v.texCoords = owTex2F{texCoord.x, texCoord.y};
}

void OWProgressTimer::updateRadial() {
    if (!sprite_ || !sprite_->texture()) return;
    const float maxS = sprite_->texture()->maxS(), maxT = sprite_->texture()->maxT();
    const CGPoint scale = CGPointMake(maxS, maxT);
    const float alpha = percentage_ / 100.f;
    const CGPoint m = CGPointMake(anchorPoint_.x * maxS, anchorPoint_.y * maxT);
    // Counter-clockwise sweeps the complement of the same rotation: at 25%, clockwise turns by a
    // quarter turn and counter-clockwise by three quarters.
    const float angle = kTwoPi * (type_ == kOWProgressTimerTypeRadialCW ? alpha : 1 - alpha);
    // The 12 o'clock point: straight above the anchor on the top edge, since t = 0 is the top row.
    const CGPoint top = CGPointMake(m.x, 0);
    const CGPoint q = owpRotateAboutPivot(top, m, angle);

    CGPoint hit = top;
    int index = 0;
    // The exact ends skip the search: 0% gives three vertices with the hit point on 12 o'clock,
    // 100% passes all four corners and closes the fan back at 12 o'clock.
    if (alpha == 0) {
        index = 0;
    } else if (alpha == 1) {
        index = 4;
    } else {
        float minT = FLT_MAX;
        // Edge i runs between corners i and i - 1, so the index of the edge the ray leaves through
        // is the number of corners passed; edges 0 and 4 are the two halves of the top edge.
        for (int i = 0; i <= 4; ++i) {
            CGPoint a = owpComponentMultiply(boundaryTexCoord(static_cast<int8_t>(i % 4)), scale);
            CGPoint b = owpComponentMultiply(boundaryTexCoord(static_cast<int8_t>((i + 3) % 4)), scale);
            // The top edge is split at its middle into the first and the last edge.
            if (i == 0) b = owpLerp(a, b, 0.5f);
            else if (i == 4) a = owpLerp(a, b, 0.5f);
            float s = 0, t = 0;
            // Edges for which no meeting point is reported are skipped.
            if (!owpIntersectionOfLines(a, b, m, q, &s, &t)) continue;
            // Both top halves lie on one line and give the same t, so only their position along
            // the edge tells which half the ray crosses; the full edges need no such test because
            // the nearest forward hit decides.
            if ((i == 0 || i == 4) && !(s >= -kSlack && s <= 1 + kSlack)) continue;
            // A later edge must be nearer by more than the rounding of the
            // sines, so that a ray through a corner keeps the earlier edge.
            if (t >= 0 && (minT == FLT_MAX || t < minT * (1 - kSlack))) {
                minT = t;
                index = i;
            }
        }
        // The hit point lies minT of the way from the anchor towards the rotated point.
        hit = CGPointMake(m.x + (q.x - m.x) * minT, m.y + (q.y - m.y) * minT);
    }

    // Anchor, 12 o'clock, the corners passed and the hit point: at 100%, index 4 gives seven
    // vertices.
    const std::size_t count = static_cast<std::size_t>(index) + 3;
    bool rebuilt = false;
    // A different count means the sweep crossed a corner, so the list is remade rather than
    // patched.
    if (!vertexData_.empty() && vertexData_.size() != count) vertexData_.clear();
    if (vertexData_.empty()) {
        vertexData_.resize(count);
        updateColor();
        rebuilt = true;
    }
    // Without a rebuild only the last vertex moves; the anchor, 12 o'clock and corner vertices
    // keep their values.
    if (rebuilt) {
        setVertex(0, m);
        setVertex(1, top);
        for (int i = 0; i < index; ++i)
            setVertex(static_cast<std::size_t>(i) + 2, owpComponentMultiply(boundaryTexCoord(static_cast<int8_t>(i)), scale));
    }
    setVertex(count - 1, hit);
}

void OWProgressTimer::updateBar() {
    if (!sprite_ || !sprite_->texture()) return;
    const float maxS = sprite_->texture()->maxS(), maxT = sprite_->texture()->maxT();
    const float alpha = percentage_ / 100.f;
    // The strip is 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right; each type writes its
    // two fixed vertices here once.
    if (vertexData_.empty()) {
        vertexData_.resize(4);
        switch (type_) {
        case kOWProgressTimerTypeHorizontalBarLR:
            setVertex(0, CGPointMake(0, 0));
            setVertex(1, CGPointMake(0, maxT));
            break;
        case kOWProgressTimerTypeHorizontalBarRL:
            setVertex(2, CGPointMake(maxS, maxT));
            setVertex(3, CGPointMake(maxS, 0));
            break;
        case kOWProgressTimerTypeVerticalBarBT:
            setVertex(1, CGPointMake(0, maxT));
            setVertex(3, CGPointMake(maxS, maxT));
            break;
        case kOWProgressTimerTypeVerticalBarTB:
            setVertex(0, CGPointMake(0, 0));
            setVertex(2, CGPointMake(maxS, 0));
            break;
        default: break;
        }
        updateColor();
    }
    switch (type_) {
    case kOWProgressTimerTypeHorizontalBarLR:
        // The right edge moves with the percentage: at 40% with maxS 1 it sits at s = 0.4.
        setVertex(3, CGPointMake(alpha * maxS, maxT));
        setVertex(2, CGPointMake(alpha * maxS, 0));
        break;
    case kOWProgressTimerTypeHorizontalBarRL:
        setVertex(1, CGPointMake((1 - alpha) * maxS, 0));
        setVertex(0, CGPointMake((1 - alpha) * maxS, maxT));
        break;
    case kOWProgressTimerTypeVerticalBarBT:
        // Since t grows downward, a bar growing up has its top at (1 - alpha) * maxT: 25% puts it
        // at 0.75 * maxT.
        setVertex(0, CGPointMake(0, (1 - alpha) * maxT));
        setVertex(2, CGPointMake(maxS, (1 - alpha) * maxT));
        break;
    case kOWProgressTimerTypeVerticalBarTB:
        setVertex(1, CGPointMake(0, alpha * maxT));
        setVertex(3, CGPointMake(maxS, alpha * maxT));
        break;
    default: break;
    }
}

void OWProgressTimer::draw() {
    OWNode::draw();
    // Nothing is drawn before the first list is built.
    if (vertexData_.empty() || !sprite_) return;
    const owBlendFunc blend = sprite_->blendFunc();
    // The blend function is changed only when the sprite's differs from (GL_ONE,
    // GL_ONE_MINUS_SRC_ALPHA), and afterwards that pair is set back rather than the prior state.
    const bool newBlend = blend.src != GL_ONE || blend.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blend.src, blend.dst);

    glBindTexture(GL_TEXTURE_2D, sprite_->texture() ? sprite_->texture()->name() : 0);
    // The vertices are interleaved, so each array points at its field inside the first element and
    // steps by the whole element size.
    const auto* base = reinterpret_cast<const uint8_t*>(vertexData_.data());
    constexpr GLsizei stride = sizeof(owV2F_C4B_T2F);
    glVertexPointer(2, GL_FLOAT, stride, base + offsetof(owV2F_C4B_T2F, vertices));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(owV2F_C4B_T2F, texCoords));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(owV2F_C4B_T2F, colors));
    // Radial lists are fans around the anchor; bar lists are the four-vertex strip.
    const GLenum mode = (type_ == kOWProgressTimerTypeRadialCCW || type_ == kOWProgressTimerTypeRadialCW)
                            ? GL_TRIANGLE_FAN
                            : GL_TRIANGLE_STRIP;
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertexData_.size()));

    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
