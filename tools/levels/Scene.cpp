#include "Scene.h"

#include <algorithm>
#include <cmath>

#include "ArtStyle.h"

namespace dgl {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Shape {
    const char* name;
    double halfWidth;  // in units of s
    double height;
    bool sky;
    ThingInfo info;
};

// name, half width, height (units of s), in the sky, {colours, parts, flips}
const Shape kShapes[] = {
    {"cloud", 34, 26, true, {0, 1, false}},
    {"sun", 28, 56, true, {1, 1, false}},
    {"moon", 22, 44, true, {1, 1, true}},
    {"star", 10, 20, true, {1, 0, false}},
    {"bird", 12, 12, true, {1, 0, true}},
    {"kite", 16, 62, true, {2, 1, false}},
    {"balloon", 12, 44, true, {1, 1, false}},
    {"rainbow", 70, 70, true, {0, 1, false}},
    {"round tree", 32, 92, false, {2, 3, false}},
    {"pine", 22, 90, false, {1, 1, false}},
    {"bush", 22, 26, false, {2, 1, false}},
    {"house", 36, 78, false, {3, 15, false}},
    {"barn", 40, 72, false, {2, 3, false}},
    {"windmill", 36, 100, false, {2, 1, true}},
    {"well", 20, 52, false, {1, 3, false}},
    {"fence", 40, 24, false, {1, 31, false}},
    {"flower", 8, 26, false, {2, 1, false}},
    {"mushroom", 10, 18, false, {1, 1, false}},
    {"rock", 16, 16, false, {1, 1, false}},
    {"sheep", 22, 28, false, {1, 1, true}},
    {"cow", 28, 36, false, {1, 3, true}},
    {"duck", 14, 18, false, {1, 1, true}},
    {"boat", 26, 50, false, {2, 3, false}},
    {"mailbox", 10, 34, false, {1, 1, false}},
    {"bucket", 10, 16, false, {1, 1, false}},
    {"scarecrow", 22, 64, false, {2, 1, false}},
    {"haystack", 24, 34, false, {1, 1, false}},
    {"pumpkin", 12, 20, false, {1, 1, false}},
    {"lamp", 10, 70, false, {1, 1, false}},
    {"signpost", 22, 50, false, {1, 1, true}},
    {"castle", 44, 110, false, {2, 7, false}},
    {"crystal", 14, 36, false, {1, 1, false}},
    {"magic tree", 32, 92, false, {2, 1, false}},
    {"lantern", 10, 40, false, {1, 1, false}},
    {"toadstool", 26, 58, false, {2, 7, false}},
    {"butterfly", 10, 12, false, {1, 0, true}},
    {"lily pad", 18, 14, false, {2, 1, false}},
    {"koi", 16, 10, false, {1, 0, true}},
    {"bamboo", 16, 110, false, {1, 1, false}},
    {"stone lantern", 14, 52, false, {1, 1, false}},
    {"bridge", 60, 44, false, {1, 1, false}},
    {"cherry tree", 36, 96, false, {2, 1, false}},
    {"stones", 22, 16, false, {1, 1, false}},
    {"lotus", 12, 16, false, {1, 0, false}},
};
static_assert(sizeof kShapes / sizeof kShapes[0] == static_cast<size_t>(Thing::Count));

const Shape& shapeOf(Thing t) { return kShapes[static_cast<int>(t)]; }

void setColour(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Fills the current path with the colour and outlines it a shade darker:
// the cartoon look of the game's sprites.
void paint(cairo_t* cr, Rgb c, double lineWidth) {
    setColour(cr, c);
    cairo_fill_preserve(cr);
    setColour(cr, shade(c, 0.55));
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void fillOnly(cairo_t* cr, Rgb c, double a = 1) {
    setColour(cr, c, a);
    cairo_fill(cr);
}

// Ellipses come from the art's shapes (an empty one draws nothing).
using dgb::art::ellipse;

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

void rect(cairo_t* cr, double x, double y, double w, double h) { cairo_rectangle(cr, x, y, w, h); }

void poly(cairo_t* cr, std::initializer_list<double> xy) {
    auto p = xy.begin();
    cairo_move_to(cr, p[0], p[1]);
    for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
    cairo_close_path(cr);
}

const Rgb kWhite{1, 1, 1}, kDark{0.18, 0.14, 0.12}, kBrown{0.55, 0.36, 0.2}, kWood{0.72, 0.52, 0.3},
    kLeaf{0.3, 0.62, 0.22}, kYellow{1, 0.84, 0.2}, kOrange{0.96, 0.55, 0.15}, kGrey{0.6, 0.6, 0.62};

bool has(const Item& it, int bit) { return (it.parts >> bit) & 1u; }

// Each drawer works in a frame where (0, 0) is the item's anchor (bottom
// centre), one unit is s pixels and x is mirrored when the item faces left.
void drawThing(cairo_t* cr, const Item& it) {
    const double lw = 1.6 / it.s;
    const Rgb c0 = it.c[0], c1 = it.c[1], c2 = it.c[2];
    switch (it.type) {
    case Thing::Cloud:
        ellipse(cr, 0, -10, 30, 10);
        circle(cr, -12, -14, 10);
        circle(cr, 6, -17, 13);
        if (has(it, 0)) circle(cr, 20, -13, 9);
        setColour(cr, shade(c0, 0.8));
        cairo_set_line_width(cr, lw * 1.4);
        cairo_stroke_preserve(cr);
        fillOnly(cr, c0);
        break;
    case Thing::Sun:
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
        circle(cr, -5, -31, 2);
        circle(cr, 5, -31, 2);
        fillOnly(cr, kDark);
        cairo_arc(cr, 0, -27, 7, 0.2 * kPi, 0.8 * kPi);
        setColour(cr, kDark);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        break;
    case Thing::Moon:
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, -22, 18, 0, 2 * kPi);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, 9, -26, 15, 0, -2 * kPi);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        paint(cr, c0, lw);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        if (has(it, 0)) {
            circle(cr, -7, -18, 2.5);
            circle(cr, -12, -28, 1.8);
            fillOnly(cr, shade(c0, 0.8));
        }
        break;
    case Thing::Star: {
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
        cairo_move_to(cr, -12, -8);
        cairo_curve_to(cr, -8, -14, -3, -12, 0, -6);
        cairo_curve_to(cr, 3, -12, 8, -14, 12, -10);
        setColour(cr, c0);
        cairo_set_line_width(cr, 2.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        break;
    case Thing::Kite:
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
        poly(cr, {0, -62, 14, -42, 0, -20, -14, -42});
        paint(cr, c0, lw);
        poly(cr, {0, -62, 14, -42, 0, -42});
        poly(cr, {0, -20, -14, -42, 0, -42});
        fillOnly(cr, c1);
        break;
    case Thing::Balloon:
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
        const Rgb bands[] = {rgb(0xE84545), rgb(0xF39C32), rgb(0xF4D435), rgb(0x5CC45A), rgb(0x4A8FE0), rgb(0x8E5AD0)};
        cairo_set_line_width(cr, 5);
        for (int i = 0; i < 6; ++i) {
            if (i == 2 && !has(it, 0)) continue;
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 68 - i * 5, kPi, 2 * kPi);
            setColour(cr, bands[i], 0.85);
            cairo_stroke(cr);
        }
        break;
    }
    case Thing::RoundTree:
        rect(cr, -6, -38, 12, 38);
        paint(cr, kBrown, lw);
        circle(cr, -16, -56, 18);
        circle(cr, 16, -56, 18);
        circle(cr, 0, -72, 22);
        circle(cr, 0, -50, 20);
        paint(cr, c0, lw);
        circle(cr, -6, -70, 8);
        fillOnly(cr, shade(c0, 1.2), 0.6);
        if (has(it, 0)) {
            const double ax[] = {-18, 10, -2, 18, -10};
            const double ay[] = {-54, -66, -48, -50, -76};
            for (int i = 0; i < 5; ++i) {
                circle(cr, ax[i], ay[i], 3.6);
                paint(cr, c1, lw * 0.7);
            }
        }
        if (has(it, 1)) {
            ellipse(cr, 0, -22, 3, 5);
            fillOnly(cr, kDark);
        }
        break;
    case Thing::Pine:
        rect(cr, -4, -14, 8, 14);
        paint(cr, kBrown, lw);
        poly(cr, {-22, -14, 22, -14, 0, -50});
        paint(cr, c0, lw);
        poly(cr, {-17, -36, 17, -36, 0, -70});
        paint(cr, shade(c0, 1.08), lw);
        if (has(it, 0)) {
            poly(cr, {-12, -56, 12, -56, 0, -90});
            paint(cr, shade(c0, 1.16), lw);
        }
        break;
    case Thing::Bush:
        circle(cr, -11, -10, 11);
        circle(cr, 11, -10, 11);
        circle(cr, 0, -16, 12);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            const double bx[] = {-12, -2, 9, 14, 3};
            const double by[] = {-12, -20, -15, -6, -8};
            for (int i = 0; i < 5; ++i) {
                circle(cr, bx[i], by[i], 2.4);
                fillOnly(cr, c1);
            }
        }
        break;
    case Thing::House:
        if (has(it, 0)) {
            rect(cr, 14, -76, 8, 18);
            paint(cr, shade(c1, 0.8), lw);
        }
        rect(cr, -30, -42, 60, 42);
        paint(cr, c0, lw);
        poly(cr, {-36, -40, 36, -40, 0, -72});
        paint(cr, c1, lw);
        if (has(it, 3)) {
            rect(cr, -7, -24, 14, 24);
            paint(cr, c2, lw);
            circle(cr, 4, -12, 1.4);
            fillOnly(cr, kYellow);
        }
        for (int w = 0; w < 2; ++w) {
            if (!has(it, 1 + w)) continue;
            double wx = w ? 13 : -23;
            rect(cr, wx, -34, 10, 10);
            paint(cr, rgb(0xBFE6F5), lw);
            cairo_move_to(cr, wx + 5, -34);
            cairo_line_to(cr, wx + 5, -24);
            cairo_move_to(cr, wx, -29);
            cairo_line_to(cr, wx + 10, -29);
            setColour(cr, shade(c0, 0.5));
            cairo_set_line_width(cr, lw);
            cairo_stroke(cr);
        }
        break;
    case Thing::Barn:
        poly(cr, {-36, 0, 36, 0, 36, -40, 0, -68, -36, -40});
        paint(cr, c0, lw);
        poly(cr, {-40, -38, 0, -72, 40, -38, 36, -34, 0, -64, -36, -34});
        paint(cr, c1, lw);
        rect(cr, -14, -30, 28, 30);
        paint(cr, shade(c0, 0.8), lw);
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
        double a0 = it.flip ? kPi / 4 : 0;
        for (int i = 0; i < 4; ++i) {
            double a = a0 + i * kPi / 2;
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
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, -2, -8, 2, -14, 0, -18);
        setColour(cr, rgb(0x3E8E2E));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        if (has(it, 0)) {
            ellipse(cr, 4, -7, 4, 2);
            fillOnly(cr, rgb(0x4FA83A));
        }
        for (int i = 0; i < 5; ++i) {
            double a = i * 2 * kPi / 5 - kPi / 2;
            circle(cr, std::cos(a) * 4.5, -19 + std::sin(a) * 4.5, 3.6);
        }
        paint(cr, c0, lw * 0.7);
        circle(cr, 0, -19, 2.6);
        fillOnly(cr, c1);
        break;
    case Thing::Mushroom:
        rect(cr, -3, -9, 6, 9);
        paint(cr, rgb(0xF2E6CE), lw);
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
    case Thing::Rock:
        cairo_move_to(cr, -16, 0);
        cairo_curve_to(cr, -16, -12, -6, -16, 2, -15);
        cairo_curve_to(cr, 12, -14, 16, -8, 16, 0);
        cairo_close_path(cr);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            ellipse(cr, -4, -13, 7, 2.6);
            fillOnly(cr, rgb(0x5FA045));
        }
        break;
    case Thing::Sheep:
        for (int i = 0; i < 4; ++i) {
            rect(cr, -12 + i * 7, -8, 3, 8);
        }
        fillOnly(cr, kDark);
        circle(cr, -10, -16, 8);
        circle(cr, 0, -19, 9);
        circle(cr, 9, -16, 8);
        circle(cr, -2, -12, 8);
        paint(cr, c0, lw);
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
        if (has(it, 1)) {
            poly(cr, {17, -32, 15, -38, 20, -33});
            poly(cr, {26, -32, 29, -38, 24, -33});
            fillOnly(cr, rgb(0xE8DCC0));
        }
        circle(cr, 21, -28, 1.1);
        fillOnly(cr, kDark);
        break;
    case Thing::Duck:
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
        paint(cr, has(it, 0) ? rgb(0xFFE780) : rgb(0x8A8F98), lw);
        break;
    case Thing::Signpost:
        rect(cr, -2, -46, 4, 46);
        paint(cr, kWood, lw);
        poly(cr, {-6, -44, 14, -44, 20, -39, 14, -34, -6, -34});
        paint(cr, c0, lw);
        if (has(it, 0)) {
            poly(cr, {6, -30, -14, -30, -20, -25, -14, -20, 6, -20});
            paint(cr, shade(c0, 0.85), lw);
        }
        break;
    case Thing::Castle:
        rect(cr, -30, -60, 60, 60);
        paint(cr, c0, lw);
        for (int i = 0; i < 4; ++i) rect(cr, -30 + i * 17, -66, 9, 6);
        paint(cr, c0, lw);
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
        cairo_move_to(cr, -6, 0);
        cairo_curve_to(cr, -4, -20, -8, -30, -3, -44);
        cairo_line_to(cr, 3, -44);
        cairo_curve_to(cr, 8, -30, 4, -20, 6, 0);
        cairo_close_path(cr);
        paint(cr, rgb(0x7A5A8C), lw);
        ellipse(cr, 0, -64, 30, 24);
        circle(cr, -20, -52, 12);
        circle(cr, 20, -52, 12);
        paint(cr, c0, lw);
        if (has(it, 0)) {
            const double fx[] = {-14, 4, 16, -4, 22};
            const double fy[] = {-64, -76, -60, -52, -48};
            for (int i = 0; i < 5; ++i) {
                circle(cr, fx[i], fy[i], 3.2);
                paint(cr, c1, lw * 0.6);
            }
        }
        break;
    case Thing::Lantern:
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
        ellipse(cr, -5, -8, 5, 4);
        ellipse(cr, 5, -8, 5, 4);
        ellipse(cr, -4, -3, 3.5, 3);
        ellipse(cr, 4, -3, 3.5, 3);
        paint(cr, c0, lw * 0.6);
        rect(cr, -0.8, -11, 1.6, 10);
        fillOnly(cr, kDark);
        break;
    case Thing::LilyPad:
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
        for (int k = 0; k < 3; ++k) {
            double bx = -10 + k * 9, top = -110 + k * 18;
            rect(cr, bx - 2.5, top, 5, -top);
            paint(cr, c0, lw);
            for (double yy = -14; yy > top; yy -= 16) {
                cairo_move_to(cr, bx - 3, yy);
                cairo_line_to(cr, bx + 3, yy);
            }
            setColour(cr, shade(c0, 0.6));
            cairo_set_line_width(cr, lw);
            cairo_stroke(cr);
        }
        if (has(it, 0)) {
            poly(cr, {-10, -84, 6, -92, -8, -88});
            poly(cr, {8, -70, 16, -82, 10, -74});
            poly(cr, {-1, -60, -14, -66, -2, -64});
            fillOnly(cr, shade(c0, 0.85));
        }
        break;
    case Thing::StoneLantern:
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
                double px = i * 18, top = -32 + std::abs(i) * std::abs(i) * 2.5;
                cairo_move_to(cr, px, top);
                cairo_line_to(cr, px, top + 12);
            }
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        break;
    case Thing::CherryTree:
        cairo_move_to(cr, -5, 0);
        cairo_curve_to(cr, -3, -25, -14, -40, -20, -50);
        cairo_line_to(cr, -14, -52);
        cairo_curve_to(cr, -6, -40, 0, -36, 2, -50);
        cairo_line_to(cr, 8, -48);
        cairo_curve_to(cr, 4, -30, 4, -20, 6, 0);
        cairo_close_path(cr);
        paint(cr, rgb(0x5B3B2E), lw);
        circle(cr, -18, -62, 16);
        circle(cr, 4, -72, 20);
        circle(cr, 22, -60, 14);
        circle(cr, -2, -56, 14);
        paint(cr, c0, lw);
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
        for (int i = -2; i <= 2; ++i) {
            cairo_save(cr);
            cairo_translate(cr, 0, -3);
            cairo_rotate(cr, i * 0.45);
            ellipse(cr, 0, -7, 3.4, 8);
            cairo_restore(cr);
        }
        paint(cr, c0, lw * 0.6);
        break;
    case Thing::Count:
        break;
    }
}

