// Pictures drawn by code: named drawing steps, the images and the sprite
// sheets made from them.
//
// A drawing step draws one picture in points on a cairo context that the
// pipeline has already scaled (1 for the plain file, 2 for "-hd"), on a clear
// surface of the entry's size. Add one with registerDrawing and name it in the
// manifest:
//
//   Title.png      image  -          300x80  draw  drawing=title
//   Star.png       frame  Menu.plist 40x40   draw  drawing=star colour=FFD21F
//   Menu.plist     sheet  -          -       pack  -
//
// An image entry becomes NAME and NAME-hd (PNG, or JPEG when the name ends in
// .jpg; hd=0 leaves the "-hd" file out). A sheet entry packs every frame
// entry that names it onto one page and writes the sheet (format 2 property
// list naming its page) with its page, and the "-hd" pair.
//
// The "-hd" files are drawn at two pixels a point unless the entry (the sheet
// for its frames) says hdscale=1. The game lays its screens out in tablet
// pixels and a double-density phone shows that layout through positions in
// pixels, so a tablet picture's "-hd" file has the tablet's pixel size: such
// entries carry hdscale=1. Pictures laid out in phone points keep 2.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "Generator.h"

namespace dgb {

using Drawing = std::function<bool(cairo_t* cr, double width, double height, const Entry& e, std::string* error)>;

void registerDrawing(const std::string& name, Drawing d);
const Drawing* findDrawing(const std::string& name);
std::vector<std::string> drawingNames();

// The entry drawn at `scale` (pixels per point) onto a new ARGB surface, or
// nullptr with a reason.
cairo_surface_t* drawEntry(const Entry& e, double scale, std::string* error);

// The font size, in points, of an art-button entry's label (0 without one):
// what a screen scales down to the size a player reads.
double buttonLabelSize(const Entry& e);
// The font size, in points, of an art-tip entry's words and of an art-page
// entry's note (the words under its name).
double tipTextSize(const Entry& e);
double pageNoteSize(const Entry& e);
// The font size, in points, of an art-trick-tip entry's words.
double trickTipTextSize(const Entry& e);

// The words drawn on an entry's picture and the height of their capitals in
// the entry's points (empty for a picture without words).
struct LetteringOnPicture {
    std::string text;
    double capHeight;
};
std::vector<LetteringOnPicture> letteringOf(const Entry& e);
// The bands an entry's captions stand on (ribbons, plates), in the entry's
// points from its top-left corner (empty for a picture without any).
struct CaptionBand {
    std::string text;
    double x, y, w, h;
};
std::vector<CaptionBand> captionBandsOf(const Entry& e);
// The face a board's content lies on (the paper inside its frame), in the
// entry's points; and the seals a stamp is pressed on, each by its centre
// and radius (both empty for pictures without any).
struct ArtBox {
    double x, y, w, h;
};
std::vector<ArtBox> facesOf(const Entry& e);
struct ArtSeal {
    double cx, cy, r;
};
std::vector<ArtSeal> sealsOf(const Entry& e);
// A board's round mark, which a record's seal covers (empty without one).
std::vector<ArtSeal> marksOf(const Entry& e);
// The frames drawn on an entry's picture (a border's inner edge, a bubble's
// rim, a picture's edge) with what is drawn in or beside each (words by
// their ink), in the entry's points from its top-left corner.
struct ArtPiece {
    std::string what;
    double x, y, w, h;
};
struct ArtFrame {
    std::string what;
    double x, y, w, h, radius;
    std::vector<ArtPiece> pieces;
};
std::vector<ArtFrame> framesOf(const Entry& e);

// The manifest of the bundle being made, for drawing steps that draw other
// entries (an image composed of a sheet's frames); nullptr elsewhere.
const Manifest* drawingManifest();

// One frame placed on a sheet's page (pixels).
struct PackedFrame {
    const Entry* entry;
    int x = 0, y = 0, w = 0, h = 0;
};
// Shelf packing, tallest first, `padding` pixels apart; the page is a power
// of two on each side, at most `maxSide`. False when it does not fit.
bool packFrames(std::vector<PackedFrame>& frames, int padding, int maxSide, int& pageW, int& pageH);

// The "-hd" scale of an entry: its hdscale argument, 1 or 2 (2 when absent),
// or 0 with a reason for any other value.
int hdScaleOf(const Entry& e, std::string* error);

bool makeDrawnImage(const Entry& e, const GenOptions& o, Made& out, std::string* error);
bool makeSheet(const Entry& e, const GenOptions& o, Made& out, std::string* error);

}  // namespace dgb
