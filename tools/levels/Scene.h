// Landscape scenes drawn by code for the level packages.
//
// A scene has a kind (a farm, a village street, a castle hill, a moss
// garden...) that sets its composition: where the horizon lies, what stands
// far off (hills, a forest line, a cliff with a cave, floating islands),
// what the ground holds (a pond, a river, a street running away into the
// distance, orchard rows), the time of day and the weather. On it stand
// things (trees, houses, fences, animals, lanterns...), each drawn by a
// small cairo routine from a few numbers: where it stands, how big it is
// (smaller the farther off), its variant, its colours, which of its parts
// are there and which way it faces. Things are drawn far to near, so nearer
// things overlap farther ones. A difference is a change of those numbers for
// one thing, so both pictures of a pair are drawn by the same code and
// differ only where the thing is.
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
uint32_t hexOf(Rgb c);
Rgb mix(Rgb a, Rgb b, double t);
Rgb shade(Rgb c, double f);  // f < 1 darker, > 1 lighter

// The lands of the game.
enum class Mood { GreenForest, FantasyValley, Zen };

// The kinds of scene, each with its own composition.
enum class SceneKind : uint8_t {
    // First land.
    Farm, VillageStreet, Orchard, Riverside, ForestEdge, Market, Pond, SunsetMeadow,
    // Second land.
    CastleHill, CrystalCave, MushroomVillage, StarryNight, FloatingIslands, LanternFestival,
    // Zen gardens.
    KoiGarden, BambooGrove, CherryGarden, GravelGarden, MoonGarden, MapleGarden, LotusPond, MistyBridge,
    Count
};
const char* sceneKindName(SceneKind k);
// The kinds of a land, in the order its packages take them in turn.
std::vector<SceneKind> sceneKinds(Mood mood);

enum class Daytime : uint8_t { Morning, Noon, Sunset, Dusk, Night };
enum class Weather : uint8_t { Clear, Cloudy, Misty };

enum class Thing : uint8_t {
    Cloud, Sun, Moon, Star, Bird, Kite, Balloon, Rainbow,
    RoundTree, Pine, Bush, House, Barn, Windmill, Well, Fence, Flower, Mushroom, Rock,
    Sheep, Cow, Duck, Boat, Mailbox, Bucket, Scarecrow, Haystack, Pumpkin, Lamp, Signpost,
    Castle, Crystal, MagicTree, Lantern, Toadstool, Butterfly,
    LilyPad, Koi, Bamboo, StoneLantern, Bridge, CherryTree, Stones, Lotus,
    Stall, Reeds, Basket, Maple, SkyLantern,
    Count
};
const char* thingName(Thing t);

// How many colours, parts and shapes a thing has (for the changes).
struct ThingInfo {
    int colours;     // colour slots that a change may swap (0-3)
    uint32_t parts;  // bits of parts that a change may take away
    bool flips;      // whether facing the other way is a change
};
ThingInfo thingInfo(Thing t);

// The colours a thing of the kind may have in colour slot `slot`: what it
// is given when the scene is made and all that a recolour may choose from.
const std::vector<uint32_t>& naturalColours(Thing t, int slot);

struct Item {
    Thing type = Thing::Rock;
    double x = 0, y = 0;  // where it stands (bottom centre)
    double s = 1;         // size: about 40 s pixels tall for most things
    uint8_t variant = 0;  // its shape among the kind's (0-2)
    Rgb c[3];
    uint32_t parts = ~0u;
    bool flip = false;
    bool hidden = false;
    bool inWater = false;
    bool lit = false;  // its windows lit (after dark)
};

// The bounding box an item may paint into (generous).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box itemBox(const Item& it);

struct Island {
    double x = 0, top = 0, halfWidth = 0, depth = 0;
};

struct Scene {
    Mood mood = Mood::GreenForest;
    SceneKind kind = SceneKind::Farm;
    Daytime time = Daytime::Noon;
    Weather weather = Weather::Clear;
    uint64_t seed = 0;
    double horizon = 200;
    Rgb skyTop, skyBottom, far, mid, near, field, fieldStripe, water;
    std::vector<std::vector<double>> hills;  // per band, far to near: control heights
    // Ground features.
    bool pond = false;
    double pondX = 0, pondY = 0, pondRx = 0, pondRy = 0;
    bool river = false;
    double riverX = 0, riverBend = 0;  // river centre at the bottom, and its sway
    bool street = false;
    double vanishX = 0;  // where a street or orchard rows meet the horizon
    double peakX = 0, peakY = 0;         // castle hill top
    double caveX = 0, caveY = 0, caveR = 0;  // cave mouth
    std::vector<Island> islands;
    std::vector<Item> items;  // drawn in this order
};

// Builds a scene of the kind from the seed: every seed gives another layout.
Scene makeScene(Mood mood, SceneKind kind, uint64_t seed);

// Whether the ground at (x, y) is water (pond or river), grown by `grow` pixels.
bool inWater(const Scene& sc, double x, double y, double grow);

// Draws the scene with `items` (the scene's own or a changed copy) onto the
// context, whose origin is the picture's top-left corner.
void drawScene(cairo_t* cr, const Scene& scene, const std::vector<Item>& items);

// Draws the scene into a surface that holds only the rectangle
// [x, x + w) x [y, y + h) of the picture.
cairo_surface_t* renderRegion(const Scene& scene, const std::vector<Item>& items, int x, int y, int w, int h);

// Another colour for slot k of an item, from the kind's natural colours:
// the one farthest from the current colour among a few drawn at random.
Rgb otherColour(const Item& it, int k, Rng& rng);

// Draws one thing in its own frame ((0, 0) its anchor, one unit s pixels).
void drawThing(cairo_t* cr, const Item& it);

}  // namespace dgl
