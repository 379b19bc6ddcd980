// Protocols of textured nodes: a blend function, and a texture with it.
// Sprites, atlas nodes, batch nodes, particle systems and streaks adopt them.
#pragma once

#include "owTypes.h"

class OWTexture2D;

class OWBlendProtocol {
public:
    virtual ~OWBlendProtocol() = default;
    virtual void setBlendFunc(owBlendFunc blendFunc) = 0;
    virtual owBlendFunc blendFunc() const = 0;
};

class OWTextureProtocol : public OWBlendProtocol {
public:
    virtual OWTexture2D* texture() const = 0;
    virtual void setTexture(OWTexture2D* texture) = 0;
};
