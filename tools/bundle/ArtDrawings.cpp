// The drawing steps of the game's sprite art. Each is a small recipe on top of
// the shared style (ArtStyle.h), steered by the manifest entry's arguments:
//
//   art-button   shape=pill|round|square colour= icon= iconsize= label= pressed=1 gray=1
//                padx=                (points left empty at either side)
//                narrow=              (the label's letters squeezed across to that share of their width)
//                labelsize=           (the label's font size in points at most: one size for a panel's buttons)
//   art-title    text= colour= ribbon=RRGGBB|word clear= (plain: the top points left empty)
//                textsize=            (plain: the words' font size in points at most: captions side by side
//                                      carry their words at one size)
//   art-panel    tone=wood|paper|sky|dark|leaf text= note= icon= clear= under= foot= notetop=
//                (clear: points left empty at the top, under: at the bottom; foot: points at the bottom kept free of
//                lettering, where the screen lays the panel's buttons; notetop: the share of the
//                height where a note under a title starts, 0.36 unless given)
//   art-tip      text= colour= tail=0     a speech bubble with a message (tail=0: a bubble pointing nowhere;
//                fill=1 snug=1 under=     fill=1: no tail, the bubble and its words take the whole height;
//                tail=side leading=       snug=1: no tail, the words filling the whole bubble; tail=side: the
//                                         tail out of the bubble's right side, the bubble the whole height;
//                                         leading: the words' lines that many font sizes apart;
//                                         under: points left empty at the bottom)
//   art-digit    text= colour= badge=1
//   art-icon     icon= colour= badge=RRGGBB|word gray=1 iconshare= (the picture's share of its badge)
//   art-bunny    pose=run|stand|happy|sad|head|explode frame= frames= headroom= padleft= padbottom=
//                (headroom: points kept clear above the ears; padleft, padbottom: points left empty)
//   art-bird     frame= frames= colour=
//   art-scene    title= ribboncolour= titletop= part=sky|ray|sunlight|cloud|grass|bushes|flowers|waterball|branch|topbranch|bottombranch|leaves|garden|valley|land1|land2|flowerface|lotus|lotusleaves|leavescover|duck
//   art-animal   kind=pig|cat|mouse|chicken|rabbit
//   art-bug      frame=1|2              a ladybird walking
//   art-balloon  colour=    art-bomb frame= red=1    art-ball frame=    art-explode frame=
//   art-spinner  frame= frames=           the loading wheel, one step of its turn
//   art-bar      part=bg|front colour=    art-line colour=   art-stamp text= colour= inset=
//   art-circle   frame= frames= colour=   a ring drawn round a found spot (whole without frame=)
//   art-woodframe part=top|bottom|left|right|center|titlebg
//   art-card     group= item=             a memory card with its picture
//   art-page     text= note= colour=      a help or tutorial page
//   art-fill     colour= alpha=           a plain colour
//   art-level    n= lock=1 colour= nbox=low|high|big   a level stone on the map (nbox=low: its number small at
//                its foot; high: in its upper half; big: filling the stone)
//   art-finished-garden sheet=           the main menu's garden as its intro leaves it
#include <array>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ArtStyle.h"
#include "DGLandRoad.h"
#include "DGMenuGardenLayout.h"
#include "Drawing.h"

