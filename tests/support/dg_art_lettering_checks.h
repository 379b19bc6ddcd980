// Words drawn into the game's art (button labels, titles, tips, the letters
// of icons) as a screen shows them: every visible sprite whose picture is a
// drawn entry of the bundle's manifest, with the capitals of the smallest
// words on it measured in window points (the entry's lettering through the
// sprite's scale and every scale above it); and the bands captions stand on
// (the ribbons of a result board), which no number may cover. The companion
// of ow_test_screen_checks.h, whose labels are text nodes; this one needs the
// bundle generator (link dg_bundlegen) and the manifest. Also: a word drawn
// straight onto a bar stands out from the bar behind it; a record's stamp
// lands on the seal drawn for it, and no seal shows without one; a board's
// ribbons keep air to the board's frame; the buttons of one panel carry their
// words at one size; and content keeps air to its frame
// (the frames the art draws, with what it draws in them, and what a screen
// lays on them).
// Header only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DGMenuItemScale.h"
#include "OWLabelBMFont.h"
#include "Drawing.h"
#include "Manifest.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_screen_checks.h"

namespace owtest {

struct DrawnArtWords {
    OWSprite* sprite;
    std::string frame;  // the manifest entry's name
    std::string text;   // its smallest words
    float heightPx;     // their capitals' height in window points
};

namespace art_checks {

// The smallest words of an entry (cap height in its points), drawn once.
struct Words {
    std::string text;
    double capHeight = 0;
};
inline const Words& wordsOf(const dgb::Entry& e) {
    static std::map<const dgb::Entry*, Words> cache;
    auto found = cache.find(&e);
    if (found != cache.end()) return found->second;
    Words w;
    if (e.maker == "draw")
        for (const dgb::LetteringOnPicture& l : dgb::letteringOf(e))
            if (w.capHeight == 0 || l.capHeight < w.capHeight) w = {l.text, l.capHeight};
    return cache.emplace(&e, w).first->second;
}

// A frame of this size (pixels) is the entry's picture at one or two pixels a point.
inline bool sizeMatches(const dgb::Entry& e, CGSize px) {
    for (double k : {1.0, 2.0})
        if (std::fabs(px.width - e.width * k) <= 1 && std::fabs(px.height - e.height * k) <= 1) return true;
    return false;
}

}  // namespace art_checks

// The manifest the bundle was made from.
inline const dgb::Manifest& bundleManifest(const std::string& path) {
    static std::map<std::string, dgb::Manifest> loaded;
    auto found = loaded.find(path);
    if (found != loaded.end()) return found->second;
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string error;
    auto parsed = dgb::parseManifest(ss.str(), &error);
    EXPECT_TRUE(parsed) << path << ": " << error;
    return loaded.emplace(path, parsed ? *parsed : dgb::Manifest{}).first->second;
}

// Every visible sprite under root that shows a drawn entry of the manifest
// which `wanted` accepts: `found` gets the sprite, the node that draws it
// (itself, or the scaling button that draws it in its own place, without the
// sprite's transform: its images and their children) and the entry.
inline void forEachDrawnEntry(OWNode* root, const dgb::Manifest& manifest,
                              const std::function<bool(const dgb::Entry&)>& wanted,
                              const std::function<void(OWSprite*, OWNode*, const dgb::Entry&)>& found) {
    using namespace screen_checks;
    if (!root) return;
    // The pictures the caches hold now: frames (a sprite shows one when it
    // shows its rectangle of a texture of that name: the same sheet loaded
    // again is another texture object), and whole images.
    struct Candidate {
        OWSpriteFrame* frame;  // nullptr: the whole texture (an image entry)
        OWTexture2D* image;
        const dgb::Entry* entry;
    };
    std::vector<Candidate> candidates;
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    for (const dgb::Entry& e : manifest.entries) {
        if (e.maker != "draw" || (e.kind != "frame" && e.kind != "image")) continue;
        if (e.kind == "frame") {
            OWSpriteFrame* f = frames->spriteFrameByName(e.name);
            if (!f || !art_checks::sizeMatches(e, f->originalSizeInPixels())) continue;
            if (wanted(e)) candidates.push_back({f, nullptr, &e});
        } else if (OWTexture2D* t = textures->textureForKey(e.name)) {
            if (wanted(e)) candidates.push_back({nullptr, t, &e});
        }
    }
    const CGSize win = OWDirector::sharedDirector()->winSize();
    auto match = [&](OWSprite* sprite, OWNode* drawer) {
        if (!sprite->texture() || offScreen(worldRect(drawer), win)) return;
        for (const Candidate& c : candidates) {
            if (c.frame ? !(c.frame->rect() == sprite->textureRect()) || !sprite->isFrameDisplayed(c.frame)
                        : c.image != sprite->texture())
                continue;
            found(sprite, drawer, *c.entry);
            return;
        }
    };
    for (const Drawn& d : drawnNodes(root)) {
        if (auto* item = dynamic_cast<DGMenuItemScale*>(d.node)) {
            for (OWNode* image : {item->normalImage(), item->toggleImage()}) {
                auto* sprite = dynamic_cast<OWSprite*>(image);
                if (!sprite || !sprite->visible() || sprite->opacity() == 0) continue;
                match(sprite, item);
                // The image's own children (a level's number on its carrot)
                // are drawn by the item too, in its place.
                if (OWArray* kids = sprite->children())
                    for (OWNode* k : owEach<OWNode>(kids))
                        if (auto* s = dynamic_cast<OWSprite*>(k); s && s->visible() && s->opacity() > 0) match(s, item);
            }
        } else if (auto* sprite = dynamic_cast<OWSprite*>(d.node); sprite && shown(sprite)) {
            match(sprite, sprite);
        }
    }
}

// Every visible sprite under root that shows drawn words.
inline std::vector<DrawnArtWords> drawnArtWords(OWNode* root, const dgb::Manifest& manifest) {
    using namespace screen_checks;
    std::vector<DrawnArtWords> out;
    forEachDrawnEntry(
        root, manifest, [](const dgb::Entry& e) { return art_checks::wordsOf(e).capHeight > 0; },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            const art_checks::Words& w = art_checks::wordsOf(e);
            // Entry points to the sprite's points, then to the window's.
            const float perPoint = sprite->contentSize().height / static_cast<float>(e.height);
            out.push_back({sprite, e.name, w.text, windowLength(drawer, static_cast<float>(w.capHeight) * perPoint)});
        });
    return out;
}

