// Landscape scenes drawn by code for the level packages.
//
// A scene is a painted background (sky, hills, fields, water) and a list of
// things standing in it (trees, houses, fences, animals, flowers, clouds...),
// each drawn by a small cairo routine from a few numbers: where it stands,
// how big it is, its colours, which of its parts are there and which way it
// faces. A difference is a change of those numbers for one thing, so both
// pictures of a pair are drawn by the same code and differ only where the
// thing is.
//
// Coordinates are picture pixels with the origin at the top-left corner and
// y downward (cairo's); the package writer turns them round.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dgl {

inline constexpr int kWidth = 485;
inline constexpr int kHeight = 655;

// splitmix64: the same numbers on every machine and compiler.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(double p) { return uniform() < p; }
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb rgb(uint32_t hex);
Rgb mix(Rgb a, Rgb b, double t);
Rgb shade(Rgb c, double f);  // f < 1 darker, > 1 lighter

// The moods of the scenes.
enum class Mood { GreenForest, FantasyValley, Zen };

enum class Thing : uint8_t {
    Cloud, Sun, Moon, Star, Bird, Kite, Balloon, Rainbow,
    RoundTree, Pine, Bush, House, Barn, Windmill, Well, Fence, Flower, Mushroom, Rock,
    Sheep, Cow, Duck, Boat, Mailbox, Bucket, Scarecrow, Haystack, Pumpkin, Lamp, Signpost,
    Castle, Crystal, MagicTree, Lantern, Toadstool, Butterfly,
    LilyPad, Koi, Bamboo, StoneLantern, Bridge, CherryTree, Stones, Lotus,
    Count
};
const char* thingName(Thing t);

// How many colours, parts and shapes a thing has (for the changes).
struct ThingInfo {
    int colours;     // colour slots that a change may swap (0-2)
    uint32_t parts;  // bits of parts that a change may take away
    bool flips;      // whether facing the other way is a change
};
ThingInfo thingInfo(Thing t);

struct Item {
    Thing type = Thing::Rock;
    double x = 0, y = 0;  // where it stands (bottom centre)
    double s = 1;         // size: about 40 s pixels tall for most things
    Rgb c[3];
    uint32_t parts = ~0u;
    bool flip = false;
    bool hidden = false;
    bool inWater = false;
};

// The bounding box an item may paint into (generous).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box itemBox(const Item& it);

struct Scene {
    Mood mood = Mood::GreenForest;
    uint64_t seed = 0;
    double horizon = 200;
    Rgb skyTop, skyBottom, hillFar, hillNear, field, fieldStripe;
    bool water = false;
    double waterX = 0, waterY = 0, waterRx = 0, waterRy = 0;
    std::vector<std::vector<double>> hills;  // per band: control heights
    std::vector<Item> items;                 // drawn in this order
};

// Builds a scene of the mood from the seed: every seed gives another scene.
Scene makeScene(Mood mood, uint64_t seed);

// Draws the scene with `items` (the scene's own or a changed copy) onto the
// context, whose origin is the picture's top-left corner.
void drawScene(cairo_t* cr, const Scene& scene, const std::vector<Item>& items);

// Draws the scene into a surface that holds only the rectangle
// [x, x + w) x [y, y + h) of the picture.
cairo_surface_t* renderRegion(const Scene& scene, const std::vector<Item>& items, int x, int y, int w, int h);

// Another colour for slot k of an item: clearly different from the current.
Rgb otherColour(const Item& it, int k, Rng& rng);

}  // namespace dgl
