/*
 * Reads the current director's frame buffer back with glReadPixels and copies it pixel by pixel
 * into a second buffer. The copy remaps coordinates for the device orientation so that the first
 * row is the top of the scene, and the result is wrapped in a new OWImage. The texture variant
 * builds on that image.
 */
#include "OWDirectorScreenshot.h"

#include <GLES/gl.h>

#include <vector>

#include "OWDirector.h"
#include "OWImage.h"
#include "OWTexture2D.h"

namespace OWDirectorScreenshot {

OWImage* screenshotUIImage() { return screenshotUIImageFromHeight(0); }

OWImage* screenshotUIImageFromHeight(int32_t rows) {
    OWDirector* director = OWDirector::currentDirector();
    if (!director) return nullptr;
    // The frame buffer's own size, before any turn for the orientation.
    const CGSize display = director->displaySizeInPixels();
    const int32_t w = static_cast<int32_t>(display.width), h = static_cast<int32_t>(display.height);
    if (w <= 0 || h <= 0) return nullptr;
    // Example: with h = 480 and rows = 600, n is 479 and kept is 1, so a single row is read.
    const int32_t n = rows < 0 ? 0 : rows >= h ? h - 1 : rows;
    const int32_t kept = h - n;

    std::vector<uint8_t> frame(static_cast<size_t>(w) * kept * 4);
    // Rows are packed without padding, so GL's writes match the buffer size and the index
    // arithmetic of at.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, n, w, kept, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    // Frame-buffer pixel (x, y), y counted up from row n.
    auto at = [&](int32_t x, int32_t y) { return &frame[(static_cast<size_t>(y) * w + x) * 4]; };

    const int32_t orientation = director->deviceOrientation();
    const bool turned =
        orientation == kOWDeviceOrientationLandscapeLeft || orientation == kOWDeviceOrientationLandscapeRight;
    // Landscape swaps the sides: a read 320 wide and 480 high (w = 320, kept = 480) comes out 480
    // x 320.
    const int32_t outW = turned ? kept : w, outH = turned ? w : kept;
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 4);
    for (int32_t iy = 0; iy < outH; ++iy) {
        for (int32_t ix = 0; ix < outW; ++ix) {
            const uint8_t* p;
            switch (orientation) {
                case kOWDeviceOrientationPortraitUpsideDown: p = at(w - 1 - ix, iy); break;
                case kOWDeviceOrientationLandscapeLeft: p = at(w - 1 - iy, kept - 1 - ix); break;
                case kOWDeviceOrientationLandscapeRight: p = at(iy, ix); break;
                // GL rows run bottom up, so portrait (and any other value) only flips vertically.
                // Upside down mirrors each row without flipping, which is a half turn.
                default: p = at(ix, kept - 1 - iy); break;
            }
            uint8_t* q = &out[(static_cast<size_t>(iy) * outW + ix) * 4];
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            // Alpha is forced opaque, so the premultiplied format holds whatever alpha the frame
            // buffer had.
            q[3] = 255;
        }
    }
    return owMake(new OWImage, [&](OWImage* image) {
        return image->initWithPixels(static_cast<uint32_t>(outW), static_cast<uint32_t>(outH), out.data(), true,
                                     kOWImageAlphaPremultipliedLast);
    });
}

OWTexture2D* screenshotTexture() {
    OWImage* image = screenshotUIImage();
    if (!image) return nullptr;
    return owMake(new OWTexture2D, [image](OWTexture2D* t) { return t->initWithImage(image); });
}

}  // namespace OWDirectorScreenshot