Rgb pick(Rng& rng, std::initializer_list<uint32_t> colours) {
    return rgb(colours.begin()[rng.below(static_cast<int>(colours.size()))]);
}

bool boxesClash(const Box& a, const Box& b, double allowed) {
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (w <= 0 || h <= 0) return false;
    double smaller = std::min((a.x1 - a.x0) * (a.y1 - a.y0), (b.x1 - b.x0) * (b.y1 - b.y0));
    return w * h > allowed * smaller;
}

struct Recipe {
    Thing type;
    int minCount, maxCount;
    double size;  // size at the bottom of the picture
    enum Where { Sky, High, Ground, Water, Shore } where;
};

// Colours for a new item of a mood.
void colour(Item& it, Mood mood, Rng& rng) {
    const bool fantasy = mood == Mood::FantasyValley;
    switch (it.type) {
    case Thing::Cloud: it.c[0] = fantasy ? pick(rng, {0xFFF4FA, 0xFBE3F1, 0xF1ECFF}) : pick(rng, {0xFFFFFF, 0xF4F8FF}); break;
    case Thing::Sun: it.c[0] = pick(rng, {0xFFD23A, 0xFFC12E, 0xFFDB5C}); break;
    case Thing::Moon: it.c[0] = pick(rng, {0xFFF3B0, 0xF8F0D0}); break;
    case Thing::Star: it.c[0] = pick(rng, {0xFFE66B, 0xFFF7C2, 0xFFD0F0}); break;
    case Thing::Bird: it.c[0] = pick(rng, {0x2E3A4A, 0x4A3A5E, 0x3B2F2F}); break;
    case Thing::Kite:
    case Thing::Balloon: it.c[0] = pick(rng, {0xE84545, 0x3A86E8, 0xF2B632, 0x9A55D6, 0x36B37E}); it.c[1] = pick(rng, {0xFFFFFF, 0xFFD84D, 0x57C6F0}); break;
    case Thing::RoundTree: it.c[0] = pick(rng, {0x4CA43A, 0x5CB848, 0x3F9444, 0x6DBE45}); it.c[1] = pick(rng, {0xE2362F, 0xF5A623, 0xF2D12E}); break;
    case Thing::Pine: it.c[0] = pick(rng, {0x2F7F4A, 0x3A8A3E, 0x2C6E4F}); break;
    case Thing::Bush: it.c[0] = fantasy ? pick(rng, {0x58B6A4, 0x7ACB8E}) : pick(rng, {0x4B9A3C, 0x5DAE45}); it.c[1] = pick(rng, {0xD8334A, 0x4162D8, 0xF08A24}); break;
    case Thing::House: it.c[0] = pick(rng, {0xF5E1B8, 0xF2C6A0, 0xE8E8E0, 0xBFD9F2, 0xF7D2DE}); it.c[1] = pick(rng, {0xC8412E, 0x8B4A2B, 0x3E6EB8, 0x5C8A3A}); it.c[2] = pick(rng, {0x7A4A2A, 0x2E6FB5, 0x3E8E41, 0xB83A3A}); break;
    case Thing::Barn: it.c[0] = pick(rng, {0xC23B2E, 0xB5502F, 0x9C3A3A}); it.c[1] = pick(rng, {0x5A4A42, 0x7A6A5A}); break;
    case Thing::Windmill: it.c[0] = pick(rng, {0xF0E2C6, 0xE8D0B0}); it.c[1] = pick(rng, {0xF7F3EA, 0xE0C48A}); break;
    case Thing::Well: it.c[0] = pick(rng, {0xB0473A, 0x6A4A3A}); break;
    case Thing::Fence: it.c[0] = pick(rng, {0xE9D7B6, 0xC79A62, 0xFFFFFF}); break;
    case Thing::Flower: it.c[0] = fantasy ? pick(rng, {0xF27AC0, 0xB07AF2, 0x7AD9F2, 0xFFFFFF}) : pick(rng, {0xF25A5A, 0xF2D23A, 0xFFFFFF, 0xE87AE0, 0x6A8CF2}); it.c[1] = pick(rng, {0xF5C542, 0xF08A24}); break;
    case Thing::Mushroom: it.c[0] = pick(rng, {0xE0362F, 0xC9702F, 0x9A55D6}); break;
    case Thing::Rock: it.c[0] = pick(rng, {0x9A9AA0, 0x8C857A, 0xA8A49C}); break;
    case Thing::Sheep: it.c[0] = pick(rng, {0xFFFFFF, 0xF5F0E6}); break;
    case Thing::Cow: it.c[0] = pick(rng, {0x3A2E2A, 0x7A4A2A}); break;
    case Thing::Duck: it.c[0] = pick(rng, {0xFFE14D, 0xFFFFFF}); break;
    case Thing::Boat: it.c[0] = pick(rng, {0xB5502F, 0x3A6EB8, 0xE8E0D0}); it.c[1] = pick(rng, {0xFFFFFF, 0xF2D23A, 0xE86A4A}); break;
    case Thing::Mailbox: it.c[0] = pick(rng, {0x3A6EB8, 0xD83A3A, 0x3E8E41}); break;
    case Thing::Bucket: it.c[0] = pick(rng, {0x8A9AAA, 0xD83A3A, 0x3A86E8}); break;
    case Thing::Scarecrow: it.c[0] = pick(rng, {0x3A6EB8, 0xC8412E, 0x6A9A3A}); it.c[1] = pick(rng, {0x8B5A2B, 0x3A3A3A}); break;
    case Thing::Haystack: it.c[0] = pick(rng, {0xE8C45A, 0xDDB04A}); break;
    case Thing::Pumpkin: it.c[0] = pick(rng, {0xF08A24, 0xE8761A}); break;
    case Thing::Lamp: it.c[0] = pick(rng, {0x3A3A48, 0x2E5A3A}); break;
    case Thing::Signpost: it.c[0] = pick(rng, {0xD9B27A, 0xC79A62}); break;
    case Thing::Castle: it.c[0] = pick(rng, {0xE8DDF2, 0xF2E6DA, 0xDCE6F2}); it.c[1] = pick(rng, {0x9A55D6, 0x3A6EE8, 0xE0508A}); break;
    case Thing::Crystal: it.c[0] = pick(rng, {0x7AD9F2, 0xB07AF2, 0xF27AC0, 0x7AF2B6}); break;
    case Thing::MagicTree: it.c[0] = pick(rng, {0xF29AD2, 0xB79AF2, 0x8AD9E0, 0xF2B28A}); it.c[1] = pick(rng, {0xFFF07A, 0xFFFFFF, 0x7AF2F2}); break;
    case Thing::Lantern: it.c[0] = pick(rng, {0xFFD86B, 0xFF9AD0, 0x9AF2FF}); break;
    case Thing::Toadstool: it.c[0] = pick(rng, {0xE0362F, 0x9A55D6, 0x3A86E8}); it.c[1] = pick(rng, {0x7A4A2A, 0x3E8E41}); break;
    case Thing::Butterfly: it.c[0] = pick(rng, {0xF27AC0, 0x7AB6F2, 0xF2C53A, 0xB07AF2}); break;
    case Thing::LilyPad: it.c[0] = pick(rng, {0x4E9A3E, 0x5FAE4A, 0x3F8A48}); it.c[1] = pick(rng, {0xF7B6D2, 0xFFFFFF}); break;
    case Thing::Koi: it.c[0] = pick(rng, {0xF28A2E, 0xE8452E, 0xF5F0E6, 0xF2C53A}); break;
    case Thing::Bamboo: it.c[0] = pick(rng, {0x7AB648, 0x5E9E3C}); break;
    case Thing::StoneLantern: it.c[0] = pick(rng, {0xA8A49C, 0x9A968E}); break;
    case Thing::Bridge: it.c[0] = pick(rng, {0xC8412E, 0xB5502F, 0x8B5A2B}); break;
    case Thing::CherryTree: it.c[0] = pick(rng, {0xF7B6D2, 0xF5C6DC, 0xFFFFFF}); it.c[1] = pick(rng, {0xF27AAE, 0xFFD6E8}); break;
    case Thing::Stones: it.c[0] = pick(rng, {0x9A9AA0, 0xB0AAA0}); break;
    case Thing::Lotus: it.c[0] = pick(rng, {0xF7A6C8, 0xFFFFFF, 0xF5D0E0}); break;
    default: it.c[0] = kGrey; break;
    }
}

