// Makes bitmap fonts and character maps from TrueType/OpenType fonts with
// FreeType: the glyphs of a character set are rendered (optionally with an
// outline), packed on one page image, and described by the text form of a
// ".fnt" file that OWLabelBMFont reads. The tools/owbmfont command line and
// the director's frame counter (whose character map is drawn at run time)
// both use it. Output is deterministic: the same font, size and options give
// byte-identical files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "owTypes.h"

// Straight (not premultiplied) RGBA, rows from the top.
struct OWBMFontPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct OWBMFontMakerOptions {
    std::string fontPath;      // the TrueType/OpenType file
    float pixelSize = 0;       // the em size in pixels
    int32_t outlineWidth = 0;  // pixels around every glyph; 0 for none
    owColor4B fillColor{255, 255, 255, 255};
    owColor4B outlineColor{0, 0, 0, 255};
    std::u32string characters;  // the character set; duplicates are ignored
    int32_t spacing = 2;        // empty pixels between glyphs on the page
    uint32_t maxPageSide = 4096;
    std::string pageFileName;  // what the "page" line names (the PNG beside the .fnt)
};

// The largest character code a bitmap-font label can show (exclusive).
inline constexpr uint32_t kOWBMFontMaxCharacter = 2048;

// Printable ASCII, space to tilde.
std::u32string owBMFontDefaultCharacters();

// Decodes UTF-8; answers false on a malformed sequence.
bool owDecodeUTF8(const std::string& text, std::u32string& out);

// Renders and packs the glyphs. On failure answers false with a message.
// Characters the font lacks are left out and listed in `missing`.
bool owMakeBitmapFont(const OWBMFontMakerOptions& options, std::string& fntText, OWBMFontPage& page,
                      std::string& error, std::u32string* missing = nullptr);

// A character map: one row of tileWidth x tileHeight tiles, tile i showing
// byte i of `characters`, each glyph centred in its tile, white on clear.
bool owMakeCharacterMap(const std::string& fontPath, const std::string& characters, uint32_t tileWidth,
                        uint32_t tileHeight, OWBMFontPage& page, std::string& error);

// Writes the page as an RGBA PNG (to a temporary file, then renamed).
bool owWritePagePNG(const std::string& path, const OWBMFontPage& page, std::string& error);
// Writes text to a file the same way.
bool owWriteTextFile(const std::string& path, const std::string& text, std::string& error);
