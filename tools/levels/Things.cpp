// The things of the scenes: their sizes, what a change may alter, their
// natural colours and the routine that draws each.
#include <algorithm>
#include <cmath>
#include <map>

#include "ArtStyle.h"
#include "Scene.h"

namespace dgl {

namespace {

// Every angle in the drawers is in radians. Cairo measures them from +x toward +y, and +y points
// down here, so an arc from kPi to 2 * kPi is the upper half of a circle.
constexpr double kPi = 3.14159265358979323846;

// One row per Thing, used by itemBox for its extent and by thingInfo for what a change may alter.
// Widths and heights are in units of the item's size s, so a thing at s = 0.5 takes half as many
// pixels.
struct Shape {
    const char* name;
    // Measured from the bottom-centre anchor out to each side. Height is measured from the anchor
    // upward.
    double halfWidth;  // in units of s
    double height;
    ThingInfo info;
};

// name, half width, height (units of s), {colours, parts, flips}
const Shape kShapes[] = {
    {"cloud", 40, 30, {0, 1, false}},
    {"sun", 28, 56, {0, 1, false}},
    {"moon", 22, 44, {0, 1, true}},
    {"star", 10, 20, {1, 0, false}},
    {"bird", 12, 14, {1, 0, true}},
    {"kite", 16, 62, {2, 1, false}},
    {"balloon", 12, 44, {1, 1, false}},
    {"rainbow", 70, 70, {0, 1, false}},
    {"round tree", 36, 100, {2, 3, false}},
    {"pine", 24, 96, {1, 1, false}},
    {"bush", 30, 34, {2, 1, false}},
    {"house", 40, 100, {3, 15, false}},
    {"barn", 42, 74, {2, 3, false}},
    {"windmill", 36, 102, {2, 1, true}},
    {"well", 22, 56, {1, 3, false}},
    {"fence", 42, 26, {1, 31, false}},
    {"flower", 10, 28, {2, 1, false}},
    {"mushroom", 11, 20, {1, 1, false}},
    {"rock", 20, 28, {1, 1, false}},
    {"sheep", 24, 30, {1, 1, true}},
    {"cow", 30, 40, {1, 3, true}},
    {"duck", 15, 20, {1, 1, true}},
    {"boat", 28, 50, {2, 3, false}},
    {"mailbox", 17, 36, {1, 1, false}},
    {"bucket", 10, 18, {1, 1, false}},
    {"scarecrow", 22, 66, {2, 1, false}},
    {"haystack", 26, 36, {0, 1, false}},
    {"pumpkin", 13, 22, {1, 1, false}},
    {"lamp", 10, 70, {1, 1, false}},
    {"signpost", 22, 50, {1, 1, true}},
    {"castle", 50, 118, {2, 7, false}},
    {"crystal", 15, 38, {1, 1, false}},
    {"magic tree", 36, 96, {2, 1, false}},
    {"lantern", 14, 48, {1, 1, false}},
    {"toadstool", 28, 62, {2, 7, false}},
    {"butterfly", 11, 14, {1, 0, true}},
    {"lily pad", 18, 16, {2, 1, false}},
    {"koi", 17, 12, {1, 0, true}},
    {"bamboo", 18, 112, {1, 1, false}},
    {"stone lantern", 14, 52, {1, 1, false}},
    {"bridge", 60, 44, {1, 1, false}},
    {"cherry tree", 40, 96, {2, 1, false}},
    {"stones", 22, 18, {1, 1, false}},
    {"lotus", 13, 18, {1, 0, false}},
    {"stall", 34, 64, {2, 3, false}},
    {"reeds", 14, 40, {0, 1, false}},
    {"basket", 13, 20, {2, 1, false}},
    {"maple", 36, 96, {1, 1, false}},
    {"sky lantern", 10, 26, {1, 0, false}},
};
// shapeOf indexes this table by the enum's value, so the rows must follow the order of Thing. The
// check only catches a row count that differs from Thing::Count, not two rows in the wrong order.
// Example: Thing::Sun has value 1 and reads the "sun" row.
static_assert(sizeof kShapes / sizeof kShapes[0] == static_cast<size_t>(Thing::Count));

// Only values below Thing::Count index a row.
const Shape& shapeOf(Thing t) { return kShapes[static_cast<int>(t)]; }

// Natural colours per thing and slot: leaves are greens or autumn colours,
// stone is grey or sandy, animals wear their coats, painted things a
// painter's colours. The first slots are the ones a recolour may change.
const std::map<Thing, std::vector<std::vector<uint32_t>>>& palettes() {
    // Built once, on the first call, so the vectors that naturalColours returns by reference stay
    // valid for the whole run. The outer vector is indexed by colour slot and the inner one holds
    // hex colours.
    static const std::map<Thing, std::vector<std::vector<uint32_t>>> p = {
        {Thing::Cloud, {{0xFFFFFF, 0xF4F8FF, 0xFBF1F6}}},
        {Thing::Sun, {{0xFFD23A, 0xFFC12E, 0xFFDB5C}}},
        {Thing::Moon, {{0xFFF3B0, 0xF8F0D0}}},
        {Thing::Star, {{0xFFE66B, 0xFFFFFF, 0xFFB0D8, 0x9AE0FF}}},
        {Thing::Bird, {{0x2E3A4A, 0xC8412E, 0x3A6EB8, 0xF2C531}}},
        {Thing::Kite, {{0xE84545, 0x3A86E8, 0xF2B632, 0x9A55D6, 0x36B37E}, {0xFFFFFF, 0xFFD84D, 0x57C6F0, 0x2E3A4A}}},
        {Thing::Balloon, {{0xE84545, 0x3A86E8, 0xF2B632, 0x9A55D6, 0x36B37E, 0xF27AC0}}},
        {Thing::Rainbow, {{0xFFFFFF}}},
        {Thing::RoundTree, {{0x4CA43A, 0x5CB848, 0x3F9444, 0x6DBE45, 0xE8A23A, 0xD8642E, 0xC9B43A},
                            {0xE2362F, 0xF5A623, 0xF2D12E, 0xA8D44A}}},
        {Thing::Pine, {{0x2F7F4A, 0x3A8A3E, 0x2C6E4F, 0x4E9A5A}}},
        {Thing::Bush, {{0x4B9A3C, 0x5DAE45, 0x3F8A48, 0x7AA83A}, {0xD8334A, 0x4162D8, 0xF08A24, 0xFFFFFF, 0xF27AC0}}},
        {Thing::House, {{0xF5E1B8, 0xF2C6A0, 0xE8E8E0, 0xBFD9F2, 0xF7D2DE, 0xF0E08C},
                        {0xC8412E, 0x8B4A2B, 0x3E6EB8, 0x5C8A3A, 0x6A6A78},
                        {0x7A4A2A, 0x2E6FB5, 0x3E8E41, 0xB83A3A}}},
        {Thing::Barn, {{0xC23B2E, 0xB5502F, 0x9C3A3A, 0x8B5A2B}, {0x5A4A42, 0x7A6A5A, 0x3A3A48}}},
        {Thing::Windmill, {{0xF0E2C6, 0xE8D0B0, 0xD8D0C8}, {0xF7F3EA, 0xE0C48A, 0xC8412E}}},
        {Thing::Well, {{0xB0473A, 0x6A4A3A, 0x3E6EB8, 0x5C8A3A}}},
        {Thing::Fence, {{0xE9D7B6, 0xC79A62, 0xFFFFFF, 0x8B5A2B}}},
        {Thing::Flower, {{0xF25A5A, 0xF2D23A, 0xFFFFFF, 0xE87AE0, 0x6A8CF2, 0xF08A24}, {0xF5C542, 0xF08A24, 0x8B5A2B}}},
        {Thing::Mushroom, {{0xE0362F, 0xC9702F, 0xD8B07A, 0x8B5A2B}}},
        {Thing::Rock, {{0x9A9AA0, 0x8C857A, 0xA8A49C, 0xB8A890, 0x6E6A66}}},
        {Thing::Sheep, {{0xFFFFFF, 0xF5F0E6, 0x3A3A48, 0xC8A880}}},
        {Thing::Cow, {{0x3A2E2A, 0x7A4A2A, 0xC08040}}},
        {Thing::Duck, {{0xFFE14D, 0xFFFFFF, 0x8B5A2B, 0xF5F0E6}}},
        {Thing::Boat, {{0xB5502F, 0x3A6EB8, 0xE8E0D0, 0x3E8E41, 0xC8412E}, {0xFFFFFF, 0xF2D23A, 0xE86A4A, 0x57C6F0}}},
        {Thing::Mailbox, {{0x3A6EB8, 0xD83A3A, 0x3E8E41, 0x3A3A48}}},
        {Thing::Bucket, {{0x8A9AAA, 0xD83A3A, 0x3A86E8, 0x8B5A2B}}},
        {Thing::Scarecrow, {{0x3A6EB8, 0xC8412E, 0x6A9A3A, 0xD8A040}, {0x8B5A2B, 0x3A3A3A, 0xE8C45A}}},
        {Thing::Haystack, {{0xE8C45A, 0xDDB04A}}},
        {Thing::Pumpkin, {{0xF08A24, 0xE8761A, 0xF2D23A, 0x8AB84A, 0xF5F0E0}}},
        {Thing::Lamp, {{0x3A3A48, 0x2E5A3A, 0x8B5A2B}}},
        {Thing::Signpost, {{0xD9B27A, 0xC79A62, 0x8B5A2B, 0xF5E1B8}}},
        {Thing::Castle, {{0xE8DDF2, 0xF2E6DA, 0xDCE6F2, 0xD8D0C8}, {0x9A55D6, 0x3A6EE8, 0xE0508A, 0xC8412E}}},
        {Thing::Crystal, {{0x7AD9F2, 0xB07AF2, 0xF27AC0, 0x7AF2B6, 0xF2E07A}}},
        {Thing::MagicTree, {{0xF29AD2, 0xB79AF2, 0x8AD9E0, 0xF2B28A}, {0xFFF07A, 0xFFFFFF, 0x7AF2F2}}},
        {Thing::Lantern, {{0xFFD86B, 0xFF9AD0, 0x9AF2FF, 0xFF8A4A, 0xE84545}}},
        {Thing::Toadstool, {{0xE0362F, 0x9A55D6, 0x3A86E8, 0xF08A24}, {0x7A4A2A, 0x3E8E41, 0xF2D23A}}},
        {Thing::Butterfly, {{0xF27AC0, 0x7AB6F2, 0xF2C53A, 0xB07AF2, 0xF08A24}}},
        {Thing::LilyPad, {{0x4E9A3E, 0x5FAE4A, 0x3F8A48, 0x6A9A3A}, {0xF7B6D2, 0xFFFFFF, 0xF27AAE}}},
        {Thing::Koi, {{0xF28A2E, 0xE8452E, 0xF5F0E6, 0xF2C53A}}},
        {Thing::Bamboo, {{0x7AB648, 0x5E9E3C, 0xA8B848}}},
        {Thing::StoneLantern, {{0xA8A49C, 0x9A968E, 0x8C8A80}}},
        {Thing::Bridge, {{0xC8412E, 0xB5502F, 0x8B5A2B, 0x8A8A80}}},
        {Thing::CherryTree, {{0xF7B6D2, 0xF5C6DC, 0xFFFFFF, 0xF27AAE}, {0xF27AAE, 0xFFD6E8, 0xFFFFFF}}},
        {Thing::Stones, {{0x9A9AA0, 0xB0AAA0, 0x7A7670}}},
        {Thing::Lotus, {{0xF7A6C8, 0xFFFFFF, 0xF5D0E0, 0xF27AAE}}},
        {Thing::Stall, {{0xC8412E, 0x3A6EB8, 0x3E8E41, 0xF2B632}, {0xF08A24, 0xE2362F, 0xA8D44A, 0x9A55D6}}},
        {Thing::Reeds, {{0x6A9A3A, 0x7AA84A}}},
        {Thing::Basket, {{0x8B5A2B, 0xC79A62, 0xD8B07A}, {0xE2362F, 0xF5A623, 0xA8D44A, 0x9A55D6}}},
        {Thing::Maple, {{0xD8342E, 0xE8622E, 0xF0A030, 0xC83A5A, 0x6DBE45}}},
        {Thing::SkyLantern, {{0xFFB84A, 0xFF8A4A, 0xFFD86B, 0xFF9AD0}}},
    };
    return p;
}

// Alpha defaults to opaque. This only sets the source, so the next fill or stroke uses it.
void setColour(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// The outline of a colour: darker, warmed toward the art's ink.
Rgb inkOf(Rgb c) {
    const auto& ink = dgb::art::pal::ink;
    // Halves the colour with shade(c, 0.5), then mixes it toward the ink with t = 0.35. An outline
    // thus follows the hue of its fill instead of being one flat colour.
    return mix(shade(c, 0.5), Rgb{ink.r, ink.g, ink.b}, 0.35);
}

// Fills the current path with the colour and outlines it: the cartoon look
// of the game's sprites.
void paint(cairo_t* cr, Rgb c, double lineWidth) {
    setColour(cr, c);
    // The path is kept so the same path can be stroked. The stroke comes after the fill, so the
    // whole line width shows, half inside the shape and half outside. Both calls consume the path.
    cairo_fill_preserve(cr);
    setColour(cr, inkOf(c));
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

// One shape with one outline however many pieces its path has: the outline
// is stroked first at twice the width and the fill covers its inner half,
// so where pieces overlap no line shows inside.
void paintMerged(cairo_t* cr, Rgb c, double lineWidth) {
    setColour(cr, inkOf(c));
    cairo_set_line_width(cr, lineWidth * 2);
    // The fill then hides the inner half of this doubled stroke. That leaves an outline lineWidth
    // wide lying wholly outside the shape, where paint's outline lies half outside and half
    // inside.
    cairo_stroke_preserve(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

// Fills and clears the path with no outline. The alpha is used for glazes such as highlights,
// glows and shadows.
void fillOnly(cairo_t* cr, Rgb c, double a = 1) {
    setColour(cr, c, a);
    cairo_fill(cr);
}

// Ellipses come from the art's shapes (an empty one draws nothing).
using dgb::art::ellipse;

void circle(cairo_t* cr, double cx, double cy, double r) {
    // Without the new sub-path, cairo_arc would draw a line from the current point to the circle's
    // start. With it, several circles can be gathered in one path and painted together, as a
    // flower's petals are.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

// cairo_rectangle starts its own closed sub-path, so rectangles can be batched into one path, as
// legs and posts are.
void rect(cairo_t* cr, double x, double y, double w, double h) { cairo_rectangle(cr, x, y, w, h); }

// Reads x, y pairs: the first pair starts a sub-path, each later pair adds a line, and close_path
// joins back to the start. A trailing odd value is ignored. The list must hold at least one pair,
// because p[0] and p[1] are read without a check.
void poly(cairo_t* cr, std::initializer_list<double> xy) {
    auto p = xy.begin();
    cairo_move_to(cr, p[0], p[1]);
    for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
    cairo_close_path(cr);
}

// A scalloped outline round an ellipse: `lobes` bumps of height `bump`
// (a fraction of the radius), turned by `phase`; below `flat` (when set)
// the outline runs straight, as a cloud's base does. One closed path.
void blob(cairo_t* cr, double cx, double cy, double rx, double ry, int lobes, double bump, double phase,
          double flat = 1e9) {
    // Each lobe gets 8 segments, so there are n = lobes * 8 steps round the ellipse. i runs to n
    // inclusive, so the last point lands on the first angle again.
    const int per = 8;
    const int n = lobes * per;
    for (int i = 0; i <= n; ++i) {
        double u = static_cast<double>(i % per) / per;
        // u is the position within the current lobe, from 0 to 7/8, and lift traces a half circle
        // over it: 0 at u = 0 and bump at u = 0.5. Example, bump 0.32: at u = 0.5 the point lies
        // at 1.32 times the radius; at u = 0.25, lift = 0.32 * sqrt(0.75), about 0.28.
        double lift = bump * std::sqrt(std::max(0.0, 1 - (2 * u - 1) * (2 * u - 1)));
        // phase turns where the lobes begin. With y downward, a = 0 points right and a growing
        // angle moves downward first.
        double a = phase + 2 * kPi * i / n;
        double x = cx + rx * (1 + lift) * std::cos(a), y = cy + ry * (1 + lift) * std::sin(a);
        // y grows downward, so taking the min keeps every point at or above the line y = flat.
        // Lobes that would hang below it are pressed onto it, which gives a straight base. The
        // default of 1e9 never clamps.
        y = std::min(y, flat);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Light from the upper left: a paler patch inside the top of a shape and a
// darker one low on the other side, both clipped to the shape's path.
void lightInside(cairo_t* cr, Rgb c, double cx, double cy, double rx, double ry) {
    // The clip uses and clears the current path, so the caller must have the shape's path set.
    // This is why the tree and bush drawers trace their outline a second time before calling here.
    // The restore drops the clip again.
    cairo_save(cr);
    cairo_clip(cr);
    // The highlight sits up and left of the centre, lightened by 1.18 at alpha 0.55. The shadow
    // sits down and right, darkened to 0.86 at alpha 0.5.
    ellipse(cr, cx - rx * 0.25, cy - ry * 0.3, rx * 0.6, ry * 0.5);
    fillOnly(cr, shade(c, 1.18), 0.55);
    ellipse(cr, cx + rx * 0.35, cy + ry * 0.55, rx * 0.8, ry * 0.45);
    fillOnly(cr, shade(c, 0.86), 0.5);
    cairo_restore(cr);
}

// Fixed colours in the same 0-1 channels as Rgb. They serve trunks, eyes, posts and other pieces
// that have no colour slot, so a recolour never changes them.
const Rgb kWhite{1, 1, 1}, kDark{0.18, 0.14, 0.12}, kBrown{0.55, 0.36, 0.2}, kWood{0.72, 0.52, 0.3},
    kYellow{1, 0.84, 0.2}, kOrange{0.96, 0.55, 0.15}, kGrey{0.6, 0.6, 0.62};

// Tests one bit of the item's parts. Item's default of ~0u has every part present. A cleared bit
// makes the drawer skip that part.
bool has(const Item& it, int bit) { return (it.parts >> bit) & 1u; }

}  // namespace

// A plain lookup in the shape table, as is thingInfo below.
const char* thingName(Thing t) { return shapeOf(t).name; }

ThingInfo thingInfo(Thing t) { return shapeOf(t).info; }

const std::vector<uint32_t>& naturalColours(Thing t, int slot) {
    static const std::vector<uint32_t> none;
    auto it = palettes().find(t);
    // A kind missing from palettes(), or a slot beyond its rows, gets the shared empty vector, so
    // callers need only test empty(). Example: Rainbow has one row, so slot 1 returns the empty
    // vector.
    if (it == palettes().end() || slot < 0 || slot >= static_cast<int>(it->second.size())) return none;
    return it->second[slot];
}

// Takes the shape's table extent round the bottom-centre anchor and adds a pad of 3 + 2s pixels
// for outlines and bumps; the sun gets 4s more. Example: a round tree at (100, 300) with s = 1 has
// a pad of 5, giving x from 59 to 141 and y from 195 to 307.
Box itemBox(const Item& it) {
    const Shape& sh = shapeOf(it.type);
    double pad = 3 + 2 * it.s;
    if (it.type == Thing::Sun) pad += 4 * it.s;
    // Below the anchor only the pad plus 2 pixels are allowed, because every drawer builds upward
    // from y = 0.
    return {it.x - sh.halfWidth * it.s - pad, it.y - sh.height * it.s - pad, it.x + sh.halfWidth * it.s + pad,
            it.y + pad + 2};
}

// k indexes it.c directly, so it must be a slot from 0 to 2.
Rgb otherColour(const Item& it, int k, Rng& rng) {
    const Rgb now = it.c[k];
    const auto& palette = naturalColours(it.type, k);
    Rgb best = now;
    double bestScore = -1;
    // With no natural colours for the slot, the current colour comes back unchanged.
    if (palette.empty()) return best;
    const int count = static_cast<int>(palette.size());
    // The walk starts at a random index and wraps round, visiting each entry once. Which of
    // several far-enough colours wins therefore depends on the rng.
    int start = rng.below(count);
    for (int i = 0; i < count; ++i) {
        Rgb c = rgb(palette[(start + i) % count]);
        // The distance is the sum of the channel differences. The first entry over 0.9 is taken at
        // once; otherwise the farthest one seen wins. Example: now (0.2, 0.6, 0.2) and a candidate
        // (0.9, 0.3, 0.2) give 0.7 + 0.3 + 0 = 1.0, which is returned immediately.
        double d = std::abs(c.r - now.r) + std::abs(c.g - now.g) + std::abs(c.b - now.b);
        if (d > 0.9) return c;
        // bestScore starts at -1, so even a candidate equal to the current colour (distance 0) is
        // kept. A palette that holds only the current colour therefore returns that colour.
        if (d > bestScore) bestScore = d, best = c;
    }
    return best;
}

// Each drawer works in a frame where (0, 0) is the item's anchor (bottom
// centre), one unit is s pixels and x is mirrored when the item faces left.
void drawThing(cairo_t* cr, const Item& it) {
    // Widths are given in the item's units, and dividing by s keeps every outline 1.6 pixels wide
    // once the frame is scaled by s. Example: s = 0.5 gives lw = 3.2 units, drawn as 1.6 pixels. s
    // must not be zero.
    const double lw = 1.6 / it.s;
    const Rgb c0 = it.c[0], c1 = it.c[1], c2 = it.c[2];
    // Each case builds its paths from the back of the thing to the front, because each fill covers
    // what came before. Parts that sit behind, such as a chimney, a string or a trunk, are drawn
    // first.
    switch (it.type) {
    case Thing::Cloud: {
        // Puffy, long or small: one scalloped outline with a flat base.
        const double rx = it.variant == 1 ? 38 : it.variant == 2 ? 20 : 28;
        // Variant 0 is puffy (28 by 13, 8 lobes), variant 1 long (38 by 9, 11 lobes) and variant 2
        // small (20 by 9, 6 lobes).
        const double ry = it.variant == 1 ? 9 : it.variant == 2 ? 9 : 13;
        const int lobes = it.variant == 1 ? 11 : it.variant == 2 ? 6 : 8;
        // The centre sits at -ry - 3 and flat is -3, so the lower lobes are pressed onto a
        // straight base 3 units above the anchor.
        blob(cr, 0, -ry - 3, rx, ry, lobes, 0.32, -kPi * 0.95, -3);
        // Part 0 is a small puff up and to the right. Its new sub-path joins the same path, so
        // paintMerged gives both pieces one outline.
        if (has(it, 0)) {
            cairo_new_sub_path(cr);
            blob(cr, rx * 0.95, -ry * 2.3 - 2, ry * 0.8, ry * 0.55, 5, 0.3, -kPi, -ry * 2.1);
        }
        paintMerged(cr, c0, lw * 0.8);
        // A soft white highlight on the upper left, with no outline.
        ellipse(cr, -rx * 0.2, -ry * 1.6, rx * 0.5, ry * 0.45);
        fillOnly(cr, kWhite, 0.45);
        break;
    }
    case Thing::Sun:
        // Part 0 is twelve rays, 30 degrees apart, running from radius 20 to 28 round the face
        // centre (0, -28). They are stroked in one path with round caps. The face, of radius 16,
        // is painted afterwards.
        if (has(it, 0)) {
            for (int i = 0; i < 12; ++i) {
                double a = i * kPi / 6;
                cairo_move_to(cr, std::cos(a) * 20, -28 + std::sin(a) * 20);
                cairo_line_to(cr, std::cos(a) * 28, -28 + std::sin(a) * 28);
            }
            setColour(cr, shade(c0, 0.9));
            cairo_set_line_width(cr, 3);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
        circle(cr, 0, -28, 16);
        paint(cr, c0, lw);
        // Two eyes, then a smile. The arc from 0.2π to 0.8π passes through the bottom of the
        // circle, because y points down.
        circle(cr, -5, -31, 2);
        circle(cr, 5, -31, 2);
        fillOnly(cr, kDark);
        cairo_arc(cr, 0, -27, 7, 0.2 * kPi, 0.8 * kPi);
        setColour(cr, kDark);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        break;
    case Thing::Moon:
        // Two circles share one path, the second traced the opposite way. Under the even-odd rule,
        // area covered by exactly one circle is filled and their overlap is left empty, which cuts
        // the crescent.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, -22, 18, 0, 2 * kPi);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, 9, -26, 15, 0, -2 * kPi);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        paint(cr, c0, lw);
        // The fill rule is context state, so it goes back to winding before any later path is
        // filled.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // Part 0 adds craters in a darker shade of the moon's colour.
        if (has(it, 0)) {
            circle(cr, -7, -18, 2.5);
            circle(cr, -12, -28, 1.8);
            fillOnly(cr, shade(c0, 0.8));
        }
        break;
    case Thing::Star: {
        // Ten vertices round (0, -10), alternating outer radius 10 and inner radius 4, 36 degrees
        // apart. The loop starts at i = 1 because (0, -20) is vertex 0, the top point at -90
        // degrees.
        cairo_move_to(cr, 0, -20);
        for (int i = 1; i < 10; ++i) {
            double r = i % 2 ? 4 : 10, a = -kPi / 2 + i * kPi / 5;
            cairo_line_to(cr, std::cos(a) * r, -10 + std::sin(a) * r);
        }
        cairo_close_path(cr);
        paint(cr, c0, lw);
        break;
    }
    case Thing::Bird:
        // Two curves from wing tip to wing tip, dipping to (0, -6). They are only stroked, so c0
        // is the line colour.
        cairo_move_to(cr, -12, -8);
        cairo_curve_to(cr, -8, -14, -3, -12, 0, -6);
        cairo_curve_to(cr, 3, -12, 8, -14, 12, -10);
        setColour(cr, c0);
        cairo_set_line_width(cr, 2.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        break;
    case Thing::Kite:
        // Part 0 is the tail: a wavy string from the kite's lower corner down to the anchor, then
        // three bows, each 1.5 to the right of and 5 below the one before.
        if (has(it, 0)) {
            cairo_move_to(cr, 0, -20);
            cairo_curve_to(cr, 8, -12, -8, -6, 4, 0);
            setColour(cr, kDark);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            for (int i = 0; i < 3; ++i) {
                poly(cr, {-3.0 + i * 1.5, -15.0 + i * 5, 3.0 + i * 1.5, -17.0 + i * 5, 1.0 + i * 1.5, -12.0 + i * 5});
                fillOnly(cr, c1);
            }
        }
        // The diamond is painted with its outline, then the upper-right and lower-left quarters
        // are filled in c1 with no outline.
        poly(cr, {0, -62, 14, -42, 0, -20, -14, -42});
        paint(cr, c0, lw);
        poly(cr, {0, -62, 14, -42, 0, -42});
        poly(cr, {0, -20, -14, -42, 0, -42});
        fillOnly(cr, c1);
        break;
    case Thing::Balloon:
        // The string is stroked first so the balloon's body covers its top end.
        cairo_move_to(cr, 0, -16);
        cairo_curve_to(cr, 3, -10, -3, -5, 0, 0);
        setColour(cr, kDark);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        ellipse(cr, 0, -30, 11, 14);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            ellipse(cr, -4, -35, 3, 4.5);
            fillOnly(cr, kWhite, 0.7);
        }
        poly(cr, {-2, -15, 2, -15, 0, -17.5});
        fillOnly(cr, shade(c0, 0.7));
        break;
    case Thing::Rainbow: {
        // The band colours are fixed, so a rainbow offers no colour slot to change.
        const Rgb bands[] = {rgb(0xE84545), rgb(0xF39C32), rgb(0xF4D435), rgb(0x5CC45A), rgb(0x4A8FE0), rgb(0x8E5AD0)};
        cairo_set_line_width(cr, 5);
        // Radii run from 68 down to 43 in steps of 5, and the strokes are 5 wide, so neighbouring
        // bands touch. Taking part 0 away skips the third band (i == 2), leaving a gap.
        for (int i = 0; i < 6; ++i) {
            if (i == 2 && !has(it, 0)) continue;
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 68 - i * 5, kPi, 2 * kPi);
            setColour(cr, bands[i], 0.85);
            cairo_stroke(cr);
        }
        break;
    }
    case Thing::RoundTree: {
        // Round, tall or wide crown: one outline over the trunk.
        const double rx = it.variant == 1 ? 20 : it.variant == 2 ? 34 : 27;
        // Variant 0 has a round crown, 1 a tall one and 2 a wide one.
        const double ry = it.variant == 1 ? 34 : it.variant == 2 ? 22 : 26;
        // Places the crown so its lowest edge sits at y = -34, on the trunk. Example: variant 1
        // has ry 34, so cy = -68 and the crown spans -34 to -102 before its bumps.
        const double cy = -34 - ry;
        // The trunk rises to cy + ry / 2, halfway into the crown, so the crown hides its top.
        cairo_move_to(cr, -6, 0);
        cairo_curve_to(cr, -4, -14, -5, -26, -7, cy + ry * 0.5);
        cairo_line_to(cr, 7, cy + ry * 0.5);
        cairo_curve_to(cr, 5, -26, 4, -14, 6, 0);
        cairo_close_path(cr);
        paint(cr, kBrown, lw);
        // The crown is traced twice: paintMerged consumes the first path, and lightInside clips to
        // the second.
        blob(cr, 0, cy, rx, ry, it.variant == 1 ? 9 : 11, 0.13, 0.3);
        paintMerged(cr, c0, lw);
        blob(cr, 0, cy, rx, ry, it.variant == 1 ? 9 : 11, 0.13, 0.3);
        lightInside(cr, c0, 0, cy, rx, ry);
        // Part 0 is fruit in c1, placed as fractions of the radii so it stays inside the crown for
        // every variant. Part 1 is a dark hole in the trunk.
        if (has(it, 0)) {
            const double ax[] = {-0.55, 0.35, -0.1, 0.6, -0.35, 0.15};
            const double ay[] = {0.1, -0.35, 0.45, 0.25, -0.5, 0.05};
            for (int i = 0; i < 6; ++i) {
                circle(cr, ax[i] * rx, cy + ay[i] * ry, 3.4);
                paint(cr, c1, lw * 0.7);
            }
        }
        if (has(it, 1)) {
            ellipse(cr, 0, -20, 3, 5);
            fillOnly(cr, kDark);
        }
        break;
    }
    case Thing::Pine:
        rect(cr, -4, -14, 8, 14);
        paint(cr, kBrown, lw);
        {
            // Broad, narrow or stout: tiers drawn as one outline.
            const double w = it.variant == 1 ? 0.7 : it.variant == 2 ? 1.15 : 1;
            // Variant 1 is narrow (0.7 times the width). Variant 2 is stout: 1.15 times the width
            // and a lower top.
            const double top = it.variant == 2 ? -78 : -92;
            // Three overlapping tiers are built in one path, so paintMerged gives them a single
            // outline. Part 0 is the top tier. Example: variant 2 has top = -78, which puts the
            // middle tier's apex at -58.
            poly(cr, {-22 * w, -14, 22 * w, -14, 0, -52});
            poly(cr, {-17 * w, -36, 17 * w, -36, 0, top + 20});
            if (has(it, 0)) poly(cr, {-12 * w, -56, 12 * w, -56, 0, top});
            paintMerged(cr, c0, lw);
            // A translucent sliver of shadow down the right side.
            poly(cr, {2, -50, 10 * w, -20, 16 * w, -18});
            fillOnly(cr, shade(c0, 0.85), 0.6);
        }
        break;
    case Thing::Bush: {
        // Round, long or tall: one outline.
        const double rx = it.variant == 1 ? 26 : it.variant == 2 ? 15 : 20;
        // Variant 0 is round, 1 long (with 11 lobes) and 2 tall.
        const double ry = it.variant == 1 ? 11 : it.variant == 2 ? 17 : 14;
        // flat = 0 presses the lower lobes onto the ground line. The second trace is again for
        // lightInside's clip.
        blob(cr, 0, -ry, rx, ry, it.variant == 1 ? 11 : 8, 0.16, 0.2, 0);
        paintMerged(cr, c0, lw);
        blob(cr, 0, -ry, rx, ry, it.variant == 1 ? 11 : 8, 0.16, 0.2, 0);
        lightInside(cr, c0, 0, -ry, rx, ry);
        // Part 0 is five berries or blossoms in c1, placed as fractions of the radii above the
        // centre.
        if (has(it, 0)) {
            const double bx[] = {-0.6, -0.1, 0.45, 0.7, 0.15};
            const double by[] = {-0.9, -1.5, -1.2, -0.5, -0.6};
            for (int i = 0; i < 5; ++i) {
                circle(cr, bx[i] * rx, by[i] * ry, 2.6);
                fillOnly(cr, c1);
            }
        }
        break;
    }
    case Thing::House: {
        // A cottage, a tall town house or a long farmhouse.
        const double hw = it.variant == 1 ? 24 : it.variant == 2 ? 38 : 30;
        // hw is the half width, wh the wall height and rh the roof height. Variant 0 is a cottage,
        // 1 a tall town house and 2 a long farmhouse.
        const double wh = it.variant == 1 ? 66 : it.variant == 2 ? 36 : 42;
        const double rh = it.variant == 1 ? 26 : it.variant == 2 ? 26 : 32;
        // Part 0 is the chimney. It is drawn before the wall and roof so they cover its foot.
        if (has(it, 0)) {
            rect(cr, hw * 0.45, -wh - rh - 4, 8, rh * 0.7);
            paint(cr, shade(c1, 0.8), lw);
        }
        rect(cr, -hw, -wh, 2 * hw, wh);
        paint(cr, c0, lw);
        // The roof overhangs 6 units on each side and starts 2 below the wall top, so no gap shows
        // between them.
        poly(cr, {-hw - 6, -wh + 2, hw + 6, -wh + 2, 0, -wh - rh});
        paint(cr, c1, lw);
        // Part 3 is the door, the only use of colour slot c2.
        if (has(it, 3)) {
            rect(cr, -7, -24, 14, 24);
            paint(cr, c2, lw);
            circle(cr, 4, -12, 1.4);
            fillOnly(cr, kYellow);
        }
        // Parts 1 and 2 are the left and right window columns. The town house has two rows, 26
        // apart. Example: with variant 1, hw = 24, so windows sit at x -17 and 7, and at y -34 and
        // -60, inside a wall 66 tall.
        const int rows = it.variant == 1 ? 2 : 1;
        for (int w = 0; w < 2; ++w) {
            if (!has(it, 1 + w)) continue;
            for (int row = 0; row < rows; ++row) {
                double wx = w ? hw - 17 : -hw + 7, wy = -34 - row * 26;
                rect(cr, wx, wy, 10, 10);
                // Lit windows get a warm glass colour and unlit ones a pale sky colour. This is
                // the only drawer here that reads it.lit.
                paint(cr, it.lit ? rgb(0xFFE48A) : rgb(0xBFE6F5), lw);
                cairo_move_to(cr, wx + 5, wy);
                cairo_line_to(cr, wx + 5, wy + 10);
                cairo_move_to(cr, wx, wy + 5);
                cairo_line_to(cr, wx + 10, wy + 5);
                setColour(cr, shade(c0, 0.5));
                cairo_set_line_width(cr, lw);
                cairo_stroke(cr);
            }
        }
        break;
    }
    case Thing::Barn:
        // A pentagon body in c0. The roof drawn next is a chevron 4 units thick in c1, laid over
        // the gable.
        poly(cr, {-36, 0, 36, 0, 36, -40, 0, -68, -36, -40});
        paint(cr, c0, lw);
        poly(cr, {-40, -38, 0, -72, 40, -38, 36, -34, 0, -64, -36, -34});
        paint(cr, c1, lw);
        rect(cr, -14, -30, 28, 30);
        paint(cr, shade(c0, 0.8), lw);
        // Part 0 is the white cross brace on the door. Part 1 is the round loft window.
        if (has(it, 0)) {
            cairo_move_to(cr, -14, -30);
            cairo_line_to(cr, 14, 0);
            cairo_move_to(cr, 14, -30);
            cairo_line_to(cr, -14, 0);
            setColour(cr, kWhite);
            cairo_set_line_width(cr, 2.2);
            cairo_stroke(cr);
        }
        if (has(it, 1)) {
            circle(cr, 0, -48, 6);
            paint(cr, rgb(0xF6E2A0), lw);
        }
        break;
    case Thing::Windmill: {
        // A tapering tower. Part 0 is an arched door.
        poly(cr, {-14, 0, 14, 0, 8, -66, -8, -66});
        paint(cr, c0, lw);
        if (has(it, 0)) {
            cairo_move_to(cr, -5, 0);
            cairo_line_to(cr, -5, -12);
            cairo_arc(cr, 0, -12, 5, kPi, 2 * kPi);
            cairo_line_to(cr, 5, 0);
            cairo_close_path(cr);
            paint(cr, kBrown, lw);
        }
        // Flipping turns the sails 45 degrees, from a plus to a cross. That is how this kind shows
        // a flip.
        double a0 = it.flip ? kPi / 4 : 0;
        for (int i = 0; i < 4; ++i) {
            double a = a0 + i * kPi / 2;
            // Each sail rectangle is added in a frame moved to the hub and rotated. Cairo fixes
            // path points when they are added, so the restore keeps the rotated shape while the
            // outline is stroked in the item's frame.
            cairo_save(cr);
            cairo_translate(cr, 0, -66);
            cairo_rotate(cr, a);
            rect(cr, 4, -5, 30, 10);
            cairo_restore(cr);
            paint(cr, c1, lw);
        }
        circle(cr, 0, -66, 4);
        paint(cr, kDark, lw);
        break;
    }
    case Thing::Well:
        rect(cr, -16, -18, 32, 18);
        paint(cr, kGrey, lw);
        // Three mortar lines across the stone ring, stroked together.
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, -16, -6 - i * 6);
            cairo_line_to(cr, 16, -6 - i * 6);
        }
        setColour(cr, shade(kGrey, 0.6));
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        rect(cr, -14, -44, 3, 26);
        rect(cr, 11, -44, 3, 26);
        paint(cr, kWood, lw);
        // Part 0 is the roof over the posts. Part 1 is the rope and bucket.
        if (has(it, 0)) {
            poly(cr, {-20, -42, 20, -42, 0, -54});
            paint(cr, c0, lw);
        }
        if (has(it, 1)) {
            cairo_move_to(cr, 0, -42);
            cairo_line_to(cr, 0, -30);
            setColour(cr, kDark);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
            poly(cr, {-4, -30, 4, -30, 3, -23, -3, -23});
            paint(cr, kBrown, lw);
        }
        break;
    case Thing::Fence:
        if (it.variant == 1) {
            // Split rails between round posts.
            for (int i = 0; i < 5; ++i) {
                // Variant 1 has five posts at x -38 + 18i, one per parts bit from 0 to 4. The two
                // rails are drawn after the posts so they lie across them.
                if (!has(it, i)) continue;
                rect(cr, -38 + i * 18, -22, 5, 22);
                paint(cr, c0, lw);
            }
            poly(cr, {-42, -17, 42, -19, 42, -15, -42, -13});
            poly(cr, {-42, -9, 42, -11, 42, -7, -42, -5});
            paint(cr, shade(c0, 0.92), lw);
            break;
        }
        // The default fence draws its rails first, then five pointed pickets over them at x -36 +
        // 17i. Example: bit 4 is the picket spanning x 32 to 40.
        rect(cr, -40, -18, 80, 4);
        rect(cr, -40, -9, 80, 4);
        paint(cr, shade(c0, 0.9), lw);
        for (int i = 0; i < 5; ++i) {
            if (!has(it, i)) continue;
            double px = -36 + i * 17;
            poly(cr, {px, 0, px + 8, 0, px + 8, -20, px + 4, -24, px, -20});
            paint(cr, c0, lw);
        }
        break;
    case Thing::Flower:
        // The stem is stroked in a fixed green. Part 0 is a leaf.
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, -2, -8, 2, -14, 0, -18);
        setColour(cr, rgb(0x3E8E2E));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        if (has(it, 0)) {
            ellipse(cr, 4, -7, 4, 2);
            fillOnly(cr, rgb(0x4FA83A));
        }
        if (it.variant == 1) {
            // A tulip.
            cairo_move_to(cr, -5, -24);
            // Variant 1 is a tulip: a cup with three points on top.
            cairo_line_to(cr, -2.5, -20);
            cairo_line_to(cr, 0, -25);
            cairo_line_to(cr, 2.5, -20);
            cairo_line_to(cr, 5, -24);
            cairo_curve_to(cr, 6, -16, 3, -14, 0, -14);
            cairo_curve_to(cr, -3, -14, -6, -16, -5, -24);
            cairo_close_path(cr);
            paint(cr, c0, lw * 0.7);
            break;
        }
        {
            // Variants 0 and 2 build a ring of petals round (0, -19), starting at the top. Variant
            // 0 has 5 petals of radius 3.6 at distance 4.5; variant 2 has 9 of radius 2.4 at
            // distance 5, spaced 40 degrees apart.
            const int petals = it.variant == 2 ? 9 : 5;
            const double r = it.variant == 2 ? 2.4 : 3.6, d = it.variant == 2 ? 5 : 4.5;
            for (int i = 0; i < petals; ++i) {
                double a = i * 2 * kPi / petals - kPi / 2;
                circle(cr, std::cos(a) * d, -19 + std::sin(a) * d, r);
            }
            // One merged outline goes round the whole ring. The centre then gets c1 with no
            // outline.
            paintMerged(cr, c0, lw * 0.5);
            circle(cr, 0, -19, 2.6);
            fillOnly(cr, c1);
        }
        break;
    case Thing::Mushroom:
        rect(cr, -3, -9, 6, 9);
        paint(cr, rgb(0xF2E6CE), lw);
        // The cap is a half dome from x -10 to 10, closed along the top of the stem. Part 0 is
        // white spots.
        cairo_move_to(cr, -10, -8);
        cairo_curve_to(cr, -10, -20, 10, -20, 10, -8);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            circle(cr, -4, -12, 1.8);
            circle(cr, 3, -14, 1.6);
            circle(cr, 6, -10, 1.3);
            fillOnly(cr, kWhite);
        }
        break;
    case Thing::Rock: {
        // Round, tall or flat.
        const double w = it.variant == 2 ? 20 : it.variant == 1 ? 12 : 16;
        // Variant 0 is round (16 by 16), 1 tall (12 by 26) and 2 flat (20 by 10).
        const double h = it.variant == 2 ? 10 : it.variant == 1 ? 26 : 16;
        cairo_move_to(cr, -w, 0);
        // A lopsided dome, highest just right of centre. A lighter stroke along its top follows as
        // a highlight.
        cairo_curve_to(cr, -w, -h * 0.75, -w * 0.4, -h, w * 0.1, -h * 0.95);
        cairo_curve_to(cr, w * 0.75, -h * 0.9, w, -h * 0.5, w, 0);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        cairo_move_to(cr, -w * 0.5, -h * 0.7);
        cairo_curve_to(cr, -w * 0.2, -h * 0.85, w * 0.2, -h * 0.8, w * 0.4, -h * 0.55);
        setColour(cr, shade(c0, 1.25));
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        // Part 0 is a patch of moss on top.
        if (has(it, 0)) {
            ellipse(cr, -w * 0.25, -h * 0.85, w * 0.45, 2.6);
            fillOnly(cr, rgb(0x5FA045));
        }
        break;
    }
    case Thing::Sheep:
        // Four legs are filled together. The fleece blob and the head follow, with the head at
        // positive x.
        for (int i = 0; i < 4; ++i) {
            rect(cr, -12 + i * 7, -8, 3, 8);
        }
        fillOnly(cr, kDark);
        blob(cr, -1, -16, 13, 8.5, 9, 0.22, 0.3);
        paintMerged(cr, c0, lw * 0.8);
        // The head is an ellipse painted with a white eye. Part 0 is an ear above it.
        ellipse(cr, 17, -20, 5, 6);
        paint(cr, kDark, lw);
        circle(cr, 19, -21, 1);
        fillOnly(cr, kWhite);
        if (has(it, 0)) {
            ellipse(cr, 13, -25, 3.5, 1.8);
            paint(cr, kDark, lw);
        }
        break;
    case Thing::Cow:
        // Light grey legs and a white body. c0 shows only in the spots, which are part 0.
        for (int i = 0; i < 4; ++i) rect(cr, -18 + i * 10, -10, 4, 10);
        fillOnly(cr, shade(kWhite, 0.75));
        ellipse(cr, -2, -20, 20, 11);
        paint(cr, kWhite, lw);
        if (has(it, 0)) {
            ellipse(cr, -8, -22, 5, 4);
            ellipse(cr, 6, -18, 4, 3);
            fillOnly(cr, c0);
        }
        ellipse(cr, 22, -26, 7, 8);
        paint(cr, kWhite, lw);
        ellipse(cr, 24, -21, 5, 3.5);
        paint(cr, rgb(0xF4B6C0), lw);
        // Part 1 is the horns. The head and pink muzzle are at positive x.
        if (has(it, 1)) {
            poly(cr, {17, -32, 15, -38, 20, -33});
            poly(cr, {26, -32, 29, -38, 24, -33});
            fillOnly(cr, rgb(0xE8DCC0));
        }
        circle(cr, 21, -28, 1.1);
        fillOnly(cr, kDark);
        break;
    case Thing::Duck:
        // The body and head share c0. Part 0 is an orange beak pointing toward +x.
        ellipse(cr, -2, -6, 12, 6);
        paint(cr, c0, lw);
        circle(cr, 7, -14, 5);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            poly(cr, {11, -15, 16, -13, 11, -12});
            paint(cr, kOrange, lw * 0.6);
        }
        circle(cr, 8, -15, 1);
        fillOnly(cr, kDark);
        break;
    case Thing::Boat:
        // A hull trapezoid and a mast. Part 0 is the sail in c1, right of the mast. Part 1 is a
        // red pennant, left of it.
        poly(cr, {-26, -10, 26, -10, 18, 0, -18, 0});
        paint(cr, c0, lw);
        rect(cr, -1.5, -46, 3, 36);
        paint(cr, kBrown, lw);
        if (has(it, 0)) {
            poly(cr, {2, -44, 22, -14, 2, -14});
            paint(cr, c1, lw);
        }
        if (has(it, 1)) {
            poly(cr, {-1, -46, -12, -42, -1, -38});
            paint(cr, rgb(0xE04040), lw);
        }
        break;
    case Thing::Mailbox:
        rect(cr, -2, -20, 4, 20);
        paint(cr, kWood, lw);
        // A wooden post under a box with a rounded top. Part 0 is the red flag, two rectangles
        // painted as one.
        cairo_move_to(cr, -9, -20);
        cairo_line_to(cr, -9, -28);
        cairo_arc(cr, 0, -28, 9, kPi, 2 * kPi);
        cairo_line_to(cr, 9, -20);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            rect(cr, 9, -33, 2, 12);
            rect(cr, 9, -33, 7, 5);
            paint(cr, rgb(0xE23B3B), lw * 0.7);
        }
        break;
    case Thing::Bucket:
        // A tapered pail. Part 0 is its wire handle, stroked as an upper half circle.
        poly(cr, {-8, -14, 8, -14, 6, 0, -6, 0});
        paint(cr, c0, lw);
        if (has(it, 0)) {
            cairo_arc(cr, 0, -14, 8, kPi, 2 * kPi);
            setColour(cr, kDark);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        }
        break;
    case Thing::Scarecrow:
        // The post and crossbar are painted as one wooden path. Then come the shirt in c0 and the
        // head. Part 0 is a hat in c1.
        rect(cr, -2, -50, 4, 50);
        rect(cr, -20, -40, 40, 4);
        paint(cr, kWood, lw);
        poly(cr, {-12, -42, 12, -42, 9, -20, -9, -20});
        paint(cr, c0, lw);
        circle(cr, 0, -49, 7);
        paint(cr, rgb(0xF0D9A8), lw);
        if (has(it, 0)) {
            rect(cr, -12, -56, 24, 3);
            rect(cr, -6, -64, 12, 8);
            paint(cr, c1, lw);
        }
        break;
    case Thing::Haystack:
        // A dome of hay with five straw lines fanning upward. Part 0 is a pitchfork handle leaning
        // on it.
        cairo_move_to(cr, -24, 0);
        cairo_curve_to(cr, -24, -30, 24, -30, 24, 0);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        for (int i = -2; i <= 2; ++i) {
            cairo_move_to(cr, i * 7, -4);
            cairo_line_to(cr, i * 5, -18);
        }
        setColour(cr, shade(c0, 0.7));
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        if (has(it, 0)) {
            cairo_move_to(cr, 10, 0);
            cairo_line_to(cr, 22, -32);
            setColour(cr, kBrown);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        break;
    case Thing::Pumpkin:
        // Three overlapping ellipses are painted with paint, not paintMerged, so each ellipse's
        // full outline is stroked and the inner edges show as ribs.
        ellipse(cr, -5, -8, 7, 8);
        ellipse(cr, 5, -8, 7, 8);
        ellipse(cr, 0, -8, 6, 8.5);
        paint(cr, c0, lw);
        rect(cr, -1.5, -20, 3, 5);
        paint(cr, rgb(0x4E7A2A), lw);
        if (has(it, 0)) {
            ellipse(cr, 5, -18, 4, 2);
            fillOnly(cr, rgb(0x5FA045));
        }
        break;
    case Thing::Lamp:
        rect(cr, -2, -56, 4, 56);
        rect(cr, -6, -3, 12, 3);
        paint(cr, c0, lw);
        poly(cr, {-7, -56, 7, -56, 5, -68, -5, -68});
        // The glass is bright when part 0 is present and grey without it. it.lit plays no part
        // here.
        paint(cr, has(it, 0) ? rgb(0xFFE780) : rgb(0x8A8F98), lw);
        break;
    case Thing::Signpost:
        rect(cr, -2, -46, 4, 46);
        paint(cr, kWood, lw);
        poly(cr, {-6, -44, 14, -44, 20, -39, 14, -34, -6, -34});
        paint(cr, c0, lw);
        // Part 0 is a second board below the first, pointing the other way and slightly darker.
        if (has(it, 0)) {
            poly(cr, {6, -30, -14, -30, -20, -25, -14, -20, 6, -20});
            paint(cr, shade(c0, 0.85), lw);
        }
        break;
    case Thing::Castle:
        // The keep, with four merlons at x -30 + 17i built in one path.
        rect(cr, -30, -60, 60, 60);
        paint(cr, c0, lw);
        for (int i = 0; i < 4; ++i) rect(cr, -30 + i * 17, -66, 9, 6);
        paint(cr, c0, lw);
        // Part 1 is the left tower, drawn before the right one, which is always present. Part 0 is
        // the flag on the right tower's spire.
        if (has(it, 1)) {
            rect(cr, -44, -84, 18, 84);
            paint(cr, shade(c0, 0.92), lw);
            poly(cr, {-48, -84, -22, -84, -35, -104});
            paint(cr, c1, lw);
        }
        rect(cr, 26, -84, 18, 84);
        paint(cr, shade(c0, 0.92), lw);
        poly(cr, {22, -84, 48, -84, 35, -104});
        paint(cr, c1, lw);
        if (has(it, 0)) {
            cairo_move_to(cr, 35, -104);
            cairo_line_to(cr, 35, -114);
            setColour(cr, kDark);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            poly(cr, {35, -114, 45, -111, 35, -108});
            fillOnly(cr, rgb(0xF2C531));
        }
        // The arched gate comes after the towers. Part 2 is a lit window above it.
        cairo_move_to(cr, -9, 0);
        cairo_line_to(cr, -9, -18);
        cairo_arc(cr, 0, -18, 9, kPi, 2 * kPi);
        cairo_line_to(cr, 9, 0);
        cairo_close_path(cr);
        paint(cr, kBrown, lw);
        if (has(it, 2)) {
            rect(cr, -4, -46, 8, 12);
            paint(cr, rgb(0xFFE48A), lw);
        }
        break;
    case Thing::Crystal:
        // A five-sided shard with a lighter translucent facet. Part 0 is a smaller shard at its
        // right foot.
        poly(cr, {-8, 0, -10, -24, -2, -34, 4, -24, 3, 0});
        paint(cr, c0, lw);
        poly(cr, {-2, -34, 4, -24, -1, -4});
        fillOnly(cr, shade(c0, 1.3), 0.6);
        if (has(it, 0)) {
            poly(cr, {3, 0, 8, -16, 13, -12, 12, 0});
            paint(cr, shade(c0, 1.1), lw);
        }
        break;
    case Thing::MagicTree:
        // The trunk uses a fixed violet, so only the crown and fruit take slot colours.
        cairo_move_to(cr, -6, 0);
        cairo_curve_to(cr, -4, -20, -8, -30, -3, -44);
        cairo_line_to(cr, 3, -44);
        cairo_curve_to(cr, 8, -30, 4, -20, 6, 0);
        cairo_close_path(cr);
        paint(cr, rgb(0x7A5A8C), lw);
        // A swirl-edged crown (round, or a weeping one that hangs low).
        blob(cr, 0, -62, 32, it.variant == 1 ? 30 : 24, 7, 0.2, 0.5, it.variant == 1 ? -36 : -44);
        // Variant 1 is a weeping crown: taller (ry 30) and clamped at -36 instead of -44, so it
        // hangs lower. The second trace is for lightInside's clip, which uses the round crown's
        // radii for both variants.
        paintMerged(cr, c0, lw);
        blob(cr, 0, -62, 32, it.variant == 1 ? 30 : 24, 7, 0.2, 0.5, it.variant == 1 ? -36 : -44);
        lightInside(cr, c0, 0, -62, 32, 24);
        // Part 0 is five glowing fruits in c1 at fixed points.
        if (has(it, 0)) {
            const double fx[] = {-14, 4, 16, -4, 22};
            const double fy[] = {-64, -76, -60, -52, -56};
            for (int i = 0; i < 5; ++i) {
                circle(cr, fx[i], fy[i], 3.2);
                paint(cr, c1, lw * 0.6);
            }
        }
        break;
    case Thing::Lantern:
        if (it.variant == 1) {
            // A paper lantern on a pole with a crossbar.
            rect(cr, -1.5, -48, 3, 48);
            // The crossbar and pole are painted dark together. A short cord, the lantern, and
            // three rib curves stroked as one path follow. Part 0 is a red tassel.
            rect(cr, -1.5, -48, 12, 3);
            paint(cr, kDark, lw);
            cairo_move_to(cr, 9, -45);
            cairo_line_to(cr, 9, -40);
            setColour(cr, kDark);
            cairo_set_line_width(cr, lw);
            cairo_stroke(cr);
            ellipse(cr, 9, -31, 8, 10);
            paint(cr, c0, lw);
            for (int i = -1; i <= 1; ++i) {
                cairo_move_to(cr, 9 + i * 4, -40);
                cairo_curve_to(cr, 9 + i * 6, -36, 9 + i * 6, -26, 9 + i * 4, -22);
            }
            setColour(cr, shade(c0, 0.7));
            cairo_set_line_width(cr, lw * 0.7);
            cairo_stroke(cr);
            if (has(it, 0)) {
                rect(cr, 7, -21, 4, 6);
                fillOnly(cr, rgb(0xE84545));
            }
            break;
        }
        // The default is a short post with a lamp. Part 0 is a faint round glow of radius 12 in
        // the lamp's own colour.
        rect(cr, -1.5, -30, 3, 30);
        paint(cr, kDark, lw);
        ellipse(cr, 0, -34, 7, 8);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            circle(cr, 0, -34, 12);
            fillOnly(cr, c0, 0.3);
        }
        break;
    case Thing::Toadstool:
        // The stem house comes first. Part 0 is a door in c1 and part 1 a round window. The cap
        // then covers the top of the stem.
        cairo_move_to(cr, -14, 0);
        cairo_curve_to(cr, -14, -20, -10, -30, -10, -32);
        cairo_line_to(cr, 10, -32);
        cairo_curve_to(cr, 10, -30, 14, -20, 14, 0);
        cairo_close_path(cr);
        paint(cr, rgb(0xF5EBD6), lw);
        if (has(it, 0)) {
            cairo_move_to(cr, -5, 0);
            cairo_line_to(cr, -5, -10);
            cairo_arc(cr, 0, -10, 5, kPi, 2 * kPi);
            cairo_line_to(cr, 5, 0);
            cairo_close_path(cr);
            paint(cr, c1, lw);
        }
        if (has(it, 1)) {
            circle(cr, 6, -20, 3);
            paint(cr, rgb(0xFFE48A), lw);
        }
        // The cap's curve peaks at y = -50.5 (at t = 0.5: 0.25 * -28 + 0.75 * -58). Part 2, a
        // chimney, is drawn after it so it shows over the cap.
        cairo_move_to(cr, -26, -28);
        cairo_curve_to(cr, -26, -58, 26, -58, 26, -28);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        circle(cr, -10, -42, 3.4);
        circle(cr, 8, -46, 3);
        circle(cr, 16, -36, 2.4);
        fillOnly(cr, kWhite);
        if (has(it, 2)) {
            rect(cr, -20, -58, 6, 12);
            paint(cr, kBrown, lw);
        }
        break;
    case Thing::Butterfly:
        // Four wings in one path with a single paint. The body is filled dark on top of them.
        ellipse(cr, -5, -8, 5, 4);
        ellipse(cr, 5, -8, 5, 4);
        ellipse(cr, -4, -3, 3.5, 3);
        ellipse(cr, 4, -3, 3.5, 3);
        paint(cr, c0, lw * 0.6);
        rect(cr, -0.8, -11, 1.6, 10);
        fillOnly(cr, kDark);
        break;
    case Thing::LilyPad:
        // The path moves to the centre, then the arc adds a line to its start. The pad is
        // therefore a disc with a 45 degree notch between 1.9π and 0.15π. Part 0 is a flower of
        // six petals, 60 degrees apart.
        cairo_move_to(cr, 0, -6);
        cairo_arc(cr, 0, -6, 16, 0.15 * kPi, 1.9 * kPi);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            for (int i = 0; i < 6; ++i) {
                double a = i * kPi / 3;
                ellipse(cr, std::cos(a) * 3.5, -9 + std::sin(a) * 2, 3.2, 2.2);
            }
            paint(cr, c1, lw * 0.5);
            circle(cr, 0, -9, 1.6);
            fillOnly(cr, kYellow);
        }
        break;
    case Thing::Koi:
        // A forked tail at x -16 and a body curving to the head at positive x, with a white eye.
        cairo_move_to(cr, -16, -5);
        cairo_line_to(cr, -10, -2);
        cairo_curve_to(cr, -4, -10, 10, -10, 14, -5);
        cairo_curve_to(cr, 10, 0, -4, 0, -10, -8);
        cairo_line_to(cr, -16, -5);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        circle(cr, 2, -5, 2.2);
        fillOnly(cr, kWhite);
        break;
    case Thing::Bamboo:
        // Three stalks at x -10, -1 and 8, with tops at -110, -92 and -74. Each is a rectangle
        // from its top down to the ground (height -top).
        for (int k = 0; k < 3; ++k) {
            double bx = -10 + k * 9, top = -110 + k * 18;
            rect(cr, bx - 2.5, top, 5, -top);
            paint(cr, c0, lw);
            // Nodes sit every 16 units from -14 upward while they are still above the top.
            // Example: the first stalk gets nodes at -14, -30 and so on to -94, six in all.
            for (double yy = -14; yy > top; yy -= 16) {
                cairo_move_to(cr, bx - 3, yy);
                cairo_line_to(cr, bx + 3, yy);
            }
            setColour(cr, shade(c0, 0.6));
            cairo_set_line_width(cr, lw);
            cairo_stroke(cr);
        }
        // Part 0 is three leaves in a darker shade, filled together.
        if (has(it, 0)) {
            poly(cr, {-10, -84, 6, -92, -8, -88});
            poly(cr, {8, -70, 16, -82, 10, -74});
            poly(cr, {-1, -60, -14, -66, -2, -64});
            fillOnly(cr, shade(c0, 0.85));
        }
        break;
    case Thing::StoneLantern:
        // The base, post and platform are painted as one path, then the firebox. Its window glows
        // when part 0 is present and is dark stone otherwise. The roof goes on last.
        rect(cr, -8, -6, 16, 6);
        rect(cr, -3, -24, 6, 18);
        rect(cr, -10, -28, 20, 4);
        paint(cr, c0, lw);
        rect(cr, -7, -40, 14, 12);
        paint(cr, c0, lw);
        rect(cr, -4, -37, 8, 7);
        fillOnly(cr, has(it, 0) ? rgb(0xFFD86B) : shade(c0, 0.4));
        poly(cr, {-13, -40, 13, -40, 0, -50});
        paint(cr, shade(c0, 0.9), lw);
        break;
    case Thing::Bridge:
        // The outer arch reaches x ±58 and the inner one ±50, and closing the path between them
        // makes a band.
        cairo_move_to(cr, -58, 0);
        cairo_curve_to(cr, -30, -30, 30, -30, 58, 0);
        cairo_line_to(cr, 50, 0);
        cairo_curve_to(cr, 28, -20, -28, -20, -50, 0);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            cairo_move_to(cr, -52, -12);
            cairo_curve_to(cr, -26, -40, 26, -40, 52, -12);
            setColour(cr, shade(c0, 0.8));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
            for (int i = -2; i <= 2; ++i) {
                // Part 0 is a rail with five posts at x -36 to 36. Their tops, -32 + 2.5 i²,
                // follow the rail's curve: -32 in the middle, -29.5 at ±1 and -22 at ±2.
                double px = i * 18, top = -32 + std::abs(i) * std::abs(i) * 2.5;
                cairo_move_to(cr, px, top);
                cairo_line_to(cr, px, top + 12);
            }
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        break;
    case Thing::CherryTree:
        // A forked trunk in a fixed brown.
        cairo_move_to(cr, -5, 0);
        cairo_curve_to(cr, -3, -25, -14, -40, -20, -50);
        cairo_line_to(cr, -14, -52);
        cairo_curve_to(cr, -6, -40, 0, -36, 2, -50);
        cairo_line_to(cr, 8, -48);
        cairo_curve_to(cr, 4, -30, 4, -20, 6, 0);
        cairo_close_path(cr);
        paint(cr, rgb(0x5B3B2E), lw);
        // Variant 1 has a wider, flatter crown (40 by 18). lightInside keeps the 33 by 22 radii
        // for both variants. Part 0 is petals falling below the crown.
        blob(cr, 2, -64, it.variant == 1 ? 40 : 33, it.variant == 1 ? 18 : 22, 12, 0.14, 0.1);
        paintMerged(cr, c0, lw);
        blob(cr, 2, -64, it.variant == 1 ? 40 : 33, it.variant == 1 ? 18 : 22, 12, 0.14, 0.1);
        lightInside(cr, c0, 2, -64, 33, 22);
        if (has(it, 0)) {
            const double px[] = {-26, 28, 12, -10, 32};
            const double py[] = {-30, -36, -22, -14, -20};
            for (int i = 0; i < 5; ++i) {
                ellipse(cr, px[i], py[i], 2.4, 1.6);
                fillOnly(cr, c1);
            }
        }
        break;
    case Thing::Stones:
        // Two stones side by side. Part 0 is a third stone lying on top of them.
        ellipse(cr, -10, -5, 10, 5);
        paint(cr, c0, lw);
        ellipse(cr, 8, -4, 8, 4);
        paint(cr, shade(c0, 1.1), lw);
        if (has(it, 0)) {
            ellipse(cr, -1, -11, 6, 3.5);
            paint(cr, shade(c0, 0.9), lw);
        }
        break;
    case Thing::Lotus:
        // Five petals rotated 0.45 radians apart about (0, -3). Each is added inside save and
        // restore, so the path keeps its rotated points for the single paint.
        for (int i = -2; i <= 2; ++i) {
            cairo_save(cr);
            cairo_translate(cr, 0, -3);
            cairo_rotate(cr, i * 0.45);
            ellipse(cr, 0, -7, 3.4, 8);
            cairo_restore(cr);
        }
        paint(cr, c0, lw * 0.6);
        break;
    case Thing::Stall: {
        // A market stall: counter, posts, a striped awning, goods.
        rect(cr, -30, -26, 60, 26);
        // The counter and two posts. The awning above them is in c0.
        paint(cr, kWood, lw);
        rect(cr, -30, -60, 4, 34);
        rect(cr, 26, -60, 4, 34);
        paint(cr, kBrown, lw);
        poly(cr, {-34, -50, 34, -50, 30, -64, -30, -64});
        paint(cr, c0, lw);
        // Four white stripes across the awning, 17 apart, with no outline.
        for (int i = 0; i < 4; ++i) {
            double x = -30 + i * 17;
            poly(cr, {x + 4, -64, x + 12, -64, x + 13, -50, x + 4.5, -50});
        }
        fillOnly(cr, kWhite, 0.85);
        // Six half circles, 11.4 apart, span x -34.2 to 34.2. Arcs from 0 to π run through the
        // bottom, so they hang as scallops below the awning's edge at y -50.
        for (int i = 0; i < 6; ++i) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, -28.5 + i * 11.4, -50, 5.7, 0, kPi);
        }
        paintMerged(cr, c0, lw * 0.6);
        // Five goods in c1 along the counter.
        for (int i = 0; i < 5; ++i) circle(cr, -20 + i * 10, -30, 4.2);
        paint(cr, c1, lw * 0.7);
        // Part 0 is a sign on the counter's front. Part 1 is a crate of fruit beside the counter,
        // at x 32 to 46.
        if (has(it, 0)) {
            rect(cr, -12, -20, 24, 10);
            paint(cr, rgb(0xF5E1B8), lw);
        }
        if (has(it, 1)) {
            rect(cr, 32, -14, 14, 14);
            paint(cr, kWood, lw);
            circle(cr, 36, -16, 3.2);
            circle(cr, 42, -16, 3.2);
            fillOnly(cr, c1);
        }
        break;
    }
    case Thing::Reeds: {
        // Six stems are stroked as one path. Part 0 adds brown heads on stems 1, 2 and 4.
        const double xs[] = {-10, -5, 0, 4, 9, 12};
        const double hs[] = {28, 36, 40, 32, 38, 26};
        for (int i = 0; i < 6; ++i) {
            cairo_move_to(cr, xs[i] * 0.6, 0);
            cairo_curve_to(cr, xs[i] * 0.8, -hs[i] * 0.5, xs[i], -hs[i] * 0.8, xs[i] * 1.1, -hs[i]);
        }
        setColour(cr, c0);
        cairo_set_line_width(cr, 2.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        if (has(it, 0)) {
            for (int i : {1, 2, 4}) {
                ellipse(cr, xs[i] * 1.05, -hs[i] * 0.85, 2.2, 5);
            }
            paint(cr, rgb(0x7A4A2A), lw * 0.6);
        }
        break;
    }
    case Thing::Basket:
        // The fruit is filled first, so the basket front covers its lower half.
        for (int i = 0; i < 4; ++i) circle(cr, -7 + i * 4.6, -13, 3.6);
        fillOnly(cr, c1);
        poly(cr, {-12, -14, 12, -14, 9, 0, -9, 0});
        paint(cr, c0, lw);
        for (int i = 0; i < 2; ++i) {
            cairo_move_to(cr, -11, -9 + i * 5);
            cairo_line_to(cr, 11, -9 + i * 5);
        }
        setColour(cr, shade(c0, 0.7));
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        // Part 0 is a handle, stroked as an upper half circle over the rim.
        if (has(it, 0)) {
            cairo_arc(cr, 0, -14, 10, kPi, 2 * kPi);
            setColour(cr, shade(c0, 0.8));
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        break;
    case Thing::Maple: {
        cairo_move_to(cr, -5, 0);
        cairo_curve_to(cr, -3, -20, -6, -30, -12, -44);
        cairo_line_to(cr, -6, -46);
        cairo_curve_to(cr, -2, -38, 2, -38, 6, -48);
        cairo_line_to(cr, 10, -44);
        cairo_curve_to(cr, 4, -30, 4, -18, 6, 0);
        cairo_close_path(cr);
        paint(cr, rgb(0x5B3B2E), lw);
        // Variant 1 has a narrower, taller crown (26 by 30 against 34 by 24).
        const double rx = it.variant == 1 ? 26 : 34, ry = it.variant == 1 ? 30 : 24;
        blob(cr, 0, -64, rx, ry, 9, 0.22, 0.35);
        paintMerged(cr, c0, lw);
        blob(cr, 0, -64, rx, ry, 9, 0.22, 0.35);
        lightInside(cr, c0, 0, -64, rx, ry);
        // Part 0 is five fallen leaves on the ground, alternating y -2 and -4, filled together in
        // a darker shade.
        if (has(it, 0)) {
            const double lx[] = {-24, -12, 14, 26, 4};
            for (int i = 0; i < 5; ++i) {
                ellipse(cr, lx[i], -2 - (i % 2) * 2, 3.2, 1.6);
            }
            fillOnly(cr, shade(c0, 0.9));
        }
        break;
    }
    case Thing::SkyLantern:
        // A paper body in c0, a darker rim at its base and a pale flame.
        poly(cr, {-7, -24, 7, -24, 9, -4, -9, -4});
        paint(cr, c0, lw);
        ellipse(cr, 0, -4, 9, 2.4);
        fillOnly(cr, shade(c0, 0.75));
        ellipse(cr, 0, -3, 3, 2);
        fillOnly(cr, rgb(0xFFF2B0));
        break;
    // Count is not a thing, so nothing is drawn.
    case Thing::Count:
        break;
    }
}

}  // namespace dgl