// The bands that captions drawn into the art stand on (ribbons, plates):
// every visible sprite under root showing a drawn entry with any, each band
// in window points.
struct DrawnCaptionBand {
    OWSprite* sprite;
    std::string frame, text;
    CGRect windowRect;
};
namespace art_checks {
inline const std::vector<dgb::CaptionBand>& bandsOf(const dgb::Entry& e) {
    static std::map<const dgb::Entry*, std::vector<dgb::CaptionBand>> cache;
    auto found = cache.find(&e);
    if (found == cache.end()) found = cache.emplace(&e, e.maker == "draw" ? dgb::captionBandsOf(e)
                                                                             : std::vector<dgb::CaptionBand>{}).first;
    return found->second;
}
}  // namespace art_checks
namespace art_checks {
// A rectangle of an entry (its points from the top-left corner) as a sprite
// showing it draws it, in window points (through the node that draws it).
inline CGRect windowRectOf(OWSprite* sprite, OWNode* drawer, const dgb::Entry& e, double x, double y, double w, double h) {
    // Entry points (from the top) to the sprite's points (from the bottom).
    const CGSize size = sprite->contentSize();
    const float kx = size.width / static_cast<float>(e.width), ky = size.height / static_cast<float>(e.height);
    OWNode* frame = drawer == sprite ? static_cast<OWNode*>(sprite) : drawer;
    const float x0 = static_cast<float>(x) * kx, x1 = static_cast<float>(x + w) * kx;
    const float y1 = size.height - static_cast<float>(y) * ky, y0 = size.height - static_cast<float>(y + h) * ky;
    const CGPoint p = frame->convertToWorldSpace(CGPointMake(x0, y0)), q = frame->convertToWorldSpace(CGPointMake(x1, y1));
    return CGRectMake(std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y));
}
template <typename T, typename F>
const std::vector<T>& notedOnce(const dgb::Entry& e, F of) {
    static std::map<const dgb::Entry*, std::vector<T>> cache;
    auto found = cache.find(&e);
    if (found == cache.end()) found = cache.emplace(&e, e.maker == "draw" ? of(e) : std::vector<T>{}).first;
    return found->second;
}
}  // namespace art_checks

inline std::vector<DrawnCaptionBand> drawnCaptionBands(OWNode* root, const dgb::Manifest& manifest) {
    std::vector<DrawnCaptionBand> out;
    forEachDrawnEntry(
        root, manifest, [](const dgb::Entry& e) { return !art_checks::bandsOf(e).empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            for (const dgb::CaptionBand& b : art_checks::bandsOf(e))
                out.push_back({sprite, e.name, b.text, art_checks::windowRectOf(sprite, drawer, e, b.x, b.y, b.w, b.h)});
        });
    return out;
}

