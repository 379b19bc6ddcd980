/*
 * Builds and draws a fading textured strip. addPointAt turns each new centre point into two edge
 * vertices lying across the direction of travel, and appends them to the last segment in
 * segments_; when that segment is full it opens a pooled or new one. update advances the ribbon
 * clock, and draw passes that clock to every segment so each point fades by its age. The texture's
 * v coordinate grows with the distance travelled, so the image repeats every textureLength pixels.
 * Segments that have fully faded move from segments_ to deletedSegments_ for reuse.
 */
#include "OWRibbon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OWPointExtension.h"
#include "OWTextureCache.h"

// ---- Segment ----

std::string OWRibbonSegment::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s = %p | end = %u, begin = %u>", className().c_str(),
                  static_cast<const void*>(this), end, begin);
    return buf;
}

// Empties a pooled segment for reuse; its arrays keep their old contents and are overwritten as
// new points are added.
void OWRibbonSegment::reset() {
    end = 0;
    begin = 0;
    finished = false;
}

void OWRibbonSegment::draw(float curTime, float fadeTime, owColor4B color) {
    // begin reaches kPoints only after all 50 points have faded, so the segment is done; the
    // ribbon pools finished segments other than the last one.
    if (begin >= kPoints) {
        finished = true;
        return;
    }
    if (curTime == 0) {
        // The ribbon's time never moved: one colour for the whole segment.
        glColor4ub(color.r, color.g, color.b, color.a);
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        const uint32_t first = begin;
        for (uint32_t i = first; i < end; ++i) {
            // How far the point is through its fade; with no fade time a
            // point is gone as soon as time has moved past it.
            const float age = curTime - creationTime[i];
            // Example: a fadeTime of 2 and a point 1 second old give alive 0.5 and alpha 255 -
            // 127.5, truncated to 127; after more than 2 seconds alive passes 1 and the point
            // counts as faded.
            const float alive = fadeTime > 0 ? age / fadeTime : (age > 0 ? 2.f : 0.f);
            GLubyte alpha;
            if (alive > 1) {
                // Each faded point moves the drawing start on by one point; its colours are still
                // written, with alpha 0.
                ++begin;
                alpha = 0;
            } else {
                alpha = static_cast<GLubyte>(std::clamp(static_cast<int>(255 - alive * 255), 0, 255));
            }
            GLubyte* c = &colors[i * 8];
            c[0] = c[4] = color.r;
            c[1] = c[5] = color.g;
            c[2] = c[6] = color.b;
            c[3] = c[7] = alpha;
        }
        // The clamp keeps the pointer inside colors once begin reaches 50; nothing is drawn in
        // that case.
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, &colors[std::min(begin, kPoints - 1) * 8]);
    }
    if (begin >= end) return;
    glVertexPointer(3, GL_FLOAT, 0, &verts[begin * 6]);
    glTexCoordPointer(2, GL_FLOAT, 0, &coords[begin * 4]);
    // The points from begin to end give twice as many strip vertices, forming one quad between
    // each pair of neighbouring points.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>((end - begin) * 2));
}

// ---- Ribbon ----

OWRibbon* OWRibbon::ribbonWithWidth(float width, const std::string& image, float length, owColor4B color, float fade) {
    return owMake(new OWRibbon, [&](OWRibbon* r) { return r->initWithWidth(width, image, length, color, fade); });
}

