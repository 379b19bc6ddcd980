// The one look of the game's pictures: a bright garden-and-valley world drawn
// with soft shapes, a warm brown outline, a light-to-dark shading from the top
// and round bold lettering with a dark rim. Every drawing step of the art uses
// these colours and helpers so the screens look of a piece.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace dgb::art {

struct RGB {
    double r = 0, g = 0, b = 0;
};

// "RRGGBB" to a colour; `def` when the text is not six hex digits.
RGB hex(const std::string& s, RGB def);
RGB mix(RGB a, RGB b, double t);
inline RGB lighter(RGB c, double t) { return mix(c, RGB{1, 1, 1}, t); }
inline RGB darker(RGB c, double t) { return mix(c, RGB{0, 0, 0}, t); }

// The palette.
namespace pal {
inline constexpr RGB ink{0.33, 0.19, 0.07};        // every outline
inline constexpr RGB cream{1.0, 0.97, 0.86};
inline constexpr RGB white{1, 1, 1};
inline constexpr RGB sky{0.47, 0.78, 0.98};
inline constexpr RGB skyPale{0.83, 0.94, 1.0};
inline constexpr RGB grass{0.45, 0.78, 0.23};
inline constexpr RGB grassDark{0.24, 0.55, 0.13};
inline constexpr RGB leaf{0.32, 0.68, 0.20};
inline constexpr RGB carrot{1.0, 0.55, 0.10};
inline constexpr RGB sun{1.0, 0.84, 0.20};
inline constexpr RGB wood{0.78, 0.52, 0.27};
inline constexpr RGB woodDark{0.55, 0.33, 0.15};
inline constexpr RGB red{0.91, 0.25, 0.17};
inline constexpr RGB blue{0.18, 0.50, 0.88};
inline constexpr RGB purple{0.58, 0.35, 0.80};
inline constexpr RGB pink{1.0, 0.60, 0.72};
inline constexpr RGB gray{0.62, 0.62, 0.64};
inline constexpr RGB fur{0.97, 0.96, 0.94};
}  // namespace pal

// A palette colour by its word ("green", "orange", "wood"...), or a hex value.
RGB named(const std::string& word, RGB def);

void set(cairo_t* cr, RGB c, double alpha = 1);
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
// Fills the current path with `base`, lighter at y0 and darker at y1, and keeps the path.
void shade(cairo_t* cr, RGB base, double y0, double y1);
// Strokes the current path in the outline colour (and clears it).
void outline(cairo_t* cr, double width, RGB c = pal::ink);
// Shaded fill and outline in one.
void body(cairo_t* cr, RGB base, double y0, double y1, double lineWidth);
// A soft white shine over the top part of a box.
void gloss(cairo_t* cr, double x, double y, double w, double h, double r);

// Round bold letters with a rim, fitted into the box and centred on it.
// letteringSize: the font size (in the box's units) that lettering gives the text there.
// `leading`: from one line to the next, in font sizes (wider than the usual
// 1.05, the rims of one line's hanging letters and the next line's tall ones
// keep apart; the lines fill the same height, so the letters are smaller).
constexpr double kLetteringLeading = 1.05;
double letteringSize(const std::string& text, double w, double h, double leading = kLetteringLeading);
void lettering(cairo_t* cr, const std::string& text, double x, double y, double w, double h, RGB fill,
               RGB rim = pal::ink, double rimFraction = 0.16, double leading = kLetteringLeading);

