// Screenshots of the director's last frame, as the player sees it.
//
// The frame buffer is read back (RGBA, 8 bits a channel) and turned upright
// for the director's device orientation: the image's rows run from the top
// of the scene as drawn. Opaque: every alpha byte is 255. These belong to the
// director but need the renderer's image and texture classes, so they sit in
// the rendering library as operations on the current director.
#pragma once

#include <cstdint>

class OWImage;
class OWTexture2D;

namespace OWDirectorScreenshot {

// The whole frame; nullptr without a director or a frame of any size.
OWImage* screenshotUIImage();
// The frame without its `rows` bottom rows of the frame buffer. `rows` is
// held to [0, height - 1], so at least one row is read and never a row past
// the top. Portrait frames come out width x (height - rows); a frame turned
// for landscape comes out turned, its left (landscape right) or right
// (landscape left) side short of those rows.
OWImage* screenshotUIImageFromHeight(int32_t rows);
// A new autoreleased texture of screenshotUIImage(); nullptr when there is
// none.
OWTexture2D* screenshotTexture();

}  // namespace OWDirectorScreenshot
