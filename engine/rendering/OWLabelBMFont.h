// Bitmap-font labels: a batch node with one sprite per character, cut from the
// page image of a text ".fnt" file. Parsed files stay in a process-wide cache
// until purgeCachedData (the director's memory purge and end call it).
//
// The ".fnt" text form, one item per line, fields split at every "=" and read
// by position:
//   common lineHeight=L ...            line height
//   page id=0 file="name.png"          the page image, beside the .fnt
//   char id=C x= y= width= height= xoffset= yoffset= xadvance= ...
//   kerning first=A second=B amount=K
// ("info" and "chars"/"kernings" count lines are skipped.) A file that cannot
// be read, is malformed, or names a page that does not exist is refused with
// a message naming it: its configuration is empty and labels of it show
// nothing. Glyph ids must be below kOWBMFontGlyphCount.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "OWLabelProtocol.h"
#include "OWRGBAProtocol.h"
#include "OWSpriteBatchNode.h"

inline constexpr uint32_t kOWBMFontGlyphCount = 2048;

// One glyph: its rectangle on the page (pixels), offsets and advance.
struct BMFontDef {
    uint32_t charID = 0;
    CGRect rect;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t xAdvance = 0;
};

class OWBMFontConfiguration : public OWObject {
public:
    static OWBMFontConfiguration* configurationWithFNTFile(const std::string& fntFile);
    bool initWithFNTfile(const std::string& fntFile);
    // Parses text as the content of `fntFile` (the path names the page's folder).
    bool initWithFNTText(const std::string& text, const std::string& fntFile);

    std::string className() const override { return "OWBMFontConfiguration"; }
    // "<OWBMFontConfiguration = 0x... | Kernings:N | Image = path>"
    std::string description() const override;

    const BMFontDef& glyph(uint32_t c) const { return BMFontArray_[c]; }
    uint32_t commonHeight() const { return commonHeight_; }
    const std::string& atlasName() const { return atlasName_; }
    std::size_t kerningCount() const { return kerningDictionary_.size(); }
    // The amount stored for the pair, 0 without one.
    int32_t kerningAmount(uint16_t first, uint16_t second) const;
    // The largest right and bottom edges of the glyph rectangles.
    float extentWidth() const { return extentWidth_; }
    float extentHeight() const { return extentHeight_; }
    // Why the file was refused ("" when it was not).
    const std::string& error() const { return error_; }

    void purgeKerningDictionary() { kerningDictionary_.clear(); }

private:
    bool parseConfigFile(const std::string& text, const std::string& fntFile);
    bool parseImageFileName(const std::string& line, const std::string& fntFile, std::string& page);
    bool parseCommonArguments(const std::string& line);
    bool parseCharacterDefinition(const std::string& line, BMFontDef& def);
    bool parseKerningEntry(const std::string& line);
    void refuse(const std::string& fntFile, const std::string& why);

    std::array<BMFontDef, kOWBMFontGlyphCount> BMFontArray_{};
    uint32_t commonHeight_ = 0;
    std::string atlasName_;
    std::unordered_map<int32_t, int32_t> kerningDictionary_;
    float extentWidth_ = 0;
    float extentHeight_ = 0;
    std::string error_;
};

// The cached configuration of a ".fnt" path, parsed on first use (also cached
// when the file was refused).
OWBMFontConfiguration* owFontConfigurationForFile(const std::string& fntFile);

class OWLabelBMFont : public OWSpriteBatchNode, public OWLabelProtocol, public OWRGBAProtocol {
public:
    // Empties the configuration cache; labels keep what they hold.
    static void purgeCachedData();
    static OWLabelBMFont* labelWithString(const std::string& text, const std::string& fntFile);

    bool initWithString(const std::string& text, const std::string& fntFile);

    std::string className() const override { return "OWLabelBMFont"; }

    // The kerning of a pair of UTF-16 units.
    int32_t kerningAmountForFirst(uint16_t first, uint16_t second) const;
    // Lays the characters out again (sprites are reused by index, never removed).
    void createFontChars();

    void setString(const std::string& text) override;
    std::string string() const override { return string_; }

    owColor3B color() const override { return color_; }
    void setColor(owColor3B color) override;
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }
    void setAnchorPoint(CGPoint anchor) override;

    OWBMFontConfiguration* configuration() const { return configuration_.get(); }

private:
    // Every character sprite, hidden ones too.
    template <typename Apply>
    void forEachCharacter(Apply apply);

    std::string string_;
    std::u16string units_;
    OWRef<OWBMFontConfiguration> configuration_;
    uint8_t opacity_ = 255;
    owColor3B color_{255, 255, 255};
    bool opacityModifyRGB_ = false;
};
