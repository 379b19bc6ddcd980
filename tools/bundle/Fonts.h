// Bitmap fonts for the bundle, made with the engine's font maker: a ".fnt"
// and its PNG page, and the same at twice the size for double-density
// screens ("-hd").
#pragma once

#include <string>

#include "Generator.h"

namespace dgb {

// PNG bytes of straight RGBA pixels, rows from the top.
Bytes encodeRGBA(const uint8_t* rgba, uint32_t width, uint32_t height);

// Manifest args: font=<repository path or /usr/share/... file> size=<points>
// fill=RRGGBB rim=<outline pixels at 1x> rimcolour=RRGGBB chars=<characters>
// hd=0 to leave the double-size files out.
bool makeBitmapFont(const Entry& e, const GenOptions& o, Made& out, std::string* error);

}  // namespace dgb
