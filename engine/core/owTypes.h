// The engine's value records and basic constants.
#pragma once

#include <cstdint>

#include "CGGeometry.h"
#include "OWObject.h"
#include "owGL.h"

// The defaulted operator== compares members in declaration order, and a default-built colour is
// all zeros, which for the four-channel types is transparent black.
struct owColor3B { uint8_t r = 0, g = 0, b = 0; bool operator==(const owColor3B&) const = default; };
struct owColor4B { uint8_t r = 0, g = 0, b = 0, a = 0; bool operator==(const owColor4B&) const = default; };
struct owColor4F { float r = 0, g = 0, b = 0, a = 0; bool operator==(const owColor4F&) const = default; };

inline owColor3B owc3(uint8_t r, uint8_t g, uint8_t b) { return owColor3B{r, g, b}; }
inline owColor4B owc4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return owColor4B{r, g, b, a}; }
// A colour premultiplied by an opacity: each channel x opacity / 255, in integers.
inline owColor3B owc3Premultiplied(owColor3B c, uint8_t opacity) {
    // The uint8_t operands are promoted to int, so the largest product (255 × 255 = 65025) cannot
    // overflow, and the division truncates: r = 200 at opacity 128 gives 25600 / 255 = 100.
    return owColor3B{static_cast<uint8_t>(c.r * opacity / 255), static_cast<uint8_t>(c.g * opacity / 255),
                     static_cast<uint8_t>(c.b * opacity / 255)};
}
// The three-byte colour has no alpha, so alpha is set to 1; 255 maps to 1.0 and 128 to about
// 0.502.
inline owColor4F owc4FFromowc3B(owColor3B c) { return owColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f}; }
inline owColor4F owc4FFromowc4B(owColor4B c) { return owColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }

inline constexpr owColor3B owWHITE{255, 255, 255};
inline constexpr owColor3B owYELLOW{255, 255, 0};
inline constexpr owColor3B owBLUE{0, 0, 255};
inline constexpr owColor3B owGREEN{0, 255, 0};
inline constexpr owColor3B owRED{255, 0, 0};
inline constexpr owColor3B owMAGENTA{255, 0, 255};
inline constexpr owColor3B owBLACK{0, 0, 0};
inline constexpr owColor3B owORANGE{255, 127, 0};
inline constexpr owColor3B owGRAY{166, 166, 166};

struct owVertex2F { float x = 0, y = 0; };
struct owVertex3F { float x = 0, y = 0, z = 0; };
struct owTex2F { float u = 0, v = 0; };

// One vertex record with position, byte colour and texture coordinate, in that member order.
struct owV3F_C4B_T2F {
    owVertex3F vertices;
    owColor4B colors;
    owTex2F texCoords;
};
// Top-left, bottom-left, top-right, bottom-right.
struct owV3F_C4B_T2F_Quad {
    // This 3D quad lists its corners in a different order from owV2F_C4B_T2F_Quad and owQuad3, so
    // code filling it has to follow this order.
    owV3F_C4B_T2F tl, bl, tr, br;
};
struct owV2F_C4B_T2F {
    owVertex2F vertices;
    owColor4B colors;
    owTex2F texCoords;
};
// Bottom-left, bottom-right, top-left, top-right.
struct owV2F_C4B_T2F_Quad {
    owV2F_C4B_T2F bl, br, tl, tr;
};
struct owPointSprite {
    owVertex2F pos;
    owColor4B colors;
    float size = 0;
};
struct owTexParams {
    GLuint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
};
struct owGridSize {
    // The defaulted operator== compares x and then y.
    int32_t x = 0, y = 0;
    bool operator==(const owGridSize&) const = default;
};
inline owGridSize owg(int32_t x, int32_t y) { return owGridSize{x, y}; }
struct owBlendFunc {
    GLenum src = 0, dst = 0;
    bool operator==(const owBlendFunc&) const = default;
};
// Bottom-left, bottom-right, top-left, top-right.
struct owQuad3 {
    owVertex3F bl, br, tl, tr;
};
struct owBezierConfig {
    CGPoint endPosition;
    CGPoint controlPoint_1;
    CGPoint controlPoint_2;
};

// The engine's default blend function for premultiplied alpha.
inline constexpr GLenum OW_BLEND_SRC = GL_ONE;
// Together with GL_ONE as the source factor, the result is src + dst × (1 − srcAlpha), which is
// correct only when the source colour is already multiplied by its alpha.
inline constexpr GLenum OW_BLEND_DST = GL_ONE_MINUS_SRC_ALPHA;

// Degrees and radians.
inline constexpr float OW_PI = 3.14159265358979323846f;
// 0.01745329252 is π / 180, so 90 degrees gives about 1.5708.
inline float OW_DEGREES_TO_RADIANS(float d) { return d * 0.01745329252f; }
// 57.29577951 is 180 / π, so OW_PI gives about 180.
inline float OW_RADIANS_TO_DEGREES(float r) { return r * 57.29577951f; }

// The process-wide content scale factor: 1 from program start, 2 on
// double-density screens once the director enables it.
extern float owContentScaleFactor;

// The exact comparison with 1 returns the input unchanged and skips the division; with a factor of
// 2, pixel (100, 50) becomes point (50, 25).
inline CGPoint owPointPixelsToPoints(CGPoint p) { return owContentScaleFactor == 1.f ? p : CGPointMake(p.x / owContentScaleFactor, p.y / owContentScaleFactor); }
inline CGPoint owPointPointsToPixels(CGPoint p) { return owContentScaleFactor == 1.f ? p : CGPointMake(p.x * owContentScaleFactor, p.y * owContentScaleFactor); }
inline CGSize owSizePixelsToPoints(CGSize s) { return owContentScaleFactor == 1.f ? s : CGSizeMake(s.width / owContentScaleFactor, s.height / owContentScaleFactor); }
inline CGSize owSizePointsToPixels(CGSize s) { return owContentScaleFactor == 1.f ? s : CGSizeMake(s.width * owContentScaleFactor, s.height * owContentScaleFactor); }
// Origin and size are both scaled; with a factor of 2, pixels (10, 20, 100, 40) become points (5,
// 10, 50, 20).
inline CGRect owRectPixelsToPoints(CGRect r) { return CGRect{owPointPixelsToPoints(r.origin), owSizePixelsToPoints(r.size)}; }
inline CGRect owRectPointsToPixels(CGRect r) { return CGRect{owPointPointsToPixels(r.origin), owSizePointsToPixels(r.size)}; }