// The seals a record's stamp is pressed on, drawn into the art under root:
// each by its centre and radius in window points.
struct DrawnSeal {
    OWSprite* sprite;
    std::string frame;
    CGPoint centre;
    float radius;
};
// The circles of one kind that the drawings under root note (`circlesOf`
// answers an entry's, cached), each by its centre and radius, window points.
template <class CirclesOf>
inline std::vector<DrawnSeal> drawnCircles(OWNode* root, const dgb::Manifest& manifest, CirclesOf circlesOf) {
    std::vector<DrawnSeal> out;
    forEachDrawnEntry(
        root, manifest, [&](const dgb::Entry& e) { return !circlesOf(e).empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            for (const dgb::ArtSeal& s : circlesOf(e)) {
                const CGRect r = art_checks::windowRectOf(sprite, drawer, e, s.cx - s.r, s.cy - s.r, 2 * s.r, 2 * s.r);
                out.push_back({sprite, e.name, CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2),
                               std::min(r.size.width, r.size.height) / 2});
            }
        });
    return out;
}
inline std::vector<DrawnSeal> drawnSeals(OWNode* root, const dgb::Manifest& manifest) {
    return drawnCircles(root, manifest, [](const dgb::Entry& e) -> const std::vector<dgb::ArtSeal>& {
        return art_checks::notedOnce<dgb::ArtSeal>(e, [](const dgb::Entry& x) { return dgb::sealsOf(x); });
    });
}

// A record's stamp lands on its seal: one seal drawn under root, the stamp
// centred on it and clear of every caption's ribbon (expectStampOnSeal).
inline void expectStampOnItsSeal(OWNode* root, OWNode* stamp, const dgb::Manifest& manifest, const std::string& where,
                                 float tolerance = 2.f) {
    const std::vector<DrawnSeal> seals = drawnSeals(root, manifest);
    ASSERT_EQ(seals.size(), 1u) << where << ": the seals drawn";
    std::vector<CGRect> ribbons;
    for (const DrawnCaptionBand& b : drawnCaptionBands(root, manifest)) ribbons.push_back(b.windowRect);
    expectStampOnSeal(stamp, seals[0].centre, ribbons, where + " (" + seals[0].frame + ")", tolerance);
    // The seal's rays keep off the ribbons too (within a hair).
    for (const CGRect& b : ribbons) {
        const CGPoint c = seals[0].centre;
        const float nx = std::clamp(c.x, b.origin.x, b.origin.x + b.size.width);
        const float ny = std::clamp(c.y, b.origin.y, b.origin.y + b.size.height);
        EXPECT_GE(std::hypot(c.x - nx, c.y - ny), seals[0].radius - 1)
            << where << ": the seal at (" << c.x << ", " << c.y << "), radius " << seals[0].radius
            << ", reaches over a ribbon at (" << b.origin.x << ", " << b.origin.y << ") " << b.size.width << "x"
            << b.size.height;
    }
}

// A board's round marks (the emblems a record's seal is pressed over),
// drawn into the art under root: each by its centre and radius, window points.
inline std::vector<DrawnSeal> drawnMarks(OWNode* root, const dgb::Manifest& manifest) {
    return drawnCircles(root, manifest, [](const dgb::Entry& e) -> const std::vector<dgb::ArtSeal>& {
        return art_checks::notedOnce<dgb::ArtSeal>(e, [](const dgb::Entry& x) { return dgb::marksOf(x); });
    });
}

namespace art_checks {
// The widest stretch of [x0, x1] that no span (from, to) covers, and where
// it starts (`at`).
inline float widestEmptyStretch(std::vector<std::pair<float, float>> spans, float x0, float x1, float* at) {
    std::sort(spans.begin(), spans.end());
    float reached = x0, widest = 0;
    *at = x0;
    for (const auto& [a, b] : spans) {
        if (a - reached > widest) widest = a - reached, *at = reached;
        reached = std::max(reached, b);
    }
    if (x1 - reached > widest) widest = x1 - reached, *at = reached;
    return widest;
}
}  // namespace art_checks

