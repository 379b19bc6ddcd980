// The side modes' own drawing steps (Zen, Boss, Time Spot, Endless), in the
// shared style (ArtStyle.h):
//
//   art-word          text= size= base= colour= pad= rim= narrow= align=right
//                                       a word in the numbers' round bold face at that font
//                                       size with its baseline `base` points below the
//                                       frame's top: laid beside a bitmap-font number of
//                                       that size at the same top, the two stand on one
//                                       baseline; rim: a dark rim of that share of the size
//                                       and letters lighter at the top (the lettering's
//                                       look); narrow: squeezed across; align=right: the
//                                       word ends `pad` points before the frame's right
//   art-best-plate    tone= icon= iconw= iconcolour=   a small plate for a best time: the
//                                       sign in the left `iconw` points, the time laid over
//                                       the rest at run time
//   art-side-board    clear= band= left= right= leftx= rightx= captionw= rightw=
//                     captions=below foot= mark= markx= marky= markr= marktone= markcolour=
//                                       a side mode's result board: a wooden frame round
//                                       cream paper, each caption on a ribbon over its
//                                       column (at those shares of the width, captionw
//                                       wide, the right one rightw), or under it with
//                                       captions=below, a rim's width of paper under the
//                                       ribbons (foot: so many rims of it, under and
//                                       beside them); clear: points left empty at the top;
//                                       mark: a round medallion of that sign centred at
//                                       those shares of the width and height, its radius
//                                       markr of the height, where a record's seal lands
//   art-seal          tails=            a record's seal: a gold rosette as wide as the
//                                       frame, its centre half the width below the top,
//                                       a trophy on its face, and two ribbon tails
//                                       reaching the frame's foot (tails=0: none); a
//                                       record's stamp is pressed on its middle
//   art-dots-plate    count= gap= socket= tone=   the plate under a paged menu's dots: a socket
//                                       `gap` points apart for each dot
//   art-carrot-head   top=              Endless's mascot: a big smiling carrot with its
//                                       leaves; top: points kept clear above the leaves
#include <algorithm>
#include <cmath>
#include <string>

#include "ArtStyle.h"
#include "Drawing.h"

