// Checks any screen test can run on a node tree, on any device:
//  - drawnTexts: every text a player sees under a node, with the height its
//    capitals or digits are drawn at, in window points (480 x 320 on both
//    phones, so a double-density phone counts like the small one). The height
//    is the ink of the glyphs, not the line or the glyph frame: a bitmap
//    font's glyphs are measured on its page image (its alpha), a font label's
//    capitals are rendered with its font at its size and measured the same
//    way; node scales, the content scale and rotations are all in it.
//  - expectReadableText: no such text under a size (10 points by default).
//  - expectControlsApartAndInside: every button lies whole inside the window
//    and no two buttons that take taps overlap beyond a hair.
//  - expectStampOnSeal: a stamp lands centred on its seal, off the ribbons.
//  - expectTextContrast: font labels against the drawn window behind them,
//    and numbers (bitmap-font texts, an outlined number with its outline) by
//    their drawn ink against what lies behind it (expectNumberContrast).
//  - inkOf: what nodes draw, the window drawn with and without them; from it
//    expectOneNumberStyle (numbers drawn alike), expectOutlinedNumber (a
//    light fill in a dark rim) and expectOneLineOfInk (words and numbers on
//    one baseline, under the window's top).
//  - expectOneWordSize, expectAirToFrame (ow_test_frame_air.h): the words
//    of one panel's buttons at one height; a piece laid in (or beside) a
//    frame keeps visible air to the frame's edge.
// (Words drawn into the art are measured by dg_art_lettering_checks.h.)
// OW_TEST_PRINT_WORDS=1 in the environment lists every measure.
// Header only; links the engine (rendering, extensions).
#pragma once

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OWBMFontMaker.h"
#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWFontRenderer.h"
#include "OWImage.h"
#include "OWLabelAtlas.h"
#include "OWLabelBMFont.h"
#include "OWLabelTTF.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWNode.h"
#include "OWRGBAProtocol.h"
#include "OWScrollView.h"
#include "OWSprite.h"
#include "ow_test_frame_air.h"
#include "ow_test_node_rect.h"

