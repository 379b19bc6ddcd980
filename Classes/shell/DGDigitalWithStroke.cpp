/*
 * Builds an outlined label layer from two bitmap-font labels showing the same text. The plain
 * label is a child at z 2. The outline-font label never joins the tree; OWLabelBMFontStroke
 * renders it into a texture added at z 1, beneath the plain label. The static creators turn a
 * number, text or coded time into a string for initWithText. updateNumber rewrites both labels,
 * then discards and rebuilds the texture.
 */
#include "DGDigitalWithStroke.h"

#include <cmath>
#include <cstdio>

#include "OWLabelBMFont.h"
#include "OWLabelBMFontStroke.h"
#include "OWRenderTexture.h"

std::string dgZenTimeString(float codedTime) {
    const int whole = static_cast<int>(codedTime);
    // Rounding matters because float fractions fall just short: 2.05f minus 2 times 100 is about
    // 4.99999, which lround makes 5, giving "2:05" where a cast would give "2:04".
    const int decimals = static_cast<int>(std::lround((codedTime - static_cast<float>(whole)) * 100.0f));
    char buf[32];
    if (decimals == 0) std::snprintf(buf, sizeof buf, "%d:00", whole);
    else std::snprintf(buf, sizeof buf, "%d:%02d", whole, decimals);
    return buf;
}

namespace {
// Shared by the three static creators, which differ only in how they turn their value into text;
// the lambda runs initWithText on the new object.
template <class Text>
DGDigitalWithStroke* make(const Text& text, const std::string& normalFont, CGPoint pos, const std::string& strokeFont,
                          owColor3B color, int32_t size) {
    return owMake(new DGDigitalWithStroke, [&](DGDigitalWithStroke* d) {
        return d->initWithText(text, normalFont, pos, strokeFont, color, size);
    });
}
}  // namespace

DGDigitalWithStroke* DGDigitalWithStroke::initWithNumber(int32_t number, const std::string& normalFont, CGPoint postion,
                                                         const std::string& strokeFont, owColor3B strkeColor,
                                                         int32_t strokeSize) {
    return make(std::to_string(number), normalFont, postion, strokeFont, strkeColor, strokeSize);
}

DGDigitalWithStroke* DGDigitalWithStroke::initWithString(const std::string& text, const std::string& normalFont,
                                                         CGPoint postion, const std::string& strokeFont,
                                                         owColor3B strkeColor, int32_t strokeSize) {
    return make(text, normalFont, postion, strokeFont, strkeColor, strokeSize);
}

DGDigitalWithStroke* DGDigitalWithStroke::initWithTime(float time, const std::string& normalFont, CGPoint postion,
                                                       const std::string& strokeFont, owColor3B strkeColor,
                                                       int32_t strokeSize) {
    return make(dgZenTimeString(time), normalFont, postion, strokeFont, strkeColor, strokeSize);
}

bool DGDigitalWithStroke::initWithText(const std::string& text, const std::string& normalFont, CGPoint postion,
                                       const std::string& strokeFont, owColor3B strkeColor, int32_t strokeSize) {
    if (!OWLayer::init()) return false;
    _strokeSize = strokeSize;
    _strokeColor = strkeColor;
    _normalLabel = OWLabelBMFont::labelWithString(text, normalFont);
    _strokeLabel = OWLabelBMFont::labelWithString(text, strokeFont);
    // Same top-left anchor and pixel position for both labels, so the outline texture made from
    // the stroke label lines up with the plain text; a null label is skipped.
    for (OWLabelBMFont* l : {_normalLabel, _strokeLabel.get()}) {
        if (!l) continue;
        l->setAnchorPoint(CGPointMake(0, 1));
        l->setPositionInPixels(postion);
    }
    // Outline at z 1 before the plain label at z 2, so the text draws over its outline; true is
    // returned even when a label could not be made.
    makeStroke();
    if (_normalLabel) addChild(_normalLabel, 2);
    return true;
}

DGDigitalWithStroke::~DGDigitalWithStroke() { _strokeLabel = nullptr; }

void DGDigitalWithStroke::makeStroke() {
    _strokeTexture = OWLabelBMFontStroke::createStroke(_strokeLabel.get(), static_cast<float>(_strokeSize), _strokeColor);
    if (_strokeTexture) addChild(_strokeTexture, 1);
}

void DGDigitalWithStroke::updateNumber(int32_t number) {
    const std::string text = std::to_string(number);
    if (_normalLabel) _normalLabel->setString(text);
    if (_strokeLabel) _strokeLabel->setString(text);
    // The old outline is removed before makeStroke adds another, so outlines do not pile up; the
    // labels change first so the new texture shows the new text.
    if (_strokeTexture) removeChild(_strokeTexture, true);
    _strokeTexture = nullptr;
    makeStroke();
}

void DGDigitalWithStroke::setLabelPosition(CGPoint position) {
    if (_normalLabel) _normalLabel->setPositionInPixels(position);
    if (_strokeLabel) _strokeLabel->setPositionInPixels(position);
}

float DGDigitalWithStroke::getLableEndPosX() const {
    if (!_normalLabel) return 0.0f;
    // With anchor x at 0 the position is the left edge: x 10 and width 42 give 52.
    return _normalLabel->positionInPixels().x + _normalLabel->contentSizeInPixels().width;
}