namespace dgb {

namespace {

using namespace art;
constexpr double kPi = 3.14159265358979323846;

RGB colourOf(const Entry& e, const char* key, RGB def) { return named(e.arg(key), def); }

// A pseudo-random value in [0,1) from a seed and an index: the scenery differs
// piece by piece but never between runs.
double rnd(unsigned seed, unsigned i) {
    unsigned x = seed * 2654435761u ^ (i + 1) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (x & 0xffffff) / double(0x1000000);
}

unsigned seedOf(const Entry& e) {
    unsigned h = 2166136261u;
    for (char c : e.name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// A button's face: its box inside the frame (points).
struct ButtonFace {
    double x, y, w, h;
};
// `padx`: points left empty at either side, the button drawn in the middle
// (a screen that lays a plate by the frame's corner sees it reach that much
// further in).
double buttonPadX(double w, const Entry& e) { return std::clamp(e.num("padx", 0), 0.0, w * 0.3); }
ButtonFace buttonFace(double w, double h, const Entry& e) {
    const bool pressed = e.arg("pressed") == "1";
    const double padX = buttonPadX(w, e);
    w -= 2 * padX;
    const double lw = std::max(1.0, std::min(w, h) * 0.05), m = lw * 1.2;
    ButtonFace f{padX + m, m + (pressed ? std::min(w, h) * 0.04 : 0), w - 2 * m, h - 2 * m - std::min(w, h) * 0.06};
    if (e.arg("shape", "pill") == "round") {
        const double d = std::min(f.w, f.h);
        f.x = padX + (w - d) / 2;
        f.w = f.h = d;
    }
    return f;
}

// Where a button's word goes (nothing without a label): beside its picture,
// under it on a squarish button, or alone.
std::optional<ButtonFace> buttonLabelPlace(const ButtonFace& f, const Entry& e) {
    const std::string ic = e.arg("icon"), label = e.arg("label");
    if (label.empty()) return std::nullopt;
    if (!ic.empty() && f.w < f.h * 2.4) return ButtonFace{f.x + f.w * 0.08, f.y + f.h * 0.6, f.w * 0.84, f.h * 0.3};
    if (!ic.empty()) {
        const double is = f.h * 0.7;
        return ButtonFace{f.x + f.h * 0.2 + is, f.y + f.h * 0.18, f.w - is - f.h * 0.45, f.h * 0.64};
    }
    return ButtonFace{f.x + f.h * 0.25, f.y + f.h * 0.18, f.w - f.h * 0.5, f.h * 0.64};
}

// `labelsize`: the label's font size in points at most, so that the buttons
// a panel shows side by side carry their words at one size (a short word
// would otherwise grow taller than a long one beside it). The box keeps its
// middle and loses height: a line fills nine tenths of its box's height.
std::optional<ButtonFace> buttonLabelBox(const ButtonFace& f, const Entry& e) {
    std::optional<ButtonFace> box = buttonLabelPlace(f, e);
    const double size = e.num("labelsize", 0);
    if (box && size > 0 && size / 0.9 < box->h) {
        box->y += (box->h - size / 0.9) / 2;
        box->h = size / 0.9;
    }
    return box;
}

// `narrow`: a button's label squeezed across to that share of its width, so
// that words filling a small button keep tall capitals.
double buttonLabelNarrow(const Entry& e) { return e.num("narrow", 1); }

bool button(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    const double narrow = buttonLabelNarrow(e);
    if (!(narrow >= 0.5 && narrow <= 1)) return fail(error, "art-button: narrow must lie between 0.5 and 1");
    std::string shape = e.arg("shape", "pill");
    RGB c = colourOf(e, "colour", pal::grass);
    bool gray = e.arg("gray") == "1", pressed = e.arg("pressed") == "1";
    if (gray) c = pal::gray;
    if (pressed) c = darker(c, 0.18);
    const ButtonFace face = buttonFace(w, h, e);
    w -= 2 * buttonPadX(w, e);
    double lw = std::max(1.0, std::min(w, h) * 0.05);
    double drop = pressed ? 0 : std::min(w, h) * 0.06;
    double bx = face.x, by = face.y, bw = face.w, bh = face.h;
    double r = shape == "round" ? std::min(bw, bh) / 2 : shape == "square" ? std::min(bw, bh) * 0.22 : bh / 2;
    // Shadow lip, then the face.
    roundRect(cr, bx, by + drop, bw, bh, r);
    set(cr, darker(c, 0.45));
    cairo_fill(cr);
    roundRect(cr, bx, by, bw, bh, r);
    body(cr, c, by, by + bh, lw);
    gloss(cr, bx, by, bw, bh, r);
    std::string ic = e.arg("icon"), label = e.arg("label");
    RGB ink = gray ? RGB{0.9, 0.9, 0.9} : pal::white;
    if (!ic.empty() && !label.empty() && bw < bh * 2.4) {
        // Squarish: the picture above its word.
        double is = bh * 0.5;
        icon(cr, ic, bx + (bw - is) / 2, by + bh * 0.08, is, is, ink);
    } else if (!ic.empty() && !label.empty()) {
        double is = bh * 0.7;
        icon(cr, ic, bx + bh * 0.2, by + (bh - is) / 2, is, is, ink);
    } else if (!ic.empty()) {
        // `iconsize`: the picture's share of the face (small buttons whose
        // picture is a letter draw it nearly as large as the face).
        double is = std::min(bw, bh) * e.num("iconsize", 0.68);
        icon(cr, ic, bx + (bw - is) / 2, by + (bh - is) / 2, is, is, ink);
    }
    if (const auto box = buttonLabelBox(face, e)) {
        cairo_save(cr);
        cairo_scale(cr, narrow, 1);
        lettering(cr, label, box->x / narrow, box->y, box->w / narrow, box->h, ink);
        cairo_restore(cr);
    }
    return true;
}

bool title(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    RGB c = colourOf(e, "colour", pal::sun);
    // `lead`: points left empty at the frame's left, the title drawn in the
    // rest (a screen that places the frame by its middle sees the title
    // stand that much further right).
    const double lead = e.num("lead", 0);
    if (!(lead >= 0 && lead < w)) return fail(error, "art-title: lead must leave part of the width");
    cairo_translate(cr, lead, 0);
    w -= lead;
    std::string ribbon = e.arg("ribbon");
    // `padtop`: the frame keeps its size but the title is drawn under a clear
    // band (a screen that raises the title keeps it whole in the window).
    const double padTop = e.num("padtop", 0);
    if (!(padTop >= 0 && padTop < h / 2)) return fail(error, "art-title: padtop must leave most of the height");
    cairo_translate(cr, 0, padTop);
    h -= padTop;
    if (!ribbon.empty()) {
        RGB rc = named(ribbon, pal::red);
        double lw = std::max(1.0, h * 0.04);
        // Ends folded behind.
        for (int side : {-1, 1}) {
            double ex = side < 0 ? lw : w - lw;
            double ix = side < 0 ? w * 0.14 : w * 0.86;
            cairo_move_to(cr, ex, h * 0.3);
            cairo_line_to(cr, ix, h * 0.3);
            cairo_line_to(cr, ix, h * 0.92);
            cairo_line_to(cr, ex, h * 0.92);
            cairo_line_to(cr, ex - side * -w * 0.05, h * 0.61);
            cairo_close_path(cr);
            body(cr, darker(rc, 0.2), h * 0.3, h * 0.92, lw);
        }
        cairo_move_to(cr, w * 0.1, h * 0.12);
        cairo_curve_to(cr, w * 0.35, h * 0.02, w * 0.65, h * 0.02, w * 0.9, h * 0.12);
        cairo_line_to(cr, w * 0.9, h * 0.76);
        cairo_curve_to(cr, w * 0.65, h * 0.66, w * 0.35, h * 0.66, w * 0.1, h * 0.76);
        cairo_close_path(cr);
        body(cr, rc, h * 0.05, h * 0.76, lw);
        // `narrow` (below) squeezes the ribbon's words too.
        const double squeeze = e.num("narrow", 1);
        if (!(squeeze >= 0.5 && squeeze <= 1)) return fail(error, "art-title: narrow must lie between 0.5 and 1");
        cairo_save(cr);
        cairo_translate(cr, w * 0.14, 0);
        cairo_scale(cr, squeeze, 1);
        lettering(cr, e.arg("text"), 0, h * 0.1, w * 0.72 / squeeze, h * 0.56, c);
        cairo_restore(cr);
        return true;
    }
    // clear=: the top points stay empty, the words fill the rest (the frame
    // keeps its middle where the screen places it, the words sit lower).
    // `narrow`: the letters squeezed across to that share of their width, so
    // that a word in a small box keeps tall capitals.
    const double clear = std::clamp(e.num("clear", 0), 0.0, h * 0.8);
    const double narrow = e.num("narrow", 1);
    if (!(narrow >= 0.5 && narrow <= 1)) return fail(error, "art-title: narrow must lie between 0.5 and 1");
    // `textsize`: the words' font size at most, so that a short caption does
    // not grow taller than a long one beside it. The box keeps its middle
    // and loses height (a line fills nine tenths of its box's height).
    double top = clear, height = h - clear;
    const std::string text = e.arg("text");
    if (const double size = e.num("textsize", 0); size > 0) {
        const double lines = 1 + static_cast<double>(std::count(text.begin(), text.end(), '|'));
        const double most = size / 0.9 * lines;
        if (most < height) top += (height - most) / 2, height = most;
    }
    cairo_save(cr);
    cairo_scale(cr, narrow, 1);
    lettering(cr, text, 0, top, w / narrow, height, c, pal::ink, 0.14);
    cairo_restore(cr);
    return true;
}

bool panel(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    std::string tone = e.arg("tone", "wood");
    // `clear`: the frame keeps its size (the screen places it by its corner)
    // but the panel fills only the part below, around what is laid on it.
    const double clear = e.num("clear", 0);
    if (!(clear >= 0 && clear < h)) return fail(error, "art-panel: clear must leave part of the height");
    const double foot = e.num("foot", 0);
    if (!(foot >= 0 && foot < (h - clear) * 0.6)) return fail(error, "art-panel: foot must leave the upper part free");
    cairo_translate(cr, 0, clear);
    h -= clear;
    // `under`: points left empty at the bottom, likewise.
    const double under = e.num("under", 0);
    if (!(under >= 0 && under < h * 0.5)) return fail(error, "art-panel: under must leave most of the height");
    h -= under;
    double r = std::min(w, h) * 0.1, lw = std::max(1.0, std::min(w, h) * 0.02);
    if (tone == "wood") {
        woodBoard(cr, 0, 0, w, h, r);
        // The light line round the board's face is its frame.
        const double blw = std::max(1.0, std::min(w, h) * 0.03);
        LetteringNotes::noteFrame(cr, "the board's frame", blw * 3.4, blw * 3.4, w - blw * 6.8, h - blw * 6.8,
                                  std::max(0.0, r - blw * 2.4));
    } else {
        RGB c = tone == "paper" ? pal::cream : tone == "sky" ? pal::skyPale : tone == "leaf" ? lighter(pal::grass, 0.2)
              : tone == "dark" ? RGB{0.15, 0.15, 0.2} : named(tone, pal::cream);
        roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, r);
        if (tone == "dark") {
            set(cr, c, 0.78);
            cairo_fill_preserve(cr);
            outline(cr, lw, pal::cream);
        } else {
            body(cr, c, 0, h, lw * 1.5);
            roundRect(cr, lw * 4, lw * 4, w - 8 * lw, h - 8 * lw, r * 0.7);
            set(cr, darker(c, 0.15), 0.7);
            cairo_set_line_width(cr, lw);
            const double dash[] = {lw * 3, lw * 2};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            LetteringNotes::noteFrame(cr, "the dashed frame", lw * 4.5, lw * 4.5, w - 9 * lw, h - 9 * lw, r * 0.7 - lw / 2);
        }
    }
    if (std::string deco = e.arg("footicon"); !deco.empty() && foot > 0) {
        // `footicon`: three signs in a row in the foot, where the buttons laid
        // on the panel leave it empty.
        // They keep to the part of the foot inside the board's frame, in its
        // middle, clear of the frame's edge.
        const double inset = tone == "wood" ? std::max(1.0, std::min(w, h) * 0.03) * 3.4 : std::max(1.0, std::min(w, h) * 0.02) * 4.5;
        const double room = std::max(foot * 0.4, foot - inset);
        const double is = std::min(room * 0.6, w * 0.12), mid = h - inset - room / 2 - is * 0.06;
        for (int i = -1; i <= 1; ++i) {
            const double ix = w / 2 + i * is * 1.5 - is / 2, iy = mid - is / 2 + (i ? is * 0.12 : 0);
            icon(cr, deco, ix, iy, is, is, colourOf(e, "iconcolour", pal::sun));
            LetteringNotes::notePiece(cr, "a sign in the foot", ix, iy, is, is);
        }
    }
    if (std::string ic = e.arg("icon"); !ic.empty()) {
        // A plate with its sign at the left; the number is laid over it at run time.
        double is = h * 0.8;
        icon(cr, ic, h * 0.12, (h - is) / 2, is, is, colourOf(e, "iconcolour", pal::sun));
    }
    if (std::string sign = e.arg("sign"); !sign.empty()) {
        // A sign in the middle of the lower half, under the words laid on the
        // panel at run time.
        const double s = h * 0.34;
        icon(cr, sign, (w - s) / 2, h * 0.56, s, s, colourOf(e, "signcolour", pal::cream));
    }
    std::string text = e.arg("text"), note = e.arg("note");
    RGB tc = colourOf(e, "colour", pal::sun);
    if (!text.empty() && !note.empty()) {
        lettering(cr, text, w * 0.1, h * 0.08, w * 0.8, std::min(h * 0.22, 60.0), tc);
        // Light paper and sky take dark ink; wood and dark panels white letters with a rim.
        // The note ends above the foot, a small gap clear of the buttons there.
        const bool light = tone == "paper" || tone == "sky" || tone == "leaf";
        const double noteTop = std::clamp(e.num("notetop", 0.36), 0.1, 0.6) * h;
        const double noteH = std::min(h * 0.5, h - (foot > 0 ? foot + h * 0.03 : 0) - noteTop);
        if (light) lettering(cr, note, w * 0.1, noteTop, w * 0.8, noteH, pal::ink, pal::cream, 0.06);
        else lettering(cr, note, w * 0.1, noteTop, w * 0.8, noteH, pal::white, pal::ink, 0.12);
    } else if (!text.empty() && e.num("bandtop", 0) > 0) {
        // `bandtop`: the title's band starts that share of the height down,
        // inside a wide rim: a plate on the rim, over the frame's top.
        LetteringNotes::endFrame();
        lettering(cr, text, w * 0.15, h * e.num("bandtop", 0), w * 0.7, h * e.num("band", 0.1), tc);
    } else if (!text.empty()) {
        // `band`: the title keeps to that share of the height at the top (the
        // panel's buttons are laid over the rest). `textwidth`: the share of
        // the width the title keeps to, centred (buttons at the bar's ends).
        // `texttop`: the share of the height above the title (0.1 unless given).
        const double band = e.num("band", 0);
        const double tw = std::clamp(e.num("textwidth", 0.8), 0.1, 0.8);
        const double top = std::clamp(e.num("texttop", 0.1), 0.0, 0.5) * h;
        if (band > 0) lettering(cr, text, w * 0.15, h * 0.015, w * 0.7, h * band, tc);
        else lettering(cr, text, w * (1 - tw) / 2, top, w * tw, std::min(h * 0.8, std::max(h * 0.3, 40.0)), tc);
    }
    return true;
}

// The box of a tip's words.
struct TextBox {
    double x, y, w, h;
};
// A tail out of the bubble's side takes this share of the width.
constexpr double kSideTail = 0.1;
// `under`: points left empty at the bottom, the bubble drawn in the rest (a
// screen that places the frame by its middle sees the bubble stand higher).
double tipUnder(double h, const Entry& e) { return std::clamp(e.num("under", 0), 0.0, h * 0.6); }
TextBox tipTextBox(double w, double h, const Entry& e) {
    h -= tipUnder(h, e);
    if (e.arg("snug") == "1") return {w * 0.07, h * 0.071, w * 0.86, h * 0.82};
    if (e.arg("tail") == "side") {
        const double bw = w * (1 - kSideTail);
        return {bw * 0.06, h * 0.12, bw * 0.88, h * 0.76};
    }
    return {w * 0.08, h * 0.1, w * 0.84, h * 0.62};
}
double tipLeading(const Entry& e) { return e.num("leading", art::kLetteringLeading); }

bool tip(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    RGB c = colourOf(e, "colour", pal::cream);
    const double under = tipUnder(h, e);
    h -= under;
    // A snug bubble's words fill it: a thinner rim and smaller corners leave them air.
    const bool snugBubble = e.arg("snug") == "1";
    double lw = std::max(1.0, std::min(w, h) * (snugBubble ? 0.014 : 0.03));
    double r = std::min(w, h) * 0.25;
    if (e.arg("fill") == "1") {
        // No tail: the bubble and its words take the whole height.
        roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, r);
        body(cr, c, 0, h, lw * 1.5);
        lettering(cr, e.arg("text"), w * 0.06, h * 0.08, w * 0.88, h * 0.84, colourOf(e, "textcolour", pal::carrot));
        return true;
    }
    // `dial`: a round dial centred that far under the top, for a number laid
    // on it at run time (`dialsize` its diameter); the words keep above it.
    const double dial = e.num("dial", 0), dialSize = e.num("dialsize", 64);
    if (dial > 0 && !(dial - dialSize / 2 > h * 0.3 && dial + dialSize / 2 < h * 0.84 - lw))
        return fail(error, "art-tip: the dial must lie inside the bubble, under its words");
    const bool snug = e.arg("snug") == "1";
    RGB tc = colourOf(e, "textcolour", pal::carrot);
    if (!snug && e.arg("tail") == "side") {
        // The tail out of the bubble's right side, low down, tucked under
        // the bubble; the bubble takes the whole height beside it.
        const double bx = lw, bw = w * (1 - kSideTail) - 2 * lw, bh = h - 2 * lw, br = std::min(bw, bh) * 0.25;
        cairo_move_to(cr, bx + bw - lw * 3, h * 0.5);
        cairo_line_to(cr, w - lw * 1.5, h * 0.9);
        cairo_line_to(cr, bx + bw - lw * 3, h * 0.76);
        cairo_close_path(cr);
        body(cr, c, 0, h, lw * 1.5);
        roundRect(cr, bx, lw, bw, bh, br);
        body(cr, c, 0, h, lw * 1.5);
        LetteringNotes::noteFrame(cr, "the bubble", bx + lw * 0.75, lw * 1.75, bw - 1.5 * lw, bh - 1.5 * lw, br - lw * 0.75);
        const TextBox box = tipTextBox(w, h + under, e);
        lettering(cr, e.arg("text"), box.x, box.y, box.w, box.h, tc, pal::ink, 0.16, tipLeading(e));
        return true;
    }
    const bool tail = !snug && e.arg("tail") != "0";
    roundRect(cr, lw, lw, w - 2 * lw, (snug ? h : h * 0.84) - lw * (snug ? 2 : 1), snug ? std::min(w, h) * 0.12 : r);
    if (tail) {
        // Under the bubble's left part, or its right part (`tail=right`) for
        // a tip that speaks of something below and right of it.
        const bool right = e.arg("tail") == "right";
        auto x = [&](double share) { return right ? w * (1 - share) : w * share; };
        cairo_move_to(cr, x(0.22), h * 0.8);
        cairo_line_to(cr, x(0.16), h - lw);
        cairo_line_to(cr, x(0.34), h * 0.8);
        cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    body(cr, c, 0, h, lw * 1.5);
    // The bubble inside its rim holds the words.
    LetteringNotes::noteFrame(cr, "the bubble", lw * 1.75, lw * 1.75, w - 3.5 * lw, (snug ? h - lw : h * 0.84) - lw * 2.5,
                              (snug ? std::min(w, h) * 0.12 : r) - lw * 0.75);
    if (dial > 0) {
        const double top = h * 0.06, bottom = dial - dialSize / 2 - h * 0.03;
        lettering(cr, e.arg("text"), w * 0.08, top, w * 0.84, bottom - top, tc);
        ellipse(cr, w / 2, dial, dialSize / 2, dialSize / 2);
        body(cr, pal::sun, dial - dialSize / 2, dial + dialSize / 2, lw);
        ellipse(cr, w / 2, dial, dialSize / 2 - lw * 2, dialSize / 2 - lw * 2);
        set(cr, lighter(pal::sun, 0.55));
        cairo_fill(cr);
        return true;
    }
    const TextBox box = tipTextBox(w, h + under, e);
    lettering(cr, e.arg("text"), box.x, box.y, box.w, box.h, tc, pal::ink, 0.16, tipLeading(e));
    return true;
}

bool digit(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::sun);
    if (e.arg("badge") == "1") {
        double d = std::min(w, h) * 0.94;
        ellipse(cr, w / 2, h / 2, d / 2, d / 2);
        body(cr, colourOf(e, "base", pal::grass), h / 2 - d / 2, h / 2 + d / 2, std::max(1.0, d * 0.06));
        // The number fills most of its badge: the level's number on a stamp
        // still reads on the small phone.
        lettering(cr, e.arg("text"), w * 0.12, h * 0.14, w * 0.76, h * 0.72, c);
        return true;
    }
    lettering(cr, e.arg("text"), 0, 0, w, h, c, pal::ink, 0.16);
    return true;
}

bool iconStep(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::carrot);
    if (e.arg("gray") == "1") c = pal::gray;
    std::string badge = e.arg("badge");
    if (!badge.empty()) {
        // `fill`: the badge's share of the frame (a clear margin round it).
        const double d = std::min(w, h) * std::clamp(e.num("fill", 0.94), 0.5, 1.0);
        ellipse(cr, w / 2, h / 2, d / 2, d / 2);
        body(cr, e.arg("gray") == "1" ? RGB{0.78, 0.78, 0.78} : named(badge, pal::cream), h / 2 - d / 2, h / 2 + d / 2,
             std::max(1.0, d * 0.05));
        // `iconshare`: the picture's share of the badge (a letter that must
        // read on a small screen takes more of it).
        const double k = std::clamp(e.num("iconshare", 0.66), 0.4, 0.95);
        icon(cr, e.arg("icon"), (w - d * k) / 2, (h - d * k) / 2, d * k, d * k, c);
        return true;
    }
    icon(cr, e.arg("icon"), 0, 0, w, h, c);
    return true;
}

double phaseOf(const Entry& e) {
    double frames = std::max(1.0, e.num("frames", 1));
    return (e.num("frame", 1) - 1) / frames;
}

bool bunnyStep(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    std::string pose = e.arg("pose", "stand");
    if (pose == "explode") {
        // Singed and dizzy after a bomb.
        bunny(cr, 0, 0, w, h, "sad", 0);
        for (int i = 0; i < 6; ++i) {
            ellipse(cr, w * (0.2 + 0.12 * i), h * (0.3 + 0.1 * std::sin(i)), w * 0.06, h * 0.05);
            set(cr, RGB{0.3, 0.3, 0.3}, 0.6);
            cairo_fill(cr);
        }
        for (int i = 0; i < 3; ++i) star(cr, w * (0.35 + 0.15 * i), h * 0.12, std::min(w, h) * 0.06, true);
        return true;
    }
    // `padleft`, `padbottom`: points left empty at the frame's left and
    // bottom, the bunny drawn in the rest (a screen that places the frame by
    // its middle sees the bunny stand that much to the right and higher).
    const double padLeft = e.num("padleft", 0), padBottom = e.num("padbottom", 0);
    if (!(padLeft >= 0 && padLeft < w && padBottom >= 0 && padBottom < h))
        return fail(error, "art-bunny: padleft and padbottom must leave part of the frame");
    cairo_translate(cr, padLeft, 0);
    w -= padLeft;
    h -= padBottom;
    // `headroom`: the bunny shrinks to stand below it, feet where they were.
    const double headroom = e.num("headroom", 0);
    if (!(headroom >= 0 && headroom < h)) return fail(error, "art-bunny: headroom must leave part of the height");
    const double k = (h - headroom) / h;
    bunny(cr, w * (1 - k) / 2, headroom, w * k, h * k, pose, phaseOf(e));
    return true;
}

// A bird; `crest` (tuft, plume) and `tail` (long, fan) make looks a player
// tells apart, drawn where bird() puts its head and tail.
bool birdStep(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    const double phase = phaseOf(e), s = std::min(w, h), lw = std::max(0.7, s * 0.035);
    const double cx = w * 0.5, cy = h * 0.55 + std::sin(phase * 2 * kPi) * h * 0.05;
    const RGB c = colourOf(e, "colour", pal::blue), accent = colourOf(e, "accent", pal::sun);
    const std::string tail = e.arg("tail"), crest = e.arg("crest");
    if (tail == "long" || tail == "fan") {
        const int feathers = tail == "fan" ? 5 : 2;
        for (int i = 0; i < feathers; ++i) {
            const double a = (tail == "fan" ? -0.9 + 0.45 * i : -0.25 + 0.3 * i);
            cairo_save(cr);
            cairo_translate(cr, cx - s * 0.36, cy - s * 0.04);
            cairo_rotate(cr, kPi + a * 0.6);
            ellipse(cr, s * 0.16, 0, s * 0.17, s * 0.05);
            body(cr, i % 2 ? accent : darker(c, 0.1), -s * 0.05, s * 0.05, lw);
            cairo_restore(cr);
        }
    }
    bird(cr, 0, 0, w, h, phase, c);
    if (crest == "tuft" || crest == "plume") {
        const int feathers = crest == "plume" ? 3 : 2;
        for (int i = 0; i < feathers; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx + s * 0.2 + i * s * 0.035, cy - s * 0.18);
            cairo_rotate(cr, -kPi / 2 - 0.5 + 0.3 * i);
            const double len = crest == "plume" ? s * 0.14 : s * 0.08;
            ellipse(cr, len, 0, len, s * 0.035);
            body(cr, accent, -s * 0.04, s * 0.04, lw * 0.8);
            cairo_restore(cr);
        }
    }
    return true;
}

