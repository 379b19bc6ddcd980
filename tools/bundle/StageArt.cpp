// The stage's own drawing steps, in the shared style (ArtStyle.h):
//
//   art-shutter       part=top|bottom   one half of the shutter that closes over a
//                                       solved jigsaw (each half as high as half the picture)
//   art-tutorial      step=1|2|3        a tutorial page's picture: two pictures and
//                     bare=1            what the page teaches on them (bare: without it)
//   art-tutorial-backdrop top= bottom=
//                                       the dark backdrop of the tutorial's pages with the
//                                       pages' sky and meadow in a band from top= to bottom=
//                                       (shares of its height): beside a page narrower than
//                                       the screen it carries the page on to the edges
//   art-blast-screen                    the whole screen after the Time Bomb went off
//   art-trick-banner  text=             the banner that slides down over a mini-game
//                                       picture: the tip's plate sits at its left, the
//                                       words at its right, both in its lower part,
//                                       which a phone shows
//   art-trick-tip     text= from=       the tip laid on that banner: a paper plate with the
//                                       words in one large line, from from= points to the
//                                       right end (the frame is centred on a point near the
//                                       banner's left end: its part left of from= is clear)
//   art-end-board     figure=sad        the level end's board: a wooden frame round a
//                                       sheet of cream paper, the panel laid over it
//                                       (figure=sad: the bunny, downcast, in the paper's
//                                       right part, which the fail panel leaves free)
//   art-end-stamp     text= colour=     a stamp of the level end, a little turned, whole
//                     inset=            inside its frame, with large letters; inset= keeps
//                                       that share of the width free at its left end for
//                                       the level's number laid over it
//                     band= lock=       band=: the letters fill only that share of the
//                                       height at the top, the rest stays free for the
//                                       level's number laid over it; lock=: an open
//                                       padlock at that share of the width in the free part
//   art-bar-word      text= narrow=     a word printed on the light wood of the stage's
//                                       bars: flat, thick dark-brown letters, which
//                                       stand out from the wood (narrow: the
//                                       letters squeezed across to that share of their width)
//   art-result-times  clear= band=      the dark board of a Zen or Boss result's two times,
//                     left= right=      each time with its caption above it (left=, right=
//                     leftx= rightx=    at those shares of the width); clear: points left
//                                       empty at the top, band: the captions' height
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "ArtStyle.h"
#include "Drawing.h"