// A board reads as finished across its width: along the face of each board
// under root (the paper inside its frame), what stands on it (its ribbons
// and marks as drawn, and the `laid` pieces a screen sets on it, window
// rectangles) leaves no empty stretch of the face wider than `share` of it,
// from either edge or between two pieces.
inline void expectFaceFilledAcross(OWNode* root, const dgb::Manifest& manifest, const std::vector<CGRect>& laid,
                                   const std::string& where, float share = 0.2f) {
    auto facesOf = [](const dgb::Entry& e) -> const std::vector<dgb::ArtBox>& {
        return art_checks::notedOnce<dgb::ArtBox>(e, [](const dgb::Entry& x) { return dgb::facesOf(x); });
    };
    std::vector<CGRect> pieces = laid;
    for (const DrawnCaptionBand& b : drawnCaptionBands(root, manifest)) pieces.push_back(b.windowRect);
    for (const DrawnSeal& m : drawnMarks(root, manifest))
        pieces.push_back(CGRectMake(m.centre.x - m.radius, m.centre.y - m.radius, 2 * m.radius, 2 * m.radius));
    int seen = 0;
    forEachDrawnEntry(
        root, manifest, [&](const dgb::Entry& e) { return !facesOf(e).empty() && !art_checks::bandsOf(e).empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            for (const dgb::ArtBox& f : facesOf(e)) {
                ++seen;
                const CGRect face = art_checks::windowRectOf(sprite, drawer, e, f.x, f.y, f.w, f.h);
                const float x0 = face.origin.x, x1 = x0 + face.size.width;
                std::vector<std::pair<float, float>> spans;
                for (const CGRect& p : pieces)
                    if (CGRectIntersectsRect(p, face))
                        spans.push_back({std::max(x0, p.origin.x), std::min(x1, p.origin.x + p.size.width)});
                float at = x0;
                const float widest = art_checks::widestEmptyStretch(spans, x0, x1, &at);
                EXPECT_LE(widest, share * face.size.width)
                    << where << ": " << e.name << "'s face stands empty over " << widest << " points from x " << at
                    << " (of " << face.size.width << ")";
            }
        });
    EXPECT_GT(seen, 0) << where << ": no board's face drawn";
}

// With a record, the board's marks lie under its seal: each mark inside the
// seal's solid ring (its pleats' inner edge), so the record's board looks as
// it would without the mark.
inline void expectMarksUnderTheSeal(OWNode* root, const dgb::Manifest& manifest, const std::string& where) {
    const std::vector<DrawnSeal> seals = drawnSeals(root, manifest);
    ASSERT_EQ(seals.size(), 1u) << where << ": the seals drawn";
    const DrawnSeal& s = seals[0];
    for (const DrawnSeal& m : drawnMarks(root, manifest)) {
        const float reach = std::hypot(m.centre.x - s.centre.x, m.centre.y - s.centre.y) + m.radius;
        EXPECT_LE(reach, s.radius * 0.86f - 1) << where << ": the mark of " << m.frame << " reaches " << reach
                                               << " points from the seal's centre, its ring " << s.radius * 0.86f;
    }
}

// No award without a record: no seal drawn under root.
inline void expectNoSeal(OWNode* root, const dgb::Manifest& manifest, const std::string& where) {
    for (const DrawnSeal& s : drawnSeals(root, manifest))
        ADD_FAILURE() << where << ": a seal shows without a record, in " << s.frame << " at (" << s.centre.x << ", "
                      << s.centre.y << ")";
}

// Captions keep air to the frame of their board: every ribbon lying on the
// face of its board (the paper inside the frame) stands clear of the face's
// edges by `share` of its height or `least` window points, the more of the two.
inline void expectCaptionBandsKeepAir(OWNode* root, const dgb::Manifest& manifest, const std::string& where,
                                      float least = 2.f, float share = 0.1f) {
    auto facesOf = [](const dgb::Entry& e) -> const std::vector<dgb::ArtBox>& {
        return art_checks::notedOnce<dgb::ArtBox>(e, [](const dgb::Entry& x) { return dgb::facesOf(x); });
    };
    int seen = 0;
    forEachDrawnEntry(
        root, manifest, [&](const dgb::Entry& e) { return !facesOf(e).empty() && !art_checks::bandsOf(e).empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            for (const dgb::ArtBox& f : facesOf(e)) {
                const CGRect face = art_checks::windowRectOf(sprite, drawer, e, f.x, f.y, f.w, f.h);
                for (const dgb::CaptionBand& b : art_checks::bandsOf(e)) {
                    // Ribbons laid over the frame's rim on purpose are none of these.
                    if (b.y < f.y || b.y + b.h > f.y + f.h) continue;
                    const CGRect r = art_checks::windowRectOf(sprite, drawer, e, b.x, b.y, b.w, b.h);
                    const float air = std::max(least, share * r.size.height);
                    const float gaps[4] = {r.origin.x - face.origin.x, r.origin.y - face.origin.y,
                                           face.origin.x + face.size.width - (r.origin.x + r.size.width),
                                           face.origin.y + face.size.height - (r.origin.y + r.size.height)};
                    const char* sides[4] = {"left", "bottom", "right", "top"};
                    ++seen;
                    for (int i = 0; i < 4; ++i) {
                        EXPECT_GE(gaps[i], air) << where << ": the ribbon of \"" << b.text << "\" (" << e.name << ") "
                                                << gaps[i] << " points from the " << sides[i]
                                                << " edge of its board, under " << air;
                    }
                }
            }
        });
    EXPECT_GT(seen, 0) << where << ": no ribbon on a board's face";
}

