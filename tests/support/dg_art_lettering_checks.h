// Words drawn into the game's art (button labels, titles, tips, the letters
// of icons) as a screen shows them: every visible sprite whose picture is a
// drawn entry of the bundle's manifest, with the capitals of the smallest
// words on it measured in window points (the entry's lettering through the
// sprite's scale and every scale above it). The companion of
// ow_test_screen_checks.h, whose labels are text nodes; this one needs the
// bundle generator (link dg_bundlegen) and the manifest. Also: a word drawn
// straight onto a bar stands out from the bar behind it.
// Header only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DGMenuItemScale.h"
#include "Drawing.h"
#include "Manifest.h"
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

// Every visible sprite under root that shows drawn words.
inline std::vector<DrawnArtWords> drawnArtWords(OWNode* root, const dgb::Manifest& manifest) {
    using namespace screen_checks;
    std::vector<DrawnArtWords> out;
    if (!root) return out;
    // The pictures with words the caches hold now: frames (a sprite shows
    // one when it shows its rectangle of a texture of that name: the same
    // sheet loaded again is another texture object), and whole images.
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
            if (art_checks::wordsOf(e).capHeight > 0) candidates.push_back({f, nullptr, &e});
        } else if (OWTexture2D* t = textures->textureForKey(e.name)) {
            if (art_checks::wordsOf(e).capHeight > 0) candidates.push_back({nullptr, t, &e});
        }
    }
    const CGSize win = OWDirector::sharedDirector()->winSize();
    // A sprite drawn through `frame` (itself, or the scaling button that
    // draws it in its own place, without the sprite's transform).
    auto measure = [&](OWSprite* sprite, OWNode* frame) {
        if (!sprite->texture() || offScreen(worldRect(frame), win)) return;
        for (const Candidate& c : candidates) {
            if (c.frame ? !(c.frame->rect() == sprite->textureRect()) || !sprite->isFrameDisplayed(c.frame)
                        : c.image != sprite->texture())
                continue;
            const art_checks::Words& w = art_checks::wordsOf(*c.entry);
            // Entry points to the sprite's points, then to the window's.
            const float perPoint = sprite->contentSize().height / static_cast<float>(c.entry->height);
            out.push_back({sprite, c.entry->name, w.text, windowLength(frame, static_cast<float>(w.capHeight) * perPoint)});
            return;
        }
    };
    for (const Drawn& d : drawnNodes(root)) {
        if (auto* item = dynamic_cast<DGMenuItemScale*>(d.node)) {
            for (OWNode* image : {item->normalImage(), item->toggleImage()}) {
                auto* sprite = dynamic_cast<OWSprite*>(image);
                if (sprite && sprite->visible() && sprite->opacity() > 0) measure(sprite, item);
            }
        } else if (auto* sprite = dynamic_cast<OWSprite*>(d.node); sprite && shown(sprite)) {
            measure(sprite, sprite);
        }
    }
    return out;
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

}  // namespace owtest