namespace dgb {

namespace {

using namespace art;

struct Stop {
    double at;
    RGB c;
};

// Fills the current path (or the whole surface when there is none) with
// colour bands from y0 down to y1.
void bands(cairo_t* cr, double y0, double y1, std::initializer_list<Stop> stops, bool keepPath = false) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    for (const Stop& s : stops) cairo_pattern_add_color_stop_rgb(p, s.at, s.c.r, s.c.g, s.c.b);
    cairo_set_source(cr, p);
    if (keepPath) cairo_fill(cr);
    else cairo_paint(cr);
    cairo_pattern_destroy(p);
}

bool shutter(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const std::string part = e.arg("part");
    if (part != "top" && part != "bottom") return fail(error, "a shutter's part is top or bottom, not \"" + part + "\"");
    const bool top = part == "top";
    // Wooden slats across the whole half, the meeting edge a darker rail.
    const int slats = 5;
    const double rail = h * 0.1, slat = (h - rail) / slats;
    const double y0 = top ? 0 : rail;
    for (int i = 0; i < slats; ++i) woodBoard(cr, 0, y0 + i * slat, w, slat, slat * 0.2);
    cairo_rectangle(cr, 0, top ? h - rail : 0, w, rail);
    body(cr, pal::woodDark, top ? h - rail : 0, top ? h : rail, std::max(1.0, rail * 0.12));
    // A word on a cream plate near the meeting edge: what the closed shutter says.
    const double pw = w * 0.7, ph = slat * 1.3;
    const double py = top ? h - rail - ph - slat * 0.25 : rail + slat * 0.25;
    roundRect(cr, (w - pw) / 2, py, pw, ph, ph * 0.3);
    body(cr, pal::cream, py, py + ph, std::max(1.0, ph * 0.05));
    lettering(cr, top ? "Solved!" : "Now spot it!", (w - pw) / 2 + pw * 0.08, py + ph * 0.14, pw * 0.84, ph * 0.72,
              top ? pal::sun : pal::carrot);
    return true;
}

// One small garden picture of the tutorial; `other` draws the right picture,
// whose flower has another colour: the one difference, which every page
// rings.
void gardenPicture(cairo_t* cr, double x, double y, double w, double h, bool other) {
    cairo_save(cr);
    roundRect(cr, x, y, w, h, w * 0.04);
    cairo_clip_preserve(cr);
    bands(cr, y, y + h, {{0, {0.45, 0.75, 0.97}}, {0.6, {0.85, 0.95, 1.0}}, {0.61, pal::grass}, {1, pal::grassDark}}, true);
    ellipse(cr, x + w * 0.78, y + h * 0.14, w * 0.1, w * 0.1);
    body(cr, pal::sun, y + h * 0.06, y + h * 0.22, 2);
    cloud(cr, x + w * 0.1, y + h * 0.1, w * 0.4, h * 0.12);
    // A tree and a flower on the meadow.
    cairo_rectangle(cr, x + w * 0.22, y + h * 0.42, w * 0.07, h * 0.28);
    body(cr, pal::wood, y + h * 0.42, y + h * 0.7, 2);
    ellipse(cr, x + w * 0.255, y + h * 0.38, w * 0.17, h * 0.12);
    body(cr, pal::leaf, y + h * 0.26, y + h * 0.5, 2);
    flower(cr, x + w * 0.68, y + h * 0.74, w * 0.09, other ? pal::blue : pal::red);
    carrot(cr, x + w * 0.4, y + h * 0.88, w * 0.16, 0.4);
    cairo_restore(cr);
    roundRect(cr, x, y, w, h, w * 0.04);
    const double lw = std::max(2.0, w * 0.015);
    outline(cr, lw);
    // What the page draws beside or on the picture keeps clear of its edge's ink.
    LetteringNotes::noteFrame(cr, other ? "the right picture" : "the left picture", x - lw / 2, y - lw / 2, w + lw, h + lw,
                              w * 0.04 + lw / 2);
}

void ring(cairo_t* cr, double cx, double cy, double r, RGB c) {
    LetteringNotes::notePiece(cr, "a ring", cx - r * 1.11, cy - r * 1.11, r * 2.22, r * 2.22);
    ellipse(cr, cx, cy, r, r);
    cairo_set_line_width(cr, r * 0.22);
    set(cr, pal::white);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, r * 0.14);
    set(cr, c);
    cairo_stroke(cr);
}

// The sky and meadow behind a tutorial page's two pictures, from y0 down to y1.
void tutorialMeadow(cairo_t* cr, double y0, double y1, bool keepPath = false) {
    bands(cr, y0, y1, {{0, {0.62, 0.84, 0.98}}, {0.8, {0.9, 0.97, 1.0}}, {0.81, {0.55, 0.8, 0.35}}, {1, {0.4, 0.66, 0.24}}},
          keepPath);
}

bool tutorialBackdrop(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const double top = e.num("top", 0), bottom = e.num("bottom", 0);
    if (!(top >= 0 && top < bottom && bottom <= 1)) return fail(error, "a backdrop's band runs from top= down to bottom=");
    set(cr, RGB{0, 0, 0}, 0.7);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, h * top, w, h * (bottom - top));
    tutorialMeadow(cr, h * top, h * bottom, true);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    return true;
}