namespace dgb {

namespace {

using namespace art;

bool word(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const double size = e.num("size", 0), base = e.num("base", 0);
    if (!(size > 0) || !(base > 0 && base <= h)) return fail(error, "art-word: size and base (inside the frame) are needed");
    const RGB c = named(e.arg("colour"), pal::ink);
    // narrow: the letters squeezed across to that share of their width.
    const double narrow = e.num("narrow", 1);
    if (!(narrow >= 0.5 && narrow <= 1)) return fail(error, "art-word: narrow must lie between 0.5 and 1");
    const double rim = e.num("rim", 0);
    if (!(rim >= 0 && rim <= 0.3)) return fail(error, "art-word: rim must lie between 0 and 0.3");
    cairo_select_font_face(cr, "Comfortaa", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    const std::string text = e.arg("text");
    cairo_text_extents(cr, text.c_str(), &te);
    {
        cairo_text_extents_t cap;
        cairo_text_extents(cr, "H", &cap);
        LetteringNotes::note(cr, text, cap.height);
    }
    // pad: points kept free at the left (at the right with align=right), a
    // gap after what the word follows or before what follows it; a rim
    // takes half its width of the room outside the letters.
    const double pad = std::max(0.0, e.num("pad", 0)), spill = size * rim / 2;
    const double inkW = te.width * narrow + 2 * spill;
    if (pad + inkW > w) return fail(error, "art-word: \"" + text + "\" is wider than its frame");
    const double left = e.arg("align") == "right" ? w - pad - inkW : pad;
    cairo_save(cr);
    cairo_translate(cr, left + spill, base);
    cairo_scale(cr, narrow, 1);
    cairo_move_to(cr, -te.x_bearing, 0);
    if (rim > 0) {
        // The lettering's look: a dark rim, the letters lighter at the top.
        cairo_text_path(cr, text.c_str());
        set(cr, pal::ink);
        cairo_set_line_width(cr, size * rim);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, te.y_bearing, 0, 0);
        const RGB a = lighter(c, 0.3);
        cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
        cairo_pattern_add_color_stop_rgb(p, 1, c.r, c.g, c.b);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    } else {
        set(cr, c);
        cairo_show_text(cr, text.c_str());
    }
    cairo_restore(cr);
    return true;
}

bool bestPlate(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    const RGB c = named(e.arg("tone"), pal::cream);
    const double lw = std::max(1.0, h * 0.06), r = h * 0.3;
    // A drop under the plate, the plate, a stitched line inside its rim.
    roundRect(cr, lw, lw * 2, w - 2 * lw, h - 3 * lw, r);
    set(cr, RGB{0, 0, 0}, 0.25);
    cairo_fill(cr);
    roundRect(cr, lw, lw, w - 2 * lw, h - 3 * lw, r);
    body(cr, c, lw, h - 2 * lw, lw);
    roundRect(cr, lw * 3, lw * 3, w - 6 * lw, h - 7 * lw, r * 0.6);
    set(cr, lighter(c, 0.45), 0.7);
    cairo_set_line_width(cr, lw * 0.5);
    const double dash[] = {lw * 1.6, lw * 1.2};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    if (const std::string ic = e.arg("icon"); !ic.empty()) {
        const double iw = std::clamp(e.num("iconw", h), 0.0, w);
        const double is = std::min(iw * 0.8, (h - 3 * lw) * 0.78);
        icon(cr, ic, (iw - is) / 2 + lw, (h - lw - is) / 2, is, is, named(e.arg("iconcolour"), pal::sun));
    }
    return true;
}

// A record's seal: a gold rosette with two ribbon tails reaching down to
// `foot` (none when it is not below the rosette), a trophy on its face,
// centred at (cx, cy) with radius r.
void rosette(cairo_t* cr, double cx, double cy, double r, double foot) {
    const double lw = std::max(1.0, r * 0.05);
    // The tails, hanging apart below the rosette, each cut in a V.
    const double tl = (foot - lw - cy - r * 0.2) / std::cos(0.35);
    for (int side : {-1, 1}) {
        if (!(tl > r * 0.9)) break;
        cairo_save(cr);
        cairo_translate(cr, cx + side * r * 0.25, cy + r * 0.2);
        cairo_rotate(cr, side * -0.35);
        const double tw = r * 0.5;
        cairo_move_to(cr, -tw / 2, 0);
        cairo_line_to(cr, tw / 2, 0);
        cairo_line_to(cr, tw / 2, tl);
        cairo_line_to(cr, 0, tl - tw * 0.45);
        cairo_line_to(cr, -tw / 2, tl);
        cairo_close_path(cr);
        body(cr, side < 0 ? pal::red : pal::grass, 0, tl, lw);
        cairo_restore(cr);
    }
    // A pleated ring round a gold face.
    starPath(cr, cx, cy, r, r * 0.86, 28);
    body(cr, darker(pal::sun, 0.08), cy - r, cy + r, lw);
    ellipse(cr, cx, cy, r * 0.72, r * 0.72);
    body(cr, lighter(pal::sun, 0.2), cy - r * 0.72, cy + r * 0.72, lw);
    ellipse(cr, cx, cy, r * 0.6, r * 0.6);
    set(cr, darker(pal::sun, 0.35));
    cairo_set_line_width(cr, lw * 0.6);
    cairo_stroke(cr);
    icon(cr, "trophy", cx - r * 0.5, cy - r * 0.5, r, r, darker(pal::carrot, 0.05));
    LetteringNotes::noteSeal(cr, cx, cy, r);
}

bool seal(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    if (!(h >= w)) return fail(error, "art-seal: the frame must be at least as high as it is wide");
    const double r = w / 2 - std::max(1.0, w * 0.025);
    rosette(cr, w / 2, w / 2, r, e.arg("tails") == "0" ? 0 : h);
    return true;
}

bool sideBoard(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const double clear = e.num("clear", 0);
    if (!(clear >= 0 && clear < h * 0.9)) return fail(error, "art-side-board: clear must leave part of the height");
    cairo_translate(cr, 0, clear);
    h -= clear;
    // A soft shadow, the wooden frame, the paper inside it.
    const double sh = std::max(2.0, h * 0.02), r = std::min(w, h) * 0.14;
    roundRect(cr, sh, sh * 2, w - sh * 2, h - sh * 2, r);
    set(cr, RGB{0, 0, 0}, 0.3);
    cairo_fill(cr);
    const double rim = std::max(5.0, std::min(w, h) * 0.05);
    woodBoard(cr, sh, sh, w - sh * 2, h - sh * 3, r);
    const double px = sh + rim, py = sh + rim, pw = w - sh * 2 - rim * 2, ph = h - sh * 3 - rim * 2;
    roundRect(cr, px, py, pw, ph, r * 0.6);
    cairo_pattern_t* paper = cairo_pattern_create_linear(0, py, 0, py + ph);
    cairo_pattern_add_color_stop_rgb(paper, 0, 1.0, 0.98, 0.9);
    cairo_pattern_add_color_stop_rgb(paper, 1, 0.96, 0.89, 0.72);
    cairo_set_source(cr, paper);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(paper);
    const double edge = std::max(1.0, rim * 0.2);
    outline(cr, edge);
    LetteringNotes::noteFace(cr, px + edge / 2, py + edge / 2, pw - edge, ph - edge);
    // The board's mark: a round medallion of the mode's sign where a
    // record's seal is pressed, so the board reads as finished without one
    // (the seal, larger, covers it whole).
    if (const std::string sign = e.arg("mark"); !sign.empty()) {
        const double mx = w * e.num("markx", 0.85), my = h * e.num("marky", 0.5), mr = h * e.num("markr", 0.3);
        if (!(mr > 2 && mx - mr >= px && mx + mr <= px + pw && my - mr >= py && my + mr <= py + ph))
            return fail(error, "art-side-board: the mark must lie on the paper");
        const RGB tone = named(e.arg("marktone"), pal::wood);
        ellipse(cr, mx, my, mr, mr);
        cairo_pattern_t* disc = cairo_pattern_create_radial(mx, my - mr * 0.3, mr * 0.1, mx, my, mr);
        cairo_pattern_add_color_stop_rgb(disc, 0, 1.0, 0.97, 0.86);
        cairo_pattern_add_color_stop_rgb(disc, 1, 0.93, 0.83, 0.62);
        cairo_set_source(cr, disc);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(disc);
        outline(cr, std::max(1.0, mr * 0.06), darker(tone, 0.2));
        ellipse(cr, mx, my, mr * 0.84, mr * 0.84);
        set(cr, tone, 0.8);
        cairo_set_line_width(cr, std::max(1.0, mr * 0.035));
        const double dash[] = {mr * 0.09, mr * 0.07};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        icon(cr, sign, mx - mr * 0.56, my - mr * 0.56, mr * 1.12, mr * 1.12, named(e.arg("markcolour"), pal::sun));
        LetteringNotes::noteMark(cr, mx, my, mr);
    }
    // The captions, each on a ribbon along the paper's top edge over its
    // column, or along its lower edge under it (captions=below).
    const double band = std::clamp(e.num("band", h * 0.25), 8.0, h * 0.5);
    const double lw = w * std::clamp(e.num("captionw", 0.36), 0.1, 0.5);
    const double rw = w * std::clamp(e.num("rightw", e.num("captionw", 0.36)), 0.1, 0.5);
    const bool below = e.arg("captions") == "below";
    // Above: from the frame's rim down to the band's foot; below: the band's
    // height standing a rim's width of paper above the paper's lower edge,
    // as far from its sides.
    // foot: the paper kept round the ribbons, in rims (more on a board that
    // phones show small, so the paper still shows between ribbon and frame).
    const double air = below ? rim * std::clamp(e.num("foot", 1), 1.0, 3.0) : 0;
    const double cy = below ? py + ph - band - air + rim * 0.4 : py - rim * 0.6, bh = below ? band - rim * 0.4 : band - cy;
    // Both captions in one size: the larger that each fits its ribbon.
    // The words keep a little air to the ribbon's rounded ends.
    const double size = std::min(letteringSize(e.arg("left"), lw - bh * 0.16, bh * 0.95),
                                 letteringSize(e.arg("right"), rw - bh * 0.16, bh * 0.95));
    auto caption = [&](const std::string& text, double centre, double cw, RGB c) {
        if (text.empty()) return;
        const double x = std::clamp(w * centre - cw / 2, px + air, px + pw - cw - air);
        roundRect(cr, x, cy, cw, bh, bh * 0.4);
        body(cr, c, cy, cy + bh, std::max(1.0, bh * 0.06));
        LetteringNotes::noteBand(cr, text, x, cy, cw, bh);
        // A one-line box this high letters at `size`.
        const double lh = size / 0.9;
        lettering(cr, text, x + bh * 0.08, cy + (bh - lh) / 2, cw - bh * 0.16, lh, pal::white, pal::ink, 0.12);
    };
    caption(e.arg("left"), e.num("leftx", 0.28), lw, pal::red);
    caption(e.arg("right"), e.num("rightx", 0.76), rw, pal::grass);
    return true;
}

bool carrotHead(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const double top = e.num("top", 0);
    if (!(top >= 0 && top < h * 0.5)) return fail(error, "art-carrot-head: top must leave most of the height");
    const double lw = std::max(1.0, w * 0.03);
    const double cx = w / 2, leafTop = top + lw, shoulder = top + (h - top) * 0.3;
    // The leaves: five blades fanned out above the shoulder.
    for (int i = -2; i <= 2; ++i) {
        cairo_save(cr);
        cairo_translate(cr, cx + i * w * 0.06, shoulder + lw * 2);
        cairo_rotate(cr, i * 0.32);
        const double len = (shoulder - leafTop) * (i == 0 ? 1.0 : std::abs(i) == 1 ? 0.92 : 0.78);
        ellipse(cr, 0, -len / 2, w * 0.075, len / 2);
        body(cr, i % 2 == 0 ? pal::leaf : pal::grass, -len, 0, lw);
        cairo_restore(cr);
    }
    // The root: round shoulders, narrowing to its tip at the bottom.
    const double bw = w * 0.86 - lw * 2, bottom = h - lw;
    cairo_move_to(cr, cx - bw / 2, shoulder + bw * 0.25);
    cairo_curve_to(cr, cx - bw / 2, shoulder - bw * 0.1, cx + bw / 2, shoulder - bw * 0.1, cx + bw / 2, shoulder + bw * 0.25);
    cairo_curve_to(cr, cx + bw / 2, shoulder + (bottom - shoulder) * 0.6, cx + bw * 0.12, bottom - lw, cx, bottom);
    cairo_curve_to(cr, cx - bw * 0.12, bottom - lw, cx - bw / 2, shoulder + (bottom - shoulder) * 0.6, cx - bw / 2,
                   shoulder + bw * 0.25);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - bw / 2, 0, cx + bw / 2, 0);
    const RGB a = lighter(pal::carrot, 0.3), b = darker(pal::carrot, 0.15);
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    outline(cr, lw);
    // Grooves on the lower part.
    for (int i = 0; i < 3; ++i) {
        const double y = shoulder + (bottom - shoulder) * (0.55 + i * 0.12);
        const double half = bw * (0.32 - i * 0.08);
        cairo_move_to(cr, cx - half, y);
        cairo_line_to(cr, cx - half * 0.4, y + lw);
        outline(cr, lw * 0.7, darker(pal::carrot, 0.35));
        cairo_move_to(cr, cx + half * 0.3, y + h * 0.04);
        cairo_line_to(cr, cx + half, y + h * 0.04 - lw);
        outline(cr, lw * 0.7, darker(pal::carrot, 0.35));
    }
    // The face: two eyes with a shine, rosy cheeks, a wide smile.
    const double fy = shoulder + bw * 0.32, eye = bw * 0.07;
    for (int s : {-1, 1}) {
        ellipse(cr, cx + s * bw * 0.17, fy, eye, eye * 1.3);
        set(cr, pal::ink);
        cairo_fill(cr);
        ellipse(cr, cx + s * bw * 0.17 + eye * 0.35, fy - eye * 0.5, eye * 0.35, eye * 0.35);
        set(cr, pal::white);
        cairo_fill(cr);
        ellipse(cr, cx + s * bw * 0.3, fy + bw * 0.16, bw * 0.08, bw * 0.05);
        set(cr, pal::red, 0.35);
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, fy + bw * 0.1, bw * 0.16, 0.25, 3.14159265358979 - 0.25);
    outline(cr, lw * 1.1);
    return true;
}

bool dotsPlate(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const int count = static_cast<int>(e.num("count", 8));
    const double gap = e.num("gap", 32), socket = e.num("socket", h * 0.6);
    if (count < 1 || (count - 1) * gap + socket > w) return fail(error, "art-dots-plate: the sockets do not fit");
    const RGB c = named(e.arg("tone"), pal::ink);
    const double lw = std::max(1.0, h * 0.06);
    // A pill of the tone, a socket for each dot along its middle; solid, so
    // what drifts behind the plate never shows through round the dots.
    roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, (h - 2 * lw) / 2);
    set(cr, c);
    cairo_fill_preserve(cr);
    outline(cr, lw, lighter(c, 0.5));
    const double x0 = w / 2 - (count - 1) * gap / 2;
    for (int i = 0; i < count; ++i) {
        ellipse(cr, x0 + i * gap, h / 2, socket / 2, socket / 2);
        set(cr, darker(c, 0.5));
        cairo_fill_preserve(cr);
        set(cr, lighter(c, 0.6), 0.9);
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
    }
    return true;
}

}  // namespace

void registerSideModeArtDrawings() {
    registerDrawing("art-dots-plate", dotsPlate);
    registerDrawing("art-word", word);
    registerDrawing("art-best-plate", bestPlate);
    registerDrawing("art-side-board", sideBoard);
    registerDrawing("art-seal", seal);
    registerDrawing("art-carrot-head", carrotHead);
}

}  // namespace dgb