namespace owtest {

struct DrawnText {
    OWNode* node;
    std::string text;
    float heightPx;     // capital or digit height as drawn, window points
    CGRect windowRect;  // the label's rectangle in window points
};

namespace screen_checks {

// A pixel counts as ink from half coverage on: the glyph's antialiased rim
// adds half a pixel at most on each side. A bitmap font's baked outline is
// ink (it is drawn), its transparent padding is not.
constexpr uint8_t kInk = 128;

// The alpha of a picture file, read once per file (and again when it changes).
struct Alpha {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> a;
    bool ok = false;
};

inline const Alpha& pictureAlpha(const std::string& relative) {
    static std::map<std::string, Alpha> cache;
    const std::string path = OWFileUtils::fullPathFromRelativePath(relative);
    struct stat st{};
    std::ostringstream key;
    key << path;
    if (::stat(path.c_str(), &st) == 0) key << '|' << st.st_size << '|' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec;
    auto found = cache.find(key.str());
    if (found != cache.end()) return found->second;
    Alpha out;
    if (OWImage* img = OWImage::imageWithContentsOfFile(path); img && !img->empty()) {
        out.width = img->width();
        out.height = img->height();
        out.a.assign(static_cast<std::size_t>(out.width) * out.height, 255);
        const std::size_t bpp = img->bytesPerPixel();
        if (img->hasAlpha())
            for (uint32_t y = 0; y < out.height; ++y) {
                const uint8_t* row = img->pixels() + y * img->bytesPerRow();
                for (uint32_t x = 0; x < out.width; ++x) out.a[y * out.width + x] = row[x * bpp + (bpp - 1)];
            }
        out.ok = true;
    }
    return cache.emplace(key.str(), std::move(out)).first->second;
}

// Rows from the first to the last that hold ink, within a rectangle of an
// alpha map (rows from the top); 0 without ink.
inline float inkRows(const uint8_t* alpha, uint32_t stride, uint32_t rows, int x0, int y0, int w, int h) {
    int first = -1, last = -1;
    for (int y = std::max(0, y0); y < std::min<int>(static_cast<int>(rows), y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min<int>(static_cast<int>(stride), x0 + w); ++x)
            if (alpha[static_cast<std::size_t>(y) * stride + x] >= kInk) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0.f : static_cast<float>(last - first + 1);
}

// A length along a node's own y axis (its points), in window points.
inline float windowLength(OWNode* n, float h) {
    const CGPoint a = n->convertToWorldSpace(CGPointZero), b = n->convertToWorldSpace(CGPointMake(0, h));
    return std::hypot(b.x - a.x, b.y - a.y);
}

inline bool capitalOrDigit(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }

// Labels lay their pixels out at the content scale of the time.
inline float contentScale() { return owContentScaleFactor; }

// A bitmap-font label: the ink of its capitals and digits, each through its
// own character sprite; without any, the font's "H" (or "0"), else its
// tallest glyph.
inline float bitmapFontHeight(OWLabelBMFont* label) {
    OWBMFontConfiguration* font = label->configuration();
    if (!font) return 0;
    const Alpha& page = pictureAlpha(font->atlasName());
    const float cs = contentScale();
    auto inkOf = [&](char32_t c) -> float {
        if (c >= kOWBMFontGlyphCount) return 0;
        const CGRect r = font->glyph(static_cast<uint32_t>(c)).rect;
        if (r.size.width <= 0 || r.size.height <= 0) return 0;
        if (!page.ok) return r.size.height;
        return inkRows(page.a.data(), page.width, page.height, static_cast<int>(r.origin.x),
                       static_cast<int>(r.origin.y), static_cast<int>(r.size.width), static_cast<int>(r.size.height));
    };
    std::u32string chars;
    if (!owDecodeUTF8(label->string(), chars)) return 0;
    float caps = 0, any = 0;
    int32_t unit = 0;  // the sprites are tagged by UTF-16 index
    for (char32_t c : chars) {
        const int32_t tag = unit;
        unit += c > 0xFFFF ? 2 : 1;
        if (c == U'\n' || c == U' ') continue;
        OWNode* sprite = label->getChildByTag(tag);
        if (!sprite || !sprite->visible()) continue;
        if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(sprite); rgba && rgba->opacity() == 0) continue;
        const float h = windowLength(sprite, inkOf(c) / cs);
        if (capitalOrDigit(c)) caps = std::max(caps, h);
        else any = std::max(any, h);
    }
    if (caps > 0) return caps;
    for (char32_t c : {U'H', U'0'})
        if (const float ink = inkOf(c); ink > 0) return windowLength(label, ink / cs);
    return any;
}

// A font label: its capitals and digits (an "H" without any) rendered with
// the font and size its texture was made with.
inline float fontLabelHeight(OWLabelTTF* label) {
    const float px = label->fontSizeInPixels();
    const float cs = contentScale();
    std::string sample;
    for (char c : label->string())
        if (capitalOrDigit(static_cast<unsigned char>(c)) && sample.find(c) == std::string::npos) sample += c;
    if (sample.empty()) sample = "H";
    OWFont* font = OWFont::fontWithName(label->fontName(), px);
    if (!font) font = OWFont::customFontWithName(label->fontName(), px);
    if (font) font = font->coveringText(sample);
    if (!font) return windowLength(label, 0.7f * px / cs);
    const CGSize size = font->sizeWithString(sample);
    const auto w = static_cast<uint32_t>(std::ceil(size.width)), h = static_cast<uint32_t>(std::ceil(size.height));
    if (w == 0 || h == 0) return 0;
    std::vector<uint8_t> bitmap(static_cast<std::size_t>(w) * h, 0);
    font->drawInRect(sample, CGRectMake(0, 0, static_cast<float>(w), static_cast<float>(h)), UILineBreakModeClip,
                     UITextAlignmentLeft, bitmap.data(), w, h);
    return windowLength(label, inkRows(bitmap.data(), w, h, 0, 0, static_cast<int>(w), static_cast<int>(h)) / cs);
}

// Shown: the node and every parent visible, and the node itself not fully
// transparent. (This engine passes no opacity down to children: a clear
// parent still shows its labels, so only the label's own opacity counts.)
inline bool shown(OWNode* n) {
    for (OWNode* p = n; p; p = p->parent())
        if (!p->visible()) return false;
    auto* rgba = dynamic_cast<OWRGBAProtocol*>(n);
    return !rgba || rgba->opacity() > 0;
}

inline bool offScreen(CGRect r, CGSize win) {
    return r.origin.x >= win.width || r.origin.y >= win.height || r.origin.x + r.size.width <= 0 ||
           r.origin.y + r.size.height <= 0;
}

inline void collectTexts(OWNode* n, std::vector<DrawnText>& out) {
    if (!n->visible()) return;
    OWDirector* director = OWDirector::currentDirector();
    const CGSize win = director ? director->winSize() : CGSizeMake(1e9f, 1e9f);
    auto* protocol = dynamic_cast<OWLabelProtocol*>(n);
    if (protocol && shown(n)) {
        const std::string text = protocol->string();
        const CGRect r = worldRect(n);
        const bool outside = offScreen(r, win);
        float h = 0;
        if (auto* bm = dynamic_cast<OWLabelBMFont*>(n)) h = bitmapFontHeight(bm);
        else if (auto* ttf = dynamic_cast<OWLabelTTF*>(n)) h = fontLabelHeight(ttf);
        else if (auto* atlas = dynamic_cast<OWLabelAtlas*>(n))  // character tiles: the tile's height
            h = windowLength(atlas, static_cast<float>(atlas->itemHeight()));
        const bool blank = text.find_first_not_of(" \n\t") == std::string::npos;
        if (!outside && !blank && h > 0) out.push_back({n, text, h, r});
    }
    // A bitmap-font label's children are its characters, counted with it.
    if (dynamic_cast<OWLabelBMFont*>(n)) return;
    if (OWArray* kids = n->children())
        for (OWNode* k : owEach<OWNode>(kids)) collectTexts(k, out);
}

// Overlap beyond a hair (antialiased edges may touch).
inline bool overlaps(CGRect a, CGRect b) {
    const float dx = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    const float dy = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    return dx > 1 && dy > 1;
}

inline bool inside(CGRect r, CGSize win) {
    return r.origin.x >= -0.5f && r.origin.y >= -0.5f && r.origin.x + r.size.width <= win.width + 0.5f &&
           r.origin.y + r.size.height <= win.height + 0.5f;
}

inline std::string describe(OWNode* n) {
    std::ostringstream s;
    s << n->className() << " tag " << n->tag();
    if (OWNode* p = n->parent()) s << " in " << p->className() << " tag " << p->tag();
    if (OWNode* p = n->parent(); p && p->parent()) s << " in " << p->parent()->className() << " tag " << p->parent()->tag();
    const CGRect r = worldRect(n);
    s << " at (" << r.origin.x << ", " << r.origin.y << ") " << r.size.width << "x" << r.size.height;
    return s.str();
}

// The air between two rectangles: how far apart they stand along the axis
// that parts them (negative: they overlap).
inline float airBetween(CGRect a, CGRect b) {
    const float dx = std::max(a.origin.x - (b.origin.x + b.size.width), b.origin.x - (a.origin.x + a.size.width));
    const float dy = std::max(a.origin.y - (b.origin.y + b.size.height), b.origin.y - (a.origin.y + a.size.height));
    return std::max(dx, dy);
}

inline bool isDescendant(OWNode* n, OWNode* of) {
    for (OWNode* p = n; p; p = p->parent())
        if (p == of) return true;
    return false;
}

// A button takes taps: an item in a menu that takes touches.
inline bool takesTaps(OWNode* n) {
    auto* item = dynamic_cast<OWMenuItem*>(n);
    auto* menu = item ? dynamic_cast<OWMenu*>(item->parent()) : nullptr;
    return menu && menu->isTouchEnabled();
}

// The drawn nodes in drawing order (children below zero, the node, the
// rest), each with whether a scroll view holds it (its view clips it).
struct Drawn {
    OWNode* node;
    bool inScroll;
};
inline void collectDrawn(OWNode* n, bool inScroll, std::vector<Drawn>& out) {
    if (!n->visible()) return;
    inScroll = inScroll || dynamic_cast<OWScrollView*>(n) != nullptr;
    std::vector<OWNode*> kids;
    if (OWArray* c = n->children())
        for (OWNode* k : owEach<OWNode>(c)) kids.push_back(k);
    std::stable_sort(kids.begin(), kids.end(), [](OWNode* a, OWNode* b) { return a->zOrder() < b->zOrder(); });
    auto k = kids.begin();
    for (; k != kids.end() && (*k)->zOrder() < 0; ++k) collectDrawn(*k, inScroll, out);
    out.push_back({n, inScroll});
    for (; k != kids.end(); ++k) collectDrawn(*k, inScroll, out);
}
inline std::vector<Drawn> drawnNodes(OWNode* root) {
    std::vector<Drawn> out;
    if (!root) return out;
    for (OWNode* p = root->parent(); p; p = p->parent())
        if (!p->visible()) return out;
    bool inScroll = false;
    for (OWNode* p = root->parent(); p; p = p->parent()) inScroll = inScroll || dynamic_cast<OWScrollView*>(p);
    collectDrawn(root, inScroll, out);
    return out;
}

}  // namespace screen_checks

// Every visible text drawn under root, in drawing order of the tree.
inline std::vector<DrawnText> drawnTexts(OWNode* root) {
    std::vector<DrawnText> out;
    if (!root) return out;
    for (OWNode* p = root->parent(); p; p = p->parent())
        if (!p->visible()) return out;
    screen_checks::collectTexts(root, out);
    return out;
}

// No text under root has capitals or digits under minPx window points.
inline void expectReadableText(OWNode* root, const std::string& where, float minPx = 10.f) {
    for (const DrawnText& t : drawnTexts(root)) {
        // OW_TEST_PRINT_WORDS=1 lists every measure (to look for what is near the limit).
        if (const char* v = std::getenv("OW_TEST_PRINT_WORDS"); v && *v == '1')
            std::fprintf(stderr, "%s: \"%s\": %.1f\n", where.c_str(), t.text.c_str(), t.heightPx);
        EXPECT_GE(t.heightPx, minPx) << where << ": \"" << t.text << "\" is drawn " << t.heightPx
                                     << " points high: " << screen_checks::describe(t.node);
    }
}

// Every button drawn lies whole inside the window (one wholly off it is put
// away, one in a scroll view is clipped by the view), and no two buttons that
// take taps overlap beyond a hair (a button laid on another, as a banner's
// close button on the banner, is a part of it: its menu takes the tap first).
inline void expectControlsApartAndInside(OWNode* root, const std::string& where) {
    using namespace screen_checks;
    const CGSize win = OWDirector::sharedDirector()->winSize();
    std::vector<OWNode*> buttons;
    for (const Drawn& d : drawnNodes(root)) {
        if (!dynamic_cast<OWMenuItem*>(d.node)) continue;
        const CGRect r = worldRect(d.node);
        if (offScreen(r, win)) continue;
        if (!d.inScroll) {
            EXPECT_TRUE(inside(r, win)) << where << ": cut by the edge: " << describe(d.node);
        }
        if (takesTaps(d.node)) buttons.push_back(d.node);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t j = i + 1; j < buttons.size(); ++j)
            if (!isDescendant(buttons[i], buttons[j]) && !isDescendant(buttons[j], buttons[i])) {
                EXPECT_FALSE(overlaps(worldRect(buttons[i]), worldRect(buttons[j])))
                    << where << ": " << describe(buttons[i]) << " overlaps " << describe(buttons[j]);
            }
}

// A stamp pressed on its seal (the rosette or medal the stamp marks): the
// middle of the stamp's picture within `tolerance` window points of the
// seal's centre (window points), so that the seal shows evenly round it and
// not as a crescent beside it, and the stamp over none of the ribbons
// (window rectangles) whose captions read beside it.
inline void expectStampOnSeal(OWNode* stamp, CGPoint sealCentre, const std::vector<CGRect>& ribbons,
                              const std::string& where, float tolerance = 2.f) {
    ASSERT_NE(stamp, nullptr) << where;
    const CGRect r = worldRect(stamp);
    const float dx = r.origin.x + r.size.width / 2 - sealCentre.x, dy = r.origin.y + r.size.height / 2 - sealCentre.y;
    EXPECT_LE(std::hypot(dx, dy), tolerance)
        << where << ": the stamp lands (" << dx << ", " << dy << ") points off its seal's centre ("
        << sealCentre.x << ", " << sealCentre.y << ")";
    for (const CGRect& b : ribbons) {
        EXPECT_FALSE(screen_checks::overlaps(r, b))
            << where << ": the stamp " << screen_checks::describe(stamp) << " lies over a ribbon at (" << b.origin.x
            << ", " << b.origin.y << ") " << b.size.width << "x" << b.size.height;
    }
}

// The contrast of two colours (0..255 RGB) as the web's guidelines reckon
// it: (lighter + 0.05) / (darker + 0.05) of their relative luminances.
inline float contrastRatio(const uint8_t a[3], const uint8_t b[3]) {
    auto lum = [](const uint8_t c[3]) {
        auto ch = [](uint8_t v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c[0]) + 0.7152 * ch(c[1]) + 0.0722 * ch(c[2]);
    };
    const double la = lum(a), lb = lum(b);
    return static_cast<float>((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
}

// The window as drawn now: the running scene drawn once more and read back,
// RGBA rows from the bottom, in the window's pixels.
inline std::vector<uint8_t> drawnWindow() {
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize px = director->winSizeInPixels();
    director->drawScene();
    std::vector<uint8_t> rgba(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height) * 4);
    glReadPixels(0, 0, static_cast<GLsizei>(px.width), static_cast<GLsizei>(px.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return rgba;
}

// What some nodes draw: the window drawn with them and with them hidden,
// compared texel by texel inside `box` (window points; the whole window when
// empty). A texel is ink where a channel changes by 16 or more; `drawn` and
// `ground` hold its two colours.
struct Ink {
    std::vector<std::array<uint8_t, 3>> drawn, ground;
    std::vector<std::pair<int, int>> at;  // each texel's window pixel (x, y up)
    CGRect bounds = CGRectZero;           // the ink's rectangle, window points (y up)
    bool empty() const { return drawn.empty(); }
};
inline Ink inkOf(const std::vector<OWNode*>& parts, CGRect box = CGRectZero) {
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize px = director->winSizeInPixels(), win = director->winSize();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    const float k = px.width / win.width;
    if (box.size.width <= 0 || box.size.height <= 0) box = CGRectMake(0, 0, win.width, win.height);
    const std::vector<uint8_t> with = drawnWindow();
    std::vector<bool> shown;
    for (OWNode* n : parts) {
        shown.push_back(n->visible());
        n->setVisible(false);
    }
    const std::vector<uint8_t> without = drawnWindow();
    for (size_t i = 0; i < parts.size(); ++i) parts[i]->setVisible(shown[i]);
    Ink ink;
    const int x0 = std::max(0, static_cast<int>(box.origin.x * k)),
              x1 = std::min(w, static_cast<int>(std::ceil((box.origin.x + box.size.width) * k))),
              y0 = std::max(0, static_cast<int>(box.origin.y * k)),
              y1 = std::min(h, static_cast<int>(std::ceil((box.origin.y + box.size.height) * k)));
    int ix0 = w, ix1 = -1, iy0 = h, iy1 = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(with[i + c]) - int(without[i + c])));
            if (most < 16) continue;
            ink.drawn.push_back({with[i], with[i + 1], with[i + 2]});
            ink.ground.push_back({without[i], without[i + 1], without[i + 2]});
            ink.at.emplace_back(x, y);
            ix0 = std::min(ix0, x), ix1 = std::max(ix1, x), iy0 = std::min(iy0, y), iy1 = std::max(iy1, y);
        }
    if (ix1 >= 0) ink.bounds = CGRectMake(ix0 / k, iy0 / k, (ix1 - ix0 + 1) / k, (iy1 - iy0 + 1) / k);
    return ink;
}

// The air between two drawings: the shortest distance from a texel of one's
// ink to a texel of the other's, in window points (0: they touch or overlap;
// a large number when either drew nothing).
inline float inkAir(const Ink& a, const Ink& b) {
    if (a.empty() || b.empty()) return 1e9f;
    OWDirector* director = OWDirector::sharedDirector();
    const float k = director->winSizeInPixels().width / director->winSize().width;
    long best = -1;
    for (const auto& [ax, ay] : a.at)
        for (const auto& [bx, by] : b.at) {
            const long dx = ax - bx, dy = ay - by, d = dx * dx + dy * dy;
            if (best < 0 || d < best) best = d;
        }
    // Neighbouring texels stand one apart with no air between them.
    return std::max(0.0f, (std::sqrt(static_cast<float>(best)) - 1) / k);
}

// How a number stands out: the contrast that a quarter of its ink reaches
// against what lies behind each texel. A number reads by its strongest part:
// a dark rim round pale digits, or the digits themselves; a faint halo or a
// fill close to the ground's colour does not carry it. 0 without ink.
inline float numberContrast(const Ink& ink) {
    if (ink.empty()) return 0;
    std::vector<float> ratios;
    ratios.reserve(ink.drawn.size());
    for (std::size_t i = 0; i < ink.drawn.size(); ++i) ratios.push_back(contrastRatio(ink.drawn[i].data(), ink.ground[i].data()));
    auto quarter = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 4);
    std::nth_element(ratios.begin(), quarter, ratios.end(), std::greater<float>());
    return *quarter;
}