bool tutorial(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const int step = static_cast<int>(e.num("step", 0));
    if (step < 1 || step > 3) return fail(error, "a tutorial step is 1, 2 or 3");
    // The page: a soft sky over a meadow, as wide as the screen.
    tutorialMeadow(cr, 0, h);
    // Two pictures with the stage's proportions side by side.
    const double ph = h * 0.84, pw = ph * 485.0 / 655.0, gap = w * 0.05;
    const double lx = (w - 2 * pw - gap) / 2, rx = lx + pw + gap, py = h * 0.08;
    gardenPicture(cr, lx, py, pw, ph, false);
    gardenPicture(cr, rx, py, pw, ph, true);
    // bare=1: the two pictures without what the page teaches on them.
    if (e.arg("bare") == "1") return true;
    const double fx = pw * 0.68, fy = py + ph * 0.74, fr = pw * 0.16;
    if (step == 1) {
        // The difference found: a ring on both pictures where the finger tapped.
        ring(cr, lx + fx, fy, fr, pal::red);
        ring(cr, rx + fx, fy, fr, pal::red);
        icon(cr, "hand", rx + fx + fr * 0.2, fy + fr * 0.1, fr * 1.4, fr * 1.4, pal::cream);
        LetteringNotes::notePiece(cr, "the hand", rx + fx + fr * 0.2, fy + fr * 0.1, fr * 1.4, fr * 1.4);
    } else if (step == 2) {
        // The hint button at the corner shows one difference.
        const double b = h * 0.2, bx = w - b * 1.3, by = h - b * 1.2;
        ellipse(cr, bx + b / 2, by + b / 2, b / 2, b / 2);
        body(cr, pal::sun, by, by + b, 3);
        icon(cr, "help", bx + b * 0.2, by + b * 0.2, b * 0.6, b * 0.6, pal::ink);
        cairo_move_to(cr, bx, by + b * 0.3);
        cairo_curve_to(cr, bx - w * 0.06, by - h * 0.05, rx + fx + fr * 2, fy - fr, rx + fx + fr * 1.1, fy - fr * 0.4);
        cairo_set_line_width(cr, 6);
        set(cr, pal::sun);
        cairo_stroke(cr);
        ring(cr, rx + fx, fy, fr, pal::blue);
    } else {
        // A wrong tap on the sun: a cross, and the clock loses five seconds.
        const double sx = rx + pw * 0.78, sy = py + ph * 0.14, s = pw * 0.22;
        icon(cr, "miss", sx - s / 2, sy - s / 2, s, s, pal::red);
        LetteringNotes::notePiece(cr, "the cross", sx - s / 2, sy - s / 2, s, s);
        // The watch over its "-5" in the page's margin right of the right
        // picture, apart from the picture's frame.
        const double edge = rx + pw + std::max(2.0, pw * 0.015), margin = w * 0.015;
        const double mx = edge + margin, mw = w - margin - mx, cx = mx + mw / 2;
        const double th = h * 0.09, ws = th * 1.3, ty = h - th * 2.2;
        icon(cr, "watch", cx - ws / 2, ty - ws, ws, ws, pal::blue);
        LetteringNotes::notePiece(cr, "the watch", cx - ws / 2, ty - ws, ws, ws);
        lettering(cr, "-5", mx, ty + th * 0.1, mw, th * 1.2, pal::red);
    }
    return true;
}

bool blastScreen(cairo_t* cr, double w, double h, const Entry&, std::string*) {
    // A smoky sunset sky, a scorched meadow, and the singed bunny in the middle.
    bands(cr, 0, h,
          {{0, {0.36, 0.2, 0.24}}, {0.5, {0.95, 0.55, 0.25}}, {0.72, {1.0, 0.8, 0.45}}, {0.73, {0.38, 0.42, 0.2}}, {1, {0.22, 0.22, 0.12}}});
    for (int i = 0; i < 7; ++i) {
        const double cx = w * (0.05 + 0.14 * i), cy = h * (0.1 + 0.08 * ((i * 3) % 4));
        cloud(cr, cx - w * 0.09, cy, w * 0.2, h * 0.1);
        set(cr, RGB{0.25, 0.22, 0.24}, 0.35);
        ellipse(cr, cx, cy + h * 0.05, w * 0.09, h * 0.045);
        cairo_fill(cr);
    }
    // The crater the bunny sits in.
    ellipse(cr, w * 0.5, h * 0.73, w * 0.26, h * 0.06);
    set(cr, RGB{0.12, 0.1, 0.08}, 0.75);
    cairo_fill(cr);
    const double bs = h * 0.5;
    bunny(cr, w * 0.5 - bs * 0.45, h * 0.73 - bs, bs * 0.9, bs, "sad", 0);
    for (int i = 0; i < 9; ++i) {
        ellipse(cr, w * 0.5 + std::cos(i * 2.1) * bs * 0.3, h * 0.73 - bs * (0.25 + 0.06 * (i % 4)), bs * 0.04, bs * 0.03);
        set(cr, RGB{0.2, 0.2, 0.2}, 0.7);
        cairo_fill(cr);
    }
    for (int i = 0; i < 3; ++i) star(cr, w * 0.5 + (i - 1) * bs * 0.22, h * 0.73 - bs * 1.02, bs * 0.05, true);
    // Clear of the top rows phones do not show (they show the layout from 70 to 710 pixels up).
    lettering(cr, "Boom! The bomb went off", w * 0.12, h * 0.085, w * 0.76, h * 0.09, pal::carrot);
    return true;
}