// The paper a player sees between a caption's ribbon and the frame line of
// its board, read from the drawn window: from just inside the ribbon's edge
// (past its words) outward across the ribbon's rim to the first texel of
// paper, then across the paper to the first texel that is no longer paper
// (the frame's dark line), along many lines over the middle of the ribbon's
// side; the fewest texels of paper found, in window points. Paper: a texel
// within 1.2 : 1 of the lightest texel along the line, which reaches a
// point and a half past the face's noted edge (`toFace` beyond the band).
// `side` 0 left, 1 below, 2 right, 3 above.
namespace art_checks {
inline float paperToFrame(const std::vector<uint8_t>& window, CGRect band, int side, float toFace) {
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize px = director->winSizeInPixels();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    const float k = px.width / director->winSize().width;
    auto at = [&](int x, int y) -> const uint8_t* {
        x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
        return &window[(static_cast<std::size_t>(y) * w + x) * 4];
    };
    const bool across = side == 0 || side == 2;  // lines run along x
    const int dir = side == 0 || side == 1 ? -1 : 1;
    // The lines: over the middle half of that side.
    const float from = across ? band.origin.y + band.size.height * 0.25f : band.origin.x + band.size.width * 0.25f;
    const float to = across ? band.origin.y + band.size.height * 0.75f : band.origin.x + band.size.width * 0.75f;
    // The start: a tenth of the band's height inside its edge.
    const float inset = band.size.height * 0.1f;
    const float edge = side == 0 ? band.origin.x + inset
                       : side == 1 ? band.origin.y + inset
                       : side == 2 ? band.origin.x + band.size.width - inset
                                   : band.origin.y + band.size.height - inset;
    // To a point past the face's noted edge: into the frame's line, short of what lies beyond.
    const int reach = static_cast<int>(std::ceil((inset + toFace + 1.5f) * k));
    float fewest = 1e9f;
    for (int line = static_cast<int>(from * k); line <= static_cast<int>(to * k); ++line) {
        const int start = static_cast<int>(edge * k);
        auto texel = [&](int i) { return across ? at(start + dir * i, line) : at(line, start + dir * i); };
        const uint8_t* lightest = texel(0);
        auto luma = [](const uint8_t* c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; };
        for (int i = 1; i <= reach; ++i)
            if (luma(texel(i)) > luma(lightest)) lightest = texel(i);
        auto paper = [&](int i) { return contrastRatio(texel(i), lightest) < 1.2f; };
        int i = 0;
        while (i <= reach && !paper(i)) ++i;
        int run = 0;
        while (i + run <= reach && paper(i + run)) ++run;
        fewest = std::min(fewest, run / k);
    }
    return fewest;
}
}  // namespace art_checks

