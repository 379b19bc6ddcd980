/*
 * Turns a level package file into decoded images, checks it against the rules the stage relies on,
 * and draws it for people to inspect. dgDecodePackageFile reads and parses the file, then decrypts
 * copies of the picture and every group image and decodes them to straight RGBA. A failed image is
 * recorded in its own DGDecodedImage rather than failing the call. dgCheckPackage turns that
 * decoded package into errors and notes, and asks dgDrawProblem, for each draw implied by the
 * package's use, whether the random spot choice can always finish. dgRenderPackage needs only a
 * decoded picture and skips images that failed.
 */
#include "DGLevelPackageCheck.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <unordered_set>

#include "OWFileUtils.h"
#include "OWImage.h"

namespace {

// Difficulty of picks 1-5 of Classic and Boss, levels 1-8, and of every
// level of world 2.
const uint8_t kWorld1Rows[8][5] = {
    {1, 1, 1, 1, 1}, {1, 1, 1, 1, 2}, {1, 1, 1, 2, 2}, {1, 1, 2, 2, 2},
    {1, 2, 2, 2, 3}, {2, 2, 2, 3, 3}, {2, 2, 3, 3, 3}, {2, 3, 3, 3, 3},
};
const uint8_t kWorld2Row[5] = {1, 2, 2, 3, 3};

// States the walk of one draw may visit before it gives up.
constexpr size_t kMaxDrawStates = 400000;

// Decrypts a copy, so the package's spans into the read file stay encrypted. Any failure returns
// ok false with the reason in problem and no pixels.
DGDecodedImage decodeCopy(std::span<const uint8_t> enc, const DGAssetKey& key) {
    DGDecodedImage d;
    DGBytes buf(enc.begin(), enc.end());
    if (decryptAssetBytes(buf.data(), buf.size(), key.data()) != 0) {
        d.problem = "does not decrypt with the asset key";
        return d;
    }
    OWImage image;
    if (!image.initWithData(buf.data(), buf.size())) {
        d.problem = "does not decode: " + OWImage::lastError();
        return d;
    }
    d.ok = true;
    d.width = image.width();
    d.height = image.height();
    // Four bytes per pixel, multiplied in size_t so that width times height cannot overflow 32
    // bits.
    d.rgba.resize(static_cast<size_t>(d.width) * d.height * 4);
    // Decoded rows are bytesPerRow() apart: padded to the texture's width.
    for (size_t y = 0; y < d.height; ++y) {
        const uint8_t* src = image.pixels() + y * image.bytesPerRow();
        for (size_t x = 0; x < d.width; ++x) {
            const size_t i = y * d.width + x;
            // With a colour space the source is read as four bytes per pixel. Without one it is
            // one byte per pixel, kept as alpha over black: a source byte of 200 gives (0, 0, 0,
            // 200).
            if (image.hasColorSpace()) {
                std::memcpy(&d.rgba[i * 4], src + x * 4, 4);
                // Images without alpha are made fully opaque so that blending later draws them.
                if (!image.hasAlpha()) d.rgba[i * 4 + 3] = 255;
            } else {
                d.rgba[i * 4] = d.rgba[i * 4 + 1] = d.rgba[i * 4 + 2] = 0;
                d.rgba[i * 4 + 3] = src[x];
            }
        }
    }
    return d;
}

// The position is shown one-based next to the id: index 0 with id 7 gives "group 1 (id 7)".
std::string groupLabel(const DGPackageGroup& g, size_t index) {
    return "group " + std::to_string(index + 1) + " (id " + std::to_string(g.groupId) + ")";
}

} // namespace

// Only a file name at the start or after a slash counts, optionally inside a ZenSpot folder.
// "pack/DG120.dat" gives World2 and "ZenSpot/DG3.dat" gives Zen, while "ZenSpot/DG9.dat",
// "DG0.dat" and any other name give All.
DGPackageUse dgPackageUseForPath(const std::string& path) {
    static const std::regex re(R"((^|/)(ZenSpot/)?DG([0-9]+)\.dat$)");
    std::smatch m;
    if (!std::regex_search(path, m, re)) return DGPackageUse::All;
    // strtol saturates very long digit strings at LONG_MAX, so they also fall through to All.
    long n = std::strtol(m[3].str().c_str(), nullptr, 10);
    if (m[2].matched) return n >= 1 && n <= 8 ? DGPackageUse::Zen : DGPackageUse::All;
    if (n >= 1 && n <= 100) return DGPackageUse::World1;
    if (n >= 101 && n <= 140) return DGPackageUse::World2;
    return DGPackageUse::All;
}