void grassBlades(cairo_t* cr, double x0, double x1, double y, double hh, unsigned seed, RGB c) {
    int n = static_cast<int>((x1 - x0) / 6) + 1;
    for (int i = 0; i < n; ++i) {
        double x = x0 + (x1 - x0) * i / n + rnd(seed, i) * 4;
        double bh = hh * (0.5 + rnd(seed, i + 99) * 0.5);
        cairo_move_to(cr, x - 2, y);
        cairo_curve_to(cr, x - 1, y - bh * 0.5, x + 1 + rnd(seed, i + 7) * 3, y - bh * 0.8, x + 2 + rnd(seed, i + 7) * 4, y - bh);
        cairo_line_to(cr, x + 2, y);
        cairo_close_path(cr);
    }
    set(cr, c);
    cairo_fill(cr);
}

void branchShape(cairo_t* cr, double w, double h, unsigned seed, bool fromTop) {
    // A leafy twig: a curved stick with leaves in pairs.
    double lw = std::max(1.0, std::min(w, h) * 0.05);
    double x0 = fromTop ? w * 0.5 : 0, y0 = fromTop ? 0 : h * 0.5;
    double x1 = fromTop ? w * (0.3 + rnd(seed, 1) * 0.4) : w, y1 = fromTop ? h : h * (0.3 + rnd(seed, 1) * 0.4);
    double mx = (x0 + x1) / 2 + (rnd(seed, 2) - 0.5) * w * 0.3, my = (y0 + y1) / 2 + (rnd(seed, 3) - 0.5) * h * 0.3;
    cairo_move_to(cr, x0, y0);
    cairo_curve_to(cr, mx, my, mx, my, x1, y1);
    cairo_set_line_width(cr, lw * 2.4);
    set(cr, pal::ink);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, lw * 1.4);
    set(cr, pal::woodDark);
    cairo_stroke(cr);
    int leaves = 3 + static_cast<int>(rnd(seed, 4) * 4);
    for (int i = 0; i < leaves; ++i) {
        double t = (i + 0.7) / (leaves + 0.5);
        double u = 1 - t;
        double px = u * u * u * x0 + 3 * u * u * t * mx + 3 * u * t * t * mx + t * t * t * x1;
        double py = u * u * u * y0 + 3 * u * u * t * my + 3 * u * t * t * my + t * t * t * y1;
        double len = std::min(w, h) * (0.22 + rnd(seed, i + 10) * 0.12);
        for (int side : {-1, 1}) {
            cairo_save(cr);
            cairo_translate(cr, px, py);
            cairo_rotate(cr, (fromTop ? 0 : -kPi / 2) + side * (0.9 + rnd(seed, i + 20) * 0.4));
            ellipse(cr, 0, -len * 0.5, len * 0.22, len * 0.5);
            body(cr, mix(pal::leaf, pal::grassDark, rnd(seed, i + side + 30) * 0.6), -len, 0, lw * 0.6);
            cairo_move_to(cr, 0, -len * 0.1);
            cairo_line_to(cr, 0, -len * 0.85);
            set(cr, darker(pal::leaf, 0.3), 0.6);
            cairo_set_line_width(cr, lw * 0.4);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
    }
}

