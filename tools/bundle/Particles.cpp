/*
 * Holds a fixed table of named particle effects and writes each as a property list that embeds its
 * texture. particleDescription looks an effect up and draws its texture on a 32-pixel cairo
 * surface through drawParticleTexture and drawParticleShape. It encodes that as PNG, gzips it and
 * stores it as base64 in textureImageData, next to the effect's numbers under the emitter's key
 * names. particleEffects lists the table's names in map order; particleTextures names the four
 * shapes drawParticleShape can draw.
 */
#include "Particles.h"

#include <cairo.h>

#include <cmath>
#include <map>

#include "OWPropertyList.h"
#include "Synth.h"

namespace dgb {

namespace {

// Written to blendFuncSource and blendFuncDestination: additive effects pair kBlendSrcAlpha with
// kBlendOne, the others with kBlendOneMinusSrcAlpha.
constexpr int kBlendOne = 1, kBlendSrcAlpha = 0x0302, kBlendOneMinusSrcAlpha = 0x0303;

struct Colour { double r, g, b, a; };

// Filled by position in effects(), so the field order here is the value order of every table row;
// moving or adding a field shifts every row's numbers into other fields. emitterType decides which
// block is written, the gravity fields for 0 and the radius fields otherwise.
struct Effect {
    std::string texture;
    int maxParticles;
    double duration;              // -1: without end
    int emitterType;              // 0 gravity, 1 radius
    double angle, angleVar;
    double sourceX, sourceY, sourceVarX, sourceVarY;
    double life, lifeVar;
    double startSize, startSizeVar, finishSize, finishSizeVar;
    Colour start, startVar, finish, finishVar;
    double rotStart, rotStartVar, rotEnd, rotEndVar;
    // gravity mode
    double gravityX, gravityY, speed, speedVar, radial, radialVar, tangential, tangentialVar;
    // radius mode
    double maxRadius, maxRadiusVar, minRadius, rotatePerSecond, rotatePerSecondVar;
    bool additive;
};

const std::map<std::string, Effect>& effects() {
    // Built on first use. Each row gives, in order, texture, capacity, duration, emitter type,
    // angle and variance, source position and variance, life and variance, start and finish sizes
    // with variances, four colours, four rotations, the eight gravity fields, the five radius
    // fields and the additive flag. For SpotFireworks, 300 particles over a 0.6 s life emit 500 a
    // second, and 0.12 s of that is 60.
    static const std::map<std::string, Effect> e = {
        // The burst on a found difference: a short spray of warm sparks. Emission runs at
        // capacity / life, so the capacity is what makes some sixty sparks in 0.12 s.
        {"SpotFireworks.plist", {"spark", 300, 0.12, 0, 90, 360, 0, 0, 4, 4, 0.6, 0.2, 30, 10, 4, 2,
                                 {1.0, 0.85, 0.3, 1.0}, {0.0, 0.15, 0.2, 0.0}, {1.0, 0.3, 0.1, 0.0}, {0, 0, 0, 0},
                                 0, 90, 180, 90, 0, -220, 190, 60, -30, 10, 0, 0,
                                 0, 0, 0, 0, 0, true}},
        // Level-end fireworks: rockets of many colours rising from the bottom and falling apart.
        {"CongratulationFireworks.plist", {"star", 220, -1, 0, 90, 18, 512, 40, 420, 20, 2.2, 0.6, 34, 10, 8, 4,
                                           {0.9, 0.6, 0.4, 1.0}, {0.1, 0.4, 0.6, 0.0}, {0.9, 0.3, 0.6, 0.0}, {0.1, 0.3, 0.4, 0.0},
                                           0, 180, 360, 180, 0, -260, 470, 90, 0, 20, 0, 40,
                                           0, 0, 0, 0, 0, true}},
        // Gold sparkles circling a new best score.
        {"BestScoreParticle.plist", {"star", 50, -1, 1, 0, 360, 0, 0, 0, 0, 1.2, 0.3, 22, 6, 2, 0,
                                     {1.0, 0.85, 0.2, 1.0}, {0.0, 0.1, 0.2, 0.0}, {1.0, 1.0, 0.7, 0.0}, {0, 0, 0, 0},
                                     0, 45, 180, 45, 0, 0, 0, 0, 0, 0, 0, 0,
                                     90, 12, 0, 160, 30, true}},
        // The bomb's burning fuse: small bright sparks spitting upward and dying red.
        {"BombFuse.plist", {"ember", 60, -1, 0, 90, 45, 0, 0, 2, 2, 0.5, 0.15, 18, 5, 3, 1,
                            {1.0, 0.95, 0.6, 1.0}, {0.0, 0.05, 0.2, 0.0}, {1.0, 0.25, 0.05, 0.0}, {0, 0.1, 0, 0},
                            0, 0, 0, 0, 0, -80, 95, 30, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, true}},
        // Slow snow over the whole picture.
        {"SnowySlow.plist", {"snow", 110, -1, 0, 270, 12, 512, 800, 560, 10, 18, 3, 22, 10, -1, 0,
                             {1.0, 1.0, 1.0, 0.95}, {0, 0, 0, 0.05}, {1.0, 1.0, 1.0, 0.7}, {0, 0, 0, 0.1},
                             0, 180, 90, 90, 0, -4, 40, 12, 0, 0, 3, 2,
                             0, 0, 0, 0, 0, false}},
    };
    return e;
}

// Cairo starts an image surface fully transparent, so only what is drawn shows.
cairo_surface_t* newSurface(int size) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    return s;
}

// Adds the outline as 2 * points vertices, alternating outer and inner radius, pi / points apart,
// the first straight up since cairo's y grows downward; 5 points give 10 vertices 36 degrees
// apart. The caller fills the path.
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points) {
    for (int i = 0; i < points * 2; ++i) {
        double a = -kPi / 2 + i * kPi / points;
        double r = i % 2 ? inner : outer;
        if (i == 0) cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

}  // namespace

// Built once from the keys of effects(), so the names come in std::map order.
const std::vector<std::string>& particleEffects() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> n;
        for (const auto& [k, _] : effects()) n.push_back(k);
        return n;
    }();
    return v;
}