// A board's captions keep air a player sees to its frame: between each
// ribbon lying on the face of its board and the frame's line, on every side
// the face's edge is nearer than the ribbon's height, at least `least`
// window points of paper as drawn (art_checks::paperToFrame), read without
// what a screen draws over the board (root: the board's sprite).
inline void expectCaptionBandsClearOfTheFrameLine(OWNode* root, const dgb::Manifest& manifest, const std::string& where,
                                                  float least = 3.f) {
    auto facesOf = [](const dgb::Entry& e) -> const std::vector<dgb::ArtBox>& {
        return art_checks::notedOnce<dgb::ArtBox>(e, [](const dgb::Entry& x) { return dgb::facesOf(x); });
    };
    // The board as drawn, without what passes over it (the numbers, the
    // stars of a celebration): the window drawn with everything drawn after
    // root put away for the moment.
    std::vector<OWNode*> over;
    if (OWScene* scene = OWDirector::sharedDirector()->runningScene()) {
        bool after = false;
        for (const screen_checks::Drawn& d : screen_checks::drawnNodes(scene)) {
            if (d.node == root) after = true;
            else if (after && !screen_checks::isDescendant(d.node, root)) over.push_back(d.node);
        }
    }
    for (OWNode* n : over) n->setVisible(false);
    const std::vector<uint8_t> window = drawnWindow();
    for (OWNode* n : over) n->setVisible(true);
    int seen = 0;
    forEachDrawnEntry(
        root, manifest, [&](const dgb::Entry& e) { return !facesOf(e).empty() && !art_checks::bandsOf(e).empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            for (const dgb::ArtBox& f : facesOf(e)) {
                const CGRect face = art_checks::windowRectOf(sprite, drawer, e, f.x, f.y, f.w, f.h);
                for (const dgb::CaptionBand& b : art_checks::bandsOf(e)) {
                    if (b.y < f.y || b.y + b.h > f.y + f.h) continue;
                    const CGRect r = art_checks::windowRectOf(sprite, drawer, e, b.x, b.y, b.w, b.h);
                    const float gaps[4] = {r.origin.x - face.origin.x, r.origin.y - face.origin.y,
                                           face.origin.x + face.size.width - (r.origin.x + r.size.width),
                                           face.origin.y + face.size.height - (r.origin.y + r.size.height)};
                    const char* sides[4] = {"left", "bottom", "right", "top"};
                    for (int i = 0; i < 4; ++i) {
                        if (gaps[i] > r.size.height) continue;  // far from that edge: other art lies between
                        ++seen;
                        const float air = art_checks::paperToFrame(window, r, i, gaps[i]);
                        if (const char* v = std::getenv("OW_TEST_PRINT_WORDS"); v && *v == '1')
                            std::fprintf(stderr, "%s: ribbon \"%s\" %s: %.2f points of paper\n", where.c_str(),
                                         b.text.c_str(), sides[i], air);
                        EXPECT_GE(air, least) << where << ": the ribbon of \"" << b.text << "\" (" << e.name
                                              << ") shows " << air << " points of paper to the frame's line at its "
                                              << sides[i];
                    }
                }
            }
        });
    EXPECT_GT(seen, 0) << where << ": no ribbon near a board's frame";
}

// The glyphs a bitmap-font label shows, as one rectangle in window points
// (its rims and outlines drawn into the font included).
inline CGRect glyphsRect(OWLabelBMFont* label) {
    CGRect box = CGRectZero;
    bool first = true;
    if (OWArray* kids = label->children())
        for (OWNode* g : owEach<OWNode>(kids)) {
            if (!g->visible() || g->contentSize().width <= 0) continue;
            const CGRect r = worldRect(g);
            box = first ? r : CGRectUnion(box, r);
            first = false;
        }
    return box;
}

// No number (a bitmap-font text) under root stands over a band that a
// caption drawn into the art stands on: a value and its caption lie apart.
inline void expectValuesOffCaptionBands(OWNode* root, const dgb::Manifest& manifest, const std::string& where) {
    const std::vector<DrawnCaptionBand> bands = drawnCaptionBands(root, manifest);
    for (const DrawnText& t : drawnTexts(root)) {
        auto* label = dynamic_cast<OWLabelBMFont*>(t.node);
        if (!label) continue;
        const CGRect glyphs = glyphsRect(label);
        for (const DrawnCaptionBand& b : bands) {
            EXPECT_FALSE(screen_checks::overlaps(glyphs, b.windowRect))
                << where << ": \"" << t.text << "\" stands over the band of \"" << b.text << "\" (" << b.frame
                << "): " << screen_checks::describe(label) << ", the band at (" << b.windowRect.origin.x << ", "
                << b.windowRect.origin.y << ") " << b.windowRect.size.width << "x" << b.windowRect.size.height;
        }
    }
}

// No words drawn in the art under root have capitals under minPx window
// points (but those of the pictures named in `excused`).
inline void expectReadableArtWords(OWNode* root, const dgb::Manifest& manifest, const std::string& where,
                                   float minPx = 10.f, const std::vector<std::string>& excused = {}) {
    for (const DrawnArtWords& w : drawnArtWords(root, manifest)) {
        // OW_TEST_PRINT_WORDS=1 lists every measure (to look for what is near the limit).
        if (const char* v = std::getenv("OW_TEST_PRINT_WORDS"); v && *v == '1')
            std::fprintf(stderr, "%s: art \"%s\" of %s: %.1f\n", where.c_str(), w.text.c_str(), w.frame.c_str(), w.heightPx);
        if (std::find(excused.begin(), excused.end(), w.frame) != excused.end()) continue;
        EXPECT_GE(w.heightPx, minPx) << where << ": the words \"" << w.text << "\" of \"" << w.frame << "\" are drawn "
                                     << w.heightPx << " points high: " << screen_checks::describe(w.sprite);
    }
}