const char* dgPackageUseName(DGPackageUse use) {
    switch (use) {
    case DGPackageUse::World1: return "world1";
    case DGPackageUse::World2: return "world2";
    case DGPackageUse::Zen: return "zen";
    case DGPackageUse::All: return "all";
    }
    // Reached only for a value outside the four enumerators.
    return "all";
}

// out is reset first so that a failed call leaves no earlier data. Only read and parse failures
// return false.
bool dgDecodePackageFile(const std::string& path, const DGAssetKey& key, DGDecodedPackage& out, std::string& error) {
    out = DGDecodedPackage{};
    if (!dgReadFileBytes(path, out.bytes)) {
        error = "cannot read " + path;
        return false;
    }
    DGPackageError perr;
    if (!dgParsePackage(out.bytes, out.package, &perr)) {
        error = perr.describe(path);
        return false;
    }
    // images gets one inner list per group, in group order, so images[g][i] matches
    // package.groups[g].images[i]. The checker and the renderer both index it that way.
    out.picture = decodeCopy(out.package.picture.data, key);
    for (const DGPackageGroup& g : out.package.groups) {
        out.images.emplace_back();
        for (const DGPackageImage& im : g.images) out.images.back().push_back(decodeCopy(im.data, key));
    }
    return true;
}

// A pick with an empty list accepts any difficulty.
std::vector<DGSpotDraw> dgSpotDrawsFor(DGPackageUse use) {
    std::vector<DGSpotDraw> draws;
    auto row = [](const std::string& name, const uint8_t* r) {
        DGSpotDraw d{name, {}};
        for (int i = 0; i < 5; ++i) d.picks.push_back({r[i]});
        return d;
    };
    const bool w1 = use == DGPackageUse::World1 || use == DGPackageUse::All;
    if (w1) {
        for (int l = 0; l < 8; ++l) draws.push_back(row("Classic and Boss level " + std::to_string(l + 1), kWorld1Rows[l]));
        // Endless has five picks, each accepting difficulty 1, 2 or 3.
        draws.push_back({"Endless", std::vector<std::vector<uint8_t>>(5, {1, 2, 3})});
        // A single pick of difficulty 1.
        draws.push_back({"Time Bomb, Time Spot and two-player", {{1}}});
    }
    if (use == DGPackageUse::World2 || use == DGPackageUse::All) draws.push_back(row("Classic levels 9-16", kWorld2Row));
    if (use == DGPackageUse::Zen || use == DGPackageUse::All)
        draws.push_back({"Zen", std::vector<std::vector<uint8_t>>(10, std::vector<uint8_t>{})});
    return draws;
}