std::vector<Recipe> recipes(Mood mood) {
    using W = Recipe;
    switch (mood) {
    case Mood::GreenForest:
        return {
            {Thing::Sun, 1, 1, 1.0, W::Sky},       {Thing::Cloud, 3, 5, 1.2, W::Sky},      {Thing::Bird, 2, 5, 1.0, W::Sky},
            {Thing::Kite, 0, 1, 1.0, W::Sky},      {Thing::Balloon, 0, 2, 1.0, W::Sky},    {Thing::House, 1, 2, 1.25, W::Ground},
            {Thing::Barn, 0, 1, 1.2, W::Ground},   {Thing::Windmill, 0, 1, 1.1, W::Ground}, {Thing::Well, 0, 1, 1.1, W::Ground},
            {Thing::RoundTree, 3, 6, 1.25, W::Ground}, {Thing::Pine, 2, 5, 1.2, W::Ground}, {Thing::Bush, 3, 6, 1.2, W::Ground},
            {Thing::Fence, 2, 4, 1.2, W::Ground},  {Thing::Sheep, 2, 4, 1.2, W::Ground},   {Thing::Cow, 0, 2, 1.2, W::Ground},
            {Thing::Scarecrow, 0, 1, 1.1, W::Ground}, {Thing::Haystack, 0, 2, 1.1, W::Ground}, {Thing::Mailbox, 1, 2, 1.2, W::Ground},
            {Thing::Bucket, 1, 3, 1.3, W::Ground}, {Thing::Pumpkin, 1, 3, 1.3, W::Ground}, {Thing::Signpost, 0, 1, 1.2, W::Ground},
            {Thing::Lamp, 0, 1, 1.1, W::Ground},   {Thing::Rock, 3, 6, 1.3, W::Ground},    {Thing::Mushroom, 3, 6, 1.4, W::Ground},
            {Thing::Flower, 10, 18, 1.4, W::Ground}, {Thing::Butterfly, 1, 3, 1.4, W::Ground}, {Thing::Duck, 2, 4, 1.3, W::Water},
            {Thing::Boat, 0, 1, 1.2, W::Water},    {Thing::LilyPad, 1, 3, 1.2, W::Water},
        };
    case Mood::FantasyValley:
        return {
            {Thing::Moon, 1, 1, 1.0, W::Sky},      {Thing::Star, 4, 8, 1.0, W::Sky},       {Thing::Cloud, 2, 4, 1.2, W::Sky},
            {Thing::Rainbow, 0, 1, 1.0, W::Sky},   {Thing::Balloon, 1, 3, 1.0, W::Sky},    {Thing::Bird, 0, 3, 1.0, W::Sky},
            {Thing::Castle, 1, 1, 1.2, W::Ground}, {Thing::Toadstool, 1, 3, 1.2, W::Ground}, {Thing::MagicTree, 3, 6, 1.25, W::Ground},
            {Thing::Crystal, 3, 6, 1.3, W::Ground}, {Thing::Lantern, 2, 4, 1.2, W::Ground}, {Thing::Bush, 2, 5, 1.2, W::Ground},
            {Thing::Mushroom, 4, 7, 1.4, W::Ground}, {Thing::Flower, 10, 16, 1.4, W::Ground}, {Thing::Butterfly, 2, 5, 1.4, W::Ground},
            {Thing::Rock, 2, 4, 1.3, W::Ground},   {Thing::Fence, 1, 2, 1.2, W::Ground},   {Thing::Sheep, 1, 2, 1.2, W::Ground},
            {Thing::Pine, 1, 3, 1.2, W::Ground},   {Thing::Signpost, 0, 1, 1.2, W::Ground}, {Thing::Pumpkin, 0, 2, 1.3, W::Ground},
            {Thing::Duck, 1, 3, 1.3, W::Water},    {Thing::Boat, 0, 1, 1.2, W::Water},     {Thing::LilyPad, 1, 3, 1.2, W::Water},
        };
    case Mood::Zen:
        return {
            {Thing::Sun, 1, 1, 0.9, W::Sky},       {Thing::Cloud, 2, 3, 1.1, W::Sky},      {Thing::Bird, 2, 4, 0.9, W::Sky},
            {Thing::CherryTree, 2, 3, 1.2, W::Shore}, {Thing::Bamboo, 2, 3, 1.1, W::Shore}, {Thing::StoneLantern, 1, 2, 1.2, W::Shore},
            {Thing::Pine, 1, 2, 1.1, W::Shore},    {Thing::Stones, 2, 4, 1.3, W::Shore},   {Thing::Rock, 2, 3, 1.3, W::Shore},
            {Thing::Bush, 2, 3, 1.2, W::Shore},    {Thing::Flower, 5, 9, 1.4, W::Shore},   {Thing::Bridge, 0, 1, 1.1, W::Water},
            {Thing::LilyPad, 6, 10, 1.3, W::Water}, {Thing::Lotus, 3, 6, 1.4, W::Water},   {Thing::Koi, 4, 7, 1.4, W::Water},
            {Thing::Duck, 1, 2, 1.3, W::Water},    {Thing::Butterfly, 1, 3, 1.4, W::Shore},
        };
    }
    return {};
}

