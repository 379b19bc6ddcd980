// A sprite whose texture is its text rendered in a font (OWTexture2D's text
// initialisers). Sizes are kept in pixels; a new texture is made on every
// setString.
#pragma once

#include <cstdint>
#include <string>

#include "OWFontRenderer.h"
#include "OWLabelProtocol.h"
#include "OWSprite.h"

class OWLabelTTF : public OWSprite, public OWLabelProtocol {
public:
    // dimensions and fontSize in points.
    static OWLabelTTF* labelWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                                       UILineBreakMode lineBreakMode, const std::string& fontName, float fontSize);
    static OWLabelTTF* labelWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                                       const std::string& fontName, float fontSize);
    static OWLabelTTF* labelWithString(const std::string& text, const std::string& fontName, float fontSize);

    // Refused: a label is made with a text and a font.
    bool init() override { return false; }
    bool initWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                        UILineBreakMode lineBreakMode, const std::string& fontName, float fontSize);
    bool initWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                        const std::string& fontName, float fontSize);
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize);

    std::string className() const override { return "OWLabelTTF"; }
    // "<OWLabelTTF = 0x... | FontSize = 32.0>"
    std::string description() const override;

    void setString(const std::string& text) override;
    std::string string() const override { return string_; }

    CGSize dimensionsInPixels() const { return dimensions_; }
    int32_t alignment() const { return alignment_; }
    int32_t lineBreakMode() const { return lineBreakMode_; }
    const std::string& fontName() const { return fontName_; }
    float fontSizeInPixels() const { return fontSize_; }

private:
    CGSize dimensions_;
    int32_t alignment_ = 0;
    std::string fontName_;
    float fontSize_ = 0;
    int32_t lineBreakMode_ = 0;
    std::string string_;
};
