// An outlined number (or text, or coded Zen time): a bitmap-font label over
// its outline, the outline drawn from a second label in another font.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWLayer.h"
#include "owTypes.h"

class OWLabelBMFont;
class OWRenderTexture;

// A coded Zen time (minutes + seconds / 100) as "m:ss": the whole part,
// truncated, and the first two decimals rounded.
std::string dgZenTimeString(float codedTime);

class DGDigitalWithStroke : public OWLayer {
public:
    // Positions are in pixels; the labels' top-left corner goes there.
    static DGDigitalWithStroke* initWithNumber(int32_t number, const std::string& normalFont, CGPoint postion,
                                               const std::string& strokeFont, owColor3B strkeColor,
                                               int32_t strokeSize);
    static DGDigitalWithStroke* initWithString(const std::string& text, const std::string& normalFont,
                                               CGPoint postion, const std::string& strokeFont,
                                               owColor3B strkeColor, int32_t strokeSize);
    static DGDigitalWithStroke* initWithTime(float time, const std::string& normalFont, CGPoint postion,
                                             const std::string& strokeFont, owColor3B strkeColor,
                                             int32_t strokeSize);
    bool initWithText(const std::string& text, const std::string& normalFont, CGPoint postion,
                      const std::string& strokeFont, owColor3B strkeColor, int32_t strokeSize);
    ~DGDigitalWithStroke() override;

    std::string className() const override { return "DGDigitalWithStroke"; }

    // Both labels show the number; the outline is made again.
    void updateNumber(int32_t number);
    // Moves both labels (pixels); the outline follows at the next updateNumber.
    void setLabelPosition(CGPoint position);
    // The plain label's right end in pixels (0 without a label).
    float getLableEndPosX() const;

    OWLabelBMFont* normalLabel() const { return _normalLabel; }
    OWLabelBMFont* strokeLabel() const { return _strokeLabel.get(); }
    OWRenderTexture* strokeTexture() const { return _strokeTexture; }

private:
    void makeStroke();

    OWLabelBMFont* _normalLabel = nullptr;  // a child
    OWRef<OWLabelBMFont> _strokeLabel;      // never in the tree
    OWRenderTexture* _strokeTexture = nullptr;  // a child
    int32_t _strokeSize = 0;
    owColor3B _strokeColor{0, 0, 0};
};