std::string dgDrawProblem(const std::vector<DGPackageGroup>& groups, const DGSpotDraw& draw) {
    const size_t n = groups.size();
    // An empty package can never finish a draw. More than 255 groups would not fit the 256-bit
    // sets used below.
    if (n == 0) return "the package has no spots";
    if (n > 255) return "more than 255 spots";
    auto accepts = [&](size_t pick, uint8_t difficulty) {
        const auto& allowed = draw.picks[pick];
        return allowed.empty() || std::find(allowed.begin(), allowed.end(), difficulty) != allowed.end();
    };
    // Spots that name no other are never refused: more of them than picks
    // already made means one is always left.
    bool trivial = true;
    // Pick c (zero-based) comes after c spots are taken, so c + 1 free accepting spots guarantee
    // that one is left. Five difficulty-1 picks over three free difficulty-1 spots fail at c = 3
    // and fall through to the full walk.
    for (size_t c = 0; c < draw.picks.size() && trivial; ++c) {
        size_t free = 0;
        for (const auto& g : groups)
            if (g.exclusiveWith == 0 && accepts(c, g.difficulty)) ++free;
        trivial = free > c;
    }
    if (trivial) return {};

    // Walk every set of chosen spots the draw can reach. blockers[i]: the
    // spots whose id spot i's exclusiveWith names.
    using Set = std::bitset<256>;
    // Blocking is one-way. Spot i is refused once a spot it names is chosen, and a spot that names
    // nothing is never blocked. If several groups share the named id, all of them block.
    std::vector<Set> blockers(n);
    for (size_t i = 0; i < n; ++i)
        if (groups[i].exclusiveWith != 0)
            for (size_t j = 0; j < n; ++j)
                if (groups[j].groupId == groups[i].exclusiveWith) blockers[i].set(j);
    // Depth-first over sets of chosen spots rather than over orders. The next pick's index is the
    // set's size, so orders reaching the same set share one state, and seen keeps each set from
    // being pushed twice.
    std::unordered_set<Set> seen;
    std::vector<Set> stack{Set{}};
    seen.insert(Set{});
    while (!stack.empty()) {
        Set chosen = stack.back();
        stack.pop_back();
        size_t c = chosen.count();
        // A set as large as the draw means this path finished the draw.
        if (c >= draw.picks.size()) continue;
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            if (chosen[i] || !accepts(c, groups[i].difficulty)) continue;
            if ((chosen & blockers[i]).any()) continue;
            any = true;
            Set next = chosen;
            next.set(i);
            if (seen.insert(next).second) {
                // The walk stops at kMaxDrawStates sets and reports that as a problem instead of
                // passing the package.
                if (seen.size() > kMaxDrawStates) return "too many exclusive spots to check every order of the draw";
                stack.push_back(next);
            }
        }
        // No spot fits pick c after this set, so the random draw would retry forever. A message
        // might read "pick 3 (difficulty 1 or 2) finds no spot after choosing ids {4, 9}", with
        // ids in group order.
        if (!any) {
            std::string ids;
            for (size_t j = 0; j < n; ++j)
                if (chosen[j]) ids += (ids.empty() ? "" : ", ") + std::to_string(groups[j].groupId);
            std::string want;
            for (uint8_t d : draw.picks[c]) want += (want.empty() ? "" : " or ") + std::to_string(d);
            return "pick " + std::to_string(c + 1) + " (difficulty " + (want.empty() ? "any" : want) +
                   ") finds no spot after choosing ids {" + ids + "}";
        }
    }
    // Every reachable set either completed the draw or offered a next spot.
    return {};
}