bool inLake(const Scene& sc, double x, double y, double grow) {
    if (!sc.water) return false;
    double dx = (x - sc.waterX) / (sc.waterRx + grow), dy = (y - sc.waterY) / (sc.waterRy + grow);
    return dx * dx + dy * dy < 1;
}

}  // namespace

Rgb rgb(uint32_t hex) { return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0}; }

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb shade(Rgb c, double f) {
    if (f <= 1) return {c.r * f, c.g * f, c.b * f};
    double t = f - 1;
    return mix(c, {1, 1, 1}, t);
}

const char* thingName(Thing t) { return shapeOf(t).name; }

ThingInfo thingInfo(Thing t) { return shapeOf(t).info; }

Box itemBox(const Item& it) {
    const Shape& sh = shapeOf(it.type);
    double pad = 3 + 2 * it.s;
    if (it.type == Thing::Sun) pad += 4 * it.s;
    return {it.x - sh.halfWidth * it.s - pad, it.y - sh.height * it.s - pad, it.x + sh.halfWidth * it.s + pad,
            it.y + pad + 2};
}

Rgb otherColour(const Item& it, int k, Rng& rng) {
    const Rgb now = it.c[k];
    // A hue far from the current one, at a similar lightness so it still fits.
    static const std::vector<uint32_t> general = {0xE23B3B, 0xF08A24, 0xF2D23A, 0x4CB848, 0x2EA8A0, 0x3A6EE8,
                                                  0x8A4AD8, 0xE05AB0, 0x8B5A2B, 0xFFFFFF, 0x3A3A48, 0x7AD9F2};
    // Things of nature keep colours that nature could give them.
    static const std::vector<uint32_t> leaves = {0xE8A23A, 0xD8642E, 0xB8D040, 0x2E6B30, 0xF2D12E, 0x8AB84A};
    static const std::vector<uint32_t> stone = {0xC8B27A, 0x5A5A66, 0xB07A5A, 0xE0DCD0};
    static const std::vector<uint32_t> fowl = {0xFFFFFF, 0x8B5A2B, 0xFFE14D, 0x3A3A48};
    static const std::vector<uint32_t> wool = {0x3A3A48, 0xC8A880, 0x8B5A2B};
    const std::vector<uint32_t>* palette = &general;
    const Thing t = it.type;
    if (k == 0 && (t == Thing::RoundTree || t == Thing::Pine || t == Thing::Bush || t == Thing::LilyPad || t == Thing::Bamboo))
        palette = &leaves;
    else if (t == Thing::Rock || t == Thing::Stones || t == Thing::StoneLantern) palette = &stone;
    else if (t == Thing::Duck) palette = &fowl;
    else if (t == Thing::Sheep) palette = &wool;
    const int count = static_cast<int>(palette->size());
    Rgb best = now;
    double bestScore = -1;
    int start = rng.below(count);
    for (int i = 0; i < count; ++i) {
        Rgb c = rgb((*palette)[(start + i) % count]);
        double d = std::abs(c.r - now.r) + std::abs(c.g - now.g) + std::abs(c.b - now.b);
        if (d > 0.9) return c;
        if (d > bestScore) bestScore = d, best = c;
    }
    return best;
}

