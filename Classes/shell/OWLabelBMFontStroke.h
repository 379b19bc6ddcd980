// The game's outline operation for bitmap-font labels: the label drawn twelve
// times around a circle into a render texture, in the outline colour.
#pragma once

#include "owTypes.h"

class OWLabelBMFont;
class OWRenderTexture;

struct OWLabelBMFontStroke {
    // An autoreleased render texture (content size + 2 x width on each axis,
    // in points, truncated) holding the label's outline, placed so that its
    // centre falls on the label's centre. The label's position, colour, blend
    // function and visibility are restored afterwards. nullptr for no label.
    static OWRenderTexture* createStroke(OWLabelBMFont* label, float size, owColor3B color);
};
