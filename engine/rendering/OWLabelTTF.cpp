/*
 * Builds labels whose texture is their text rendered in a font. Each labelWithString overload
 * hands a new label to owMake together with the matching initWithString. That initialiser scales
 * the box and font size by owContentScaleFactor, so they are kept in pixels, and then calls
 * setString. setString renders the whole text into a fresh OWTexture2D and sets the texture rect
 * to that texture's content size. A texture that fails to initialise leaves the sprite with no
 * texture and a zero rect.
 */
#include "OWLabelTTF.h"

#include <cstdio>

#include "OWLabelAtlas.h"
#include "OWTexture2D.h"

OWLabelTTF* OWLabelTTF::labelWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                                        UILineBreakMode lineBreakMode, const std::string& fontName, float fontSize) {
    return owMake(new OWLabelTTF, [&](OWLabelTTF* l) {
        return l->initWithString(text, dimensions, alignment, lineBreakMode, fontName, fontSize);
    });
}

OWLabelTTF* OWLabelTTF::labelWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                                        const std::string& fontName, float fontSize) {
    return owMake(new OWLabelTTF,
                  [&](OWLabelTTF* l) { return l->initWithString(text, dimensions, alignment, fontName, fontSize); });
}

OWLabelTTF* OWLabelTTF::labelWithString(const std::string& text, const std::string& fontName, float fontSize) {
    return owMake(new OWLabelTTF, [&](OWLabelTTF* l) { return l->initWithString(text, fontName, fontSize); });
}

bool OWLabelTTF::initWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                                UILineBreakMode lineBreakMode, const std::string& fontName, float fontSize) {
    // Calls OWSprite::init directly, because OWLabelTTF::init always returns false.
    if (!OWSprite::init()) return false;
    owInstallLabelDirectorHooks();
    // Points to pixels: a 100x40 box with a scale factor of 2 becomes 200x80.
    dimensions_ = CGSize{dimensions.width * owContentScaleFactor, dimensions.height * owContentScaleFactor};
    alignment_ = alignment;
    lineBreakMode_ = lineBreakMode;
    fontName_ = fontName;
    fontSize_ = fontSize * owContentScaleFactor;
    setString(text);
    return true;
}

bool OWLabelTTF::initWithString(const std::string& text, CGSize dimensions, UITextAlignment alignment,
                                const std::string& fontName, float fontSize) {
    // Word wrap is the line break mode used when none is given.
    return initWithString(text, dimensions, alignment, UILineBreakModeWordWrap, fontName, fontSize);
}

bool OWLabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize) {
    if (!OWSprite::init()) return false;
    owInstallLabelDirectorHooks();
    // A zero box makes setString use the unbounded text initialiser, sized by the text alone.
    dimensions_ = CGSize{0, 0};
    fontName_ = fontName;
    fontSize_ = fontSize * owContentScaleFactor;
    setString(text);
    return true;
}

void OWLabelTTF::setString(const std::string& text) {
    string_ = text;
    auto* tex = new OWTexture2D;
    bool made;
    // The boxed initialiser is used as soon as either dimension is non-zero.
    if (dimensions_.width == 0 && dimensions_.height == 0)
        made = tex->initWithString(string_, fontName_, fontSize_);
    else
        made = tex->initWithString(string_, dimensions_, static_cast<UITextAlignment>(alignment_),
                                   static_cast<UILineBreakMode>(lineBreakMode_), fontName_, fontSize_);
    // On failure the texture is released here and nullptr is passed to setTexture instead.
    if (!made) {
        tex->release();
        tex = nullptr;
    }
    setTexture(tex);
    // Releases the reference that came from new once setTexture has been given the texture.
    if (tex) tex->release();
    CGRect rect = CGRectZero;
    // With no texture the rect stays CGRectZero, so the label shows nothing.
    if (texture()) rect.size = texture()->contentSize();
    setTextureRect(rect);
}

std::string OWLabelTTF::description() const {
    char buf[96];
    // snprintf cuts the text to fit the 96-byte buffer, and the class name is prepended outside
    // it.
    std::snprintf(buf, sizeof buf, " = %p | FontSize = %.1f>", static_cast<const void*>(this), fontSize_);
    return "<" + className() + buf;
}