// While one lives, every lettering drawn on its thread is noted: its text and
// the height of its capitals on the surface (device pixels, every transform
// of the context applied). Tests read what a picture's words measure.
class LetteringNotes {
public:
    struct Note {
        std::string text;
        double capHeight;
    };
    LetteringNotes();
    ~LetteringNotes();
    LetteringNotes(const LetteringNotes&) = delete;
    LetteringNotes& operator=(const LetteringNotes&) = delete;
    const std::vector<Note>& notes() const { return notes_; }
    static void note(cairo_t* cr, const std::string& text, double capHeight);
    // A caption's band (the ribbon or plate its words stand on), noted by
    // the drawings that lay one: its words and its box on the surface
    // (device pixels from the top-left corner, every transform applied).
    struct Band {
        std::string text;
        double x, y, w, h;
    };
    const std::vector<Band>& bands() const { return bands_; }
    static void noteBand(cairo_t* cr, const std::string& text, double x, double y, double w, double h);
    // The face a board's content lies on (the paper inside its frame), and a
    // seal a stamp is pressed on (its centre and radius), noted the same way.
    struct Box {
        double x, y, w, h;
    };
    const std::vector<Box>& faces() const { return faces_; }
    static void noteFace(cairo_t* cr, double x, double y, double w, double h);
    struct Seal {
        double cx, cy, r;
    };
    const std::vector<Seal>& seals() const { return seals_; }
    static void noteSeal(cairo_t* cr, double cx, double cy, double r);
    // A board's mark (the round emblem that finishes a board whose record's
    // seal, pressed over it, would cover it), by its centre and radius.
    const std::vector<Seal>& marks() const { return marks_; }
    static void noteMark(cairo_t* cr, double cx, double cy, double r);
    // A frame drawn on the picture (the inner edge of a border, a bubble's
    // rim, a picture's edge) and what is drawn in or beside it: each piece
    // noted after a frame belongs to it (a lettering notes its inked box
    // itself). Device pixels from the top-left corner; a frame's corners
    // round off with `radius`.
    struct Piece {
        std::string what;
        double x, y, w, h;
    };
    struct Frame {
        std::string what;
        double x, y, w, h, radius;
        std::vector<Piece> pieces;
        bool ended = false;
    };
    const std::vector<Frame>& frames() const { return frames_; }
    static void noteFrame(cairo_t* cr, const std::string& what, double x, double y, double w, double h, double radius = 0);
    static void notePiece(cairo_t* cr, const std::string& what, double x, double y, double w, double h);
    // What is drawn from here on lies on the frame's rim (a title plate), not in it.
    static void endFrame();

private:
    std::vector<Note> notes_;
    std::vector<Band> bands_;
    std::vector<Box> faces_;
    std::vector<Seal> seals_;
    std::vector<Seal> marks_;
    std::vector<Frame> frames_;
    LetteringNotes* previous_;
};

// Shapes the pictures share.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points = 5, double turn = 0);
void star(cairo_t* cr, double cx, double cy, double r, bool full);
void carrot(cairo_t* cr, double cx, double cy, double length, double angle);
void cloud(cairo_t* cr, double x, double y, double w, double h);
void flower(cairo_t* cr, double cx, double cy, double r, RGB petals);
void lock(cairo_t* cr, double x, double y, double w, double h);
void woodBoard(cairo_t* cr, double x, double y, double w, double h, double r);
// The width of a wooden board's dark outline (w x h: the board's box), drawn
// round its face inset by that much: the board's visible edge lies a fifth of
// it inside the box.
double woodBoardLine(double w, double h);
// The bunny of the game. `pose`: "stand", "happy", "sad", "head" or "run"
// (with `phase` in 0..1 through the run cycle).
void bunny(cairo_t* cr, double x, double y, double w, double h, const std::string& pose, double phase);
// A small bird flying, `phase` in 0..1 through one wing beat.
void bird(cairo_t* cr, double x, double y, double w, double h, double phase, RGB colour);
// A pictogram in the box: back, next, play, replay, pause, close, music,
// sound, help, camera, menu, home, mail, gift, news, about, video, lock,
// star, carrot, watch, heart, trophy, medal, miss, hand, arrow, flag...
// Unknown names draw a question mark.
void icon(cairo_t* cr, const std::string& name, double x, double y, double w, double h, RGB colour);

}  // namespace dgb::art

namespace dgb {
// Registers the art's drawing steps ("art-button", "art-title"...) by name.
void registerArtDrawings();
// Registers the stage's own drawing steps (StageArt.cpp).
void registerStageArtDrawings();
// Registers the side modes' drawing steps (SideModeArt.cpp).
void registerSideModeArtDrawings();
}  // namespace dgb