const std::vector<std::string>& particleTextures() {
    static const std::vector<std::string> v = {"ember", "snow", "spark", "star"};
    return v;
}

bool drawParticleShape(cairo_t* cr, const std::string& texture, double size) {
    const double c = size / 2.0;
    const double k = size / 32.0;   // the shapes were made on a 32-point square
    // Both glows are white with falling alpha; the ember stays near-opaque to 0.3 of the radius
    // instead of 0.15, a core twice as wide.
    if (texture == "spark" || texture == "ember") {
        // A round glow, white in the middle (particles are tinted by colour).
        cairo_pattern_t* g = cairo_pattern_create_radial(c, c, 0, c, c, c);
        cairo_pattern_add_color_stop_rgba(g, 0.0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(g, texture == "ember" ? 0.3 : 0.15, 1, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.35);
        cairo_pattern_add_color_stop_rgba(g, 1.0, 1, 1, 1, 0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    } else if (texture == "star") {
        // A faint 0.6-alpha glow, then a solid five-pointed star moved down by k; at size 32 its
        // radii are 14.5 and 6.4.
        cairo_pattern_t* g = cairo_pattern_create_radial(c, c, 0, c, c, c);
        cairo_pattern_add_color_stop_rgba(g, 0.0, 1, 1, 1, 0.6);
        cairo_pattern_add_color_stop_rgba(g, 1.0, 1, 1, 1, 0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        star(cr, c, c + k, c - 1.5 * k, c * 0.4, 5);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
    } else if (texture == "snow") {
        // A six-armed flake with a soft centre.
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 2.2 * k);
        // Six arms 60 degrees apart reach c - 3k, 13 at size 32, each with two 5k side strokes at
        // ±45 degrees from 0.55 of the half-size. All are stroked at once with round caps, then a
        // dot of radius 3.5k covers the centre.
        for (int i = 0; i < 6; ++i) {
            double a = i * kPi / 3;
            double ex = c + (c - 3 * k) * std::cos(a), ey = c + (c - 3 * k) * std::sin(a);
            cairo_move_to(cr, c, c);
            cairo_line_to(cr, ex, ey);
            for (int side : {-1, 1}) {
                double bx = c + (c * 0.55) * std::cos(a), by = c + (c * 0.55) * std::sin(a);
                double ba = a + side * kPi / 4;
                cairo_move_to(cr, bx, by);
                cairo_line_to(cr, bx + 5 * k * std::cos(ba), by + 5 * k * std::sin(ba));
            }
        }
        cairo_stroke(cr);
        cairo_arc(cr, c, c, 3.5 * k, 0, 2 * kPi);
        cairo_fill(cr);
    } else {
        // An unknown texture draws nothing.
        return false;
    }
    return true;
}

// An unknown texture gives empty bytes; the context goes before encoding and the surface is
// destroyed on both paths.
Bytes drawParticleTexture(const std::string& texture) {
    const int size = 32;
    cairo_surface_t* s = newSurface(size);
    cairo_t* cr = cairo_create(s);
    bool ok = drawParticleShape(cr, texture, size);
    cairo_destroy(cr);
    Bytes png = ok ? encodePNG(s) : Bytes{};
    cairo_surface_destroy(s);
    return png;
}

// Answers empty bytes, with a reason in error when given, for an unknown name or a texture that
// cannot be drawn or compressed.
Bytes particleDescription(const std::string& effect, std::string* error) {
    auto it = effects().find(effect);
    if (it == effects().end()) {
        if (error) *error = "no particle effect \"" + effect + "\"";
        return {};
    }
    const Effect& f = it->second;
    Bytes png = drawParticleTexture(f.texture);
    Bytes gz = gzipBytes(png);
    if (png.empty() || gz.empty()) {
        if (error) *error = "cannot draw texture \"" + f.texture + "\"";
        return {};
    }
    OWPlistValue d = OWPlistValue::dict();
    auto real = [&](const char* k, double v) { d.set(k, OWPlistValue::real(v)); };
    auto integer = [&](const char* k, int64_t v) { d.set(k, OWPlistValue::integer(v)); };
    integer("maxParticles", f.maxParticles);
    real("angle", f.angle);
    real("angleVariance", f.angleVar);
    real("duration", f.duration);
    integer("blendFuncSource", kBlendSrcAlpha);
    integer("blendFuncDestination", f.additive ? kBlendOne : kBlendOneMinusSrcAlpha);
    real("startColorRed", f.start.r);
    real("startColorGreen", f.start.g);
    real("startColorBlue", f.start.b);
    real("startColorAlpha", f.start.a);
    real("startColorVarianceRed", f.startVar.r);
    real("startColorVarianceGreen", f.startVar.g);
    real("startColorVarianceBlue", f.startVar.b);
    real("startColorVarianceAlpha", f.startVar.a);
    real("finishColorRed", f.finish.r);
    real("finishColorGreen", f.finish.g);
    real("finishColorBlue", f.finish.b);
    real("finishColorAlpha", f.finish.a);
    real("finishColorVarianceRed", f.finishVar.r);
    real("finishColorVarianceGreen", f.finishVar.g);
    real("finishColorVarianceBlue", f.finishVar.b);
    real("finishColorVarianceAlpha", f.finishVar.a);
    real("startParticleSize", f.startSize);
    real("startParticleSizeVariance", f.startSizeVar);
    real("finishParticleSize", f.finishSize);
    real("finishParticleSizeVariance", f.finishSizeVar);
    real("sourcePositionx", f.sourceX);
    real("sourcePositiony", f.sourceY);
    real("sourcePositionVariancex", f.sourceVarX);
    real("sourcePositionVariancey", f.sourceVarY);
    real("rotationStart", f.rotStart);
    real("rotationStartVariance", f.rotStartVar);
    real("rotationEnd", f.rotEnd);
    real("rotationEndVariance", f.rotEndVar);
    integer("emitterType", f.emitterType);
    // Only the keys of the effect's own emitter type are written.
    if (f.emitterType == 0) {
        real("gravityx", f.gravityX);
        real("gravityy", f.gravityY);
        real("speed", f.speed);
        real("speedVariance", f.speedVar);
        real("radialAcceleration", f.radial);
        real("radialAccelVariance", f.radialVar);
        real("tangentialAcceleration", f.tangential);
        real("tangentialAccelVariance", f.tangentialVar);
    } else {
        real("maxRadius", f.maxRadius);
        real("maxRadiusVariance", f.maxRadiusVar);
        real("minRadius", f.minRadius);
        real("rotatePerSecond", f.rotatePerSecond);
        real("rotatePerSecondVariance", f.rotatePerSecondVar);
    }
    real("particleLifespan", f.life);
    real("particleLifespanVariance", f.lifeVar);
    // For the spark texture the name is "particle-spark.png"; the pixels travel in
    // textureImageData.
    d.set("textureFileName", OWPlistValue::string("particle-" + f.texture + ".png"));
    d.set("textureImageData", OWPlistValue::string(base64(gz)));
    return OWPlistSerialize(d, false);
}

}  // namespace dgb
