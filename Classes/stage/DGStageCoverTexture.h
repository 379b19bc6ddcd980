// The cover the rub and searchlight pictures keep over their picture: a
// render texture of the picture's size in pixels, drawn over it, wiped by
// stamping a sprite whose alpha takes alpha away, and read back one pixel at
// a time to tell where the cover is open.
#pragma once

#include <cstdint>
#include <optional>

#include "CGGeometry.h"
#include "owTypes.h"

class OWNode;
class OWRenderTexture;
class OWSprite;

// The blend of a wiping stamp: the cover keeps (1 - the stamp's alpha).
inline constexpr owBlendFunc kDGWipeBlend{0 /*GL_ZERO*/, 0x0303 /*GL_ONE_MINUS_SRC_ALPHA*/};

// A render texture that covers `size` picture pixels from the origin of its
// parent, whatever the screen's density (its pixels are the picture's
// pixels). Autoreleased; nullptr when the driver cannot make one.
OWRenderTexture* DGMakeCoverTexture(CGSize size);

// Draws `stamp` into the cover with only the alpha channel written. Call
// between the texture's begin() and end().
void DGStampAlphaOnly(OWNode* stamp);

// The cover's alpha byte under picture pixel p; nothing for a point outside
// the picture of `size` or the texture.
std::optional<uint8_t> DGCoverAlphaAt(OWRenderTexture* cover, CGSize size, CGPoint p);