// A word drawn straight onto the screen (a picture of words with no plate
// of their own, laid on a bar) stands out from what lies behind it: the
// median colour of the pixels the word changes, against the median of those
// pixels drawn without it, at least minRatio : 1. Draws the window twice.
inline void expectArtWordStandsOut(OWNode* word, const std::string& where, float minRatio = 3.f) {
    ASSERT_NE(word, nullptr) << where;
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize px = director->winSizeInPixels(), win = director->winSize();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    const float k = px.width / win.width;
    const bool wasVisible = word->visible();
    word->setVisible(true);
    const std::vector<uint8_t> with = drawnWindow();
    word->setVisible(false);
    const std::vector<uint8_t> without = drawnWindow();
    word->setVisible(wasVisible);
    const CGRect r = worldRect(word);
    std::vector<uint8_t> fore[3], back[3];
    for (int y = std::max(0, static_cast<int>(r.origin.y * k)); y < std::min(h, static_cast<int>((r.origin.y + r.size.height) * k)); ++y)
        for (int x = std::max(0, static_cast<int>(r.origin.x * k)); x < std::min(w, static_cast<int>((r.origin.x + r.size.width) * k)); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            int diff = 0;
            for (int c = 0; c < 3; ++c) diff += std::abs(int(with[at + c]) - int(without[at + c]));
            if (diff <= 60) continue;
            for (int c = 0; c < 3; ++c) {
                fore[c].push_back(with[at + c]);
                back[c].push_back(without[at + c]);
            }
        }
    ASSERT_FALSE(fore[0].empty()) << where << ": the word draws nothing: " << screen_checks::describe(word);
    uint8_t ink[3], behind[3];
    for (int c = 0; c < 3; ++c) {
        auto median = [](std::vector<uint8_t>& v) {
            auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
            std::nth_element(v.begin(), mid, v.end());
            return *mid;
        };
        ink[c] = median(fore[c]);
        behind[c] = median(back[c]);
    }
    EXPECT_GE(contrastRatio(ink, behind), minRatio)
        << where << ": a word in (" << int(ink[0]) << ", " << int(ink[1]) << ", " << int(ink[2]) << ") on ("
        << int(behind[0]) << ", " << int(behind[1]) << ", " << int(behind[2]) << "): " << screen_checks::describe(word);
}

// The buttons of one panel (menu items showing drawn entries) carry their
// words at one size: the capitals of their labels as drawn, within half a
// point. `alike` names other button pictures whose labels this one's must
// match, as the same screen would draw them in the first button's place (a
// panel of one button keeps the size of the stage's other buttons).
namespace art_checks {
// The capitals' height of an entry's label (its "label" argument), in its points; 0 without one.
inline double labelCapOf(const dgb::Entry& e) {
    std::string label = e.arg("label");
    std::replace(label.begin(), label.end(), '_', ' ');
    if (label.empty()) return 0;
    for (const dgb::LetteringOnPicture& l : dgb::letteringOf(e))
        if (l.text == label) return l.capHeight;
    return 0;
}
}  // namespace art_checks
inline void expectButtonsOneWordSize(OWNode* root, const dgb::Manifest& manifest, const std::vector<OWNode*>& buttons,
                                     const std::string& where, const std::vector<std::string>& alike = {}) {
    std::vector<std::pair<std::string, float>> words(buttons.size());
    float perPoint = 0;  // window points per entry point of the first button
    for (OWNode* button : buttons) {
        ASSERT_NE(dynamic_cast<DGMenuItemScale*>(button), nullptr) << where << ": not a drawn button";
    }
    forEachDrawnEntry(
        root, manifest, [](const dgb::Entry& e) { return !e.arg("label").empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                if (static_cast<DGMenuItemScale*>(buttons[i])->normalImage() != sprite) continue;
                const float k = screen_checks::windowLength(drawer, sprite->contentSize().height / static_cast<float>(e.height));
                words[i] = {e.arg("label"), static_cast<float>(art_checks::labelCapOf(e)) * k};
                if (i == 0) perPoint = k;
            }
        });
    for (std::size_t i = 0; i < buttons.size(); ++i)
        ASSERT_GT(words[i].second, 0) << where << ": no drawn label on " << screen_checks::describe(buttons[i]);
    for (const std::string& name : alike) {
        const dgb::Entry* e = manifest.find(name);
        ASSERT_NE(e, nullptr) << name;
        words.push_back({name, static_cast<float>(art_checks::labelCapOf(*e)) * perPoint});
    }
    if (const char* v = std::getenv("OW_TEST_PRINT_WORDS"); v && *v == '1')
        for (const auto& [text, h] : words) std::fprintf(stderr, "%s: button \"%s\": %.1f\n", where.c_str(), text.c_str(), h);
    expectOneWordSize(words, where);
}

