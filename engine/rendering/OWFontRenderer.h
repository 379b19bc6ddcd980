// Text in fonts: a font is a font file at a pixel size, rendered with
// FreeType. Names resolve in this order: the names the game asks for
// ("Helvetica", "Helvetica-Bold", "Marker Felt", ...) map to the bundled
// fonts; other names are looked up among the installed font families; a
// font file named after the font in the bundle ("fonts/<name>.ttf" or
// ".otf") serves as a custom font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"

// The platform's text alignment and line-break values.
enum UITextAlignment : int32_t {
    UITextAlignmentLeft = 0,
    UITextAlignmentCenter = 1,
    UITextAlignmentRight = 2,
};
enum UILineBreakMode : int32_t {
    UILineBreakModeWordWrap = 0,
    UILineBreakModeCharacterWrap = 1,
    UILineBreakModeClip = 2,
    UILineBreakModeHeadTruncation = 3,
    UILineBreakModeTailTruncation = 4,
    UILineBreakModeMiddleTruncation = 5,
};

// The bundled default font. Names that neither map to a bundled font, nor
// name an installed family, nor a font file in the bundle have no font.
inline constexpr const char* kOWFallbackFontFile = "fonts/DejaVuSans.ttf";

class OWFont : public OWObject {
public:
    ~OWFont() override;

    // A system font: a mapped name or an installed family; nullptr otherwise.
    static OWFont* fontWithName(const std::string& name, float size);
    // A custom font: a font file named after the font in the bundle; nullptr otherwise.
    static OWFont* customFontWithName(const std::string& name, float size);
    // The bundled default font; nullptr only when the bundle lacks it.
    static OWFont* fallbackFontWithSize(float size);
    // A font file at a size.
    static OWFont* fontWithFile(const std::string& path, float size);

    bool initWithFile(const std::string& path, float size);

    // Size of the string laid out without a width limit: the widest line by
    // the number of lines times the line height (whole pixels, rounded up).
    // An empty string measures (0, 0).
    CGSize sizeWithString(const std::string& text) const;
    // Draws white text (coverage into an 8-bit alpha bitmap of `bitmapWidth` x
    // `bitmapHeight`, rows from the top) inside `rect` (top-down coordinates).
    void drawInRect(const std::string& text, CGRect rect, UILineBreakMode lineBreakMode, UITextAlignment alignment,
                    uint8_t* bitmap, uint32_t bitmapWidth, uint32_t bitmapHeight) const;

    // The file of a font that has a glyph for every character of `text`:
    // `preferredFile` when it does, else an installed font that does (the
    // Simplified Chinese form for Han characters), else `preferredFile`.
    static std::string fileCoveringText(const std::string& text, const std::string& preferredFile, bool bold);
    // This font, or one of the same size that can draw every character of `text`.
    OWFont* coveringText(const std::string& text);
    bool isBold() const;

    const std::string& filePath() const { return path_; }
    float pointSize() const { return size_; }
    // Line height, ascender and descender (negative) in pixels.
    float lineHeight() const;
    float ascender() const;
    float descender() const;

    std::string className() const override { return "OWFont"; }

    struct Face;

private:
    std::string path_;
    float size_ = 0;
    std::shared_ptr<Face> face_;
};
