// The game's particle descriptions (property lists the engine's particle
// reader takes) and the small textures drawn for them, embedded in each
// description as gzip + base64 image data.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Manifest.h"
#include "Output.h"

namespace dgb {

const std::vector<std::string>& particleEffects();
const std::vector<std::string>& particleTextures();
// Draws a particle texture's shape on a size x size square (for the drawing steps too).
bool drawParticleShape(cairo_t* cr, const std::string& texture, double size);
// The PNG of a particle texture ("spark", "star", "snow", "ember"); empty for an unknown one.
Bytes drawParticleTexture(const std::string& texture);
// The description of an effect as XML property-list bytes; empty for an unknown effect.
Bytes particleDescription(const std::string& effect, std::string* error);

}  // namespace dgb