bool scene(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    std::string part = e.arg("part");
    unsigned seed = seedOf(e);
    double lw = std::max(1.0, std::min(w, h) * 0.01);
    auto skyFill = [&](double y0, double y1) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.33, 0.67, 0.95);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.80, 0.93, 1.0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    };
    auto hills = [&](double top, RGB c, int k) {
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, top);
        for (int i = 0; i <= 8; ++i) {
            double x = w * i / 8.0;
            double y = top + std::sin(i * 1.3 + k) * h * 0.04 + rnd(seed, i + k * 10) * h * 0.03;
            cairo_line_to(cr, x, y);
        }
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        shade(cr, c, top, h);
        cairo_new_path(cr);
    };
    if (part == "sky") {
        skyFill(0, h);
        return true;
    }
    if (part == "ray") {
        // One ray of the sun: narrow at its foot (the sun), wide and fading at its end.
        cairo_move_to(cr, w * dgGarden::kRayFootLeft, h);
        cairo_line_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w * dgGarden::kRayFootRight, h);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, h, 0, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.97, 0.7, 0.7);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.95, 0.6, 0.0);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        return true;
    }
    if (part == "sunlight") {
        cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.5, h * 0.5, 0, w * 0.5, h * 0.5, std::min(w, h) * 0.5);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.97, 0.7, 0.95);
        cairo_pattern_add_color_stop_rgba(p, 0.3, 1, 0.9, 0.4, 0.55);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.9, 0.4, 0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
        for (int i = 0; i < 12; ++i) {
            double a = i * kPi / 6;
            cairo_move_to(cr, w / 2, h / 2);
            cairo_arc(cr, w / 2, h / 2, std::min(w, h) * 0.48, a, a + 0.14);
            cairo_close_path(cr);
        }
        set(cr, RGB{1, 0.95, 0.6}, 0.25);
        cairo_fill(cr);
        ellipse(cr, w / 2, h / 2, std::min(w, h) * 0.16, std::min(w, h) * 0.16);
        body(cr, pal::sun, h * 0.34, h * 0.66, lw * 2);
        return true;
    }
    if (part == "cloud") {
        cloud(cr, 0, 0, w, h);
        return true;
    }
    if (part == "grass") {
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, h * 0.35);
        cairo_curve_to(cr, w * 0.3, h * 0.15, w * 0.6, h * 0.45, w, h * 0.25);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        shade(cr, pal::grass, 0, h);
        cairo_new_path(cr);
        grassBlades(cr, 0, w, h * 0.4, h * 0.25, seed, lighter(pal::grass, 0.25));
        for (int i = 0; i < 14; ++i)
            flower(cr, w * rnd(seed, i + 50), h * (0.55 + rnd(seed, i + 60) * 0.35), std::min(w, h) * 0.03,
                   i % 3 == 0 ? pal::pink : i % 3 == 1 ? pal::white : pal::sun);
        return true;
    }
    if (part == "bushes") {
        for (int i = 0; i < 7; ++i) {
            double cx = w * (0.08 + i * 0.14), r = h * (0.3 + rnd(seed, i) * 0.18);
            ellipse(cr, cx, h - r * 0.8, r * 1.1, r);
            body(cr, mix(pal::grassDark, pal::leaf, rnd(seed, i + 5)), h - r * 1.8, h, lw * 2);
        }
        for (int i = 0; i < 9; ++i) {
            ellipse(cr, w * rnd(seed, i + 20), h * (0.5 + rnd(seed, i + 30) * 0.4), h * 0.04, h * 0.04);
            set(cr, pal::red);
            cairo_fill(cr);
        }
        return true;
    }
    if (part == "flowers") {
        for (int i = 0; i < 5; ++i) {
            double cx = w * (0.12 + 0.19 * i), top = h * (0.2 + rnd(seed, i) * 0.3);
            cairo_move_to(cr, cx, h);
            cairo_curve_to(cr, cx - w * 0.03, h * 0.7, cx + w * 0.03, top + h * 0.2, cx, top);
            cairo_set_line_width(cr, std::max(1.5, w * 0.015));
            set(cr, pal::grassDark);
            cairo_stroke(cr);
            flower(cr, cx, top, std::min(w * 0.09, h * 0.16), i % 2 ? pal::pink : RGB{0.95, 0.45, 0.85});
        }
        return true;
    }
    if (part == "waterball") {
        double r = std::min(w, h) * 0.46;
        cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.4, h * 0.35, r * 0.1, w / 2, h / 2, r);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgba(p, 0.6, 0.6, 0.85, 1.0, 0.55);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.3, 0.6, 0.95, 0.8);
        ellipse(cr, w / 2, h / 2, r, r);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        outline(cr, lw * 1.5, RGB{0.2, 0.45, 0.8});
        return true;
    }
    if (part == "branch" || part == "topbranch" || part == "bottombranch") {
        branchShape(cr, w, h, seed, part != "branch");
        return true;
    }
    if (part == "leaves") {
        int n = 4 + static_cast<int>(rnd(seed, 0) * 4);
        for (int i = 0; i < n; ++i) {
            double cx = w * (0.15 + rnd(seed, i) * 0.7), cy = h * (0.15 + rnd(seed, i + 9) * 0.7);
            double len = std::min(w, h) * (0.3 + rnd(seed, i + 3) * 0.2);
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, rnd(seed, i + 5) * 2 * kPi);
            ellipse(cr, 0, 0, len * 0.22, len * 0.5);
            body(cr, mix(pal::leaf, RGB{0.9, 0.7, 0.2}, rnd(seed, i + 40) * 0.5), -len * 0.5, len * 0.5, lw);
            cairo_restore(cr);
        }
        return true;
    }
    // A road through the levels in their order, from the places the land
    // puts their buttons (layout pixels, y up; the art is drawn y down).
    auto levelRoad = [&](const dgLandRoad::Place (&places)[8], double layoutW, double layoutH, RGB edge, RGB fill) {
        const std::vector<dgLandRoad::Place> pts(std::begin(places), std::end(places));
        const double kx = w / layoutW, ky = h / layoutH;
        auto at = [&](std::size_t i) { return std::array<double, 2>{pts[i].x * kx, h - pts[i].y * ky}; };
        cairo_move_to(cr, at(0)[0], at(0)[1]);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            // Catmull-Rom through the places, as cubic pieces.
            const auto p0 = at(i ? i - 1 : i), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2 < pts.size() ? i + 2 : i + 1);
            cairo_curve_to(cr, p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6, p2[0] - (p3[0] - p1[0]) / 6,
                           p2[1] - (p3[1] - p1[1]) / 6, p2[0], p2[1]);
        }
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, std::min(w, h) * dgLandRoad::kRoadWidthShare);
        set(cr, edge, 0.7);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, std::min(w, h) * 0.036);
        set(cr, fill);
        cairo_stroke_preserve(cr);
        const double dash[] = {std::min(w, h) * 0.02, std::min(w, h) * 0.03};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, std::min(w, h) * 0.006);
        set(cr, darker(fill, 0.2));
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    };
    // A map's flowers in the grass, each whole off the road its levels
    // stand on (its edge included, with a little grass between): one that
    // would stand on it is left out. Noted as the map's pieces.
    auto flowersOffTheRoad = [&](const dgLandRoad::Place (&places)[8], double mapW, double mapH, auto colour) {
        std::vector<std::array<double, 2>> road;
        for (int piece = 0; piece < 7; ++piece)
            for (int k = 0; k <= 40; ++k) {
                const dgLandRoad::Place q = dgLandRoad::roadPoint(places, piece, k / 40.0);
                road.push_back({q.x * w / mapW, h - q.y * h / mapH});
            }
        const double half = std::min(w, h) * dgLandRoad::kRoadWidthShare / 2, r = std::min(w, h) * 0.012;
        LetteringNotes::noteFrame(cr, "the map", 0, 0, w, h);
        for (int i = 0; i < 24; ++i) {
            const double fx = w * rnd(seed, i + 100), fy = h * (0.72 + rnd(seed, i + 130) * 0.25);
            double nearest = 1e9;
            for (const auto& q : road) nearest = std::min(nearest, std::hypot(fx - q[0], fy - q[1]));
            if (nearest < half + r + std::min(w, h) * 0.012) continue;
            flower(cr, fx, fy, r, colour(i));
            LetteringNotes::notePiece(cr, "flower", fx - r, fy - r, 2 * r, 2 * r);
        }
        LetteringNotes::endFrame();
    };
    const bool phoneArt = w / h > 1.4;
    if (part == "land2") {
        // Fantasy Valley at dusk: a violet sky with stars, lilac mountains,
        // castles on the hills, crystal trees and a glowing road.
        cairo_pattern_t* sk = cairo_pattern_create_linear(0, 0, 0, h * 0.6);
        cairo_pattern_add_color_stop_rgb(sk, 0, 0.25, 0.16, 0.45);
        cairo_pattern_add_color_stop_rgb(sk, 1, 0.93, 0.62, 0.75);
        cairo_set_source(cr, sk);
        cairo_paint(cr);
        cairo_pattern_destroy(sk);
        for (int i = 0; i < 40; ++i) {
            starPath(cr, w * rnd(seed, i + 300), h * 0.3 * rnd(seed, i + 340), std::min(w, h) * 0.008, std::min(w, h) * 0.003, 4);
            set(cr, pal::white, 0.5 + 0.5 * rnd(seed, i + 380));
            cairo_fill(cr);
        }
        ellipse(cr, w * 0.84, h * 0.1, h * 0.05, h * 0.05);
        set(cr, RGB{1.0, 0.96, 0.82});
        cairo_fill(cr);
        hills(h * 0.3, RGB{0.55, 0.42, 0.72}, 4);
        // Castles on the far hills.
        for (int c = 0; c < 3; ++c) {
            const double cx = w * (0.18 + 0.32 * c), base = h * (0.36 + 0.03 * (c % 2)), s = h * 0.09;
            RGB stone = RGB{0.86, 0.8, 0.92};
            for (int t = -1; t <= 1; ++t) {
                const double tx = cx + t * s * 0.6, th = s * (t ? 0.9 : 1.3);
                cairo_rectangle(cr, tx - s * 0.18, base - th, s * 0.36, th);
                shade(cr, stone, base - th, base);
                outline(cr, std::max(1.0, h * 0.002));
                cairo_move_to(cr, tx - s * 0.26, base - th);
                cairo_line_to(cr, tx, base - th - s * 0.45);
                cairo_line_to(cr, tx + s * 0.26, base - th);
                cairo_close_path(cr);
                shade(cr, c == 1 ? pal::pink : pal::purple, base - th - s * 0.45, base - th);
                outline(cr, std::max(1.0, h * 0.002));
            }
        }
        hills(h * 0.5, RGB{0.52, 0.66, 0.78}, 5);
        hills(h * 0.66, RGB{0.45, 0.58, 0.70}, 6);
        if (phoneArt)
            levelRoad(dgLandRoad::kSecondPhone, dgLandRoad::kSecondPhoneW, dgLandRoad::kSecondPhoneH,
                      RGB{0.35, 0.22, 0.5}, RGB{0.98, 0.88, 1.0});
        else
            levelRoad(dgLandRoad::kSecondTablet, dgLandRoad::kSecondTabletW, dgLandRoad::kSecondTabletH,
                      RGB{0.35, 0.22, 0.5}, RGB{0.98, 0.88, 1.0});
        // Flowers in the grass, under the trees, off the road.
        if (phoneArt)
            flowersOffTheRoad(dgLandRoad::kSecondPhone, dgLandRoad::kSecondPhoneW, dgLandRoad::kSecondPhoneH,
                              [](int i) { return i % 2 ? pal::pink : RGB{0.75, 0.6, 1.0}; });
        else
            flowersOffTheRoad(dgLandRoad::kSecondTablet, dgLandRoad::kSecondTabletW, dgLandRoad::kSecondTabletH,
                              [](int i) { return i % 2 ? pal::pink : RGB{0.75, 0.6, 1.0}; });
        // Crystal trees and mushrooms at the map's own places, clear of the
        // road and of what the land lays over it.
        const double mapW = phoneArt ? dgLandRoad::kSecondPhoneW : dgLandRoad::kSecondTabletW;
        const double mapH = phoneArt ? dgLandRoad::kSecondPhoneH : dgLandRoad::kSecondTabletH;
        auto growths = [&](const auto& trees) { return std::vector<dgLandRoad::ValleyTree>(std::begin(trees), std::end(trees)); };
        for (const dgLandRoad::ValleyTree& t :
             phoneArt ? growths(dgLandRoad::kSecondPhoneTrees) : growths(dgLandRoad::kSecondTabletTrees)) {
            const double tx = t.x * w / mapW, ty = h - t.y * h / mapH, s = h * dgLandRoad::kValleyGrowth;
            if (t.crystal) {
                cairo_move_to(cr, tx, ty - s * 1.6);
                cairo_line_to(cr, tx + s * 0.5, ty);
                cairo_line_to(cr, tx - s * 0.5, ty);
                cairo_close_path(cr);
                shade(cr, RGB{0.55, 0.85, 0.95}, ty - s * 1.6, ty);
                outline(cr, std::max(1.0, h * 0.002));
            } else {
                cairo_rectangle(cr, tx - s * 0.15, ty - s * 0.6, s * 0.3, s * 0.6);
                shade(cr, pal::cream, ty - s * 0.6, ty);
                outline(cr, std::max(1.0, h * 0.002));
                cairo_arc(cr, tx, ty - s * 0.55, s * 0.55, kPi, 2 * kPi);
                cairo_close_path(cr);
                shade(cr, pal::red, ty - s * 1.1, ty - s * 0.55);
                outline(cr, std::max(1.0, h * 0.002));
            }
        }
        return true;
    }
    if (part == "garden" || part == "valley" || part == "land1") {
        // `title`: a ribbon across the top of a screen's backdrop, in place of
        // the two middle clouds.
        const std::string titleText = e.arg("title");
        skyFill(0, h * 0.5);
        for (int i = 0; i < 4; ++i)
            if (titleText.empty() || i == 0 || i == 3)
                cloud(cr, w * (0.05 + 0.24 * i), h * (0.04 + rnd(seed, i) * 0.12), w * 0.16, h * 0.1);
        bool valley = part == "valley" || part == "land2";
        hills(h * 0.38, valley ? RGB{0.40, 0.62, 0.35} : RGB{0.55, 0.78, 0.40}, 1);
        hills(h * 0.5, valley ? RGB{0.30, 0.66, 0.30} : pal::grass, 2);
        hills(h * 0.68, valley ? pal::grassDark : darker(pal::grass, 0.1), 3);
        if (part == "land1") {
            // The road from level 1 to level 8, at the carrots' feet.
            if (phoneArt)
                levelRoad(dgLandRoad::kFirstPhone, dgLandRoad::kFirstPhoneW, dgLandRoad::kFirstPhoneH, pal::ink,
                          RGB{0.93, 0.82, 0.56});
            else
                levelRoad(dgLandRoad::kFirstTablet, dgLandRoad::kFirstTabletW, dgLandRoad::kFirstTabletH, pal::ink,
                          RGB{0.93, 0.82, 0.56});
        }
        // Trees on their trunks. A screen's backdrop keeps them to its sides,
        // clear of the buttons a menu stands in its middle; the first land's
        // map stands them at its own places, clear of the road and the cards.
        const bool map = part == "land1";
        const dgLandRoad::Tree* mapTrees = phoneArt ? dgLandRoad::kFirstPhoneTrees : dgLandRoad::kFirstTabletTrees;
        const double mapW = phoneArt ? dgLandRoad::kFirstPhoneW : dgLandRoad::kFirstTabletW;
        const double mapH = phoneArt ? dgLandRoad::kFirstPhoneH : dgLandRoad::kFirstTabletH;
        const int trees = !map ? 10
                          : phoneArt ? static_cast<int>(std::size(dgLandRoad::kFirstPhoneTrees))
                                     : static_cast<int>(std::size(dgLandRoad::kFirstTabletTrees));
        for (int i = 0; i < trees; ++i) {
            double tx = w * rnd(seed, i + 70), ty = h * (0.45 + rnd(seed, i + 80) * 0.15);
            if (map) tx = mapTrees[i].x * w / mapW, ty = h - mapTrees[i].y * h / mapH;
            else tx = w * (i % 2 ? 0.76 + rnd(seed, i + 70) * 0.2 : 0.04 + rnd(seed, i + 70) * 0.2);
            const double trunkW = h * 0.018, trunkTop = ty + h * (valley ? 0.04 : 0.02), trunkFoot = ty + h * 0.09;
            cairo_rectangle(cr, tx - trunkW / 2, trunkTop, trunkW, trunkFoot - trunkTop);
            body(cr, pal::woodDark, trunkTop, trunkFoot, std::max(1.0, h * 0.003));
            if (valley) {
                cairo_move_to(cr, tx - h * 0.04, ty + h * 0.06);
                cairo_line_to(cr, tx, ty - h * 0.08);
                cairo_line_to(cr, tx + h * 0.04, ty + h * 0.06);
                cairo_close_path(cr);
                body(cr, RGB{0.15, 0.45, 0.25}, ty - h * 0.08, ty + h * 0.06, std::max(1.0, h * 0.003));
            } else {
                ellipse(cr, tx, ty, h * 0.045, h * 0.05);
                body(cr, mix(pal::grassDark, pal::leaf, rnd(seed, i + 90)), ty - h * 0.05, ty + h * 0.05, std::max(1.0, h * 0.003));
            }
        }
        auto flowerColour = [](int i) { return i % 3 == 0 ? pal::pink : i % 3 == 1 ? pal::white : pal::sun; };
        if (map && phoneArt)
            flowersOffTheRoad(dgLandRoad::kFirstPhone, dgLandRoad::kFirstPhoneW, dgLandRoad::kFirstPhoneH, flowerColour);
        else if (map)
            flowersOffTheRoad(dgLandRoad::kFirstTablet, dgLandRoad::kFirstTabletW, dgLandRoad::kFirstTabletH, flowerColour);
        else
            for (int i = 0; i < 24; ++i)
                flower(cr, w * rnd(seed, i + 100), h * (0.72 + rnd(seed, i + 130) * 0.25), std::min(w, h) * 0.012,
                       flowerColour(i));
        if (!titleText.empty()) {
            Entry ribbon;
            ribbon.args["text"] = titleText;
            ribbon.args["colour"] = "yellow";
            ribbon.args["ribbon"] = e.arg("ribboncolour", "red");
            const double tw = std::min(w * 0.56, h * 0.75), th = h * 0.14;
            cairo_save(cr);
            // `titletop`: how far down (a share of the height) the ribbon
            // starts, for a backdrop whose screen cuts its top on phones.
            cairo_translate(cr, (w - tw) / 2, h * e.num("titletop", 0.025));
            title(cr, tw, th, ribbon, nullptr);
            cairo_restore(cr);
        }
        return true;
    }
    if (part == "flowerface") {
        // The Time Spot flower: a big bloom with a face; eye=open|closed|none.
        double r = std::min(w, h) * 0.3;
        double cx = w / 2, cy = h * 0.4;
        cairo_move_to(cr, cx, h);
        cairo_line_to(cr, cx, cy);
        cairo_set_line_width(cr, r * 0.16);
        set(cr, pal::grassDark);
        cairo_stroke(cr);
        ellipse(cr, cx + r * 0.4, h * 0.8, r * 0.4, r * 0.16);
        body(cr, pal::leaf, h * 0.7, h * 0.9, lw);
        for (int i = 0; i < 8; ++i) {
            double a = i * kPi / 4;
            ellipse(cr, cx + std::cos(a) * r * 0.9, cy + std::sin(a) * r * 0.9, r * 0.42, r * 0.42);
            body(cr, pal::pink, cy - r * 1.3, cy + r * 1.3, lw);
        }
        ellipse(cr, cx, cy, r * 0.75, r * 0.75);
        body(cr, pal::sun, cy - r, cy + r, lw);
        std::string eye = e.arg("eye");
        for (int side : {-1, 1}) {
            if (eye == "closed") {
                cairo_arc(cr, cx + side * r * 0.28, cy - r * 0.05, r * 0.12, 0.2, kPi - 0.2);
                outline(cr, lw * 1.5);
            } else if (eye == "open") {
                ellipse(cr, cx + side * r * 0.28, cy - r * 0.08, r * 0.09, r * 0.13);
                set(cr, pal::ink);
                cairo_fill(cr);
            }
        }
        if (!eye.empty()) {
            cairo_arc(cr, cx, cy + r * 0.15, r * 0.25, 0.3, kPi - 0.3);
            outline(cr, lw * 1.5);
        }
        return true;
    }
    if (part == "lotus" || part == "lotusleaves") {
        ellipse(cr, w / 2, h * 0.75, w * 0.46, h * 0.2);
        body(cr, pal::leaf, h * 0.55, h * 0.95, lw * 1.5);
        if (part == "lotus") {
            for (int i = -2; i <= 2; ++i) {
                cairo_save(cr);
                cairo_translate(cr, w / 2, h * 0.68);
                cairo_rotate(cr, i * 0.38);
                ellipse(cr, 0, -h * 0.25, w * 0.1, h * 0.26);
                body(cr, pal::pink, -h * 0.5, 0, lw * 1.5);
                cairo_restore(cr);
            }
        }
        return true;
    }
    if (part == "leavescover") {
        // A closed cover hides its picture whole: a dark bed of foliage under the leaves.
        cairo_rectangle(cr, 0, 0, w, h);
        set(cr, darker(pal::grassDark, 0.35));
        cairo_fill(cr);
        for (int i = 0; i < 40; ++i) {
            double cx = w * rnd(seed, i), cy = h * rnd(seed, i + 100);
            double len = std::min(w, h) * (0.12 + rnd(seed, i + 3) * 0.08);
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, rnd(seed, i + 5) * 2 * kPi);
            ellipse(cr, 0, 0, len * 0.3, len * 0.55);
            body(cr, mix(pal::leaf, pal::grassDark, rnd(seed, i + 40)), -len * 0.5, len * 0.5, lw);
            cairo_restore(cr);
        }
        return true;
    }
    if (part == "duck") {
        bool rev = e.arg("reverse") == "1";
        if (rev) {
            cairo_translate(cr, w, 0);
            cairo_scale(cr, -1, 1);
        }
        ellipse(cr, w * 0.45, h * 0.65, w * 0.38, h * 0.26);
        body(cr, pal::sun, h * 0.39, h * 0.91, lw * 2);
        ellipse(cr, w * 0.68, h * 0.32, w * 0.2, h * 0.2);
        body(cr, pal::sun, h * 0.12, h * 0.52, lw * 2);
        cairo_move_to(cr, w * 0.84, h * 0.32);
        cairo_line_to(cr, w * 0.99, h * 0.38);
        cairo_line_to(cr, w * 0.84, h * 0.44);
        cairo_close_path(cr);
        body(cr, pal::carrot, h * 0.3, h * 0.44, lw * 1.5);
        ellipse(cr, w * 0.72, h * 0.28, w * 0.035, h * 0.045);
        set(cr, pal::ink);
        cairo_fill(cr);
        ellipse(cr, w * 0.4, h * 0.6, w * 0.16, h * 0.1);
        body(cr, darker(pal::sun, 0.1), h * 0.5, h * 0.7, lw);
        return true;
    }
    return false;
}

