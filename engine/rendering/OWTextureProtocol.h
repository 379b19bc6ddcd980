// Protocols of textured nodes: a blend function, and a texture with it.
// Sprites, atlas nodes, batch nodes, particle systems and streaks adopt them.
#pragma once

#include "OWRGBAProtocol.h"  // OWBlendProtocol
#include "owTypes.h"

class OWTexture2D;

class OWTextureProtocol : public OWBlendProtocol {
public:
    virtual OWTexture2D* texture() const = 0;
    virtual void setTexture(OWTexture2D* texture) = 0;
};
