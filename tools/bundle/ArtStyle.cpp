/*
 * Draws a cartoon art style with cairo: colour helpers, path builders for rounded boxes, ellipses
 * and stars, and finishers that fill the current path with a vertical gradient and then stroke an
 * outline. Larger pieces such as lettering, carrots, clouds, flowers, locks, wood boards, a posed
 * bunny, a flapping bird and a name-keyed icon set all follow the same order: build a path, then
 * hand it to a finisher such as body, shade or outline, which uses it up. Lettering fits
 * bar-separated text into a box, and letteringSize repeats that fitting without drawing.
 * LetteringNotes keeps a per-thread stack of recorders. While one is alive, lettering and other
 * callers record device-space sizes, boxes, circles and frames with their pieces into it. When
 * none is alive, the note calls do nothing.
 */
#include "ArtStyle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace dgb::art {

namespace {
// Angles passed to cairo_arc are in radians, so every arc and rotation here is written in terms of
// kPi.
constexpr double kPi = 3.14159265358979323846;
}

// Parses exactly six hex digits, in either case, as RRGGBB into components from 0 to 1. Any other
// length or any non-hex character returns def, so "#12345" falls back too. For example "FF8000"
// gives v = 0xFF8000, which yields {1.0, 128/255 ≈ 0.502, 0.0}.
RGB hex(const std::string& s, RGB def) {
    if (s.size() != 6) return def;
    unsigned v = 0;
    for (char c : s) {
        // Maps one character to its digit value, or to -1 when it is not a hex digit.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return def;
        v = v * 16 + static_cast<unsigned>(d);
    }
    // Each byte is shifted down, masked to 0..255 and divided by 255.
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// Interpolates each channel linearly. t = 0 gives a, t = 1 gives b and t = 0.5 gives the midpoint.
// Nothing clamps t, so values outside 0..1 extrapolate past either colour.
RGB mix(RGB a, RGB b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Accepts either a colour word or a six-digit hex string. The word table is built once, on the
// first call, and is matched exactly and case-sensitively.
RGB named(const std::string& w, RGB def) {
    static const std::map<std::string, RGB> words = {
        {"green", pal::grass},  {"orange", pal::carrot}, {"blue", pal::blue},   {"red", pal::red},
        {"purple", pal::purple}, {"yellow", pal::sun},   {"pink", pal::pink},   {"gray", pal::gray},
        {"wood", pal::wood},    {"sky", pal::sky},       {"cream", pal::cream}, {"white", pal::white},
        {"dark", RGB{0.22, 0.22, 0.26}}, {"teal", RGB{0.15, 0.70, 0.66}}, {"black", RGB{0.08, 0.08, 0.1}},
    };
    // A word not in the table, including a differently-cased one such as "Green", goes to hex,
    // which returns def unless it finds six hex digits.
    if (auto it = words.find(w); it != words.end()) return it->second;
    return hex(w, def);
}

// Sets a flat source colour with the given alpha. It replaces any gradient set before.
void set(cairo_t* cr, RGB c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Appends a closed rounded-rectangle subpath, going clockwise from the top-right corner. Nothing
// is filled or stroked here, and earlier subpaths are kept, so several calls build one compound
// path. The radius is clamped to between 0 and half the shorter side: w = 40, h = 10, r = 8
// becomes r = 5, which gives fully round ends.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

// Adds a unit circle under a translate and scale, then restores the matrix. The path keeps its
// elliptical shape, but a later stroke uses the restored matrix, so its width stays even around
// the curve. Non-positive radii add nothing, because scaling by zero would leave cairo with a
// singular matrix.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}

// Fills the current path with a vertical gradient: lightened base at y0, base at 55% of the way,
// darkened base at y1. A linear gradient pads by default, so areas above y0 or below y1 take the
// end colours. fill_preserve keeps the path for the outline that usually follows.
void shade(cairo_t* cr, RGB base, double y0, double y1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    RGB top = lighter(base, 0.35), bottom = darker(base, 0.18);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 0.55, base.r, base.g, base.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // cairo_set_source holds its own reference to the pattern, so destroying it here drops only
    // the local one.
    cairo_pattern_destroy(p);
}

// Strokes and clears the current path with round joins and caps. The width, join and cap stay set
// on cr for whatever is drawn next.
void outline(cairo_t* cr, double width, RGB c) {
    set(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// This is the standard finisher. The caller must have built a path first. That path is filled with
// shade's gradient, outlined, and left cleared.
void body(cairo_t* cr, RGB base, double y0, double y1, double lw) {
    shade(cr, base, y0, y1);
    outline(cr, lw);
}

// Draws a highlight band inside the box. It is inset 8% from the left, right and top, covers 38%
// of the height, and fades from 55% to 5% white. For a 100x50 box at the origin, the band spans x
// 8..92 and y 4..23, and the gradient runs from y 4 to y 23. The fill clears the path.
void gloss(cairo_t* cr, double x, double y, double w, double h, double r) {
    roundRect(cr, x + w * 0.08, y + h * 0.08, w * 0.84, h * 0.38, r * 0.7);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y + h * 0.08, 0, y + h * 0.46);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.05);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

namespace {

// Lines split at '|'.
std::vector<std::string> letteringLines(const std::string& text) {
    // Splits at every bar and keeps empty pieces. "A||B" gives {"A", "", "B"}, "AB|" gives {"AB",
    // ""}, and "" gives {""}. The result always holds at least one line, so callers can divide by
    // its size.
    std::vector<std::string> lines;
    std::size_t s = 0;
    while (true) {
        std::size_t bar = text.find('|', s);
        // When no bar remains, a length of npos takes the rest of the string.
        lines.push_back(text.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
        if (bar == std::string::npos) break;
        s = bar + 1;
    }
    return lines;
}

// The size that fits the lines into w x h, with the lettering's font selected on `cr`.
double fittedSize(cairo_t* cr, const std::vector<std::string>& lines, double w, double h, double leading) {
    // Starts from 90% of each line's share of the height. For example, h = 60 with two lines gives
    // 27.
    double size = h / lines.size() * 0.9;
    // Wider lines, smaller letters: the lines take the same height.
    if (leading != kLetteringLeading) size *= kLetteringLeading / leading;
    // The font size must be set before measuring, because the extents below are taken at this
    // size.
    cairo_set_font_size(cr, size);
    double widest = 0;
    for (const auto& l : lines) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, l.c_str(), &te);
        // Width is judged by advance rather than ink, so trailing spacing counts toward the fit.
        widest = std::max(widest, te.x_advance);
    }
    // Only ever shrinks the size, to fit 94% of w. A widest advance of 120 in w = 100 turns 27
    // into 27 × 94 / 120 ≈ 21.15.
    if (widest > w * 0.94) size *= w * 0.94 / widest;
    return size;
}

}  // namespace

// Returns the size lettering would pick for the same text, box and leading, without drawing
// anything. It returns 0 for empty text or a non-positive box, which matches lettering's own early
// exit.
double letteringSize(const std::string& text, double w, double h, double leading) {
    if (text.empty() || w <= 0 || h <= 0) return 0;
    // A 1x1 scratch surface is enough, because only font metrics are needed. The context is
    // destroyed before the surface it draws on.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // Selects the same bold face that lettering uses, so both measure identical glyphs.
    cairo_select_font_face(cr, "Comfortaa", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    const double size = fittedSize(cr, letteringLines(text), w, h, leading);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return size;
}

namespace {
// Points to the innermost live recorder on this thread. When it is null, every note call returns
// at once. Each thread has its own chain.
thread_local LetteringNotes* currentNotes = nullptr;
}  // namespace

// Pushes itself and remembers the previous top, so nested recorders form a stack and notes go only
// to the newest one. The destructor pops by restoring that previous top, so recorders must be
// destroyed in reverse order of construction, as scoped objects are.
LetteringNotes::LetteringNotes() : previous_(currentNotes) { currentNotes = this; }
LetteringNotes::~LetteringNotes() { currentNotes = previous_; }

// Records the text with its cap height as a device distance. The height is measured as the length
// of a vertical user vector, so rotation leaves it unchanged while scaling changes it. A cap
// height of 10 under a scale of (3, 2) is recorded as 20.
void LetteringNotes::note(cairo_t* cr, const std::string& text, double capHeight) {
    if (!currentNotes) return;
    double dx = 0, dy = capHeight;
    cairo_user_to_device_distance(cr, &dx, &dy);
    currentNotes->notes_.push_back({text, std::hypot(dx, dy)});
}

// Converts two opposite corners to device space. min and fabs keep the width and height positive
// when an axis is flipped. Using only two corners gives the exact box under scaling and
// translation.
void LetteringNotes::noteBand(cairo_t* cr, const std::string& text, double x, double y, double w, double h) {
    if (!currentNotes) return;
    double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    currentNotes->bands_.push_back(
        {text, std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
}

// Records the device box of a face the same way bands are recorded, but without text.
void LetteringNotes::noteFace(cairo_t* cr, double x, double y, double w, double h) {
    if (!currentNotes) return;
    double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    currentNotes->faces_.push_back({std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
}

namespace {
// A circle of user space on the device: its centre, and its radius measured
// along x.
LetteringNotes::Seal deviceCircle(cairo_t* cr, double cx, double cy, double r) {
    // For example, a radius of 5 under a scale of (2, 3) gives a device radius of 10, because only
    // the x axis is used.
    double dx = r, dy = 0;
    cairo_user_to_device(cr, &cx, &cy);
    cairo_user_to_device_distance(cr, &dx, &dy);
    return {cx, cy, std::hypot(dx, dy)};
}
}  // namespace

// Seals and marks use the same circle conversion but are kept in separate lists.
void LetteringNotes::noteSeal(cairo_t* cr, double cx, double cy, double r) {
    if (currentNotes) currentNotes->seals_.push_back(deviceCircle(cr, cx, cy, r));
}

void LetteringNotes::noteMark(cairo_t* cr, double cx, double cy, double r) {
    if (currentNotes) currentNotes->marks_.push_back(deviceCircle(cr, cx, cy, r));
}

namespace {
// A box of user space on the device: the box round its four corners.
void deviceBox(cairo_t* cr, double x0, double y0, double x1, double y1, double out[4]) {
    // Transforms all four corners and takes their extremes, so a rotated box gets its full
    // axis-aligned bounds. A 10x10 box rotated 45° becomes about 14.14 wide. The out array holds
    // x, y, width and height.
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    out[0] = *std::min_element(xs, xs + 4);
    out[1] = *std::min_element(ys, ys + 4);
    out[2] = *std::max_element(xs, xs + 4) - out[0];
    out[3] = *std::max_element(ys, ys + 4) - out[1];
}
}  // namespace

// Opens a new frame with its device box and its corner radius measured along x. Its piece list
// starts empty. Pieces noted later attach to this frame until endFrame is called or another frame
// opens.
void LetteringNotes::noteFrame(cairo_t* cr, const std::string& what, double x, double y, double w, double h, double radius) {
    if (!currentNotes) return;
    double b[4];
    deviceBox(cr, x, y, x + w, y + h, b);
    double dx = radius, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    currentNotes->frames_.push_back({what, b[0], b[1], b[2], b[3], std::hypot(dx, dy), {}});
}

void LetteringNotes::notePiece(cairo_t* cr, const std::string& what, double x, double y, double w, double h) {
    // Pieces go only to the most recent frame, and only while it is open. With no frame, or after
    // endFrame, they are dropped.
    if (!currentNotes || currentNotes->frames_.empty() || currentNotes->frames_.back().ended) return;
    double b[4];
    deviceBox(cr, x, y, x + w, y + h, b);
    currentNotes->frames_.back().pieces.push_back({what, b[0], b[1], b[2], b[3]});
}

void LetteringNotes::endFrame() {
    // Marks only the latest frame as ended. With no frames it does nothing, and calling it twice
    // changes nothing.
    if (currentNotes && !currentNotes->frames_.empty()) currentNotes->frames_.back().ended = true;
}

// Draws bar-separated lines centred in the box at the size fittedSize picks. Each glyph outline is
// stroked in the rim colour, then filled with a vertical gradient that is lighter at the top. The
// fill covers the inner half of the stroke, so about half of size × rimFraction shows as rim. An
// active recorder receives the cap height and the inked box.
void lettering(cairo_t* cr, const std::string& text, double x, double y, double w, double h, RGB fill, RGB rim, double rimFraction,
               double leading) {
    if (text.empty() || w <= 0 || h <= 0) return;
    // save and restore keep the font, source, line width and join from leaking to the caller.
    cairo_save(cr);
    cairo_select_font_face(cr, "Comfortaa", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    const std::vector<std::string> lines = letteringLines(text);
    const double size = fittedSize(cr, lines, w, h, leading);
    // fittedSize leaves the unshrunk size selected, so the final size has to be set again before
    // measuring and drawing.
    cairo_set_font_size(cr, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    {
        cairo_text_extents_t cap;
        // The extents of "H" stand for the cap height that gets recorded.
        cairo_text_extents(cr, "H", &cap);
        LetteringNotes::note(cr, text, cap.height);
    }
    // The block of lines is centred vertically. With y = 0, h = 60, size 20 and leading 1.2, lineH
    // is 24 and two lines start at top = 30 − 24 = 6.
    double lineH = size * leading;
    double top = y + h / 2 - lineH * lines.size() / 2;
    // Discards any path the caller left, so only glyphs get stroked and filled.
    cairo_new_path(cr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, lines[i].c_str(), &te);
        // Centres the ink, not the advance. With w = 100, ink width 60 and x_bearing 2, bx is x +
        // 18, so the ink spans x + 20 to x + 80.
        double bx = x + (w - te.width) / 2 - te.x_bearing;
        // Centre the caps height in the line.
        double by = top + lineH * i + lineH / 2 + size * 0.36;
        cairo_move_to(cr, bx, by);
        cairo_text_path(cr, lines[i].c_str());
    }
    set(cr, rim);
    // The rim is never thinner than 0.6 user units, however small the letters are.
    cairo_set_line_width(cr, std::max(0.6, size * rimFraction));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    {
        // The words' ink, their rim included, inside the frame they are drawn in.
        double x0, y0, x1, y1;
        // The line width is already set, so these extents include the rim. They are taken before
        // stroking while the path is still present.
        cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
        LetteringNotes::notePiece(cr, text, x0, y0, x1 - x0, y1 - y0);
    }
    // Keeps the glyph path so the fill below can reuse it.
    cairo_stroke_preserve(cr);
    // The gradient spans the block of lines, not the whole box.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, top + lineH * lines.size());
    RGB a = lighter(fill, 0.3), b = fill;
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// Adds a closed star with 2 × points vertices, alternating between outer and inner radius, each
// pi/points apart. It starts straight up, plus turn. With points = 5 that is ten vertices 36°
// apart.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double a = -kPi / 2 + turn + i * kPi / points;
        double r = i % 2 ? inner : outer;
        if (i == 0) cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

// A full star is sun-coloured with a smaller white star at 45% opacity, offset up and left as a
// highlight. A blank star is a plain grey-beige. Both outlines are at least 0.8 wide.
void star(cairo_t* cr, double cx, double cy, double r, bool full) {
    starPath(cr, cx, cy, r, r * 0.48);
    if (full) {
        body(cr, pal::sun, cy - r, cy + r, std::max(0.8, r * 0.12));
        starPath(cr, cx - r * 0.08, cy - r * 0.1, r * 0.45, r * 0.2);
        set(cr, pal::white, 0.45);
        cairo_fill(cr);
    } else {
        body(cr, RGB{0.80, 0.78, 0.72}, cy - r, cy + r, std::max(0.8, r * 0.12));
    }
}

// Draws in a local frame rotated by angle about the centre. Before rotation the long axis is
// vertical, the leaves sit at the top and the tip is at +len/2.
void carrot(cairo_t* cr, double cx, double cy, double len, double angle) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    double w = len * 0.32;
    // Leaves.
    for (int i = -1; i <= 1; ++i) {
        cairo_save(cr);
        cairo_translate(cr, 0, -len * 0.36);
        cairo_rotate(cr, i * 0.45);
        ellipse(cr, 0, -len * 0.14, len * 0.07, len * 0.17);
        body(cr, pal::leaf, -len * 0.3, 0, len * 0.03);
        cairo_restore(cr);
    }
    // Root.
    cairo_move_to(cr, -w / 2, -len * 0.36);
    cairo_curve_to(cr, -w / 2, -len * 0.42, w / 2, -len * 0.42, w / 2, -len * 0.36);
    cairo_curve_to(cr, w * 0.5, -len * 0.1, w * 0.15, len * 0.3, 0, len * 0.5);
    cairo_curve_to(cr, -w * 0.15, len * 0.3, -w * 0.5, -len * 0.1, -w / 2, -len * 0.36);
    cairo_close_path(cr);
    // The root shades horizontally, lighter on the left and darker on the right, unlike body's
    // vertical gradient.
    cairo_pattern_t* p = cairo_pattern_create_linear(-w / 2, 0, w / 2, 0);
    RGB a = lighter(pal::carrot, 0.3), b = darker(pal::carrot, 0.12);
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    outline(cr, len * 0.035);
    // Grooves.
    for (int i = 0; i < 3; ++i) {
        double yy = -len * 0.2 + i * len * 0.15;
        cairo_move_to(cr, -w * 0.3 + i * w * 0.06, yy);
        cairo_line_to(cr, -w * 0.05, yy + len * 0.02);
    }
    outline(cr, len * 0.02, darker(pal::carrot, 0.35));
    cairo_restore(cr);
}

// Starts a fresh path, so anything the caller built is discarded. Three overlapping ellipses and a
// rounded base form one path.
void cloud(cairo_t* cr, double x, double y, double w, double h) {
    cairo_new_path(cr);
    ellipse(cr, x + w * 0.25, y + h * 0.62, w * 0.22, h * 0.34);
    ellipse(cr, x + w * 0.48, y + h * 0.42, w * 0.26, h * 0.40);
    ellipse(cr, x + w * 0.73, y + h * 0.6, w * 0.22, h * 0.34);
    roundRect(cr, x + w * 0.06, y + h * 0.55, w * 0.88, h * 0.4, h * 0.2);
    // The winding rule fills the overlaps as a union instead of punching holes there. The rule
    // stays set on cr after return. The cloud has no outline.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.86, 0.92, 0.98);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void flower(cairo_t* cr, double cx, double cy, double r, RGB petals) {
    // Five petals sit 72° apart, starting straight up. Each is filled and outlined on its own, so
    // later petals overlap earlier ones. The gradient spans the whole flower rather than each
    // petal.
    for (int i = 0; i < 5; ++i) {
        double a = i * 2 * kPi / 5 - kPi / 2;
        ellipse(cr, cx + std::cos(a) * r * 0.55, cy + std::sin(a) * r * 0.55, r * 0.45, r * 0.45);
        body(cr, petals, cy - r, cy + r, std::max(0.5, r * 0.08));
    }
    // The centre is drawn last, so it covers the petals' inner ends.
    ellipse(cr, cx, cy, r * 0.35, r * 0.35);
    body(cr, pal::sun, cy - r * 0.35, cy + r * 0.35, std::max(0.5, r * 0.08));
}

void lock(cairo_t* cr, double x, double y, double w, double h) {
    // The line width scales with w but never falls below 0.8.
    double lw = std::max(0.8, w * 0.06);
    cairo_new_path(cr);
    // With y pointing down, π to 2π is the upper half circle, which forms the shackle.
    cairo_arc(cr, x + w / 2, y + h * 0.42, w * 0.28, kPi, 2 * kPi);
    // The shackle is stroked twice, wide ink and then narrower grey, so it reads as an outlined
    // tube.
    cairo_set_line_width(cr, w * 0.14 + lw * 2);
    set(cr, pal::ink);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, w * 0.14);
    set(cr, RGB{0.75, 0.76, 0.80});
    cairo_stroke(cr);
    // The gold body is drawn after the shackle, so it hides the arc's ends.
    roundRect(cr, x + w * 0.1, y + h * 0.42, w * 0.8, h * 0.54, w * 0.12);
    body(cr, RGB{1.0, 0.78, 0.18}, y + h * 0.42, y + h, lw);
    ellipse(cr, x + w / 2, y + h * 0.62, w * 0.08, w * 0.08);
    cairo_move_to(cr, x + w / 2, y + h * 0.62);
    cairo_line_to(cr, x + w / 2, y + h * 0.8);
    set(cr, pal::ink);
    cairo_set_line_width(cr, w * 0.07);
    // The keyhole circle and slot are stroked together in ink, then the same circle is rebuilt and
    // filled solid.
    cairo_stroke(cr);
    ellipse(cr, x + w / 2, y + h * 0.62, w * 0.08, w * 0.08);
    cairo_fill(cr);
}

// The outline is 3% of the shorter side, at least 1: 200x80 gives 2.4 and 20x20 gives 1. Callers
// can use it to inset content by the same amount.
double woodBoardLine(double w, double h) { return std::max(1.0, std::min(w, h) * 0.03); }

void woodBoard(cairo_t* cr, double x, double y, double w, double h, double r) {
    double lw = woodBoardLine(w, h);
    roundRect(cr, x + lw, y + lw, w - 2 * lw, h - 2 * lw, r);
    body(cr, pal::wood, y, y + h, lw * 1.6);
    // Planks and grain.
    int planks = std::max(1, static_cast<int>(h / std::max(12.0, r * 1.5)));
    cairo_save(cr);
    roundRect(cr, x + lw, y + lw, w - 2 * lw, h - 2 * lw, r);
    // The clip keeps plank lines and grain inside the rounded board. The surrounding save and
    // restore remove it afterwards.
    cairo_clip(cr);
    for (int i = 1; i < planks; ++i) {
        double yy = y + h * i / planks;
        cairo_move_to(cr, x, yy);
        cairo_line_to(cr, x + w, yy);
    }
    set(cr, pal::woodDark, 0.6);
    cairo_set_line_width(cr, lw * 0.8);
    cairo_stroke(cr);
    for (int i = 0; i < planks * 2; ++i) {
        double yy = y + h * (i + 0.5) / (planks * 2);
        // (i × 37) % 10 cycles through 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, so grain strokes start at
        // scattered points between 15% and 69% across.
        double xx = x + w * (0.15 + 0.6 * ((i * 37) % 10) / 10.0);
        cairo_move_to(cr, xx, yy);
        cairo_curve_to(cr, xx + w * 0.05, yy - 1, xx + w * 0.1, yy + 1, xx + w * 0.18, yy);
    }
    set(cr, pal::woodDark, 0.35);
    cairo_set_line_width(cr, lw * 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
    // The inner highlight is inset by three line widths, and its radius shrinks by two line
    // widths, clamped at zero.
    roundRect(cr, x + lw * 3, y + lw * 3, w - 6 * lw, h - 6 * lw, std::max(0.0, r - lw * 2));
    set(cr, lighter(pal::wood, 0.4), 0.5);
    cairo_set_line_width(cr, lw * 0.8);
    cairo_stroke(cr);
}

// pose picks the figure. "head" draws an icon head, "run" animates, "sad" and "happy" change the
// ears and face, and any other value stands still. phase runs one animation cycle per unit. Parts
// are drawn back to front so nearer ones cover farther ones.
void bunny(cairo_t* cr, double x, double y, double w, double h, const std::string& pose, double phase) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    double s = std::min(w, h);
    double lw = std::max(0.8, s * 0.03);
    RGB furC = pal::fur, inner = pal::pink;
    // The head pose fills the whole box with no inset and returns early after restoring the state.
    if (pose == "head") {
        // Just the head, for icons.
        for (int side : {-1, 1}) {
            cairo_save(cr);
            cairo_translate(cr, w / 2 + side * s * 0.14, h * 0.42);
            cairo_rotate(cr, side * 0.18);
            ellipse(cr, 0, -s * 0.2, s * 0.1, s * 0.24);
            body(cr, furC, -s * 0.44, 0, lw);
            ellipse(cr, 0, -s * 0.2, s * 0.05, s * 0.17);
            set(cr, inner);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        ellipse(cr, w / 2, h * 0.62, s * 0.3, s * 0.26);
        body(cr, furC, h * 0.36, h * 0.88, lw);
        for (int side : {-1, 1}) {
            ellipse(cr, w / 2 + side * s * 0.11, h * 0.58, s * 0.035, s * 0.05);
            set(cr, pal::ink);
            cairo_fill(cr);
            ellipse(cr, w / 2 + side * s * 0.2, h * 0.68, s * 0.05, s * 0.03);
            set(cr, pal::pink, 0.8);
            cairo_fill(cr);
        }
        ellipse(cr, w / 2, h * 0.66, s * 0.03, s * 0.022);
        set(cr, pal::red);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // The whole figure sits a little in from the edges, so the ears stay inside
    // the frame at the top of a hop.
    cairo_translate(cr, w * 0.06, h * 0.12);
    // After shifting by 6% and 12%, shrinking to 88% leaves a 6% margin at each side and at the
    // top, with the feet reaching the bottom edge. s and lw are recomputed for the smaller size.
    w *= 0.88;
    h *= 0.88;
    s = std::min(w, h);
    lw = std::max(0.8, s * 0.03);
    bool run = pose == "run";
    double t = phase * 2 * kPi;
    // |sin| gives two hops per cycle. At phase 0.25 the body rises by 0.14h. lean swings by up to
    // 0.25 rad.
    double bob = run ? -std::fabs(std::sin(t)) * h * 0.14 : 0;
    double lean = run ? 0.25 * std::sin(t) : 0;
    double cx = w / 2, by = h * 0.66 + bob;
    // Legs: in a run they stretch out and gather in turn.
    double stretch = run ? std::cos(t) : 0;
    // Each leg is an ellipse reaching along local +x from its anchor and rotated by ang. Back legs
    // near π point backwards.
    auto foot = [&](double fx, double fy, double len, double ang) {
        cairo_save(cr);
        cairo_translate(cr, fx, fy);
        cairo_rotate(cr, ang);
        ellipse(cr, len * 0.5, 0, len * 0.55, s * 0.06);
        body(cr, furC, -s * 0.06, s * 0.06, lw);
        cairo_restore(cr);
    };
    // Back legs.
    foot(cx - s * 0.18 - stretch * s * 0.14, h * 0.86 + bob * 0.5, s * 0.2, run ? kPi - 0.7 * stretch : kPi * 0.95);
    // Tail.
    ellipse(cr, cx - s * 0.3, by - s * 0.02, s * 0.08, s * 0.08);
    body(cr, pal::white, by - s * 0.1, by + s * 0.06, lw);
    // Body.
    cairo_save(cr);
    cairo_translate(cr, cx, by);
    cairo_rotate(cr, lean * 0.4);
    ellipse(cr, 0, 0, s * 0.27, s * 0.22);
    body(cr, furC, -s * 0.22, s * 0.22, lw);
    ellipse(cr, s * 0.05, s * 0.06, s * 0.13, s * 0.11);
    set(cr, pal::cream);
    cairo_fill(cr);
    cairo_restore(cr);
    // Front legs.
    foot(cx + s * 0.12 + stretch * s * 0.14, h * 0.84 + bob * 0.5, s * 0.16, run ? 0.7 * stretch : 0.3);
    // Head.
    double hx = cx + s * 0.18, hy = by - s * 0.26;
    if (pose == "sad") hy += s * 0.04;
    // Sad ears droop at 1.1 rad. Running ears sweep between −0.75 and −0.25. Otherwise they sit at
    // −0.15. The far ear takes the full tilt, the near one 80%, and each is splayed by 0.12.
    double earTilt = pose == "sad" ? 1.1 : run ? -0.5 - 0.25 * std::sin(t) : -0.15;
    for (int side : {-1, 1}) {
        cairo_save(cr);
        cairo_translate(cr, hx + side * s * 0.06, hy - s * 0.1);
        cairo_rotate(cr, earTilt * (side < 0 ? 1.0 : 0.8) + side * 0.12);
        ellipse(cr, 0, -s * 0.16, s * 0.07, s * 0.18);
        body(cr, furC, -s * 0.34, 0, lw);
        ellipse(cr, 0, -s * 0.16, s * 0.035, s * 0.12);
        set(cr, inner);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    ellipse(cr, hx, hy, s * 0.17, s * 0.15);
    body(cr, furC, hy - s * 0.15, hy + s * 0.15, lw);
    // Face.
    double ex = hx + s * 0.06, ey = hy - s * 0.02;
    if (pose == "happy") {
        // With y down, 1.1π to 1.9π is an upper arc, which draws a closed smiling eye. The sad
        // branch uses the lower arc and adds a sky-coloured tear.
        cairo_arc(cr, ex, ey + s * 0.02, s * 0.035, kPi * 1.1, kPi * 1.9);
        outline(cr, lw * 1.2);
    } else if (pose == "sad") {
        cairo_arc(cr, ex, ey - s * 0.01, s * 0.035, kPi * 0.1, kPi * 0.9);
        outline(cr, lw * 1.2);
        ellipse(cr, ex + s * 0.02, ey + s * 0.06, s * 0.015, s * 0.03);
        set(cr, pal::sky);
        cairo_fill(cr);
    } else {
        ellipse(cr, ex, ey, s * 0.03, s * 0.04);
        set(cr, pal::ink);
        cairo_fill(cr);
        ellipse(cr, ex + s * 0.01, ey - s * 0.015, s * 0.01, s * 0.012);
        set(cr, pal::white);
        cairo_fill(cr);
    }
    ellipse(cr, hx + s * 0.16, hy + s * 0.02, s * 0.025, s * 0.02);
    set(cr, pal::red);
    cairo_fill(cr);
    ellipse(cr, hx + s * 0.04, hy + s * 0.07, s * 0.04, s * 0.025);
    set(cr, pal::pink, 0.7);
    cairo_fill(cr);
    if (pose == "happy") {
        // Angles from 0.2 to π − 0.2 give a lower arc, drawn as a smile under the nose.
        cairo_arc(cr, hx + s * 0.1, hy + s * 0.06, s * 0.04, 0.2, kPi - 0.2);
        outline(cr, lw);
    }
    cairo_restore(cr);
}

// phase runs one cycle per unit. The body bobs by ±5% of h, and flap = cos scales the wings
// vertically, so a negative flap mirrors them downward. The icon calls use phase 0.2, where flap ≈
// 0.31, so the wings are partly raised. Parts are drawn from the far wing to the near wing, and
// the bird faces +x.
void bird(cairo_t* cr, double x, double y, double w, double h, double phase, RGB colour) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    double s = std::min(w, h);
    double lw = std::max(0.7, s * 0.035);
    double cx = w * 0.5, cy = h * 0.55 + std::sin(phase * 2 * kPi) * h * 0.05;
    double flap = std::cos(phase * 2 * kPi);   // 1 wings up, -1 down
    // Far wing.
    cairo_save(cr);
    cairo_translate(cr, cx - s * 0.02, cy - s * 0.05);
    cairo_scale(cr, 1, flap);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, -s * 0.1, -s * 0.3, s * 0.1, -s * 0.45, s * 0.18, -s * 0.4);
    cairo_curve_to(cr, s * 0.15, -s * 0.2, s * 0.12, -s * 0.05, s * 0.1, 0);
    cairo_close_path(cr);
    // The wing path is built under the flap scale, but the matrix is restored before body strokes
    // it, so the outline width does not shrink with the flap.
    cairo_restore(cr);
    // The far wing is darker and the near wing is lighter, to show depth.
    body(cr, darker(colour, 0.15), cy - s * 0.4, cy + s * 0.4, lw);
    // Body and tail.
    cairo_move_to(cr, cx - s * 0.28, cy - s * 0.02);
    cairo_line_to(cr, cx - s * 0.46, cy - s * 0.14);
    cairo_line_to(cr, cx - s * 0.42, cy + s * 0.06);
    cairo_close_path(cr);
    body(cr, darker(colour, 0.1), cy - s * 0.14, cy + s * 0.06, lw);
    ellipse(cr, cx - s * 0.04, cy, s * 0.28, s * 0.17);
    body(cr, colour, cy - s * 0.17, cy + s * 0.17, lw);
    ellipse(cr, cx, cy + s * 0.06, s * 0.16, s * 0.08);
    set(cr, pal::cream);
    cairo_fill(cr);
    // Head.
    ellipse(cr, cx + s * 0.24, cy - s * 0.08, s * 0.13, s * 0.12);
    body(cr, colour, cy - s * 0.2, cy + s * 0.04, lw);
    cairo_move_to(cr, cx + s * 0.35, cy - s * 0.1);
    cairo_line_to(cr, cx + s * 0.47, cy - s * 0.05);
    cairo_line_to(cr, cx + s * 0.35, cy - s * 0.01);
    cairo_close_path(cr);
    body(cr, pal::sun, cy - s * 0.1, cy, lw * 0.8);
    ellipse(cr, cx + s * 0.28, cy - s * 0.1, s * 0.025, s * 0.03);
    set(cr, pal::ink);
    cairo_fill(cr);
    // Near wing.
    cairo_save(cr);
    cairo_translate(cr, cx - s * 0.06, cy - s * 0.02);
    cairo_scale(cr, 1, flap);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, -s * 0.2, -s * 0.25, -s * 0.05, -s * 0.48, s * 0.08, -s * 0.45);
    cairo_curve_to(cr, s * 0.12, -s * 0.25, s * 0.14, -s * 0.08, s * 0.12, 0);
    cairo_close_path(cr);
    cairo_restore(cr);
    body(cr, lighter(colour, 0.15), cy - s * 0.45, cy + s * 0.45, lw);
    cairo_restore(cr);
}

// Draws the icon named by n in colour c, centred in the box. Unknown names draw "?". Several names
// are aliases, and some draw a single letter. s is the shorter side, and every shape is scaled by
// it.
void icon(cairo_t* cr, const std::string& n, double x, double y, double w, double h, RGB c) {
    double s = std::min(w, h);
    double cx = x + w / 2, cy = y + h / 2;
    // The outline is 7% of s, at least 0.8. For s = 40 that is 2.8.
    double lw = std::max(0.8, s * 0.07);
    cairo_save(cr);
    // Discards any caller path so the first shape drawn starts clean.
    cairo_new_path(cr);
    // Strokes the current path twice: first in ink 1.2 × lw wider, then in c at the given width.
    // That leaves a 0.6 × lw dark edge on each side.
    auto white = [&](double width) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(cr, width + lw * 1.2);
        set(cr, pal::ink);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, width);
        set(cr, c);
        cairo_stroke(cr);
    };
    // The gradient spans the icon's square, so separate parts shade as one.
    auto solid = [&] { body(cr, c, cy - s / 2, cy + s / 2, lw * 0.8); };
    // dir = 1 points the triangle right and dir = −1 points it left.
    auto tri = [&](double dir) {
        cairo_move_to(cr, cx - dir * s * 0.22, cy - s * 0.3);
        cairo_line_to(cr, cx + dir * s * 0.3, cy);
        cairo_line_to(cr, cx - dir * s * 0.22, cy + s * 0.3);
        cairo_close_path(cr);
        solid();
    };
    // The stem and beam are stroked as a single polyline, then the two heads are filled. off adds
    // a red diagonal slash.
    auto note = [&](bool off) {
        cairo_move_to(cr, cx - s * 0.12, cy + s * 0.22);
        cairo_line_to(cr, cx - s * 0.12, cy - s * 0.28);
        cairo_line_to(cr, cx + s * 0.2, cy - s * 0.34);
        cairo_line_to(cr, cx + s * 0.2, cy + s * 0.14);
        white(s * 0.07);
        ellipse(cr, cx - s * 0.2, cy + s * 0.24, s * 0.1, s * 0.08);
        ellipse(cr, cx + s * 0.12, cy + s * 0.16, s * 0.1, s * 0.08);
        solid();
        if (off) {
            cairo_move_to(cr, cx - s * 0.36, cy - s * 0.36);
            cairo_line_to(cr, cx + s * 0.36, cy + s * 0.36);
            // The slash is a plain red stroke with no ink edge.
            cairo_set_source_rgb(cr, pal::red.r, pal::red.g, pal::red.b);
            cairo_set_line_width(cr, s * 0.1);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
    };
    // Draws a speaker cone with either two sound arcs or, when off, a cross to its right.
    auto speaker = [&](bool off) {
        cairo_move_to(cr, cx - s * 0.34, cy - s * 0.12);
        cairo_line_to(cr, cx - s * 0.18, cy - s * 0.12);
        cairo_line_to(cr, cx + s * 0.02, cy - s * 0.3);
        cairo_line_to(cr, cx + s * 0.02, cy + s * 0.3);
        cairo_line_to(cr, cx - s * 0.18, cy + s * 0.12);
        cairo_line_to(cr, cx - s * 0.34, cy + s * 0.12);
        cairo_close_path(cr);
        solid();
        if (off) {
            cairo_move_to(cr, cx + s * 0.12, cy - s * 0.12);
            cairo_line_to(cr, cx + s * 0.34, cy + s * 0.12);
            cairo_move_to(cr, cx + s * 0.34, cy - s * 0.12);
            cairo_line_to(cr, cx + s * 0.12, cy + s * 0.12);
            white(s * 0.07);
        } else {
            cairo_arc(cr, cx + s * 0.04, cy, s * 0.16, -0.8, 0.8);
            white(s * 0.06);
            cairo_arc(cr, cx + s * 0.04, cy, s * 0.3, -0.8, 0.8);
            white(s * 0.06);
        }
    };
    // Letters go through lettering in the middle 80% of the height, so an active LetteringNotes
    // records them as well.
    auto letter = [&](const std::string& t) { lettering(cr, t, x, y + h * 0.1, w, h * 0.8, c); };
    if (n == "back" || n == "left") tri(-1);
    else if (n == "next" || n == "right" || n == "play") tri(1);
    else if (n == "replay") {
        // The arc leaves a gap at the upper right. The arrowhead is placed at the arc's starting
        // point.
        cairo_arc(cr, cx, cy, s * 0.24, -kPi * 0.35, kPi * 1.4);
        white(s * 0.09);
        double ax = cx + s * 0.24 * std::cos(-kPi * 0.35), ay = cy + s * 0.24 * std::sin(-kPi * 0.35);
        cairo_move_to(cr, ax - s * 0.14, ay - s * 0.06);
        cairo_line_to(cr, ax + s * 0.1, ay - s * 0.12);
        cairo_line_to(cr, ax + s * 0.06, ay + s * 0.14);
        cairo_close_path(cr);
        solid();
    } else if (n == "pause") {
        roundRect(cr, cx - s * 0.22, cy - s * 0.28, s * 0.15, s * 0.56, s * 0.04);
        roundRect(cr, cx + s * 0.07, cy - s * 0.28, s * 0.15, s * 0.56, s * 0.04);
        solid();
    } else if (n == "close") {
        cairo_move_to(cr, cx - s * 0.22, cy - s * 0.22);
        cairo_line_to(cr, cx + s * 0.22, cy + s * 0.22);
        cairo_move_to(cr, cx + s * 0.22, cy - s * 0.22);
        cairo_line_to(cr, cx - s * 0.22, cy + s * 0.22);
        white(s * 0.12);
    } else if (n == "music" || n == "musicoff") note(n == "musicoff");
    else if (n == "sound" || n == "soundoff") speaker(n == "soundoff");
    else if (n == "help") letter("?");
    else if (n == "about") letter("i");
    else if (n == "facebook") letter("f");
    else if (n == "twitter") bird(cr, x + w * 0.1, y + h * 0.1, w * 0.8, h * 0.8, 0.2, c);
    else if (n == "weibo" || n == "sina") letter("W");
    else if (n == "renren") letter("R");
    else if (n == "tencent") letter("Q");
    else if (n == "camera") {
        roundRect(cr, cx - s * 0.36, cy - s * 0.2, s * 0.72, s * 0.46, s * 0.08);
        roundRect(cr, cx - s * 0.14, cy - s * 0.3, s * 0.28, s * 0.14, s * 0.04);
        solid();
        ellipse(cr, cx, cy + s * 0.03, s * 0.15, s * 0.15);
        body(cr, pal::sky, cy - s * 0.12, cy + s * 0.18, lw * 0.8);
    } else if (n == "menu") {
        for (int i = -1; i <= 1; ++i) {
            cairo_move_to(cr, cx - s * 0.24, cy + i * s * 0.18);
            cairo_line_to(cr, cx + s * 0.24, cy + i * s * 0.18);
        }
        white(s * 0.1);
    } else if (n == "home") {
        cairo_move_to(cr, cx - s * 0.34, cy);
        cairo_line_to(cr, cx, cy - s * 0.32);
        cairo_line_to(cr, cx + s * 0.34, cy);
        cairo_line_to(cr, cx + s * 0.24, cy);
        cairo_line_to(cr, cx + s * 0.24, cy + s * 0.3);
        cairo_line_to(cr, cx - s * 0.24, cy + s * 0.3);
        cairo_line_to(cr, cx - s * 0.24, cy);
        cairo_close_path(cr);
        solid();
    } else if (n == "mail") {
        roundRect(cr, cx - s * 0.34, cy - s * 0.22, s * 0.68, s * 0.44, s * 0.05);
        solid();
        cairo_move_to(cr, cx - s * 0.32, cy - s * 0.2);
        cairo_line_to(cr, cx, cy + s * 0.04);
        cairo_line_to(cr, cx + s * 0.32, cy - s * 0.2);
        outline(cr, lw);
    } else if (n == "gift") {
        roundRect(cr, cx - s * 0.3, cy - s * 0.08, s * 0.6, s * 0.38, s * 0.04);
        solid();
        roundRect(cr, cx - s * 0.34, cy - s * 0.2, s * 0.68, s * 0.14, s * 0.04);
        solid();
        cairo_rectangle(cr, cx - s * 0.06, cy - s * 0.2, s * 0.12, s * 0.5);
        body(cr, pal::sun, cy - s * 0.2, cy + s * 0.3, lw * 0.6);
        ellipse(cr, cx - s * 0.12, cy - s * 0.28, s * 0.12, s * 0.07);
        ellipse(cr, cx + s * 0.12, cy - s * 0.28, s * 0.12, s * 0.07);
        body(cr, pal::sun, cy - s * 0.35, cy - s * 0.2, lw * 0.6);
    } else if (n == "news") {
        roundRect(cr, cx - s * 0.3, cy - s * 0.32, s * 0.6, s * 0.64, s * 0.06);
        body(cr, pal::white, cy - s * 0.32, cy + s * 0.32, lw);
        for (int i = 0; i < 4; ++i) {
            cairo_move_to(cr, cx - s * 0.2, cy - s * 0.18 + i * s * 0.12);
            cairo_line_to(cr, cx + s * 0.2, cy - s * 0.18 + i * s * 0.12);
        }
        set(cr, pal::ink);
        cairo_set_line_width(cr, s * 0.06);
        cairo_stroke(cr);
    } else if (n == "video") {
        roundRect(cr, cx - s * 0.36, cy - s * 0.24, s * 0.72, s * 0.48, s * 0.1);
        solid();
        cairo_move_to(cr, cx - s * 0.1, cy - s * 0.14);
        cairo_line_to(cr, cx + s * 0.16, cy);
        cairo_line_to(cr, cx - s * 0.1, cy + s * 0.14);
        cairo_close_path(cr);
        set(cr, pal::red);
        cairo_fill(cr);
    } else if (n == "lock") lock(cr, cx - s * 0.35, cy - s * 0.4, s * 0.7, s * 0.8);
    else if (n == "star") star(cr, cx, cy, s * 0.45, true);
    else if (n == "starblank") star(cr, cx, cy, s * 0.45, false);
    else if (n == "carrot") carrot(cr, cx, cy, s * 0.9, 0.6);
    else if (n == "watch") {
        ellipse(cr, cx, cy + s * 0.04, s * 0.36, s * 0.36);
        body(cr, c, cy - s * 0.32, cy + s * 0.4, lw);
        ellipse(cr, cx, cy + s * 0.04, s * 0.27, s * 0.27);
        body(cr, pal::white, cy - s * 0.23, cy + s * 0.31, lw * 0.6);
        roundRect(cr, cx - s * 0.08, cy - s * 0.46, s * 0.16, s * 0.12, s * 0.03);
        body(cr, c, cy - s * 0.46, cy - s * 0.34, lw * 0.6);
        cairo_move_to(cr, cx, cy + s * 0.04);
        cairo_line_to(cr, cx, cy - s * 0.16);
        cairo_move_to(cr, cx, cy + s * 0.04);
        cairo_line_to(cr, cx + s * 0.13, cy + s * 0.1);
        outline(cr, lw);
    } else if (n == "heart") {
        cairo_move_to(cr, cx, cy + s * 0.34);
        cairo_curve_to(cr, cx - s * 0.5, cy, cx - s * 0.3, cy - s * 0.42, cx, cy - s * 0.16);
        cairo_curve_to(cr, cx + s * 0.3, cy - s * 0.42, cx + s * 0.5, cy, cx, cy + s * 0.34);
        cairo_close_path(cr);
        solid();
    } else if (n == "trophy") {
        cairo_move_to(cr, cx - s * 0.26, cy - s * 0.32);
        cairo_line_to(cr, cx + s * 0.26, cy - s * 0.32);
        cairo_curve_to(cr, cx + s * 0.26, cy + s * 0.05, cx + s * 0.1, cy + s * 0.1, cx + s * 0.05, cy + s * 0.12);
        cairo_line_to(cr, cx + s * 0.05, cy + s * 0.24);
        cairo_line_to(cr, cx + s * 0.18, cy + s * 0.34);
        cairo_line_to(cr, cx - s * 0.18, cy + s * 0.34);
        cairo_line_to(cr, cx - s * 0.05, cy + s * 0.24);
        cairo_line_to(cr, cx - s * 0.05, cy + s * 0.12);
        cairo_curve_to(cr, cx - s * 0.1, cy + s * 0.1, cx - s * 0.26, cy + s * 0.05, cx - s * 0.26, cy - s * 0.32);
        cairo_close_path(cr);
        solid();
        // A new subpath between the two handle arcs stops cairo from joining them with a line.
        cairo_arc(cr, cx - s * 0.28, cy - s * 0.14, s * 0.1, kPi * 0.5, kPi * 1.5);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + s * 0.28, cy - s * 0.14, s * 0.1, -kPi * 0.5, kPi * 0.5);
        white(s * 0.05);
    } else if (n == "medal") {
        cairo_move_to(cr, cx - s * 0.2, cy - s * 0.4);
        cairo_line_to(cr, cx, cy);
        cairo_line_to(cr, cx + s * 0.2, cy - s * 0.4);
        white(s * 0.12);
        ellipse(cr, cx, cy + s * 0.12, s * 0.24, s * 0.24);
        solid();
        star(cr, cx, cy + s * 0.12, s * 0.14, true);
    } else if (n == "miss") {
        cairo_move_to(cr, cx - s * 0.28, cy - s * 0.28);
        cairo_line_to(cr, cx + s * 0.28, cy + s * 0.28);
        cairo_move_to(cr, cx + s * 0.28, cy - s * 0.28);
        cairo_line_to(cr, cx - s * 0.28, cy + s * 0.28);
        white(s * 0.16);
    } else if (n == "hand") {
        roundRect(cr, cx - s * 0.06, cy - s * 0.42, s * 0.14, s * 0.5, s * 0.07);
        solid();
        roundRect(cr, cx - s * 0.24, cy - s * 0.04, s * 0.46, s * 0.42, s * 0.14);
        solid();
    } else if (n == "arrow" || n == "down") {
        cairo_move_to(cr, cx - s * 0.12, cy - s * 0.4);
        cairo_line_to(cr, cx + s * 0.12, cy - s * 0.4);
        cairo_line_to(cr, cx + s * 0.12, cy);
        cairo_line_to(cr, cx + s * 0.3, cy);
        cairo_line_to(cr, cx, cy + s * 0.4);
        cairo_line_to(cr, cx - s * 0.3, cy);
        cairo_line_to(cr, cx - s * 0.12, cy);
        cairo_close_path(cr);
        solid();
    } else if (n == "flag") {
        cairo_move_to(cr, cx - s * 0.26, cy + s * 0.44);
        cairo_line_to(cr, cx - s * 0.26, cy - s * 0.42);
        white(s * 0.06);
        cairo_move_to(cr, cx - s * 0.24, cy - s * 0.4);
        cairo_curve_to(cr, cx, cy - s * 0.5, cx + s * 0.1, cy - s * 0.25, cx + s * 0.34, cy - s * 0.34);
        cairo_line_to(cr, cx + s * 0.34, cy);
        cairo_curve_to(cr, cx + s * 0.1, cy + s * 0.08, cx, cy - s * 0.16, cx - s * 0.24, cy - s * 0.06);
        cairo_close_path(cr);
        solid();
    } else if (n == "leaderboard") {
        for (int i = 0; i < 3; ++i) {
            // The middle bar is tallest at 0.6s, the left one is 0.42s and the right one is 0.3s.
            // All bottoms line up at cy + 0.34s.
            double hh = s * (i == 1 ? 0.6 : i == 0 ? 0.42 : 0.3);
            roundRect(cr, cx - s * 0.36 + i * s * 0.25, cy + s * 0.34 - hh, s * 0.22, hh, s * 0.03);
            solid();
        }
    } else if (n == "flower") flower(cr, cx, cy, s * 0.4, c);
    else if (n == "bunny") bunny(cr, x, y, w, h, "head", 0);
    else if (n == "bird") bird(cr, x, y, w, h, 0.2, c);
    else if (n == "eye" || n == "eyeclosed") {
        if (n == "eye") {
            ellipse(cr, cx, cy, s * 0.36, s * 0.22);
            body(cr, pal::white, cy - s * 0.22, cy + s * 0.22, lw);
            ellipse(cr, cx, cy, s * 0.12, s * 0.14);
            set(cr, pal::ink);
            cairo_fill(cr);
        } else {
            // The closed eye is a lower arc from 0.35 to π − 0.35, stroked at 1.5 × lw.
            cairo_arc(cr, cx, cy - s * 0.1, s * 0.3, 0.35, kPi - 0.35);
            outline(cr, lw * 1.5);
        }
    } else letter("?");
    // Undoes the line width, cap, join and source that the branches above left on cr.
    cairo_restore(cr);
}

}  // namespace dgb::art