bool animal(cairo_t* cr, double w, double h, const Entry& e, std::string* error) {
    std::string kind = e.arg("kind");
    double s = std::min(w, h), lw = std::max(0.8, s * 0.03);
    double cx = w / 2, cy = h * 0.58;
    if (kind == "rabbit") {
        bunny(cr, 0, 0, w, h, "happy", 0);
        return true;
    }
    RGB c = kind == "pig" ? RGB{1.0, 0.72, 0.76} : kind == "cat" ? RGB{0.98, 0.7, 0.35} : kind == "mouse" ? RGB{0.72, 0.72, 0.76}
          : kind == "chicken" ? pal::white : RGB{};
    if (kind != "pig" && kind != "cat" && kind != "mouse" && kind != "chicken") {
        if (error) *error = "no animal \"" + kind + "\"";
        return false;
    }
    // Ears (or comb) first.
    if (kind == "pig" || kind == "cat") {
        for (int side : {-1, 1}) {
            cairo_move_to(cr, cx + side * s * 0.3, cy - s * 0.05);
            cairo_line_to(cr, cx + side * s * 0.3, cy - s * 0.42);
            cairo_line_to(cr, cx + side * s * 0.08, cy - s * 0.22);
            cairo_close_path(cr);
            body(cr, c, cy - s * 0.42, cy, lw);
        }
    } else if (kind == "mouse") {
        for (int side : {-1, 1}) {
            ellipse(cr, cx + side * s * 0.28, cy - s * 0.26, s * 0.17, s * 0.17);
            body(cr, c, cy - s * 0.43, cy - s * 0.09, lw);
            ellipse(cr, cx + side * s * 0.28, cy - s * 0.26, s * 0.1, s * 0.1);
            set(cr, pal::pink);
            cairo_fill(cr);
        }
    } else {
        for (int i = -1; i <= 1; ++i) {
            ellipse(cr, cx + i * s * 0.08, cy - s * 0.34 + std::abs(i) * s * 0.04, s * 0.07, s * 0.09);
            body(cr, pal::red, cy - s * 0.43, cy - s * 0.25, lw);
        }
    }
    ellipse(cr, cx, cy, s * 0.34, s * 0.3);
    body(cr, c, cy - s * 0.3, cy + s * 0.3, lw);
    for (int side : {-1, 1}) {
        ellipse(cr, cx + side * s * 0.13, cy - s * 0.06, s * 0.04, s * 0.055);
        set(cr, pal::ink);
        cairo_fill(cr);
    }
    if (kind == "pig") {
        ellipse(cr, cx, cy + s * 0.1, s * 0.13, s * 0.09);
        body(cr, darker(c, 0.1), cy, cy + s * 0.2, lw);
        for (int side : {-1, 1}) {
            ellipse(cr, cx + side * s * 0.045, cy + s * 0.1, s * 0.02, s * 0.035);
            set(cr, pal::ink);
            cairo_fill(cr);
        }
    } else if (kind == "chicken") {
        cairo_move_to(cr, cx - s * 0.07, cy + s * 0.04);
        cairo_line_to(cr, cx + s * 0.07, cy + s * 0.04);
        cairo_line_to(cr, cx, cy + s * 0.16);
        cairo_close_path(cr);
        body(cr, pal::carrot, cy, cy + s * 0.16, lw);
    } else {
        ellipse(cr, cx, cy + s * 0.06, s * 0.04, s * 0.03);
        set(cr, pal::pink);
        cairo_fill(cr);
        for (int side : {-1, 1})
            for (int k = -1; k <= 1; ++k) {
                cairo_move_to(cr, cx + side * s * 0.12, cy + s * 0.08 + k * s * 0.03);
                cairo_line_to(cr, cx + side * s * 0.32, cy + s * 0.06 + k * s * 0.06);
            }
        outline(cr, lw * 0.6);
    }
    return true;
}