bool trickBanner(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    woodBoard(cr, 0, 0, w, h, h * 0.18);
    // Its own words in its upper part, which only a tablet shows: a phone
    // shows the lower 66 points, where the tip lies.
    const double band = std::min(h, 66.0);
    if (h - band > 20) lettering(cr, e.arg("text"), w * 0.2, h * 0.08, w * 0.6, (h - band) * 0.8, pal::sun);
    return true;
}

// The box of a trick tip's words.
struct WordsBox {
    double x, y, w, h;
};
WordsBox trickTipWords(double w, double h, double from) {
    const double pw = w - from - 2;
    return {from + pw * 0.05, h * 0.14, pw * 0.9, h * 0.72};
}

bool trickTip(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const double from = e.num("from", 0);
    if (!(from >= 0 && from < w - h)) return fail(error, "art-trick-tip: from= leaves no room for the plate");
    const double pw = w - from - 2, lw = std::max(1.0, h * 0.04), r = h * 0.25;
    roundRect(cr, from + lw, lw, pw - 2 * lw, h - 2 * lw, r);
    body(cr, pal::cream, 0, h, lw * 1.5);
    roundRect(cr, from + lw * 3.5, lw * 3.5, pw - 7 * lw, h - 7 * lw, r * 0.7);
    set(cr, darker(pal::cream, 0.15), 0.7);
    cairo_set_line_width(cr, lw * 0.8);
    const double dash[] = {lw * 3, lw * 2};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    const WordsBox words = trickTipWords(w, h, from);
    lettering(cr, e.arg("text"), words.x, words.y, words.w, words.h, named(e.arg("colour"), pal::red), pal::ink, 0.1);
    return true;
}

bool endBoard(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    // A soft shadow under the board, so that it stands off the leaves.
    const double sh = std::max(3.0, h * 0.012), r = std::min(w, h) * 0.07;
    roundRect(cr, sh, sh * 2, w - sh * 2, h - sh * 2, r);
    set(cr, RGB{0, 0, 0}, 0.3);
    cairo_fill(cr);
    // The wooden frame, then the paper inside it (a slim frame: the panel's
    // stars, buttons and stamps lie on the paper with air to spare, the
    // Boss stamp at the right too).
    const double rim = std::min(w, h) * 0.025;
    woodBoard(cr, sh, sh, w - sh * 2, h - sh * 3, r);
    const double px = sh + rim, py = sh + rim, pw = w - sh * 2 - rim * 2, ph = h - sh * 3 - rim * 2;
    roundRect(cr, px, py, pw, ph, r * 0.6);
    bands(cr, py, py + ph, {{0, {1.0, 0.98, 0.9}}, {1, {0.97, 0.9, 0.74}}}, true);
    roundRect(cr, px, py, pw, ph, r * 0.6);
    const double edge = std::max(1.5, rim * 0.12);
    outline(cr, edge);
    // The paper inside the frame's edge, where the panel lays its pieces.
    LetteringNotes::noteFrame(cr, "the paper", px + edge / 2, py + edge / 2, pw - edge, ph - edge, r * 0.6 - edge / 2);
    // The bunny sits in the paper's right part, clear of the stamps left of
    // it and of the buttons below it.
    if (const std::string figure = e.arg("figure"); !figure.empty()) {
        if (figure != "sad") return fail(error, "art-end-board: figure must be sad");
        const double bw = pw * 0.24, bh = ph * 0.6, bx = px + pw * 0.975 - bw, by = py + ph * 0.1;
        bunny(cr, bx, by, bw, bh, "sad", 0);
        LetteringNotes::notePiece(cr, "the bunny", bx, by, bw, bh);
    }
    // A nail by each corner of the frame, on the wood: in the middle of the
    // frame's top or bottom band (from the board's visible edge to the
    // paper), just past where both their corners have turned straight.
    const double line = woodBoardLine(w - sh * 2, h - sh * 3);
    const double band = (line * 0.2 + rim) / 2, along = line + r + rim * 0.5;
    for (double cx : {sh + along, w - sh - along})
        for (double cy : {sh + band, h - sh * 2 - band}) {
            ellipse(cr, cx, cy, rim * 0.22, rim * 0.22);
            body(cr, pal::gray, cy - rim * 0.22, cy + rim * 0.22, std::max(1.0, rim * 0.06));
        }
    return true;
}