// Only errors make the report fail; notes do not. Checks are not cut short, so one package can
// collect many errors.
DGCheckReport dgCheckPackage(const DGDecodedPackage& p, DGPackageUse use) {
    DGCheckReport r;
    const auto& groups = p.package.groups;
    if (!p.picture.ok) r.errors.push_back("picture \"" + p.package.picture.name + "\" " + p.picture.problem);
    else if (p.picture.width != kDGPictureWidth || p.picture.height != kDGPictureHeight)
        r.errors.push_back("picture is " + std::to_string(p.picture.width) + " x " + std::to_string(p.picture.height) +
                           ", not 485 x 655");
    if (groups.empty()) r.errors.push_back("no spot groups");

    // Maps each id to its first group, and a later duplicate is reported against that first group.
    std::map<uint16_t, size_t> ids;
    for (size_t g = 0; g < groups.size(); ++g) {
        auto [it, fresh] = ids.emplace(groups[g].groupId, g);
        if (!fresh) r.errors.push_back(groupLabel(groups[g], g) + " repeats the id of group " + std::to_string(it->second + 1));
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const DGPackageGroup& grp = groups[g];
        const std::string label = groupLabel(grp, g);
        if (grp.exclusiveWith != 0) {
            // Names are looked up among all ids, including those of later groups, because ids was
            // filled completely first.
            if (!ids.count(grp.exclusiveWith))
                r.errors.push_back(label + " is exclusive with id " + std::to_string(grp.exclusiveWith) +
                                   ", which no group has");
            else if (grp.exclusiveWith == grp.groupId)
                r.errors.push_back(label + " is exclusive with itself");
        }
        if (grp.images.empty()) r.errors.push_back(label + " has no image");
        else if (grp.kind != 0 && grp.images.size() < 2)
            r.errors.push_back(label + " is of kind " + std::to_string(grp.kind) + " but has only one image");
        // This is only a note: dgDrawProblem still counts such a group, and Zen picks accept any
        // difficulty.
        if (grp.difficulty < 1 || grp.difficulty > 3)
            r.notes.push_back(label + " has difficulty " + std::to_string(grp.difficulty) +
                              "; no draw asks for it outside Zen");
        for (size_t i = 0; i < grp.images.size(); ++i) {
            const DGPackageImage& im = grp.images[i];
            // Relies on images[g] having one entry per image, as dgDecodePackageFile builds it.
            const DGDecodedImage& d = p.images[g][i];
            const std::string what = label + " image \"" + im.name + "\"";
            if (!d.ok) {
                r.errors.push_back(what + " " + d.problem);
                continue;
            }
            // Bounds use the decoded size, which is why images that failed to decode were skipped
            // above. NaN or infinite coordinates fail. For example, x 400 with width 100 ends at
            // 500, past 485.
            if (!std::isfinite(im.x) || !std::isfinite(im.y) || im.x < 0 || im.y < 0 ||
                im.x + static_cast<float>(d.width) > kDGPictureWidth ||
                im.y + static_cast<float>(d.height) > kDGPictureHeight) {
                char buf[160];
                // snprintf truncates to the buffer; %g prints the float coordinates promoted to
                // double.
                std::snprintf(buf, sizeof buf, " at (%g, %g), %u x %u, is not inside the 485 x 655 picture", im.x, im.y,
                              d.width, d.height);
                r.errors.push_back(what + buf);
            }
        }
    }
    for (const DGSpotDraw& draw : dgSpotDrawsFor(use)) {
        std::string problem = dgDrawProblem(groups, draw);
        if (!problem.empty()) r.errors.push_back(draw.name + ": " + problem);
    }
    return r;
}

// ---------------------------------------------------------------- rendering

namespace {

// 3 x 5 digits, one row of three bits per entry, top row first.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Draws into a caller's RGBA buffer of w x h pixels and clips every write, so shapes may run past
// the edges.
struct Canvas {
    uint32_t w, h;
    std::vector<uint8_t>& px;
    void put(int x, int y, const uint8_t c[3]) {
        if (x < 0 || y < 0 || x >= static_cast<int>(w) || y >= static_cast<int>(h)) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
    // Straight-alpha "over" of an image with its top-left corner at (x, y).
    void blend(const DGDecodedImage& im, int x, int y) {
        for (uint32_t j = 0; j < im.height; ++j)
            for (uint32_t i = 0; i < im.width; ++i) {
                int cx = x + static_cast<int>(i), cy = y + static_cast<int>(j);
                if (cx < 0 || cy < 0 || cx >= static_cast<int>(w) || cy >= static_cast<int>(h)) continue;
                const uint8_t* s = &im.rgba[(static_cast<size_t>(j) * im.width + i) * 4];
                uint8_t* d = &px[(static_cast<size_t>(cy) * w + cx) * 4];
                // Rounded integer blend. Source 255 at alpha 128 over 40 gives (255*128 + 40*127 +
                // 127) / 255 = 148.
                for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * s[3] + d[k] * (255 - s[3]) + 127) / 255);
                d[3] = 255;
            }
    }
    // Two pixels of colour with a dark pixel outside, visible on any picture.
    void rect(int x0, int y0, int x1, int y1, const uint8_t c[3]) {
        static const uint8_t dark[3] = {0, 0, 0};
        // Passes t 0 and 1 draw the colour and pass 2 draws the dark ring, each one pixel further
        // out.
        for (int t = 0; t < 3; ++t) {
            const uint8_t* k = t < 2 ? c : dark;
            for (int x = x0 - t; x <= x1 + t; ++x) put(x, y0 - t, k), put(x, y1 + t, k);
            for (int y = y0 - t; y <= y1 + t; ++y) put(x0 - t, y, k), put(x1 + t, y, k);
        }
    }
    // Digits twice their size on a dark box.
    void number(unsigned v, int x, int y, const uint8_t c[3]) {
        static const uint8_t dark[3] = {0, 0, 0};
        // Each digit cell is 8 pixels wide: 6 for the doubled glyph and 2 of space. The dark box
        // covers 12 rows, starting at y - 1.
        std::string s = std::to_string(v);
        for (int j = -1; j < 11; ++j)
            for (int i = -1; i < static_cast<int>(s.size()) * 8; ++i) put(x + i, y + j, dark);
        for (char ch : s) {
            const uint8_t* g = kDigits[ch - '0'];
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (g[row] & (4 >> col))
                        for (int k = 0; k < 4; ++k) put(x + col * 2 + k % 2, y + row * 2 + k / 2, c);
            x += 8;
        }
    }
};

} // namespace