// A ladybird walking: `frame` 1 or 2 swaps which legs are forward.
bool bug(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    double s = std::min(w, h), lw = std::max(0.8, s * 0.04);
    double cx = w / 2, cy = h / 2;
    int f = static_cast<int>(e.num("frame", 1));
    for (int side : {-1, 1})
        for (int k = -1; k <= 1; ++k) {
            double swing = ((k + (f == 2 ? 1 : 0)) % 2 == 0 ? 1 : -1) * s * 0.08;
            cairo_move_to(cr, cx + k * s * 0.16, cy + side * s * 0.1);
            cairo_line_to(cr, cx + k * s * 0.2 + swing, cy + side * s * 0.4);
        }
    outline(cr, lw * 1.2);
    ellipse(cr, cx + s * 0.34, cy, s * 0.13, s * 0.13);
    body(cr, RGB{0.15, 0.15, 0.18}, cy - s * 0.13, cy + s * 0.13, lw);
    ellipse(cr, cx, cy, s * 0.32, s * 0.27);
    body(cr, pal::red, cy - s * 0.27, cy + s * 0.27, lw);
    cairo_move_to(cr, cx + s * 0.32, cy);
    cairo_line_to(cr, cx - s * 0.32, cy);
    outline(cr, lw);
    for (int i = 0; i < 6; ++i) {
        double dx = (i % 3 - 1) * s * 0.16, dy = (i < 3 ? -1 : 1) * s * 0.13;
        ellipse(cr, cx + dx, cy + dy, s * 0.05, s * 0.05);
        set(cr, RGB{0.12, 0.12, 0.14});
        cairo_fill(cr);
    }
    return true;
}

bool balloon(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::red);
    double lw = std::max(1.0, w * 0.03);
    cairo_move_to(cr, w / 2, h * 0.78);
    cairo_curve_to(cr, w * 0.4, h * 0.85, w * 0.6, h * 0.92, w / 2, h);
    outline(cr, lw);
    ellipse(cr, w / 2, h * 0.4, w * 0.44, h * 0.38);
    body(cr, c, h * 0.02, h * 0.78, lw * 1.4);
    cairo_move_to(cr, w * 0.44, h * 0.82);
    cairo_line_to(cr, w * 0.56, h * 0.82);
    cairo_line_to(cr, w / 2, h * 0.76);
    cairo_close_path(cr);
    body(cr, c, h * 0.76, h * 0.82, lw);
    ellipse(cr, w * 0.35, h * 0.24, w * 0.09, h * 0.12);
    set(cr, pal::white, 0.6);
    cairo_fill(cr);
    return true;
}