// An open padlock in the box: its shackle raised and swung off the body.
void openLock(cairo_t* cr, double x, double y, double w, double h, RGB colour) {
    const double lw = std::max(0.8, w * 0.06);
    cairo_new_path(cr);
    cairo_arc(cr, x + w * 0.66, y + h * 0.3, w * 0.24, M_PI, 2 * M_PI);
    cairo_line_to(cr, x + w * 0.9, y + h * 0.5);
    cairo_move_to(cr, x + w * 0.42, y + h * 0.3);
    cairo_line_to(cr, x + w * 0.42, y + h * 0.36);
    cairo_set_line_width(cr, w * 0.13 + lw * 2);
    set(cr, pal::ink);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, w * 0.13);
    set(cr, RGB{0.75, 0.76, 0.80});
    cairo_stroke(cr);
    roundRect(cr, x + w * 0.04, y + h * 0.46, w * 0.7, h * 0.5, w * 0.12);
    body(cr, colour, y + h * 0.46, y + h * 0.96, lw);
    ellipse(cr, x + w * 0.39, y + h * 0.68, w * 0.08, w * 0.08);
    set(cr, pal::ink);
    cairo_fill(cr);
}

bool endStamp(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    const RGB c = named(e.arg("colour"), pal::red);
    if (!e.arg("band").empty()) {
        // A box as large as the frame allows once turned, the letters in its
        // top band, the rest free for the level's number (and the padlock).
        const double lw = std::max(1.5, std::min(w, h) * 0.04), turn = -0.06;
        const double sn = std::sin(-turn), cs = std::cos(turn);
        const double a = ((w / 2 - lw) * cs - (h / 2 - lw) * sn) / (cs * cs - sn * sn);
        const double b = ((h / 2 - lw) * cs - (w / 2 - lw) * sn) / (cs * cs - sn * sn);
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_rotate(cr, turn);
        roundRect(cr, -a, -b, 2 * a, 2 * b, std::min(a, b) * 0.25);
        set(cr, pal::white, 0.9);
        cairo_fill_preserve(cr);
        set(cr, c);
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        roundRect(cr, -a + lw * 1.4, -b + lw * 1.4, 2 * a - lw * 2.8, 2 * b - lw * 2.8, std::min(a, b) * 0.2);
        cairo_set_line_width(cr, lw * 0.4);
        cairo_stroke(cr);
        const double band = std::clamp(e.num("band", 1), 0.2, 1.0);
        const double inner = 2 * b - lw * 3.6;
        lettering(cr, e.arg("text"), -a + lw * 1.8, -b + lw * 1.8, 2 * a - lw * 3.6, inner * band, c, darker(c, 0.5), 0.08);
        if (!e.arg("lock").empty()) {
            const double s = std::min(2 * a * 0.26, inner * (1 - band) * 0.8);
            const double cx = -a + 2 * a * std::clamp(e.num("lock", 0.2), 0.0, 1.0);
            const double cy = -b + lw * 1.8 + inner * band + (inner * (1 - band)) / 2;
            openLock(cr, cx - s / 2, cy - s / 2, s, s, c);
        }
        cairo_restore(cr);
        return true;
    }
    const double lw = std::max(1.5, h * 0.05), turn = -0.06;
    // The turned box stays inside the frame: its half height and half width
    // leave room for the turn and the outline.
    const double b = h * 0.36;
    const double a = std::min(w * 0.46, (h / 2 - lw - b * std::cos(turn)) / std::sin(-turn));
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, turn);
    roundRect(cr, -a, -b, 2 * a, 2 * b, b * 0.3);
    set(cr, pal::white, 0.88);
    cairo_fill_preserve(cr);
    set(cr, c);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
    roundRect(cr, -a + lw * 1.4, -b + lw * 1.4, 2 * a - lw * 2.8, 2 * b - lw * 2.8, b * 0.22);
    cairo_set_line_width(cr, lw * 0.4);
    cairo_stroke(cr);
    const double inset = std::clamp(e.num("inset", 0), 0.0, 0.5) * w;
    lettering(cr, e.arg("text"), -a * 0.9 + inset, -b * 0.8, a * 1.8 - inset, b * 1.6, c, darker(c, 0.5), 0.08);
    cairo_restore(cr);
    return true;
}