// A number drawn by `parts` (a label, an outlined number, the sprites of a
// drawn number) stands out from what lies behind it, at least minRatio : 1
// by numberContrast. Draws two frames.
inline void expectNumberContrast(const std::vector<OWNode*>& parts, const std::string& what, float minRatio) {
    const Ink ink = inkOf(parts);
    ASSERT_FALSE(ink.empty()) << what << " draws nothing";
    EXPECT_GE(numberContrast(ink), minRatio) << what << " stands " << numberContrast(ink) << " : 1 from what lies behind it";
}

// The darkest tenth of what a number draws (its rim, or its digits without
// one), as one colour: the median of those texels.
inline std::array<uint8_t, 3> darkestInkOf(OWNode* number) {
    Ink ink = inkOf({number});
    if (ink.empty()) return {0, 0, 0};
    auto luma = [](const std::array<uint8_t, 3>& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; };
    std::sort(ink.drawn.begin(), ink.drawn.end(),
              [&](const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b) { return luma(a) < luma(b); });
    const std::size_t tenth = std::max<std::size_t>(1, ink.drawn.size() / 10);
    std::array<uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> v;
        for (std::size_t i = 0; i < tenth; ++i) v.push_back(ink.drawn[i][c]);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        out[c] = v[v.size() / 2];
    }
    return out;
}