bool OWRibbon::initWithWidth(float width, const std::string& image, float length, owColor4B color, float fade) {
    if (!OWNode::init()) return false;
    segments_.clear();
    segments_.push_back(OWRef<OWRibbonSegment>::adopt(new OWRibbonSegment));
    deletedSegments_.clear();
    textureLength_ = length;
    color_ = color;
    fadeTime_ = fade;
    lastLocation_ = CGPointZero;
    // lastWidth_ holds half widths, the distance from the centre line to each edge.
    lastWidth_ = width / 2;
    texVPos_ = 0;
    curTime_ = 0;
    pastFirstPoint_ = false;
    blendFunc_ = owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    // An empty image name leaves the ribbon untextured, and draw then binds texture 0.
    setTexture(image.empty() ? nullptr : OWTextureCache::sharedTextureCache()->addImage(image));
    if (texture_) {
        // Repeat wrapping lets v run past 1 as the strip grows, which tiles the image along it.
        const owTexParams params{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
        texture_->setTexParameters(&params);
    }
    return true;
}

CGPoint OWRibbon::rotatePoint(CGPoint v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return CGPointMake(v.x * c - v.y * s, v.x * s + v.y * c);
}

void OWRibbon::update(owSeconds dt) {
    curTime_ += dt;
    delta_ = dt;
}

float OWRibbon::sideOfLine(CGPoint p, CGPoint l1, CGPoint l2) {
    // Example: for l1 (0,0), l2 (1,0) and p (0,1) this gives (0-1)*(1-0) + 0 = -1.
    return (l1.x - l2.x) * (p.y - l1.y) + (l2.y - l1.y) * (p.x - l1.x);
}

void OWRibbon::addPointAt(CGPoint location, float width) {
    // Points are scaled to pixels, the unit of the stored vertices and of the width.
    location = CGPointMake(location.x * owContentScaleFactor, location.y * owContentScaleFactor);
    const float w = width / 2;
    // The first point only records its position and width: an edge needs a direction, and that
    // takes two points.
    if (!pastFirstPoint_) {
        lastWidth_ = w;
        lastLocation_ = location;
        pastFirstPoint_ = true;
        return;
    }
    const CGPoint d = CGPointMake(lastLocation_.x - location.x, lastLocation_.y - location.y);
    // Adding a right angle to the direction back to the previous point puts e1 and e2 across the
    // path, at distance w on either side of the new point.
    const float r = owpAngleOfVector(d) + OW_PI / 2;
    const CGPoint e1 = rotatePoint(CGPointMake(-w, 0), r);
    const CGPoint e2 = rotatePoint(CGPointMake(w, 0), r);
    const CGPoint p1 = CGPointMake(e1.x + location.x, e1.y + location.y);
    const CGPoint p2 = CGPointMake(e2.x + location.x, e2.y + location.y);
    const float len = owpLength(d);
    // A texture length of 0 would send v to infinity; the texture then stays put.
    const float tend = textureLength_ != 0 ? texVPos_ + len / textureLength_ : texVPos_;

    // Segments other than the filling one whose points have all faded go to the pool.
    for (std::size_t i = 0; i + 1 < segments_.size(); ++i)
        if (segments_[i]->finished) deletedSegments_.push_back(segments_[i]);
    // Pooled segments are then dropped from the list that is drawn.
    for (const OWRef<OWRibbonSegment>& gone : deletedSegments_)
        segments_.erase(std::remove(segments_.begin(), segments_.end(), gone), segments_.end());

    OWRibbonSegment* seg = segments_.back();
    // Only the last segment takes new points, and at 50 points it is full.
    if (seg->end >= OWRibbonSegment::kPoints) {
        OWRef<OWRibbonSegment> next;
        // A pooled segment is reused before a new one is allocated.
        if (!deletedSegments_.empty()) {
            next = deletedSegments_.front();
            deletedSegments_.erase(deletedSegments_.begin());
            next->reset();
        } else {
            next = OWRef<OWRibbonSegment>::adopt(new OWRibbonSegment);
        }
        // The new segment starts with the full one's last point.
        const uint32_t last = seg->end - 1;
        next->creationTime[0] = seg->creationTime[last];
        std::memcpy(next->verts, &seg->verts[last * 6], 6 * sizeof(GLfloat));
        std::memcpy(next->coords, &seg->coords[last * 4], 4 * sizeof(GLfloat));
        next->end = 1;
        segments_.push_back(next);
        seg = next;
    }
    // Only a ribbon's first segment starts empty; every later one begins with the point it shares
    // with its predecessor.
    if (seg->end == 0) {
        // The very first strip point, oriented by this second point.
        const CGPoint l1 = rotatePoint(CGPointMake(-lastWidth_, 0), r);
        const CGPoint l2 = rotatePoint(CGPointMake(lastWidth_, 0), r);
        // The first point is dated one update step (the last dt) before the second point, so it
        // fades slightly earlier.
        seg->creationTime[0] = curTime_ - delta_;
        const GLfloat v[6] = {l1.x + lastLocation_.x, l1.y + lastLocation_.y, 0, l2.x + lastLocation_.x,
                              l2.y + lastLocation_.y, 0};
        std::memcpy(seg->verts, v, sizeof v);
        const GLfloat c[4] = {0, texVPos_, 1, texVPos_};
        std::memcpy(seg->coords, c, sizeof c);
        seg->end = 1;
    }
    // end is below 50 here, because a full segment was replaced above.
    const uint32_t i = seg->end;
    seg->creationTime[i] = curTime_;
    const GLfloat v[6] = {p1.x, p1.y, 0, p2.x, p2.y, 0};
    std::memcpy(&seg->verts[i * 6], v, sizeof v);
    const GLfloat c[4] = {0, tend, 1, tend};
    std::memcpy(&seg->coords[i * 4], c, sizeof c);
    seg->end += 1;

    // These values become the starting v and the previous point for the next call.
    texVPos_ = tend;
    lastLocation_ = location;
    lastPoint1_ = p1;
    lastPoint2_ = p2;
    lastWidth_ = w;
}

void OWRibbon::draw() {
    OWNode::draw();
    if (segments_.empty()) return;
    glDisableClientState(GL_COLOR_ARRAY);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    const bool newBlend = !(blendFunc_.src == OW_BLEND_SRC && blendFunc_.dst == OW_BLEND_DST);
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    for (const OWRef<OWRibbonSegment>& seg : segments_) seg->draw(curTime_, fadeTime_, color_);
    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);
    glEnableClientState(GL_COLOR_ARRAY);
}

void OWRibbon::setTexture(OWTexture2D* texture) {
    texture_ = texture;
    setContentSizeInPixels(texture ? texture->contentSizeInPixels() : CGSizeZero);
}