bool bomb(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    double s = std::min(w, h), lw = std::max(1.0, s * 0.03);
    bool red = e.arg("red") == "1";
    double cx = w * 0.46, cy = h * 0.58, r = s * 0.36;
    ellipse(cr, cx, cy, r, r);
    body(cr, red ? RGB{0.75, 0.12, 0.1} : RGB{0.2, 0.2, 0.25}, cy - r, cy + r, lw * 1.5);
    ellipse(cr, cx - r * 0.35, cy - r * 0.35, r * 0.2, r * 0.14);
    set(cr, pal::white, 0.5);
    cairo_fill(cr);
    roundRect(cr, cx + r * 0.3, cy - r * 1.15, r * 0.4, r * 0.35, r * 0.06);
    body(cr, pal::gray, cy - r * 1.15, cy - r * 0.8, lw);
    cairo_move_to(cr, cx + r * 0.5, cy - r * 1.15);
    cairo_curve_to(cr, cx + r * 0.6, cy - r * 1.5, cx + r * 0.9, cy - r * 1.3, cx + r * 1.0, cy - r * 1.5);
    outline(cr, lw * 1.5, pal::woodDark);
    double f = e.num("frame", 1);
    double sr = s * (0.08 + 0.04 * std::fmod(f, 2.0));
    starPath(cr, cx + r * 1.0, cy - r * 1.5, sr, sr * 0.45, 6, f * 0.3);
    set(cr, pal::sun);
    cairo_fill(cr);
    return true;
}

bool ball(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    double s = std::min(w, h), lw = std::max(1.0, s * 0.04);
    double r = s * 0.45, cx = w / 2, cy = h / 2;
    double turn = (e.num("frame", 1) - 1) * kPi / 5 * 2;
    cairo_save(cr);
    ellipse(cr, cx, cy, r, r);
    cairo_clip_preserve(cr);
    set(cr, pal::white);
    cairo_fill(cr);
    RGB cols[3] = {pal::red, pal::blue, pal::sun};
    for (int i = 0; i < 6; ++i) {
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, r, turn + i * kPi / 3, turn + (i + 0.5) * kPi / 3);
        cairo_close_path(cr);
        set(cr, cols[i % 3]);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    ellipse(cr, cx - r * 0.35, cy - r * 0.4, r * 0.25, r * 0.15);
    set(cr, pal::white, 0.6);
    cairo_fill(cr);
    ellipse(cr, cx, cy, r, r);
    outline(cr, lw);
    return true;
}

bool explode(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    double s = std::min(w, h);
    double f = e.num("frame", 1), k = std::max(1.0, e.num("frames", 3));
    double grow = 0.45 + 0.55 * f / k;
    std::string text = e.arg("text");
    starPath(cr, w / 2, h / 2, s * 0.48 * grow, s * 0.3 * grow, 12, f * 0.2);
    body(cr, pal::carrot, h / 2 - s / 2, h / 2 + s / 2, std::max(1.0, s * 0.025));
    starPath(cr, w / 2, h / 2, s * 0.32 * grow, s * 0.2 * grow, 10, f * 0.3);
    set(cr, pal::sun);
    cairo_fill(cr);
    if (!text.empty()) lettering(cr, text, w * 0.15, h * 0.3, w * 0.7, h * 0.4, pal::red, pal::ink, 0.14);
    return true;
}

bool spinner(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    int frames = std::max(1, static_cast<int>(e.num("frames", 12)));
    int f = static_cast<int>(e.num("frame", 1)) - 1;
    double s = std::min(w, h);
    // Twelve white spokes; the head (spoke 11) points at twelve o'clock in the
    // first frame and moves one hour clockwise a frame, the spokes behind it fading.
    for (int i = 0; i < 12; ++i) {
        double a = -kPi / 2 + (i - 11) * kPi / 6 + f * 2 * kPi / frames;
        double fade = (i + 1) / 12.0;
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_rotate(cr, a);
        roundRect(cr, s * 0.18, -s * 0.06, s * 0.28, s * 0.12, s * 0.06);
        set(cr, pal::white, 0.1 + 0.9 * fade);
        cairo_fill_preserve(cr);
        set(cr, pal::ink, 0.35 * fade);
        cairo_set_line_width(cr, s * 0.02);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    return true;
}

bool bar(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    double lw = std::max(1.0, h * 0.1);
    roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, h / 2 - lw);
    if (e.arg("part") == "bg") {
        set(cr, RGB{0.25, 0.17, 0.1}, 0.85);
        cairo_fill_preserve(cr);
        outline(cr, lw);
    } else {
        body(cr, colourOf(e, "colour", pal::grass), 0, h, lw);
        gloss(cr, lw, lw, w - 2 * lw, h - 2 * lw, h / 2);
    }
    return true;
}

bool line(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::white);
    cairo_rectangle(cr, 0, h * 0.25, w, h * 0.5);
    set(cr, c, 0.9);
    cairo_fill(cr);
    return true;
}

bool stamp(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::red);
    double s = std::min(w, h), lw = std::max(1.5, s * 0.05);
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, -0.18);
    roundRect(cr, -w * 0.42, -h * 0.36, w * 0.84, h * 0.72, s * 0.12);
    set(cr, pal::white, 0.8);
    cairo_fill_preserve(cr);
    set(cr, c);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
    roundRect(cr, -w * 0.38, -h * 0.31, w * 0.76, h * 0.62, s * 0.1);
    cairo_set_line_width(cr, lw * 0.4);
    cairo_stroke(cr);
    // inset= keeps that part of the width free at the left for a badge laid over the stamp.
    const double inset = std::clamp(e.num("inset", 0), 0.0, 0.6) * w;
    lettering(cr, e.arg("text"), -w * 0.36 + inset, -h * 0.26, w * 0.72 - inset, h * 0.52, c, darker(c, 0.5), 0.08);
    cairo_restore(cr);
    return true;
}

bool circle(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::red);
    double f = e.num("frame", 3), k = std::max(1.0, e.num("frames", 3));
    double s = std::min(w, h), lw = s * 0.08;
    cairo_arc(cr, w / 2, h / 2, s / 2 - lw, -kPi / 2, -kPi / 2 + 2 * kPi * f / k);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, lw * 1.5);
    set(cr, pal::white);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, lw);
    set(cr, c);
    cairo_stroke(cr);
    return true;
}

bool woodFrame(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    std::string part = e.arg("part");
    if (part == "center") {
        // The strip between the two pictures.
        cairo_rectangle(cr, 0, 0, w, h);
        shade(cr, pal::wood, 0, h);
        cairo_new_path(cr);
        for (double x : {w * 0.25, w * 0.75}) {
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x, h);
        }
        set(cr, pal::woodDark, 0.5);
        cairo_set_line_width(cr, std::max(1.0, w * 0.05));
        cairo_stroke(cr);
        return true;
    }
    if (part == "titlebg") {
        woodBoard(cr, 0, 0, w, h, h * 0.35);
        return true;
    }
    bool horizontal = part == "top" || part == "bottom";
    cairo_pattern_t* p = horizontal ? cairo_pattern_create_linear(0, 0, 0, h) : cairo_pattern_create_linear(0, 0, w, 0);
    RGB a = lighter(pal::wood, 0.25), b = darker(pal::wood, 0.2);
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 0.5, pal::wood.r, pal::wood.g, pal::wood.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    unsigned seed = seedOf(e);
    for (int i = 0; i < 12; ++i) {
        if (horizontal) {
            double y = h * (0.15 + rnd(seed, i) * 0.7), x = w * rnd(seed, i + 20);
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, x + w * 0.05, y - 1, x + w * 0.1, y + 1, x + w * 0.2, y);
        } else {
            double x = w * (0.15 + rnd(seed, i) * 0.7), y = h * rnd(seed, i + 20);
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, x - 1, y + h * 0.05, x + 1, y + h * 0.1, x, y + h * 0.2);
        }
    }
    set(cr, pal::woodDark, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    outline(cr, 1.5);
    return true;
}

bool card(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    int group = static_cast<int>(e.num("group", 1)), item = static_cast<int>(e.num("item", 1));
    double lw = std::max(1.0, w * 0.03);
    roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, w * 0.12);
    body(cr, pal::cream, 0, h, lw * 1.5);
    static const char* icons[] = {"carrot", "star", "heart", "flower", "bunny", "bird", "watch", "gift",
                                  "music", "camera", "trophy", "medal", "flag", "home", "lock"};
    static const RGB cols[] = {pal::red, pal::blue, pal::grass, pal::purple, pal::carrot};
    std::string ic = icons[(group - 1 + 15) % 15];
    RGB c = cols[(item - 1 + 5) % 5];
    icon(cr, ic, w * 0.15, h * 0.12, w * 0.7, h * 0.62, c);
    lettering(cr, std::to_string(item), w * 0.3, h * 0.74, w * 0.4, h * 0.2, c);
    return true;
}

// The box of a help page's words, under its name: a few short lines are
// no larger than four lines (their letters stay well under the name's).
TextBox pageNoteBox(double w, double h, const std::string& note) {
    const double lines = 1 + static_cast<double>(std::count(note.begin(), note.end(), '|'));
    const double top = h * 0.24, room = h * 0.42, most = std::min(room, lines * room / 4);
    return {w * 0.08, top + (room - most) / 2, w * 0.84, most};
}