// The numbers of one board drawn in one style: the darkest part of each
// (the rim its digits stand in) of one colour, within 32 of each channel,
// whatever colour each one's digits are.
inline void expectOneNumberStyle(const std::vector<OWNode*>& numbers, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_GE(numbers.size(), 2u);
    for (OWNode* n : numbers) ASSERT_NE(n, nullptr);
    const std::array<uint8_t, 3> first = darkestInkOf(numbers[0]);
    for (size_t i = 1; i < numbers.size(); ++i) {
        const std::array<uint8_t, 3> other = darkestInkOf(numbers[i]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(int(first[c]) - int(other[c])), 32)
                << "number " << i << "'s rim (" << int(other[0]) << ", " << int(other[1]) << ", " << int(other[2])
                << ") against number 0's (" << int(first[0]) << ", " << int(first[1]) << ", " << int(first[2]) << ")";
        }
    }
}

// A number drawn outlined, in the game's number style: inside its ink (the
// texels whose eight neighbours are ink too, past the antialiased edge) a
// light fill and a dark rim, their colours (the lightest and the darkest
// tenth) at least minRatio : 1 apart; a plain number is of one colour.
inline void expectOutlinedNumber(const std::vector<OWNode*>& parts, const std::string& what, float minRatio = 3.0f) {
    const Ink ink = inkOf(parts);
    ASSERT_FALSE(ink.empty()) << what << " draws nothing";
    std::set<std::pair<int, int>> all(ink.at.begin(), ink.at.end());
    std::vector<std::array<uint8_t, 3>> inner;
    for (std::size_t i = 0; i < ink.at.size(); ++i) {
        bool surrounded = true;
        for (int dy = -1; dy <= 1 && surrounded; ++dy)
            for (int dx = -1; dx <= 1 && surrounded; ++dx)
                surrounded = all.count({ink.at[i].first + dx, ink.at[i].second + dy}) > 0;
        if (surrounded) inner.push_back(ink.drawn[i]);
    }
    ASSERT_GE(inner.size(), 20u) << what << " is too thin to hold a fill and a rim";
    auto luma = [](const std::array<uint8_t, 3>& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; };
    std::sort(inner.begin(), inner.end(),
              [&](const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b) { return luma(a) < luma(b); });
    const std::size_t tenth = std::max<std::size_t>(1, inner.size() / 10);
    const std::array<uint8_t, 3> dark = inner[tenth / 2], light = inner[inner.size() - 1 - tenth / 2];
    EXPECT_GE(contrastRatio(light.data(), dark.data()), minRatio)
        << what << " is drawn in one colour: (" << int(light[0]) << ", " << int(light[1]) << ", " << int(light[2])
        << ") to (" << int(dark[0]) << ", " << int(dark[1]) << ", " << int(dark[2]) << ")";
}

