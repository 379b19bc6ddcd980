// Objects with a colour and an opacity (sprites, labels, colour layers). The
// fade and tint actions reach their targets through this protocol. Objects
// drawn with a blend function of their own adopt OWBlendProtocol.
#pragma once

#include <cstdint>

#include "owTypes.h"

class OWRGBAProtocol {
public:
    virtual ~OWRGBAProtocol() = default;

    virtual owColor3B color() const = 0;
    virtual void setColor(owColor3B color) = 0;
    virtual uint8_t opacity() const = 0;
    virtual void setOpacity(uint8_t opacity) = 0;

    // Optional: whether setting the opacity also scales the colour channels
    // (premultiplied alpha).
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool doesOpacityModifyRGB() const { return false; }
};

class OWBlendProtocol {
public:
    virtual ~OWBlendProtocol() = default;
    virtual void setBlendFunc(owBlendFunc blendFunc) = 0;
    virtual owBlendFunc blendFunc() const = 0;
};