Scene makeScene(Mood mood, uint64_t seed) {
    Scene sc;
    sc.mood = mood;
    sc.seed = seed;
    Rng rng(seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(mood) * 7919 + 1);
    switch (mood) {
    case Mood::GreenForest:
        sc.horizon = rng.range(180, 245);
        sc.skyTop = pick(rng, {0x4FA3E8, 0x62B2F0, 0x5AA0D8});
        sc.skyBottom = pick(rng, {0xCDEBFA, 0xE0F3FB, 0xD8EEF0});
        sc.hillFar = pick(rng, {0x8CC59A, 0x9ACB8A, 0x7DB8A0});
        sc.hillNear = pick(rng, {0x6DB14E, 0x78B84A, 0x5EA84E});
        sc.field = pick(rng, {0x8BCB55, 0x92C95A, 0x7FC35E});
        sc.fieldStripe = shade(sc.field, 0.92);
        sc.water = rng.chance(0.8);
        break;
    case Mood::FantasyValley:
        sc.horizon = rng.range(190, 250);
        sc.skyTop = pick(rng, {0x6A5ACD, 0x7B68C8, 0x5A6ED8});
        sc.skyBottom = pick(rng, {0xF8C8DC, 0xFAD7C0, 0xE8D0F8});
        sc.hillFar = pick(rng, {0xB49ADC, 0xA6B8E8, 0xC8A0D0});
        sc.hillNear = pick(rng, {0x6CC7B0, 0x7AC0C8, 0x8AD0A0});
        sc.field = pick(rng, {0x9ADBA8, 0xA8E0B8, 0x90D4B8});
        sc.fieldStripe = shade(sc.field, 0.93);
        sc.water = rng.chance(0.7);
        break;
    case Mood::Zen:
        sc.horizon = rng.range(170, 210);
        sc.skyTop = pick(rng, {0xF6D9C4, 0xE8E0F0, 0xDCEBF2});
        sc.skyBottom = pick(rng, {0xFFF4E6, 0xFDF1F4, 0xF4FAF8});
        sc.hillFar = pick(rng, {0xC8D4D8, 0xD4CCDC, 0xC4D8CC});
        sc.hillNear = pick(rng, {0x9CBFA8, 0xA8C4B4, 0x94B8A0});
        sc.field = pick(rng, {0xB8D6A0, 0xAED2A8});
        sc.fieldStripe = shade(sc.field, 0.95);
        sc.water = true;
        break;
    }
    for (int band = 0; band < 3; ++band) {
        std::vector<double> h;
        for (int i = 0; i < 7; ++i) h.push_back(sc.horizon - (2 - band) * 22 - rng.range(0, 38) + band * 12);
        sc.hills.push_back(h);
    }
    if (sc.water) {
        if (mood == Mood::Zen) {
            sc.waterRx = rng.range(240, 300);
            sc.waterRy = rng.range(170, 200);
            sc.waterX = rng.range(200, 285);
            sc.waterY = rng.range(470, 520);
        } else {
            sc.waterRx = rng.range(90, 140);
            sc.waterRy = rng.range(40, 65);
            sc.waterX = rng.range(130, 355);
            sc.waterY = rng.range(sc.horizon + 110, kHeight - 120);
        }
    }

    // Things, placed by rejection so they overlap little; smaller when far.
    std::vector<Item> sky, ground;
    std::vector<Box> taken;
    const double span = kHeight - sc.horizon;
    for (const Recipe& r : recipes(mood)) {
        int count = r.minCount + rng.below(r.maxCount - r.minCount + 1);
        for (int n = 0; n < count; ++n) {
            for (int attempt = 0; attempt < 40; ++attempt) {
                Item it;
                it.type = r.type;
                double depth = 1;
                switch (r.where) {
                case Recipe::Sky:
                case Recipe::High:
                    it.x = rng.range(30, kWidth - 30);
                    it.y = rng.range(45, sc.horizon - 45);
                    if (r.type == Thing::Rainbow) it.y = sc.horizon - rng.range(0, 20);
                    if (r.type == Thing::Sun || r.type == Thing::Moon) it.y = rng.range(70, std::min(140.0, sc.horizon - 50));
                    depth = rng.range(0.8, 1.1);
                    break;
                case Recipe::Ground:
                case Recipe::Shore:
                    it.x = rng.range(15, kWidth - 15);
                    it.y = rng.range(sc.horizon + 18, kHeight - 6);
                    depth = 0.45 + 0.75 * (it.y - sc.horizon) / span;
                    break;
                case Recipe::Water:
                    if (!sc.water) break;
                    {
                        double a = rng.range(0, 2 * kPi), rr = std::sqrt(rng.uniform()) * 0.8;
                        it.x = sc.waterX + std::cos(a) * sc.waterRx * rr;
                        it.y = sc.waterY + std::sin(a) * sc.waterRy * rr;
                        depth = 0.45 + 0.75 * (it.y - sc.horizon) / span;
                        it.inWater = true;
                    }
                    break;
                }
                if (r.where == Recipe::Water && !sc.water) break;
                it.s = r.size * depth * rng.range(0.85, 1.15);
                if (r.where == Recipe::Sky) it.s = r.size * depth;
                it.flip = rng.chance(0.5);
                colour(it, mood, rng);
                Box b = itemBox(it);
                if (b.x0 < -10 || b.x1 > kWidth + 10 || b.y0 < 0 || b.y1 > kHeight + 4) continue;
                if (it.inWater && (it.x < 8 || it.x > kWidth - 8 || it.y > kHeight - 6)) continue;
                if (!it.inWater && r.where != Recipe::Sky && inLake(sc, it.x, it.y, 6)) continue;
                bool clash = false;
                for (const Box& t : taken)
                    if (boxesClash(b, t, 0.12)) {
                        clash = true;
                        break;
                    }
                if (clash) continue;
                taken.push_back(b);
                (r.where == Recipe::Sky ? sky : ground).push_back(it);
                break;
            }
        }
    }
    std::stable_sort(ground.begin(), ground.end(), [](const Item& a, const Item& b) { return a.y < b.y; });
    sc.items = sky;
    sc.items.insert(sc.items.end(), ground.begin(), ground.end());
    return sc;
}