bool barWord(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const std::string text = e.arg("text");
    const double narrow = e.num("narrow", 1);
    if (text.empty()) return fail(error, "art-bar-word: text is needed");
    if (!(narrow >= 0.5 && narrow <= 1)) return fail(error, "art-bar-word: narrow must lie between 0.5 and 1");
    // The shaded letters of the titles turn light at their tops, as light as
    // the wood: these are one flat dark colour from top to foot.
    cairo_save(cr);
    cairo_scale(cr, narrow, 1);
    const double bw = w / narrow, size = letteringSize(text, bw, h);
    cairo_select_font_face(cr, "Comfortaa", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t cap, te;
    cairo_text_extents(cr, "H", &cap);
    cairo_text_extents(cr, text.c_str(), &te);
    LetteringNotes::note(cr, text, cap.height);
    // Centred across, the capitals' height centred down.
    cairo_new_path(cr);
    cairo_move_to(cr, (bw - te.width) / 2 - te.x_bearing, h / 2 + cap.height / 2);
    cairo_text_path(cr, text.c_str());
    // The letters thickened by a stroke of their own colour: squeezed
    // letters keep stems a small phone still shows dark.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set(cr, darker(pal::ink, 0.4));
    cairo_set_line_width(cr, size * 0.1);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

bool resultTimes(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    const double clear = std::clamp(e.num("clear", 0), 0.0, h * 0.8);
    cairo_translate(cr, 0, clear);
    h -= clear;
    const double lw = std::max(1.0, std::min(w, h) * 0.02), r = std::min(w, h) * 0.1;
    roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, r);
    set(cr, RGB{0.15, 0.15, 0.2}, 0.78);
    cairo_fill_preserve(cr);
    outline(cr, lw, pal::cream);
    // The captions in a band along the top, each over its time.
    const double band = std::clamp(e.num("band", h * 0.3), 0.0, h * 0.5);
    auto caption = [&](const std::string& text, double centre, RGB c) {
        const double cw = w * 0.42;
        lettering(cr, text, std::clamp(w * centre - cw / 2, lw, w - cw - lw), lw * 2, cw, band - lw * 2, c);
    };
    caption(e.arg("left"), e.num("leftx", 0.28), pal::red);
    caption(e.arg("right"), e.num("rightx", 0.76), pal::grass);
    return true;
}

}  // namespace

double trickTipTextSize(const Entry& e) {
    const WordsBox words = trickTipWords(e.width, e.height, e.num("from", 0));
    return art::letteringSize(e.arg("text"), words.w, words.h);
}

void registerStageArtDrawings() {
    registerDrawing("art-shutter", shutter);
    registerDrawing("art-tutorial", tutorial);
    registerDrawing("art-tutorial-backdrop", tutorialBackdrop);
    registerDrawing("art-blast-screen", blastScreen);
    registerDrawing("art-trick-banner", trickBanner);
    registerDrawing("art-trick-tip", trickTip);
    registerDrawing("art-end-board", endBoard);
    registerDrawing("art-end-stamp", endStamp);
    registerDrawing("art-bar-word", barWord);
    registerDrawing("art-result-times", resultTimes);
}

}  // namespace dgb