// Pieces of one line of words and numbers (each given as the nodes that
// draw it), read from the drawn window: the foot of each piece's ink within
// `tolerance` window points of the first's (letters and digits stand on one
// baseline; a rim under the first piece's foot is what the tolerance allows)
// and every piece at least `margin` points under the window's top.
inline void expectOneLineOfInk(const std::vector<std::vector<OWNode*>>& pieces, float tolerance, float margin,
                               const std::string& what) {
    SCOPED_TRACE(what);
    const float top = OWDirector::sharedDirector()->winSize().height;
    float foot = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Ink ink = inkOf(pieces[i]);
        ASSERT_FALSE(ink.empty()) << "piece " << i << " draws nothing";
        const CGRect r = ink.bounds;
        if (i == 0) foot = r.origin.y;
        EXPECT_NEAR(r.origin.y, foot, tolerance) << "piece " << i << " stands off the line of piece 0";
        EXPECT_LE(r.origin.y + r.size.height, top - margin) << "piece " << i << " reaches the window's top";
    }
}

// Every font label under root stands out from what lies behind it: its
// colour (its letters are white, tinted) against the median colour of the
// drawn window inside its rectangle (the letters cover the lesser part of
// it), at least minRatio : 1 (4.5 for small text); but the texts named in
// `excusedTexts`. Numbers (bitmap-font texts) are held to the same ratio by
// their drawn ink (expectNumberContrast), an outlined number with its
// outline. Draws a frame to read, and two more for each number.
inline void expectTextContrast(OWNode* root, const std::string& where, float minRatio = 4.5f,
                               const std::vector<std::string>& excusedTexts = {}) {
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize px = director->winSizeInPixels(), win = director->winSize();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    const float k = px.width / win.width;
    const std::vector<uint8_t> frame = drawnWindow();
    for (const DrawnText& t : drawnTexts(root)) {
        if (std::find(excusedTexts.begin(), excusedTexts.end(), t.text) != excusedTexts.end()) continue;
        if (dynamic_cast<OWLabelBMFont*>(t.node)) {
            // An outlined number is its label and the outline beside it.
            OWNode* parent = t.node->parent();
            OWNode* number = parent && parent->className() == "DGDigitalWithStroke" ? parent : t.node;
            expectNumberContrast({number}, where + ": \"" + t.text + "\"", minRatio);
            continue;
        }
        auto* label = dynamic_cast<OWLabelTTF*>(t.node);
        if (!label) continue;
        std::vector<uint8_t> channel[3];
        const int x0 = std::max(0, static_cast<int>(t.windowRect.origin.x * k)),
                  x1 = std::min(w, static_cast<int>((t.windowRect.origin.x + t.windowRect.size.width) * k)),
                  y0 = std::max(0, static_cast<int>(t.windowRect.origin.y * k)),
                  y1 = std::min(h, static_cast<int>((t.windowRect.origin.y + t.windowRect.size.height) * k));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) channel[c].push_back(frame[(static_cast<std::size_t>(y) * w + x) * 4 + c]);
        if (channel[0].empty()) continue;
        uint8_t back[3];
        for (int c = 0; c < 3; ++c) {
            auto mid = channel[c].begin() + static_cast<std::ptrdiff_t>(channel[c].size() / 2);
            std::nth_element(channel[c].begin(), mid, channel[c].end());
            back[c] = *mid;
        }
        const owColor3B ink = label->color();
        const uint8_t fore[3] = {ink.r, ink.g, ink.b};
        EXPECT_GE(contrastRatio(fore, back), minRatio)
            << where << ": \"" << t.text << "\" in (" << int(ink.r) << ", " << int(ink.g) << ", " << int(ink.b)
            << ") on (" << int(back[0]) << ", " << int(back[1]) << ", " << int(back[2]) << ")";
    }
}

}  // namespace owtest