bool page(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    RGB c = colourOf(e, "colour", pal::sun);
    if (w > 3 * h) {
        // A banner: one wooden board from edge to edge (the picture is opaque,
        // so nothing of another colour shows round it), the name large at the
        // left, the words at the right.
        set(cr, pal::woodDark);
        cairo_paint(cr);
        woodBoard(cr, 0, 0, w, h, h * 0.08);
        // The words as tall as the board allows: a phone shows the banner at half size.
        lettering(cr, e.arg("text"), h * 0.3, h * 0.18, w * 0.42, h * 0.64, c);
        lettering(cr, e.arg("note"), w * 0.5, h * 0.15, w * 0.34, h * 0.7, pal::white, pal::ink, 0.1);
        carrot(cr, w - h * 0.7, h * 0.5, h * 0.5, 0.5);
        return true;
    }
    // A help or tutorial page: a sky-and-meadow picture with the words over
    // it, in a wooden frame to its edges (the picture is opaque: its edge is
    // the frame's, not a cut).
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.55, 0.8, 0.98);
    cairo_pattern_add_color_stop_rgb(p, 0.55, 0.85, 0.95, 1.0);
    cairo_pattern_add_color_stop_rgb(p, 0.56, 0.55, 0.8, 0.35);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.35, 0.62, 0.2);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    {
        // A slim frame on a wide page: a phone lays the page's Back button
        // on the picture's lower left corner, inside the frame.
        const double fw = std::min(w, h) * 0.025;
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_rectangle(cr, fw, fw, w - 2 * fw, h - 2 * fw);
        shade(cr, pal::wood, 0, h);
        cairo_new_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_rectangle(cr, fw, fw, w - 2 * fw, h - 2 * fw);
        outline(cr, std::max(1.0, fw * 0.25));
        cairo_rectangle(cr, fw * 0.15, fw * 0.15, w - fw * 0.3, h - fw * 0.3);
        outline(cr, std::max(1.0, fw * 0.3), pal::woodDark);
        // The picture inside the frame's inner line, where the page's words
        // and the buttons a screen lays on the page stand.
        const double line = std::max(1.0, fw * 0.25);
        LetteringNotes::noteFrame(cr, "the picture", fw + line / 2, fw + line / 2, w - 2 * fw - line, h - 2 * fw - line);
    }
    // The board holds the name and, under it, the words in large letters
    // (a phone shows the page at half its pixels); the bunny and a carrot
    // sit on the meadow below.
    woodBoard(cr, w * 0.05, h * 0.05, w * 0.9, h * 0.72, std::min(w, h) * 0.05);
    lettering(cr, e.arg("text"), w * 0.12, h * 0.08, w * 0.76, h * 0.14, c);
    const TextBox note = pageNoteBox(w, h, e.arg("note"));
    lettering(cr, e.arg("note"), note.x, note.y, note.w, note.h, pal::white, pal::ink, 0.1);
    bunny(cr, w * 0.74, h * 0.66, w * 0.2, h * 0.32, "happy", 0);
    // The carrot stands right of the meadow's lower left corner, where a
    // phone lays the page's Back button.
    carrot(cr, w * 0.3, h * 0.88, std::min(w, h) * 0.14, 0.5);
    return true;
}

bool fill(cairo_t* cr, double, double, const Entry& e, std::string*) {
    set(cr, colourOf(e, "colour", RGB{0, 0, 0}), e.num("alpha", 1));
    cairo_paint(cr);
    return true;
}

bool level(cairo_t* cr, double w, double h, const Entry& e, std::string*) {
    double s = std::min(w, h), lw = std::max(1.0, s * 0.05);
    RGB c = colourOf(e, "colour", pal::carrot);
    ellipse(cr, w / 2, h * 0.56, s * 0.44, s * 0.38);
    set(cr, pal::ink, 0.35);
    cairo_fill(cr);
    ellipse(cr, w / 2, h * 0.5, s * 0.44, s * 0.38);
    body(cr, e.arg("lock") == "1" ? pal::gray : c, h * 0.12, h * 0.88, lw);
    gloss(cr, w / 2 - s * 0.4, h * 0.5 - s * 0.36, s * 0.8, s * 0.7, s * 0.3);
    std::string n = e.arg("n");
    // nbox=low: the number sits small at the stone's foot, clear of a lock
    // the screen lays over the stone's middle.
    if (!n.empty() && e.arg("nbox") == "low") lettering(cr, n, w * 0.36, h * 0.72, w * 0.28, h * 0.15, pal::white);
    // nbox=high: the number in the stone's upper half, clear of a plate the
    // screen lays on its lower face.
    else if (!n.empty() && e.arg("nbox") == "high")
        lettering(cr, n, w / 2 - s * 0.25, h * 0.5 - s * 0.36, s * 0.5, s * 0.4, pal::white);
    // nbox=big: the number filling the stone, to read on a small screen.
    else if (!n.empty() && e.arg("nbox") == "big") lettering(cr, n, w * 0.2, h * 0.18, w * 0.6, h * 0.64, pal::white);
    else if (!n.empty()) lettering(cr, n, w * 0.2, h * 0.28, w * 0.6, h * 0.44, pal::white);
    if (e.arg("lock") == "1") lock(cr, w * 0.62, h * 0.02, s * 0.34, s * 0.4);
    return true;
}

// The main menu's garden as its intro leaves it, for the menu's later
// showings: the bushes, the animals, the grassland, the water ball, the three
// branches with their twigs turned along them and the settled leaves, each the
// very frame of the garden's sheet, where and in the order the menu puts it.
// The sky stays clear: the menu's sky and sunlight show through.
bool finishedGarden(cairo_t* cr, double w, double h, const Entry& e, std::string* err) {
    const Manifest* m = drawingManifest();
    if (!m) return fail(err, "the finished garden needs the manifest of the run");
    const std::string sheet = e.arg("sheet", "MenuStageStuff.plist");
    struct Piece {
        const Entry* frame;
        int z;
        CGPoint at;       // top-left corner, or the centre when `centred`
        bool centred;
        double degrees;   // clockwise
    };
    std::vector<Piece> pieces;
    std::string missing;
    auto add = [&](const std::string& name, int z, CGPoint at, bool centred = false, double degrees = 0) {
        const Entry* f = nullptr;
        for (const Entry& x : m->entries)
            if (x.kind == "frame" && x.sheet == sheet && x.name == name) f = &x;
        if (!f && missing.empty()) missing = name;
        else pieces.push_back({f, z, at, centred, degrees});
    };
    char name[40];
    auto numbered = [&](const char* format, int i) {
        std::snprintf(name, sizeof name, format, i);
        return std::string(name);
    };
    // In the order the menu adds them; the drawing order is by z, then by that order.
    add("Grassland.png", dgGarden::kGrasslandZ, dgGarden::kGrasslandAt);
    add("Bushes.png", dgGarden::kBushesZ, dgGarden::kBushesAt);
    add("WaterBall.png", dgGarden::kWaterBallZ, dgGarden::kWaterBallAt, true);
    for (const dgGarden::Animal& a : dgGarden::kAnimals) add(a.frame, a.z, dgGarden::animalEnd(a));
    for (int i = 1; i <= dgGarden::kBranchCount; ++i)
        add(numbered("Branch%03d.png", i), dgGarden::kBranchZ, dgGarden::branchAt(i), false,
            dgGarden::twigRotation(dgGarden::branchAt, i, dgGarden::kBranchCount, 0));
    for (int i = 1; i <= dgGarden::kTopBranchCount; ++i)
        add(numbered("TopBranch%03d.png", i), dgGarden::kSideBranchZ, dgGarden::topBranchAt(i), false,
            dgGarden::twigRotation(dgGarden::topBranchAt, i, dgGarden::kTopBranchCount, 90));
    for (int i = 1; i <= dgGarden::kBottomBranchCount; ++i)
        add(numbered("BottomBranch%03d.png", i), dgGarden::kSideBranchZ, dgGarden::bottomBranchAt(i), false,
            dgGarden::twigRotation(dgGarden::bottomBranchAt, i, dgGarden::kBottomBranchCount, -90));
    for (int n = 1; n <= dgGarden::kLeavesCount; ++n)
        add(numbered("Leaves%03d.png", n), dgGarden::leafZ(n), dgGarden::leafTarget(n));
    if (!missing.empty()) return fail(err, "the sheet " + sheet + " has no frame " + missing);
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.z < b.z; });

    // The layout is 1024 x 768 tablet pixels, y up; the picture may be drawn at another size.
    const double sx = w / 1024.0, sy = h / 768.0;
    double px = 1, py = 0;
    cairo_user_to_device_distance(cr, &px, &py);
    const double pixels = std::max(1.0, std::hypot(px, py) * sx);
    for (const Piece& p : pieces) {
        cairo_surface_t* s = drawEntry(*p.frame, pixels, err);
        if (!s) return false;
        const double fw = p.frame->width, fh = p.frame->height;
        cairo_save(cr);
        cairo_scale(cr, sx, sy);
        cairo_translate(cr, p.at.x, 768.0 - p.at.y);
        cairo_rotate(cr, p.degrees * kPi / 180.0);
        if (p.centred) cairo_translate(cr, -fw / 2, -fh / 2);
        cairo_scale(cr, fw / cairo_image_surface_get_width(s), fh / cairo_image_surface_get_height(s));
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    }
    return true;
}

}  // namespace

double tipTextSize(const Entry& e) {
    const TextBox box = tipTextBox(e.width, e.height, e);
    return art::letteringSize(e.arg("text"), box.w, box.h, tipLeading(e));
}

double pageNoteSize(const Entry& e) {
    const TextBox box = pageNoteBox(e.width, e.height, e.arg("note"));
    return art::letteringSize(e.arg("note"), box.w, box.h);
}

double buttonLabelSize(const Entry& e) {
    const ButtonFace face = buttonFace(e.width, e.height, e);
    const auto box = buttonLabelBox(face, e);
    return box ? art::letteringSize(e.arg("label"), box->w / buttonLabelNarrow(e), box->h) : 0;
}

void registerArtDrawings() {
    registerDrawing("art-button", button);
    registerDrawing("art-title", title);
    registerDrawing("art-panel", panel);
    registerDrawing("art-tip", tip);
    registerDrawing("art-digit", digit);
    registerDrawing("art-icon", iconStep);
    registerDrawing("art-bunny", bunnyStep);
    registerDrawing("art-bird", birdStep);
    registerDrawing("art-scene", [](cairo_t* cr, double w, double h, const Entry& e, std::string* err) {
        if (scene(cr, w, h, e, err)) return true;
        if (err && err->empty()) *err = "no scene part \"" + e.arg("part") + "\"";
        return false;
    });
    registerDrawing("art-animal", animal);
    registerDrawing("art-balloon", balloon);
    registerDrawing("art-bug", bug);
    registerDrawing("art-bomb", bomb);
    registerDrawing("art-ball", ball);
    registerDrawing("art-explode", explode);
    registerDrawing("art-spinner", spinner);
    registerDrawing("art-bar", bar);
    registerDrawing("art-line", line);
    registerDrawing("art-stamp", stamp);
    registerDrawing("art-circle", circle);
    registerDrawing("art-woodframe", woodFrame);
    registerDrawing("art-card", card);
    registerDrawing("art-page", page);
    registerDrawing("art-fill", fill);
    registerDrawing("art-level", level);
    registerDrawing("art-finished-garden", finishedGarden);
}

}  // namespace dgb