// The frames drawn in the art under root, each with what the art draws in
// or beside it, in window points.
struct DrawnArtFrame {
    OWSprite* sprite;
    std::string picture, what;
    CGRect windowRect;
    float radius;
    std::vector<std::pair<std::string, CGRect>> pieces;
};
namespace art_checks {
inline const std::vector<dgb::ArtFrame>& framesOf(const dgb::Entry& e) {
    static std::map<const dgb::Entry*, std::vector<dgb::ArtFrame>> cache;
    auto found = cache.find(&e);
    if (found == cache.end())
        found = cache.emplace(&e, e.maker == "draw" ? dgb::framesOf(e) : std::vector<dgb::ArtFrame>{}).first;
    return found->second;
}
}  // namespace art_checks
inline std::vector<DrawnArtFrame> drawnArtFrames(OWNode* root, const dgb::Manifest& manifest) {
    std::vector<DrawnArtFrame> out;
    forEachDrawnEntry(
        root, manifest, [](const dgb::Entry& e) { return !art_checks::framesOf(e).empty(); },
        [&](OWSprite* sprite, OWNode* drawer, const dgb::Entry& e) {
            // Entry points (from the top) to the sprite's points (from the bottom), then the window's.
            const CGSize size = sprite->contentSize();
            const float kx = size.width / static_cast<float>(e.width), ky = size.height / static_cast<float>(e.height);
            OWNode* frame = drawer == sprite ? static_cast<OWNode*>(sprite) : drawer;
            auto window = [&](double x, double y, double w, double h) {
                const CGPoint p = frame->convertToWorldSpace(CGPointMake(static_cast<float>(x) * kx, size.height - static_cast<float>(y + h) * ky));
                const CGPoint q = frame->convertToWorldSpace(CGPointMake(static_cast<float>(x + w) * kx, size.height - static_cast<float>(y) * ky));
                return CGRectMake(std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y));
            };
            for (const dgb::ArtFrame& f : art_checks::framesOf(e)) {
                const CGRect r = window(f.x, f.y, f.w, f.h);
                DrawnArtFrame d{sprite, e.name, f.what, r, static_cast<float>(f.radius) * r.size.width / static_cast<float>(f.w), {}};
                for (const dgb::ArtPiece& p : f.pieces) d.pieces.push_back({p.what, window(p.x, p.y, p.w, p.h)});
                out.push_back(std::move(d));
            }
        });
    return out;
}

// Content keeps air to its frame: what the art under root draws in or beside
// each frame it draws, and each piece a screen lays on that art (`laid`:
// names and boxes in window points, checked against every drawn frame they
// reach into), stand at least `air` window points from the frame's edge.
// `pictures`: only the frames of these pictures (all when empty).
inline void expectContentKeepsAirToItsFrame(OWNode* root, const dgb::Manifest& manifest, const std::string& where,
                                            const std::vector<std::pair<std::string, CGRect>>& laid = {},
                                            const std::vector<std::string>& pictures = {}, float air = 3.f) {
    std::size_t seen = 0;
    // OW_TEST_PRINT_WORDS=1 lists every gap too.
    const char* print = std::getenv("OW_TEST_PRINT_WORDS");
    auto expectAir = [&](const DrawnArtFrame& f, const CGRect& box, const std::string& what) {
        if (print && *print == '1')
            std::fprintf(stderr, "%s: %.1f points of air\n", what.c_str(), airToFrame(f.windowRect, f.radius, box));
        expectAirToFrame(f.windowRect, f.radius, box, air, what);
    };
    for (const DrawnArtFrame& f : drawnArtFrames(root, manifest)) {
        if (!pictures.empty() && std::find(pictures.begin(), pictures.end(), f.picture) == pictures.end()) continue;
        ++seen;
        const std::string frame = f.what + " of " + f.picture;
        for (const auto& [what, box] : f.pieces) expectAir(f, box, where + ": \"" + what + "\" in " + frame);
        for (const auto& [what, box] : laid)
            if (CGRectIntersectsRect(box, f.windowRect)) expectAir(f, box, where + ": " + what + " laid on " + frame);
    }
    EXPECT_TRUE(pictures.empty() || seen > 0) << where << ": none of the frames is drawn";
}

}  // namespace owtest
