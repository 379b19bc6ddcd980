/*
 * Builds an outline for a bitmap-font label by drawing it twelve times into a render texture, each
 * copy shifted by `size` along a circle. The texture is the label's size plus a margin of `size`
 * on every side. Afterwards the label's position, colour, blend and visibility are restored, and
 * the texture is placed over the label.
 */
#include "OWLabelBMFontStroke.h"

#include <cmath>

#include "OWLabelBMFont.h"
#include "OWRenderTexture.h"

OWRenderTexture* OWLabelBMFontStroke::createStroke(OWLabelBMFont* label, float size, owColor3B color) {
    if (!label) return nullptr;
    const CGSize cs = label->contentSize();
    const float w = cs.width, h = cs.height;
    // Example: a 100x20 label with size 2 gives a 104x24 texture. Casting to int truncates any
    // fraction.
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(static_cast<int32_t>(w + size * 2),
                                                                  static_cast<int32_t>(h + size * 2));
    if (!rt) return nullptr;
    const CGPoint originalPos = label->position();
    const owColor3B originalColor = label->color();
    const bool originalVisibility = label->visible();
    const owBlendFunc originalBlend = label->blendFunc();
    label->setColor(color);
    label->setVisible(true);
    // With GL_ONE for the destination, each copy is added onto what is already drawn instead of
    // replacing it.
    label->setBlendFunc(owBlendFunc{GL_SRC_COLOR, GL_ONE});
    const CGPoint anchor = label->anchorPoint();
    // This is the anchor's place inside the texture, shifted by the margin. For a 100x20 label
    // with anchor (0.5, 0.5) and size 2 it is (52, 12).
    const CGPoint bottomLeft = CGPointMake(w * anchor.x + size, h * anchor.y + size);
    rt->begin();
    // The angles are 0, 30, ..., 330, giving twelve copies. Sine drives x and cosine drives y, so
    // the first copy sits straight above.
    for (int i = 0; i < 360; i += 30) {
        const double a = i * M_PI / 180.0;
        label->setPosition(CGPointMake(static_cast<float>(bottomLeft.x + std::sin(a) * size),
                                       static_cast<float>(bottomLeft.y + std::cos(a) * size)));
        label->visit();
    }
    rt->end();
    label->setPosition(originalPos);
    label->setColor(originalColor);
    label->setBlendFunc(originalBlend);
    label->setVisible(originalVisibility);
    // The subtracted term is the anchor's offset from the label's centre. Example: a 100x20 label
    // anchored at (0, 0) at (10, 10) gives the texture the position (60, 20), the label's centre.
    rt->setPosition(CGPointMake(originalPos.x - (w * anchor.x - w / 2), originalPos.y - (h * anchor.y - h / 2)));
    return rt;
}