// Fails only when the picture did not decode. A 485 x 655 picture gives a 982 x 655 output: two
// copies 12 pixels apart.
bool dgRenderPackage(const DGDecodedPackage& p, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba,
                     std::string& error) {
    if (!p.picture.ok) {
        error = "the picture " + p.picture.problem;
        return false;
    }
    const int gap = 12;
    const int pw = static_cast<int>(p.picture.width), ph = static_cast<int>(p.picture.height);
    width = static_cast<uint32_t>(pw * 2 + gap);
    height = static_cast<uint32_t>(ph);
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // Every pixel starts as opaque grey 40, so the gap between the copies shows.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 40, rgba[i + 3] = 255;
    Canvas canvas{width, height, rgba};
    const int origin[2] = {0, pw + gap};
    for (int side = 0; side < 2; ++side) canvas.blend(p.picture, origin[side], 0);

    static const uint8_t colours[4][3] = {{230, 0, 230}, {0, 220, 0}, {255, 150, 0}, {240, 0, 0}};
    // Picture coordinates have y upward from the bottom-left corner.
    auto top = [&](const DGPackageImage& im, const DGDecodedImage& d) {
        // Flips y. With picture height 655, image y 300 and height 50, the image's top row lands
        // at 655 - 300 - 50 = 305.
        return static_cast<int>(std::lround(static_cast<float>(ph) - im.y - static_cast<float>(d.height)));
    };
    const auto& groups = p.package.groups;
    for (size_t g = 0; g < groups.size(); ++g) {
        const DGPackageGroup& grp = groups[g];
        for (int side = 0; side < 2; ++side) {
            // The left copy shows image 0 and the right copy shows image 1.
            size_t which = side == 0 ? 0 : 1;
            if (side == 1 && grp.kind == 0) continue;  // present on one picture only
            // A group with one image, or whose image failed to decode, draws nothing on that side.
            if (which < grp.images.size() && p.images[g][which].ok) {
                const DGPackageImage& im = grp.images[which];
                canvas.blend(p.images[g][which], origin[side] + static_cast<int>(std::lround(im.x)),
                             top(im, p.images[g][which]));
            }
        }
    }
    // Outlines after every image, so none hides another's.
    for (size_t g = 0; g < groups.size(); ++g) {
        const DGPackageGroup& grp = groups[g];
        // Bounding box over the group's decoded images. If none decoded it stays inverted and the
        // group is skipped below.
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (size_t i = 0; i < grp.images.size(); ++i) {
            if (!p.images[g][i].ok) continue;
            const DGDecodedImage& d = p.images[g][i];
            int x = static_cast<int>(std::lround(grp.images[i].x)), y = top(grp.images[i], d);
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x + static_cast<int>(d.width) - 1), y1 = std::max(y1, y + static_cast<int>(d.height) - 1);
        }
        if (x0 > x1) continue;
        // A difficulty outside 1-3 uses colour 0.
        const uint8_t* c = colours[grp.difficulty >= 1 && grp.difficulty <= 3 ? grp.difficulty : 0];
        for (int side = 0; side < 2; ++side) {
            canvas.rect(origin[side] + x0 - 2, y0 - 2, origin[side] + x1 + 2, y1 + 2, c);
            // The label goes 17 pixels above the box, or 7 below it when above would start past
            // the canvas top.
            canvas.number(grp.groupId, origin[side] + x0, y0 - 17 < 0 ? y1 + 7 : y0 - 17, c);
        }
    }
    return true;
}