void drawScene(cairo_t* cr, const Scene& sc, const std::vector<Item>& items) {
    cairo_save(cr);
    // Sky.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, sc.horizon);
    cairo_pattern_add_color_stop_rgb(g, 0, sc.skyTop.r, sc.skyTop.g, sc.skyTop.b);
    cairo_pattern_add_color_stop_rgb(g, 1, sc.skyBottom.r, sc.skyBottom.g, sc.skyBottom.b);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, kWidth, sc.horizon + 40);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    auto drawItem = [&](const Item& it) {
        if (it.hidden) return;
        cairo_save(cr);
        cairo_translate(cr, it.x, it.y);
        cairo_scale(cr, it.flip && shapeOf(it.type).info.flips ? -it.s : it.s, it.s);
        drawThing(cr, it);
        cairo_restore(cr);
    };
    for (const Item& it : items)
        if (shapeOf(it.type).sky) drawItem(it);

    // Hills: far to near.
    for (size_t band = 0; band < sc.hills.size(); ++band) {
        const auto& h = sc.hills[band];
        Rgb c = band == 0 ? sc.hillFar : band == 1 ? mix(sc.hillFar, sc.hillNear, 0.5) : sc.hillNear;
        double step = kWidth / static_cast<double>(h.size() - 1);
        cairo_move_to(cr, -10, h[0]);
        for (size_t i = 1; i < h.size(); ++i) {
            double x0 = (i - 1) * step, x1 = i * step;
            cairo_curve_to(cr, x0 + step * 0.5, h[i - 1], x1 - step * 0.5, h[i], x1, h[i]);
        }
        cairo_line_to(cr, kWidth + 10, kHeight);
        cairo_line_to(cr, -10, kHeight);
        cairo_close_path(cr);
        paint(cr, c, 1.2);
    }
    // Field with stripes of another green.
    const double fieldTop = sc.horizon + 8;
    cairo_rectangle(cr, 0, fieldTop, kWidth, kHeight - fieldTop);
    setColour(cr, sc.field);
    cairo_fill(cr);
    Rng stripes(sc.seed ^ 0x51A3);
    for (double y = fieldTop + 14; y < kHeight; y += 10 + (y - fieldTop) * 0.12) {
        double th = 3 + (y - fieldTop) * 0.03;
        cairo_move_to(cr, 0, y);
        cairo_curve_to(cr, kWidth * 0.3, y - stripes.range(-6, 6), kWidth * 0.7, y + stripes.range(-6, 6), kWidth, y);
        setColour(cr, sc.fieldStripe);
        cairo_set_line_width(cr, th);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, 0, fieldTop);
    cairo_line_to(cr, kWidth, fieldTop);
    setColour(cr, shade(sc.field, 0.8));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Grass tufts: fixed detail.
    for (int i = 0; i < 70; ++i) {
        double x = stripes.range(0, kWidth), y = stripes.range(fieldTop + 10, kHeight);
        if (inLake(sc, x, y, 4)) continue;
        double s = 0.5 + (y - fieldTop) / (kHeight - fieldTop);
        cairo_move_to(cr, x - 3 * s, y);
        cairo_line_to(cr, x - 1 * s, y - 6 * s);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y - 8 * s);
        cairo_move_to(cr, x + 3 * s, y);
        cairo_line_to(cr, x + 1 * s, y - 6 * s);
        setColour(cr, shade(sc.field, 0.7));
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);
    }
    // Water.
    if (sc.water) {
        ellipse(cr, sc.waterX, sc.waterY, sc.waterRx, sc.waterRy);
        Rgb w = sc.mood == Mood::FantasyValley ? rgb(0x6AD0E0) : sc.mood == Mood::Zen ? rgb(0x8CC4D4) : rgb(0x58A8E0);
        paint(cr, w, 2);
        for (int i = 0; i < 9; ++i) {
            double x = sc.waterX + stripes.range(-0.7, 0.7) * sc.waterRx;
            double y = sc.waterY + stripes.range(-0.7, 0.7) * sc.waterRy;
            if (!inLake(sc, x, y, -12)) continue;
            cairo_move_to(cr, x - 10, y);
            cairo_line_to(cr, x + 10, y);
            setColour(cr, shade(w, 1.35));
            cairo_set_line_width(cr, 1.6);
            cairo_stroke(cr);
        }
    }
    for (const Item& it : items)
        if (!shapeOf(it.type).sky) drawItem(it);
    cairo_restore(cr);
}

cairo_surface_t* renderRegion(const Scene& scene, const std::vector<Item>& items, int x, int y, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, -x, -y);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    drawScene(cr, scene, items);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

}  // namespace dgl
