/*
 * Builds and paints the generated scenes. makeScene turns a mood, a kind and a seed into a Scene.
 * The kind's fixed Plan gives the horizon range, colour pairs, backdrop, floor, water and a list
 * of recipes. One random stream, chosen from the seed, makes every pick and places the recipes'
 * things by rejection. drawScene paints a Scene with any list of items in layers, taking its
 * backdrop details from a second stream fixed by the seed alone. renderRegion paints one window of
 * that picture onto a new surface.
 */
#include "Scene.h"

#include <algorithm>
#include <cmath>

#include "ArtStyle.h"

namespace dgl {

namespace {

constexpr double kPi = 3.14159265358979323846;

using dgb::art::ellipse;

// Where a recipe's things stand.
enum class Where : uint8_t {
    Sky,     // anywhere above the horizon
    Sun,     // high in the sky (low at sunset)
    Ground,  // anywhere on the ground
    Far,     // on the ground near the horizon
    Mid,     // the middle ground
    Near,    // the foreground
    Water,   // on the pond or the river
    Bank,    // at the water's edge
    Street,  // along the street's two sides
    Rows,    // in orchard rows
    Peak,    // on the hill top
    Cave,    // round the cave mouth
    Island,  // on a floating island
};

// One line of a plan. makeScene asks for between minCount and maxCount of the thing, both
// inclusive, so 0 makes it optional. placeItem sets each one's place by `where` and its scale from
// `size` times the depth there. The shape index is drawn below `variants`, so that must stay at
// least 1.
struct Recipe {
    Thing type;
    int minCount, maxCount;
    double size;  // size at the bottom of the picture
    Where where;
    int variants = 1;  // shapes to choose from
};

// drawBackdrop switches on the backdrop and drawFloor on the floor. An Islands backdrop also makes
// drawFloor paint nothing. CastleHill, Cliff and Islands make makeScene draw the peak, cave or
// islands that the Peak, Cave and Island places need.
enum class Backdrop : uint8_t { Hills, Mountains, ForestLine, CastleHill, Cliff, Islands };
enum class Floor : uint8_t { Stripes, Furrows, Street, Square, Gravel, Rows, Moss };

// A scene kind's fixed choices. makeScene draws the horizon between h0 and h1, the weather from
// the two entries (the same one twice fixes it) and each colour from its pair. pond and river turn
// on the Water and Bank places.
struct Plan {
    double h0, h1;  // horizon range
    Daytime time;
    Weather weathers[2];
    Backdrop backdrop;
    Floor floor;
    bool pond, river;
    uint32_t skyTop[2], skyBottom[2], far[2], mid[2], near[2], field[2], water;
    std::vector<Recipe> recipes;
};

using W = Where;
using T = Thing;

// The plans are indexed by SceneKind's value, so the entries must stay in the enum's order; the
// static_assert checks only their number. The table is built once, on the first call.
const Plan& planOf(SceneKind k) {
    static const Plan plans[] = {
        // Farm
        {190, 240, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Furrows, false, false,
         {0x4FA3E8, 0x62B2F0}, {0xCDEBFA, 0xE0F3FB}, {0x8CC59A, 0x9ACB8A}, {0x7DBA6A, 0x86BE60}, {0x6DB14E, 0x78B84A},
         {0x8BCB55, 0x92C95A}, 0x58A8E0,
         {{T::Sun, 1, 1, 1.0, W::Sun}, {T::Cloud, 2, 4, 1.0, W::Sky, 3}, {T::Bird, 1, 3, 1.0, W::Sky},
          {T::Barn, 1, 1, 1.3, W::Mid}, {T::Windmill, 1, 1, 1.3, W::Far}, {T::Haystack, 1, 2, 1.4, W::Ground},
          {T::Fence, 1, 2, 1.2, W::Ground, 2}, {T::Sheep, 2, 3, 1.5, W::Ground}, {T::Cow, 1, 2, 1.4, W::Ground},
          {T::Scarecrow, 1, 1, 1.4, W::Mid}, {T::Pumpkin, 1, 3, 1.7, W::Near}, {T::Bucket, 1, 2, 1.4, W::Near},
          {T::RoundTree, 1, 2, 1.3, W::Ground, 3}, {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::Flower, 3, 5, 1.4, W::Near, 3},
          {T::Rock, 1, 2, 1.3, W::Ground, 3}, {T::Mailbox, 1, 1, 1.6, W::Near}, {T::Well, 1, 1, 1.5, W::Mid},
          {T::Basket, 1, 2, 1.7, W::Near}, {T::Butterfly, 1, 2, 1.4, W::Near}, {T::Kite, 0, 1, 1.3, W::Sky},
          {T::Rainbow, 0, 1, 1.0, W::Sky}}},
        // VillageStreet
        {235, 270, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Street, false, false,
         {0x5AA0D8, 0x62B2F0}, {0xD8EEF0, 0xE0F3FB}, {0x9ACB8A, 0x8CC59A}, {0x86BE60, 0x7DBA6A}, {0x78B84A, 0x6DB14E},
         {0x92C95A, 0x8BCB55}, 0x58A8E0,
         {{T::Cloud, 2, 3, 1.0, W::Sky, 3}, {T::Bird, 1, 3, 1.0, W::Sky}, {T::Balloon, 1, 1, 1.3, W::Sky},
          {T::House, 4, 6, 1.35, W::Street, 3}, {T::Lamp, 2, 3, 1.5, W::Street}, {T::Mailbox, 1, 2, 1.6, W::Street},
          {T::Signpost, 1, 1, 1.5, W::Street}, {T::RoundTree, 1, 2, 1.3, W::Street, 3}, {T::Bush, 2, 3, 1.2, W::Ground, 3},
          {T::CherryTree, 1, 2, 1.2, W::Street, 2}, {T::Stall, 0, 1, 1.4, W::Street},
          {T::Flower, 3, 5, 1.4, W::Near, 3}, {T::Fence, 1, 2, 1.2, W::Ground, 2}, {T::Bucket, 1, 2, 1.4, W::Near},
          {T::Basket, 1, 2, 1.7, W::Near}, {T::Well, 1, 1, 1.5, W::Ground}, {T::Butterfly, 1, 2, 1.4, W::Near},
          {T::Pumpkin, 1, 2, 1.7, W::Near}, {T::Pine, 1, 2, 1.2, W::Far, 3}, {T::Rock, 1, 2, 1.3, W::Ground, 3},
          {T::Kite, 0, 1, 1.3, W::Sky}}},
        // Orchard
        {180, 220, Daytime::Morning, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Rows, false, false,
         {0x62B2F0, 0x4FA3E8}, {0xE0F3FB, 0xF4F0D8}, {0x9ACB8A, 0x7DB8A0}, {0x86BE60, 0x8AC070}, {0x6DB14E, 0x5EA84E},
         {0x8BCB55, 0x7FC35E}, 0x58A8E0,
         {{T::Sun, 1, 1, 1.0, W::Sun}, {T::Cloud, 2, 3, 1.0, W::Sky, 3}, {T::Bird, 2, 4, 1.0, W::Sky},
          {T::RoundTree, 5, 8, 1.45, W::Rows, 3}, {T::CherryTree, 2, 3, 1.3, W::Rows, 2}, {T::Basket, 2, 3, 1.7, W::Ground},
          {T::Bucket, 1, 2, 1.4, W::Near}, {T::Cow, 0, 1, 1.4, W::Ground}, {T::Well, 0, 1, 1.5, W::Mid},
          {T::Fence, 1, 2, 1.2, W::Near, 2}, {T::Sheep, 1, 2, 1.5, W::Ground}, {T::Haystack, 0, 1, 1.4, W::Mid},
          {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::Flower, 3, 5, 1.4, W::Near, 3}, {T::Butterfly, 1, 2, 1.4, W::Near},
          {T::Scarecrow, 1, 1, 1.4, W::Mid}, {T::Rock, 1, 2, 1.3, W::Ground, 3}, {T::Mushroom, 1, 3, 1.4, W::Near},
          {T::Pumpkin, 1, 2, 1.7, W::Near}, {T::Kite, 0, 1, 1.3, W::Sky}, {T::Barn, 0, 1, 1.2, W::Far},
          {T::House, 0, 1, 1.2, W::Far, 3}}},
        // Riverside
        {170, 210, Daytime::Morning, {Weather::Clear, Weather::Misty}, Backdrop::Mountains, Floor::Stripes, false, true,
         {0x62B2F0, 0x7ABAE8}, {0xF4F0D8, 0xE0F3FB}, {0xA8B8C8, 0x9AB0C4}, {0x7DBA6A, 0x86BE60}, {0x6DB14E, 0x78B84A},
         {0x8BCB55, 0x92C95A}, 0x58A8E0,
         {{T::Sun, 1, 1, 1.0, W::Sun}, {T::Cloud, 2, 4, 1.0, W::Sky, 3}, {T::Bird, 2, 4, 1.0, W::Sky},
          {T::Boat, 1, 2, 1.4, W::Water}, {T::Duck, 2, 3, 1.6, W::Water}, {T::LilyPad, 1, 3, 1.3, W::Water},
          {T::Reeds, 2, 3, 1.5, W::Bank}, {T::Pine, 1, 3, 1.3, W::Ground, 3}, {T::RoundTree, 1, 2, 1.3, W::Ground, 3},
          {T::Maple, 1, 2, 1.3, W::Ground, 2}, {T::Cow, 0, 2, 1.4, W::Ground}, {T::Well, 0, 1, 1.5, W::Mid},
          {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::House, 1, 1, 1.2, W::Far, 3}, {T::Windmill, 0, 1, 1.2, W::Far},
          {T::Fence, 1, 2, 1.2, W::Ground, 2}, {T::Rock, 1, 2, 1.3, W::Bank, 3}, {T::Flower, 3, 5, 1.4, W::Near, 3},
          {T::Sheep, 0, 2, 1.5, W::Ground}, {T::Signpost, 0, 1, 1.5, W::Ground}, {T::Bucket, 0, 1, 1.4, W::Near},
          {T::Kite, 0, 1, 1.3, W::Sky}, {T::Basket, 0, 1, 1.7, W::Near}}},
        // ForestEdge
        {200, 240, Daytime::Noon, {Weather::Clear, Weather::Misty}, Backdrop::ForestLine, Floor::Moss, false, false,
         {0x5AA0D8, 0x4FA3E8}, {0xD8EEF0, 0xCDEBFA}, {0x7DB8A0, 0x8CC59A}, {0x5E9E5A, 0x66A85A}, {0x4E9444, 0x5EA84E},
         {0x7FC35E, 0x86C25A}, 0x58A8E0,
         {{T::Sun, 0, 1, 1.0, W::Sun}, {T::Cloud, 1, 3, 1.0, W::Sky, 3}, {T::Bird, 2, 4, 1.0, W::Sky},
          {T::Pine, 3, 5, 1.4, W::Ground, 3}, {T::RoundTree, 1, 2, 1.3, W::Ground, 3}, {T::Bush, 2, 3, 1.2, W::Ground, 3},
          {T::Maple, 2, 3, 1.3, W::Ground, 2}, {T::Haystack, 0, 1, 1.4, W::Mid}, {T::Pumpkin, 1, 2, 1.7, W::Near},
          {T::Mushroom, 3, 5, 1.5, W::Near}, {T::Rock, 2, 3, 1.4, W::Ground, 3}, {T::Flower, 3, 5, 1.4, W::Near, 3},
          {T::Butterfly, 1, 3, 1.4, W::Near}, {T::Well, 1, 1, 1.5, W::Mid}, {T::Signpost, 1, 1, 1.5, W::Mid},
          {T::Fence, 0, 2, 1.2, W::Ground, 2}, {T::Basket, 1, 1, 1.7, W::Near}, {T::Sheep, 0, 1, 1.5, W::Ground},
          {T::Bucket, 0, 1, 1.4, W::Near}, {T::Balloon, 0, 1, 1.3, W::Sky}}},
        // Market
        {240, 275, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Square, false, false,
         {0x4FA3E8, 0x5AA0D8}, {0xE0F3FB, 0xD8EEF0}, {0x9ACB8A, 0x8CC59A}, {0x86BE60, 0x7DBA6A}, {0x78B84A, 0x6DB14E},
         {0xD8C8A8, 0xD0C0A0}, 0x58A8E0,
         {{T::Cloud, 2, 3, 1.0, W::Sky, 3}, {T::Bird, 1, 3, 1.0, W::Sky}, {T::Balloon, 1, 3, 1.3, W::Sky},
          {T::Kite, 0, 1, 1.3, W::Sky}, {T::Stall, 3, 4, 1.5, W::Ground}, {T::Basket, 2, 4, 1.7, W::Near},
          {T::Bucket, 1, 2, 1.4, W::Near}, {T::Lamp, 2, 3, 1.5, W::Ground}, {T::House, 2, 3, 1.2, W::Far, 3},
          {T::Flower, 2, 4, 1.4, W::Near, 3}, {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::Signpost, 1, 1, 1.5, W::Mid},
          {T::Pumpkin, 2, 3, 1.7, W::Near}, {T::Well, 1, 1, 1.5, W::Mid}, {T::RoundTree, 1, 2, 1.3, W::Far, 3},
          {T::Haystack, 0, 1, 1.4, W::Mid}, {T::Mailbox, 0, 1, 1.6, W::Near}, {T::CherryTree, 0, 1, 1.2, W::Far, 2},
          {T::Cow, 0, 1, 1.4, W::Mid}}},
        // Pond
        {170, 210, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Stripes, true, false,
         {0x62B2F0, 0x4FA3E8}, {0xE0F3FB, 0xCDEBFA}, {0x8CC59A, 0x7DB8A0}, {0x7DBA6A, 0x86BE60}, {0x6DB14E, 0x5EA84E},
         {0x8BCB55, 0x7FC35E}, 0x58A8E0,
         {{T::Sun, 1, 1, 1.0, W::Sun}, {T::Cloud, 2, 4, 1.0, W::Sky, 3}, {T::Bird, 1, 3, 1.0, W::Sky},
          {T::Duck, 2, 4, 1.6, W::Water}, {T::LilyPad, 2, 4, 1.3, W::Water}, {T::Boat, 1, 1, 1.4, W::Water},
          {T::Bridge, 0, 1, 1.0, W::Water}, {T::Reeds, 2, 4, 1.5, W::Bank}, {T::Rock, 1, 2, 1.4, W::Bank, 3},
          {T::RoundTree, 1, 2, 1.3, W::Ground, 3}, {T::CherryTree, 1, 2, 1.3, W::Ground, 2}, {T::Maple, 0, 1, 1.3, W::Ground, 2},
          {T::Pine, 1, 2, 1.3, W::Ground, 3}, {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::Flower, 3, 5, 1.4, W::Near, 3},
          {T::Butterfly, 1, 2, 1.4, W::Near}, {T::Fence, 0, 1, 1.2, W::Ground, 2}, {T::House, 0, 1, 1.2, W::Far, 3},
          {T::Cow, 0, 1, 1.4, W::Ground}, {T::Signpost, 0, 1, 1.5, W::Ground}, {T::Kite, 0, 1, 1.3, W::Sky},
          {T::Rainbow, 0, 1, 1.0, W::Sky}, {T::Basket, 0, 1, 1.7, W::Near}, {T::Mushroom, 1, 2, 1.4, W::Near}}},
        // SunsetMeadow
        {260, 300, Daytime::Sunset, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Stripes, false, false,
         {0x6A5ACD, 0x7B68C8}, {0xFFB070, 0xFFC080}, {0xB08AA0, 0xA890A8}, {0x8A9A60, 0x90A068}, {0x6A9A48, 0x74A04A},
         {0x9ABF55, 0xA0C45A}, 0x58A8E0,
         {{T::Sun, 1, 1, 1.3, W::Sun}, {T::Cloud, 2, 4, 1.0, W::Sky, 3}, {T::Bird, 3, 5, 1.0, W::Sky},
          {T::Kite, 0, 1, 1.3, W::Sky}, {T::Balloon, 0, 1, 1.3, W::Sky}, {T::Haystack, 1, 2, 1.4, W::Ground},
          {T::Sheep, 1, 3, 1.5, W::Ground}, {T::Flower, 4, 7, 1.4, W::Near, 3}, {T::Fence, 1, 2, 1.2, W::Ground, 2},
          {T::RoundTree, 1, 2, 1.3, W::Ground, 3}, {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::Windmill, 1, 1, 1.2, W::Far},
          {T::Maple, 0, 2, 1.3, W::Ground, 2}, {T::Barn, 0, 1, 1.2, W::Mid}, {T::Pumpkin, 1, 2, 1.7, W::Near},
          {T::Rock, 1, 2, 1.4, W::Ground, 3}, {T::Butterfly, 1, 2, 1.4, W::Near}, {T::Scarecrow, 0, 1, 1.4, W::Mid},
          {T::Cow, 0, 1, 1.4, W::Ground}, {T::Mailbox, 0, 1, 1.6, W::Near}, {T::Basket, 0, 1, 1.7, W::Near}}},
        // CastleHill
        {225, 260, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::CastleHill, Floor::Stripes, false, false,
         {0x6A5ACD, 0x5A6ED8}, {0xF8C8DC, 0xE8D0F8}, {0xB49ADC, 0xA6B8E8}, {0x6CC7B0, 0x7AC0C8}, {0x7AC8A8, 0x8AD0A0},
         {0x9ADBA8, 0xA8E0B8}, 0x6AD0E0,
         {{T::Castle, 1, 1, 0.74, W::Peak}, {T::Cloud, 2, 3, 1.0, W::Sky, 3}, {T::Bird, 1, 3, 1.0, W::Sky},
          {T::Rainbow, 0, 1, 1.0, W::Sky}, {T::Balloon, 1, 2, 1.0, W::Sky}, {T::Pine, 2, 3, 1.2, W::Ground, 3},
          {T::MagicTree, 2, 3, 1.3, W::Ground, 2}, {T::Bush, 2, 3, 1.2, W::Ground, 3}, {T::Flower, 5, 8, 1.4, W::Near, 3},
          {T::Fence, 1, 2, 1.2, W::Ground, 2}, {T::Sheep, 1, 2, 1.2, W::Ground}, {T::Signpost, 1, 1, 1.2, W::Mid},
          {T::Lantern, 1, 2, 1.2, W::Ground, 2}, {T::Crystal, 1, 2, 1.3, W::Near}, {T::Mushroom, 2, 4, 1.4, W::Near},
          {T::Butterfly, 1, 3, 1.4, W::Near}, {T::Well, 0, 1, 1.5, W::Mid}, {T::CherryTree, 0, 2, 1.3, W::Ground, 2},
          {T::Kite, 0, 1, 1.3, W::Sky}, {T::Toadstool, 0, 1, 1.2, W::Mid}, {T::Pumpkin, 0, 1, 1.7, W::Near},
          {T::Rock, 0, 2, 1.4, W::Ground, 3}, {T::Basket, 0, 1, 1.7, W::Near}, {T::Bucket, 0, 1, 1.4, W::Near}}},
        // CrystalCave
        {215, 245, Daytime::Dusk, {Weather::Clear, Weather::Clear}, Backdrop::Cliff, Floor::Moss, false, false,
         {0x3A2E6A, 0x46307A}, {0xC890D0, 0xB8A0E0}, {0x9A8AB8, 0x9C88B0}, {0x7A5E8E, 0x6E5A92}, {0x4E8A7A, 0x568E74},
         {0x6AAE8A, 0x72AC84}, 0x6AD0E0,
         {{T::Moon, 0, 1, 1.0, W::Sun}, {T::Star, 3, 6, 1.0, W::Sky}, {T::Crystal, 5, 8, 1.4, W::Cave},
          {T::Rock, 3, 5, 1.3, W::Ground, 3}, {T::Mushroom, 3, 5, 1.4, W::Near}, {T::Lantern, 2, 3, 1.2, W::Ground, 2},
          {T::Toadstool, 0, 1, 1.2, W::Mid}, {T::MagicTree, 1, 2, 1.3, W::Ground, 2}, {T::Bush, 1, 3, 1.2, W::Ground, 3},
          {T::Flower, 2, 4, 1.4, W::Near, 3}, {T::Butterfly, 1, 2, 1.4, W::Near}, {T::Signpost, 0, 1, 1.2, W::Mid},
          {T::Basket, 0, 1, 1.7, W::Near}, {T::Pine, 1, 2, 1.3, W::Ground, 3}, {T::Fence, 1, 2, 1.2, W::Ground, 2},
          {T::Bucket, 0, 1, 1.4, W::Near}, {T::Lamp, 0, 1, 1.5, W::Ground}, {T::Pumpkin, 0, 2, 1.7, W::Near},
          {T::Well, 0, 1, 1.5, W::Mid}, {T::Maple, 0, 1, 1.3, W::Ground, 2}}},
        // MushroomVillage
        {200, 240, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Stripes, false, false,
         {0x5A6ED8, 0x7B68C8}, {0xFAD7C0, 0xF8C8DC}, {0xA6B8E8, 0xC8A0D0}, {0x7AC0C8, 0x6CC7B0}, {0x8AD0A0, 0x7AC8A8},
         {0xA8E0B8, 0x90D4B8}, 0x6AD0E0,
         {{T::Sun, 1, 1, 1.0, W::Sun}, {T::Cloud, 2, 3, 1.0, W::Sky, 3}, {T::Balloon, 0, 1, 1.0, W::Sky},
          {T::Bird, 1, 2, 1.0, W::Sky}, {T::Toadstool, 3, 5, 1.4, W::Ground}, {T::Mushroom, 4, 7, 1.4, W::Ground}, {T::Fence, 2, 3, 1.2, W::Ground, 2},
          {T::Lantern, 1, 3, 1.2, W::Ground, 2}, {T::Flower, 4, 7, 1.4, W::Near, 3}, {T::Bush, 2, 3, 1.2, W::Ground, 3},
          {T::MagicTree, 1, 2, 1.3, W::Far, 2}, {T::Pumpkin, 1, 2, 1.3, W::Near}, {T::Basket, 1, 2, 1.4, W::Near},
          {T::Bucket, 0, 1, 1.4, W::Near}, {T::Signpost, 1, 1, 1.5, W::Mid}, {T::Butterfly, 1, 3, 1.4, W::Near},
          {T::House, 0, 1, 1.2, W::Far, 3}, {T::Well, 0, 1, 1.5, W::Mid}, {T::Rock, 0, 2, 1.4, W::Ground, 3},
          {T::Kite, 0, 1, 1.3, W::Sky}, {T::Sheep, 0, 1, 1.5, W::Ground}, {T::Rainbow, 0, 1, 1.0, W::Sky},
          {T::CherryTree, 0, 1, 1.3, W::Ground, 2}}},
        // StarryNight
        {255, 290, Daytime::Night, {Weather::Clear, Weather::Clear}, Backdrop::Hills, Floor::Stripes, false, false,
         {0x141A46, 0x1A1E50}, {0x4A4A8A, 0x5A4A88}, {0x3A3A6A, 0x40406E}, {0x2E4A5A, 0x344E5E}, {0x2E5A4A, 0x305E50},
         {0x4A7A6A, 0x4E7E62}, 0x3A5A8A,
         {{T::Moon, 1, 1, 1.1, W::Sun}, {T::Star, 8, 13, 1.0, W::Sky}, {T::SkyLantern, 0, 2, 1.0, W::Sky},
          {T::House, 2, 3, 1.3, W::Ground, 3}, {T::Lantern, 2, 4, 1.2, W::Ground, 2}, {T::Lamp, 1, 2, 1.2, W::Ground},
          {T::Pine, 2, 4, 1.3, W::Ground, 3}, {T::MagicTree, 1, 2, 1.3, W::Ground, 2}, {T::Bush, 2, 3, 1.2, W::Ground, 3},
          {T::Sheep, 1, 2, 1.2, W::Ground}, {T::Fence, 1, 2, 1.2, W::Ground, 2}, {T::Crystal, 1, 3, 1.3, W::Near},
          {T::Flower, 2, 4, 1.4, W::Near, 3}, {T::Rock, 1, 2, 1.3, W::Ground, 3}, {T::Well, 1, 1, 1.5, W::Mid},
          {T::Toadstool, 0, 1, 1.2, W::Mid}, {T::Mushroom, 1, 2, 1.4, W::Near}, {T::Basket, 1, 1, 1.7, W::Near},
          {T::Signpost, 1, 1, 1.5, W::Mid}, {T::Windmill, 0, 1, 1.2, W::Far}, {T::Pumpkin, 1, 2, 1.7, W::Near}}},
        // FloatingIslands
        {560, 590, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Islands, Floor::Stripes, false, false,
         {0x5A6ED8, 0x6A5ACD}, {0xFAD7C0, 0xE8D0F8}, {0xC8B8E8, 0xB8C8E8}, {0x9ADBA8, 0x8AD0A0}, {0x8AD0A0, 0x7AC8A8},
         {0xE8E0F8, 0xF0E8F8}, 0x6AD0E0,
         {{T::Sun, 1, 1, 1.0, W::Sun}, {T::Cloud, 3, 5, 1.1, W::Sky, 3}, {T::Bird, 2, 3, 1.0, W::Sky},
          {T::Balloon, 2, 3, 1.0, W::Sky}, {T::Rainbow, 0, 1, 1.0, W::Sky}, {T::Castle, 0, 1, 0.55, W::Island},
          {T::MagicTree, 2, 3, 0.75, W::Island, 2}, {T::Pine, 1, 3, 0.7, W::Island, 3}, {T::House, 1, 2, 0.7, W::Island, 3},
          {T::Crystal, 2, 3, 0.9, W::Island}, {T::Mushroom, 2, 3, 0.9, W::Island}, {T::Flower, 3, 5, 0.9, W::Island, 3},
          {T::Bush, 1, 3, 0.8, W::Island, 3}, {T::Lantern, 1, 2, 0.8, W::Island, 2}, {T::Sheep, 0, 1, 0.8, W::Island},
          {T::Kite, 0, 1, 1.0, W::Sky}, {T::Fence, 1, 2, 0.8, W::Island, 2}, {T::Rock, 1, 2, 0.9, W::Island, 3},
          {T::Toadstool, 0, 1, 0.8, W::Island}, {T::Butterfly, 1, 2, 1.0, W::Island}, {T::Well, 0, 1, 1.0, W::Island},
          {T::Windmill, 0, 1, 0.8, W::Island}, {T::Pumpkin, 0, 1, 1.2, W::Island}}},
        // LanternFestival
        {245, 280, Daytime::Dusk, {Weather::Clear, Weather::Clear}, Backdrop::Hills, Floor::Square, true, false,
         {0x2A2A6A, 0x33307A}, {0xE8A0A8, 0xF0B090}, {0x6A5A8A, 0x705C90}, {0x4A6A7A, 0x506E78}, {0x4A7A6A, 0x4E7E62},
         {0xB8A890, 0xB0A088}, 0x4A7AAA,
         {{T::Moon, 0, 1, 1.0, W::Sun}, {T::Star, 3, 5, 1.0, W::Sky}, {T::SkyLantern, 4, 6, 1.0, W::Sky},
          {T::Lantern, 4, 6, 1.3, W::Ground, 2}, {T::Stall, 2, 3, 1.4, W::Ground}, {T::House, 1, 2, 1.2, W::Far, 3},
          {T::MagicTree, 1, 2, 1.3, W::Ground, 2}, {T::Bush, 1, 3, 1.2, W::Ground, 3}, {T::Flower, 2, 4, 1.4, W::Near, 3},
          {T::Basket, 1, 2, 1.4, W::Near}, {T::Boat, 0, 1, 1.2, W::Water}, {T::Duck, 0, 2, 1.3, W::Water},
          {T::LilyPad, 1, 3, 1.3, W::Water}, {T::Lamp, 0, 1, 1.5, W::Ground}, {T::Rock, 1, 1, 1.4, W::Ground, 3},
          {T::Bridge, 0, 1, 1.0, W::Water}, {T::CherryTree, 1, 1, 1.3, W::Ground, 2}, {T::Signpost, 1, 1, 1.5, W::Mid},
          {T::Pumpkin, 1, 2, 1.7, W::Near}, {T::Mushroom, 1, 2, 1.4, W::Near}, {T::Bucket, 0, 1, 1.4, W::Near},
          {T::Reeds, 0, 2, 1.5, W::Bank}}},
        // KoiGarden
        {170, 200, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Moss, true, false,
         {0xDCEBF2, 0xE8E0F0}, {0xF4FAF8, 0xFDF1F4}, {0xC8D4D8, 0xD4CCDC}, {0xAEC8B4, 0xB0C4BC}, {0x9CBFA8, 0xA8C4B4},
         {0xB8D6A0, 0xAED2A8}, 0x8CC4D4,
         {{T::Sun, 1, 1, 0.9, W::Sun}, {T::Cloud, 1, 2, 1.0, W::Sky, 3}, {T::Bird, 1, 2, 0.9, W::Sky},
          {T::Koi, 5, 7, 1.4, W::Water}, {T::LilyPad, 4, 6, 1.3, W::Water}, {T::Lotus, 2, 3, 1.4, W::Water},
          {T::Bridge, 0, 1, 1.1, W::Water}, {T::StoneLantern, 1, 2, 1.2, W::Bank}, {T::Stones, 2, 3, 1.3, W::Bank},
          {T::Rock, 1, 2, 1.3, W::Bank, 3}, {T::Pine, 1, 1, 1.1, W::Ground, 3}, {T::Bush, 2, 3, 1.2, W::Ground, 3},
          {T::Flower, 3, 5, 1.4, W::Near, 3}, {T::Butterfly, 1, 2, 1.4, W::Near}}},
        // BambooGrove
        {180, 215, Daytime::Morning, {Weather::Misty, Weather::Misty}, Backdrop::Mountains, Floor::Moss, false, false,
         {0xDCEBF2, 0xE8F0E8}, {0xF4FAF8, 0xF8FAF0}, {0xB8C8C8, 0xC4D0CC}, {0xA0C0A0, 0xA8C4A8}, {0x8CB890, 0x94BC98},
         {0xAED2A0, 0xB4D4A4}, 0x8CC4D4,
         {{T::Bird, 2, 3, 0.9, W::Sky}, {T::Cloud, 1, 2, 1.0, W::Sky, 3}, {T::Bamboo, 6, 9, 1.35, W::Ground},
          {T::StoneLantern, 1, 2, 1.3, W::Mid}, {T::Stones, 3, 4, 1.3, W::Ground}, {T::Rock, 2, 3, 1.3, W::Ground, 3},
          {T::Bush, 2, 3, 1.2, W::Ground, 3}, {T::Flower, 2, 4, 1.4, W::Near, 3}, {T::Butterfly, 1, 2, 1.4, W::Near},
          {T::Mushroom, 1, 3, 1.4, W::Near}, {T::Basket, 0, 1, 1.4, W::Near}, {T::Sun, 1, 1, 0.9, W::Sun},
          {T::Pine, 1, 2, 1.2, W::Far, 3}, {T::Maple, 0, 1, 1.2, W::Far, 2}, {T::Lantern, 1, 1, 1.2, W::Near, 2}}},
        // CherryGarden
        {175, 205, Daytime::Noon, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Moss, true, false,
         {0xE8E0F0, 0xDCEBF2}, {0xFDF1F4, 0xFFF4E6}, {0xD4CCDC, 0xC8D4D8}, {0xB0C4BC, 0xAEC8B4}, {0xA8C4B4, 0x9CBFA8},
         {0xAED2A8, 0xB8D6A0}, 0x8CC4D4,
         {{T::Sun, 1, 1, 0.9, W::Sun}, {T::Cloud, 1, 2, 1.0, W::Sky, 3}, {T::Bird, 1, 2, 0.9, W::Sky},
          {T::CherryTree, 3, 5, 1.3, W::Ground, 2}, {T::Bridge, 1, 1, 1.1, W::Water}, {T::LilyPad, 2, 4, 1.3, W::Water},
          {T::Koi, 2, 3, 1.4, W::Water}, {T::StoneLantern, 1, 1, 1.2, W::Bank}, {T::Stones, 2, 3, 1.3, W::Bank},
          {T::Flower, 3, 5, 1.4, W::Near, 3}, {T::Butterfly, 2, 3, 1.4, W::Near}, {T::Bush, 1, 2, 1.2, W::Ground, 3},
          {T::Rock, 1, 2, 1.3, W::Ground, 3}}},
        // GravelGarden
        {170, 200, Daytime::Noon, {Weather::Clear, Weather::Clear}, Backdrop::Hills, Floor::Gravel, false, false,
         {0xDCEBF2, 0xF6D9C4}, {0xF4FAF8, 0xFFF4E6}, {0xC4D8CC, 0xC8D4D8}, {0xA8C4B4, 0xAEC8B4}, {0x94B8A0, 0x9CBFA8},
         {0xE8E0CC, 0xE4DCC8}, 0x8CC4D4,
         {{T::Sun, 1, 1, 0.9, W::Sun}, {T::Cloud, 1, 2, 1.0, W::Sky, 3}, {T::Bird, 1, 2, 0.9, W::Sky},
          {T::Rock, 4, 6, 1.5, W::Ground, 3}, {T::Stones, 2, 4, 1.3, W::Ground}, {T::Pine, 1, 2, 1.2, W::Far, 3},
          {T::Bush, 2, 3, 1.2, W::Ground, 3}, {T::StoneLantern, 1, 2, 1.3, W::Ground}, {T::Bamboo, 0, 1, 1.2, W::Far},
          {T::Maple, 0, 1, 1.2, W::Far, 2}, {T::Flower, 2, 3, 1.4, W::Near, 3}, {T::Mushroom, 0, 2, 1.4, W::Near}}},
        // MoonGarden
        {185, 215, Daytime::Night, {Weather::Clear, Weather::Clear}, Backdrop::Mountains, Floor::Moss, true, false,
         {0x141A46, 0x1A2050}, {0x4A5A8A, 0x505A90}, {0x3A4A6A, 0x404C70}, {0x344E5E, 0x2E4A5A}, {0x305E50, 0x2E5A4A},
         {0x4E7E62, 0x4A7A6A}, 0x3A5A8A,
         {{T::Moon, 1, 1, 1.1, W::Sun}, {T::Star, 5, 9, 1.0, W::Sky}, {T::StoneLantern, 2, 3, 1.3, W::Bank},
          {T::Lotus, 2, 4, 1.4, W::Water}, {T::LilyPad, 3, 5, 1.3, W::Water}, {T::Koi, 1, 3, 1.4, W::Water},
          {T::Pine, 1, 2, 1.2, W::Ground, 3}, {T::Bamboo, 1, 2, 1.2, W::Ground}, {T::Rock, 2, 3, 1.3, W::Bank, 3},
          {T::Bridge, 0, 1, 1.1, W::Water}, {T::Stones, 1, 2, 1.3, W::Ground}, {T::Flower, 1, 3, 1.4, W::Near, 3}}},
        // MapleGarden
        {175, 205, Daytime::Sunset, {Weather::Clear, Weather::Cloudy}, Backdrop::Hills, Floor::Moss, true, false,
         {0xF6D9C4, 0xE8C8B0}, {0xFFF4E6, 0xFFEAD0}, {0xD4C4B8, 0xD0C8C0}, {0xB8B894, 0xBCB498}, {0xA0A878, 0x9CA880},
         {0xC8C890, 0xC0C890}, 0x8CC4D4,
         {{T::Sun, 1, 1, 0.9, W::Sun}, {T::Cloud, 1, 2, 1.0, W::Sky, 3}, {T::Bird, 1, 3, 0.9, W::Sky},
          {T::Maple, 3, 5, 1.3, W::Ground, 2}, {T::Bridge, 0, 1, 1.1, W::Water}, {T::Koi, 2, 3, 1.4, W::Water},
          {T::LilyPad, 2, 3, 1.3, W::Water}, {T::Stones, 2, 3, 1.3, W::Bank}, {T::StoneLantern, 1, 2, 1.2, W::Bank},
          {T::Rock, 1, 2, 1.3, W::Ground, 3}, {T::Bush, 1, 2, 1.2, W::Ground, 3}, {T::Basket, 0, 1, 1.4, W::Near},
          {T::Mushroom, 1, 2, 1.4, W::Near}}},
        // LotusPond
        {165, 195, Daytime::Morning, {Weather::Clear, Weather::Misty}, Backdrop::Hills, Floor::Moss, true, false,
         {0xF6D9C4, 0xDCEBF2}, {0xFFF4E6, 0xF4FAF8}, {0xC8D4D8, 0xC4D8CC}, {0xAEC8B4, 0xA8C4B4}, {0x9CBFA8, 0x94B8A0},
         {0xB8D6A0, 0xAED2A8}, 0x8CC4D4,
         {{T::Sun, 1, 1, 0.9, W::Sun}, {T::Cloud, 1, 3, 1.0, W::Sky, 3}, {T::Bird, 1, 2, 0.9, W::Sky},
          {T::Lotus, 5, 7, 1.4, W::Water}, {T::LilyPad, 5, 8, 1.3, W::Water}, {T::Koi, 2, 3, 1.4, W::Water},
          {T::Duck, 1, 2, 1.3, W::Water}, {T::Reeds, 2, 4, 1.3, W::Bank}, {T::Bamboo, 0, 1, 1.2, W::Ground},
          {T::Stones, 1, 2, 1.3, W::Bank}, {T::Butterfly, 1, 2, 1.4, W::Near}, {T::Flower, 1, 3, 1.4, W::Near, 3}}},
        // MistyBridge
        {180, 210, Daytime::Morning, {Weather::Misty, Weather::Misty}, Backdrop::Mountains, Floor::Moss, true, false,
         {0xE0E8EC, 0xE8E8F0}, {0xF8F8F4, 0xF4F6F8}, {0xB4C0C8, 0xBCC4CC}, {0xA0B4A8, 0xA8B8AC}, {0x90AC98, 0x98B0A0},
         {0xB0CCA0, 0xA8C8A4}, 0x9CC0CC,
         {{T::Sun, 1, 1, 0.9, W::Sun}, {T::Cloud, 1, 3, 1.0, W::Sky, 3}, {T::Bird, 2, 3, 0.9, W::Sky},
          {T::Bridge, 1, 1, 1.15, W::Water}, {T::Pine, 2, 4, 1.2, W::Ground, 3}, {T::Rock, 3, 4, 1.3, W::Bank, 3},
          {T::StoneLantern, 1, 1, 1.2, W::Bank}, {T::Koi, 2, 3, 1.4, W::Water}, {T::LilyPad, 2, 3, 1.3, W::Water},
          {T::Bamboo, 1, 2, 1.2, W::Ground}, {T::CherryTree, 0, 1, 1.2, W::Ground, 2}, {T::Stones, 1, 2, 1.3, W::Bank}}},
    };
    static_assert(sizeof plans / sizeof plans[0] == static_cast<size_t>(SceneKind::Count));
    return plans[static_cast<int>(k)];
}

// Each colour pair gives one of its two entries by an index from rng.below(2). Every call takes a
// draw, so the order of picks in makeScene fixes the scene for a seed.
Rgb pick(Rng& rng, const uint32_t (&two)[2]) { return rgb(two[rng.below(2)]); }

// Two boxes clash when their overlap is larger than `allowed` times the smaller box's area; boxes
// that only touch or lie apart never clash. Example: a 100×100 box and a 20×20 one sharing a 10×20
// strip overlap by 200 against 0.18 × 400 = 72, a clash. At a 5×5 corner (25) they do not clash.
bool boxesClash(const Box& a, const Box& b, double allowed) {
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (w <= 0 || h <= 0) return false;
    double smaller = std::min((a.x1 - a.x0) * (a.y1 - a.y0), (b.x1 - b.x0) * (b.y1 - b.y0));
    return w * h > allowed * smaller;
}

// Colours for a new item: each slot from the kind's natural colours.
void colour(Item& it, Rng& rng) {
    // Three colour slots, each from the thing's natural colours for that slot. A slot with no
    // natural colours gets a fixed grey and takes no random draw.
    for (int k = 0; k < 3; ++k) {
        const auto& p = naturalColours(it.type, k);
        it.c[k] = p.empty() ? Rgb{0.6, 0.6, 0.62} : rgb(p[rng.below(static_cast<int>(p.size()))]);
    }
}

// The street's half width at a depth t (0 at the horizon, 1 at the bottom).
double streetHalf(double t) { return 6 + 120 * t; }

// The river's centre and half width at height y.
void riverAt(const Scene& sc, double y, double& cx, double& half) {
    // t is the depth fraction, 0 at the horizon and 1 at the picture's bottom; points above the
    // horizon clamp to 0.
    double t = std::clamp((y - sc.horizon) / (kHeight - sc.horizon), 0.0, 1.0);
    // The bend is a sine over depth that grows with t. The next line pulls the centre toward
    // vanishX in proportion to t, so at the horizon the river sits at the vanishing point, 4 wide
    // each side. At the bottom its half width is 99.
    cx = sc.riverX + sc.riverBend * std::sin(t * 4.2 + 0.6) * (0.3 + t);
    cx = sc.vanishX + (cx - sc.vanishX) * t;
    half = 4 + 95 * t;
}

// Scale for things at height y: 0.3 at the horizon, rising linearly to 1.2 at the bottom, e.g.
// 0.75 halfway down; above the horizon it stays 0.3.
double depthAt(const Scene& sc, double y) { return 0.3 + 0.9 * std::clamp((y - sc.horizon) / (kHeight - sc.horizon), 0.0, 1.0); }

// Sets a new item's x, y and scale s, and inWater for the Water place, from the recipe's place.
// Returns false when the scene has no such place (Water or Bank without pond or river, Island
// without islands); makeScene then gives up that item without more tries. Peak and Island return
// early with their own scale; every other place falls through to the shared x, depth and scale
// steps below.
bool placeItem(const Scene& sc, const Recipe& r, Rng& rng, Item& it) {
    const double span = kHeight - sc.horizon;
    // top keeps ground things at least 10 below the horizon.
    const double top = sc.horizon + 10;
    double depth = 1;
    switch (r.where) {
    case Where::Sky:
        it.x = rng.range(30, kWidth - 30);
        // Sky things go from 50 down to the lower of horizon−30 and 420, but that limit is never
        // less than 80. With a horizon of 190 that is 50–160, with a horizon of 560 or more it is
        // 50–420, and a very low horizon still leaves 50–80.
        it.y = rng.range(50, std::max(80.0, std::min(sc.horizon - 30, 420.0)));
        depth = rng.range(0.8, 1.15);
        break;
    case Where::Sun:
        it.x = rng.range(60, kWidth - 60);
        // At sunset the sun sits 12 to 40 above the horizon. Any other thing at this place goes
        // from 80 down to the lower of 150 and horizon−50, at depth 1 and, below, with no random
        // scale.
        it.y = sc.time == Daytime::Sunset && it.type == Thing::Sun ? sc.horizon - rng.range(12, 40)
                                                                   : rng.range(80, std::min(150.0, sc.horizon - 50));
        depth = 1;
        break;
    // Far, Mid and Near split the ground by depth fraction: up to 0.25, 0.25–0.62 and 0.58–1, so
    // Mid and Near overlap a little. Their x is drawn below.
    case Where::Ground: it.y = rng.range(top + 6, kHeight - 6); break;
    case Where::Far: it.y = rng.range(top, sc.horizon + span * 0.25); break;
    case Where::Mid: it.y = rng.range(sc.horizon + span * 0.25, sc.horizon + span * 0.62); break;
    case Where::Near: it.y = rng.range(sc.horizon + span * 0.58, kHeight - 6); break;
    case Where::Water:
        if (sc.pond) {
            // The square root of a uniform draw spreads things evenly over the ellipse's area
            // instead of bunching them at the centre. The 0.78 factor keeps them in the inner part
            // of the pond.
            double a = rng.range(0, 2 * kPi), rr = std::sqrt(rng.uniform()) * 0.78;
            it.x = sc.pondX + std::cos(a) * sc.pondRx * rr;
            it.y = sc.pondY + std::sin(a) * sc.pondRy * rr;
        } else if (sc.river) {
            // On a river, water things stay in the lower 70% of the ground and within 60% of the
            // half width either side of the centre at that height.
            it.y = rng.range(sc.horizon + span * 0.3, kHeight - 10);
            double cx, half;
            riverAt(sc, it.y, cx, half);
            it.x = cx + rng.range(-0.6, 0.6) * half;
        } else {
            return false;
        }
        it.inWater = true;
        break;
    case Where::Bank:
        if (sc.pond) {
            // Bank things stand on a ring just outside the pond, at 1.04 to 1.2 times its radii,
            // moved 6 down.
            double a = rng.range(-kPi, kPi), rr = rng.range(1.04, 1.2);
            it.x = sc.pondX + std::cos(a) * sc.pondRx * rr;
            it.y = sc.pondY + std::sin(a) * sc.pondRy * rr + 6;
        } else if (sc.river) {
            it.y = rng.range(top + 20, kHeight - 6);
            double cx, half;
            riverAt(sc, it.y, cx, half);
            // Either bank of the river, 6 to 24 past its edge, with that gap shrinking by depth
            // toward the horizon.
            it.x = cx + (rng.chance(0.5) ? 1 : -1) * (half + rng.range(6, 24) * depthAt(sc, it.y));
        } else {
            return false;
        }
        break;
    case Where::Street: {
        // Street things stand at a depth fraction of 0.1 to 0.95 on a random side. They are kept
        // clear of the street's half width there, plus a margin of 8 + half·size scaled by depth
        // (half is 44 for houses, 14 otherwise), plus up to 20·t more.
        double t = rng.range(0.1, 0.95);
        it.y = sc.horizon + t * span;
        double side = rng.chance(0.5) ? 1 : -1;
        const double half = r.type == Thing::House ? 44 : 14;
        it.x = sc.vanishX + side * (streetHalf(t) + (8 + half * r.size) * depthAt(sc, it.y) + rng.range(0, 20) * t);
        break;
    }
    case Where::Rows: {
        // Orchard rows sit at five fixed depth fractions and seven columns (−3 to 3), with the
        // column spacing widening by t for perspective. Example: column −3 on the 0.9 row lands at
        // (−285 + 47) × 0.9 × 1.15 ≈ −246 from vanishX, give or take 6.
        static const double rows[] = {0.1, 0.22, 0.38, 0.6, 0.9};
        double t = rows[rng.below(5)];
        int col = rng.below(7) - 3;
        it.y = sc.horizon + t * span + rng.range(-3, 3);
        it.x = sc.vanishX + (col * 95 + 47) * t * 1.15 + rng.range(-6, 6);
        break;
    }
    case Where::Peak:
        // The castle stands on the hill top at its recipe size, with no depth or random scale.
        it.x = sc.peakX;
        it.y = sc.peakY + 6;
        it.s = r.size;
        return true;
    case Where::Cave:
        it.x = sc.caveX + (rng.chance(0.5) ? 1 : -1) * rng.range(sc.caveR * 0.5, sc.caveR * 1.8);
        it.y = sc.caveY + rng.range(4, 90);
        break;
    case Where::Island: {
        if (sc.islands.empty()) return false;
        const Island& is = sc.islands[rng.below(static_cast<int>(sc.islands.size()))];
        // Island things stand just on a random island's top, within 72% of its half width, and are
        // scaled by that island's depth rather than by their height.
        it.x = is.x + rng.range(-0.72, 0.72) * is.halfWidth;
        it.y = is.top + rng.range(1, 5);
        depth = is.depth;
        it.s = r.size * depth * rng.range(0.85, 1.15);
        return true;
    }
    }
    // Ground, Far, Mid and Near take a random x here; the other ground places set x above. Every
    // non-sky place then takes its depth from y.
    if (r.where != Where::Sky && r.where != Where::Sun) {
        if (r.where != Where::Water && r.where != Where::Bank && r.where != Where::Street && r.where != Where::Rows &&
            r.where != Where::Cave)
            it.x = rng.range(15, kWidth - 15);
        depth = depthAt(sc, it.y);
    }
    // The sun or moon keeps its size exactly, while everything else varies by ±18%. Sky depth is
    // 0.8–1.15, drawn above.
    it.s = r.size * depth * (r.where == Where::Sun ? 1 : rng.range(0.82, 1.18));
    return true;
}

}  // namespace

// Converts 0xRRGGBB to channels in 0–1; bits above the low 24 are ignored.
Rgb rgb(uint32_t hex) { return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0}; }

// The inverse of rgb for colours on the 1/255 grid: each channel is clamped to 0–1 and rounded to
// the nearest of 256 steps.
uint32_t hexOf(Rgb c) {
    auto ch = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// Linear blend: t = 0 gives a, t = 1 gives b.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Factors up to 1 darken by scaling; factors above 1 blend toward white by f − 1. So 0.72 gives a
// darker outline and 1.4 goes 40% of the way to white.
Rgb shade(Rgb c, double f) {
    if (f <= 1) return {c.r * f, c.g * f, c.b * f};
    double t = f - 1;
    return mix(c, {1, 1, 1}, t);
}

// Names are in SceneKind order, like planOf's table; the assert checks only the count.
const char* sceneKindName(SceneKind k) {
    static const char* const names[] = {"farm",          "village street",   "orchard",     "riverside",
                                        "forest edge",   "market",           "pond",        "meadow at sunset",
                                        "castle hill",   "crystal cave",     "mushroom village", "starry night",
                                        "floating islands", "lantern festival", "koi garden", "bamboo grove",
                                        "cherry garden", "gravel garden",    "moon garden", "maple garden",
                                        "lotus pond",    "misty bridge"};
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(SceneKind::Count));
    return names[static_cast<int>(k)];
}

// The scene kinds a mood may use; a mood not listed gives none.
std::vector<SceneKind> sceneKinds(Mood mood) {
    using K = SceneKind;
    switch (mood) {
    case Mood::GreenForest:
        return {K::Farm, K::VillageStreet, K::Orchard, K::Riverside, K::ForestEdge, K::Market, K::Pond, K::SunsetMeadow};
    case Mood::FantasyValley:
        return {K::CastleHill, K::CrystalCave, K::MushroomVillage, K::StarryNight, K::FloatingIslands, K::LanternFestival};
    case Mood::Zen:
        return {K::KoiGarden, K::BambooGrove, K::CherryGarden, K::GravelGarden,
                K::MoonGarden, K::MapleGarden, K::LotusPond, K::MistyBridge};
    }
    return {};
}

// Whether a point is on the pond or the river, with the water grown by `grow` in every direction
// (a negative value shrinks it). makeScene uses −6 to keep water things inside and +4 to keep
// ground things off. The river counts only below the horizon.
bool inWater(const Scene& sc, double x, double y, double grow) {
    if (sc.pond) {
        double dx = (x - sc.pondX) / (sc.pondRx + grow), dy = (y - sc.pondY) / (sc.pondRy + grow);
        if (dx * dx + dy * dy < 1) return true;
    }
    if (sc.river && y > sc.horizon) {
        double cx, half;
        riverAt(sc, y, cx, half);
        if (std::abs(x - cx) < half + grow) return true;
    }
    return false;
}

// Every choice comes from one stream, seeded by seed and kind and taken in a fixed order. Adding,
// removing or reordering any draw here, in pick, colour or placeItem changes every scene for the
// same seed. The plan's flags decide which extra draws (pond, river, peak, cave, islands) happen.
Scene makeScene(Mood mood, SceneKind kind, uint64_t seed) {
    const Plan& plan = planOf(kind);
    Scene sc;
    sc.mood = mood;
    sc.kind = kind;
    sc.seed = seed;
    Rng rng(seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(kind) * 7919 + 1);
    sc.time = plan.time;
    sc.weather = plan.weathers[rng.below(2)];
    sc.horizon = rng.range(plan.h0, plan.h1);
    sc.skyTop = pick(rng, plan.skyTop);
    sc.skyBottom = pick(rng, plan.skyBottom);
    // Cloudy skies move their top colour 35% toward a grey.
    if (sc.weather == Weather::Cloudy) sc.skyTop = mix(sc.skyTop, rgb(0xB8C4D0), 0.35);
    sc.far = pick(rng, plan.far);
    sc.mid = pick(rng, plan.mid);
    sc.near = pick(rng, plan.near);
    sc.field = pick(rng, plan.field);
    // The stripe colour is the field shaded to 92%, used by the Stripes and Rows floors.
    sc.fieldStripe = shade(sc.field, 0.92);
    sc.water = rgb(plan.water);
    // The vanishing point's x lies in the middle 40% of the width. Streets, orchard rows, the
    // river and furrows all converge on it.
    sc.vanishX = rng.range(kWidth * 0.3, kWidth * 0.7);
    // Three bands of seven heights each, band 0 highest. Band b sits at horizon − (2 − b)·18 +
    // b·10 less 0–34, i.e. from horizon−36, horizon−8 and horizon+20. hillBand and the mountain
    // outline read these, and Mountains needs all seven of band 0.
    for (int band = 0; band < 3; ++band) {
        std::vector<double> h;
        for (int i = 0; i < 7; ++i) h.push_back(sc.horizon - (2 - band) * 18 - rng.range(0, 34) + band * 10);
        sc.hills.push_back(h);
    }
    const double span = kHeight - sc.horizon;
    if (plan.pond) {
        const bool zen = mood == Mood::Zen;
        sc.pond = true;
        // Zen ponds are larger and lower, filling most of the ground.
        sc.pondRx = zen ? rng.range(200, 250) : rng.range(120, 170);
        sc.pondRy = zen ? rng.range(110, 140) : rng.range(55, 80);
        sc.pondX = rng.range(kWidth * 0.35, kWidth * 0.65);
        sc.pondY = sc.horizon + span * (zen ? rng.range(0.5, 0.6) : rng.range(0.42, 0.6));
    }
    if (plan.river) {
        sc.river = true;
        sc.riverX = rng.range(kWidth * 0.3, kWidth * 0.7);
        // The bend's size is 40–90, in either direction.
        sc.riverBend = rng.range(40, 90) * (rng.chance(0.5) ? 1 : -1);
    }
    sc.street = plan.floor == Floor::Street;
    if (plan.backdrop == Backdrop::CastleHill) {
        sc.peakX = rng.range(kWidth * 0.35, kWidth * 0.65);
        // The peak stands 60–90 above the horizon; the Peak place and drawBackdrop's castle hill
        // both use it.
        sc.peakY = sc.horizon - rng.range(60, 90);
    }
    if (plan.backdrop == Backdrop::Cliff) {
        sc.caveX = rng.range(kWidth * 0.3, kWidth * 0.7);
        // The cave's mouth is centred 14 below the horizon, with a radius of 48–62.
        sc.caveY = sc.horizon + 14;
        sc.caveR = rng.range(48, 62);
    }
    if (plan.backdrop == Backdrop::Islands) {
        // Three or four islands, far ones smaller and higher.
        int n = 4 + rng.below(2);
        for (int i = 0; i < n; ++i) {
            Island is;
            // Depth rises evenly from 0.65 for the first island to 1.25 for the last, and width
            // follows it; dividing by n − 1 needs at least two islands. Tops spread from 170 to
            // 510 (±10), and islands alternate left and right of centre.
            is.depth = 0.65 + 0.6 * i / (n - 1);
            is.halfWidth = rng.range(100, 130) * is.depth;
            is.top = 170 + i * (340.0 / (n - 1)) + rng.range(-10, 10);
            is.x = (i % 2 ? rng.range(0.6, 0.75) : rng.range(0.25, 0.4)) * kWidth;
            sc.islands.push_back(is);
        }
    }

    // Things, placed by rejection so they overlap only a little.
    std::vector<Item> sky, ground;
    std::vector<Box> taken;
    for (const Recipe& r : plan.recipes) {
        // The count is uniform from minCount to maxCount inclusive; cloudy weather adds two
        // clouds.
        int count = r.minCount + rng.below(r.maxCount - r.minCount + 1);
        if (r.where == Where::Sky && r.type == Thing::Cloud && sc.weather == Weather::Cloudy) count += 2;
        for (int n = 0; n < count; ++n) {
            // Up to 40 tries per item. When all of them fail the item is left out, so a scene can
            // hold fewer things than its recipe's count.
            for (int attempt = 0; attempt < 40; ++attempt) {
                Item it;
                it.type = r.type;
                it.variant = static_cast<uint8_t>(rng.below(r.variants));
                // A place the scene lacks ends this item's tries at once.
                if (!placeItem(sc, r, rng, it)) break;
                it.flip = rng.chance(0.5);
                // Things are drawn lit at dusk and at night.
                it.lit = sc.time == Daytime::Night || sc.time == Daytime::Dusk;
                colour(it, rng);
                Box b = itemBox(it);
                // Boxes may run 10 past either side and 4 past the bottom, but not above the top.
                if (b.x0 < -10 || b.x1 > kWidth + 10 || b.y0 < 0 || b.y1 > kHeight + 4) continue;
                const bool skyThing = r.where == Where::Sky || r.where == Where::Sun;
                // Sky things other than the sun must end at least 4 above the horizon, except with
                // the Islands backdrop.
                if (skyThing && it.type != Thing::Sun && b.y1 > sc.horizon - 4 && plan.backdrop != Backdrop::Islands)
                    continue;
                // A water thing needs its anchor inside the water shrunk by 6, at least 8 from the
                // sides and 6 from the bottom. The next line keeps other ground things 4 clear of
                // the water.
                if (it.inWater && (it.x < 8 || it.x > kWidth - 8 || it.y > kHeight - 6 || !inWater(sc, it.x, it.y, -6)))
                    continue;
                if (!it.inWater && !skyThing && inWater(sc, it.x, it.y, 4)) continue;
                if (sc.street && !skyThing) {
                    double t = (it.y - sc.horizon) / span;
                    // On a street scene no ground thing may stand on the street or within 4 of its
                    // edge at its depth.
                    if (std::abs(it.x - sc.vanishX) < streetHalf(t) + 4) continue;
                }
                bool clash = false;
                for (const Box& t : taken)
                    if (boxesClash(b, t, r.where == Where::Island ? 0.35 : 0.18)) {
                        clash = true;
                        break;
                    }
                if (clash) continue;
                taken.push_back(b);
                (skyThing ? sky : ground).push_back(it);
                break;
            }
        }
    }
    // Ground things are painted far to near by their anchor's y, and the stable sort keeps recipe
    // order for equal y. Sky things come first, in placement order, and an item's index in the
    // scene follows this final order.
    std::stable_sort(ground.begin(), ground.end(), [](const Item& a, const Item& b) { return a.y < b.y; });
    sc.items = sky;
    sc.items.insert(sc.items.end(), ground.begin(), ground.end());
    return sc;
}

namespace {

void setColour(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Fills the current path, then strokes it with the colour at 72% as an outline. fill_preserve
// keeps the path for that stroke, and the stroke consumes it.
void fillOutlined(cairo_t* cr, Rgb c, double lineWidth) {
    setColour(cr, c);
    cairo_fill_preserve(cr);
    setColour(cr, shade(c, 0.72));
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

// Draws a smooth ridge through heights spaced evenly across the width. Each curve's control points
// lie half a step out horizontally, so the ridge is flat at every height. The shape is closed down
// to the bottom and filled with an outline; it needs at least two heights.
void hillBand(cairo_t* cr, const std::vector<double>& h, Rgb c) {
    double step = kWidth / static_cast<double>(h.size() - 1);
    cairo_move_to(cr, -10, h[0]);
    for (size_t i = 1; i < h.size(); ++i) {
        double x0 = (i - 1) * step, x1 = i * step;
        cairo_curve_to(cr, x0 + step * 0.5, h[i - 1], x1 - step * 0.5, h[i], x1, h[i]);
    }
    cairo_line_to(cr, kWidth + 10, kHeight);
    cairo_line_to(cr, -10, kHeight);
    cairo_close_path(cr);
    fillOutlined(cr, c, 1.2);
}

// Paints the land behind the things, after the sky and its things and before the floor. The
// `detail` stream only shapes strokes here and in drawFloor, so these draws never move a thing.
void drawBackdrop(cairo_t* cr, const Scene& sc, const Plan& plan, Rng& detail) {
    switch (plan.backdrop) {
    case Backdrop::Hills:
    case Backdrop::CastleHill:
        // Far band, then a blend of far and mid, then (for CastleHill) the castle's hill and path,
        // then the near band over them all.
        hillBand(cr, sc.hills[0], sc.far);
        hillBand(cr, sc.hills[1], mix(sc.far, sc.mid, 0.6));
        if (plan.backdrop == Backdrop::CastleHill) {
            // The hill the castle stands on, with a path winding up.
            cairo_move_to(cr, sc.peakX - 230, sc.horizon + 30);
            // The hill rises from 230 either side of the peak, starting 30 below the horizon, to
            // the peak itself, where the Peak place puts the castle.
            cairo_curve_to(cr, sc.peakX - 120, sc.horizon - 10, sc.peakX - 80, sc.peakY, sc.peakX, sc.peakY);
            cairo_curve_to(cr, sc.peakX + 80, sc.peakY, sc.peakX + 120, sc.horizon - 10, sc.peakX + 230, sc.horizon + 30);
            cairo_close_path(cr);
            fillOutlined(cr, sc.mid, 1.4);
            cairo_move_to(cr, sc.peakX + 4, sc.peakY + 8);
            cairo_curve_to(cr, sc.peakX + 50, sc.peakY + 30, sc.peakX - 50, sc.peakY + 50, sc.peakX + 10, sc.horizon + 26);
            setColour(cr, rgb(0xF0E0C0));
            cairo_set_line_width(cr, 5);
            cairo_stroke(cr);
        }
        hillBand(cr, sc.hills[2], sc.near);
        break;
    case Backdrop::Mountains: {
        // A far range of peaks with pale caps, then one hill band.
        const auto& h = sc.hills[0];
        cairo_move_to(cr, -10, sc.horizon);
        double step = kWidth / 6.0;
        for (int i = 0; i <= 6; ++i) {
            // Each peak's x shifts by 30% of its band height's offset, and odd peaks stand 30
            // higher. The caps loop below recomputes the same points, so the two loops must agree.
            double px = i * step + (h[i] - sc.horizon) * 0.3, py = h[i] - 70 - (i % 2) * 30;
            cairo_line_to(cr, px - step * 0.45, sc.horizon - 20 - (i % 3) * 6);
            cairo_line_to(cr, px, py);
        }
        cairo_line_to(cr, kWidth + 10, sc.horizon);
        cairo_line_to(cr, kWidth + 10, kHeight);
        cairo_line_to(cr, -10, kHeight);
        cairo_close_path(cr);
        fillOutlined(cr, sc.far, 1.2);
        // All caps go into one path and fill once, in the far colour taken 60% toward white.
        for (int i = 0; i <= 6; ++i) {
            double px = i * step + (h[i] - sc.horizon) * 0.3, py = h[i] - 70 - (i % 2) * 30;
            cairo_move_to(cr, px, py);
            cairo_line_to(cr, px - 14, py + 22);
            cairo_line_to(cr, px - 4, py + 17);
            cairo_line_to(cr, px + 4, py + 24);
            cairo_line_to(cr, px + 13, py + 19);
            cairo_close_path(cr);
        }
        setColour(cr, shade(sc.far, 1.6));
        cairo_fill(cr);
        hillBand(cr, sc.hills[2], sc.near);
        break;
    }
    case Backdrop::ForestLine: {
        hillBand(cr, sc.hills[0], sc.far);
        // Two rows of pines standing close along the horizon: one outline per row.
        for (int row = 0; row < 2; ++row) {
            // The far row is a blend of far and mid, lower and smaller. The near row sits 10
            // lower, is 14 taller and its trees are spaced 20 apart instead of 16.
            Rgb c = row == 0 ? mix(sc.far, sc.mid, 0.5) : sc.mid;
            double base = sc.horizon + 2 + row * 10, hgt = 34 + row * 14;
            for (double x = -20 + row * 9; x < kWidth + 20; x += 16 + row * 4) {
                double hh = hgt * detail.range(0.75, 1.2);
                cairo_move_to(cr, x - 13, base);
                cairo_line_to(cr, x - 7, base - hh * 0.45);
                cairo_line_to(cr, x - 10, base - hh * 0.45);
                cairo_line_to(cr, x, base - hh);
                cairo_line_to(cr, x + 10, base - hh * 0.45);
                cairo_line_to(cr, x + 7, base - hh * 0.45);
                cairo_line_to(cr, x + 13, base);
                cairo_close_path(cr);
            }
            // A strip under each row joins the trees. Stroking the whole path first and filling
            // over it hides the strokes inside and where trees overlap, leaving one outline round
            // the row.
            cairo_rectangle(cr, -10, base - 1, kWidth + 20, 12);
            setColour(cr, shade(c, 0.7));
            cairo_set_line_width(cr, 2.2);
            cairo_stroke_preserve(cr);
            setColour(cr, c);
            cairo_fill(cr);
        }
        break;
    }
    case Backdrop::Cliff: {
        hillBand(cr, sc.hills[0], sc.far);
        // A rock face with the cave's mouth in it, light glowing inside.
        cairo_move_to(cr, sc.caveX - 220, sc.horizon + 20);
        cairo_curve_to(cr, sc.caveX - 190, sc.horizon - 90, sc.caveX - 90, sc.horizon - 150, sc.caveX, sc.horizon - 140);
        cairo_curve_to(cr, sc.caveX + 100, sc.horizon - 150, sc.caveX + 200, sc.horizon - 80, sc.caveX + 230,
                       sc.horizon + 20);
        cairo_close_path(cr);
        fillOutlined(cr, sc.mid, 1.6);
        // Six cracks go into one path and are stroked together.
        for (int i = 0; i < 6; ++i) {
            double x = sc.caveX + detail.range(-170, 170), y = sc.horizon - detail.range(20, 110);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + detail.range(-20, 20), y + detail.range(14, 30));
        }
        setColour(cr, shade(sc.mid, 0.75));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        // The mouth is an arch caveR either side of caveY. It is lit by a radial gradient from a
        // pale centre just above its base to dark at 1.4 radii.
        cairo_move_to(cr, sc.caveX - sc.caveR, sc.caveY);
        cairo_curve_to(cr, sc.caveX - sc.caveR, sc.caveY - sc.caveR * 1.7, sc.caveX + sc.caveR,
                       sc.caveY - sc.caveR * 1.7, sc.caveX + sc.caveR, sc.caveY);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_radial(sc.caveX, sc.caveY - 10, 4, sc.caveX, sc.caveY - 10, sc.caveR * 1.4);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.75, 0.6, 0.95);
        cairo_pattern_add_color_stop_rgb(g, 0.5, 0.28, 0.2, 0.42);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.08, 0.2);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        setColour(cr, shade(sc.mid, 0.5));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        hillBand(cr, sc.hills[2], sc.near);
        break;
    }
    case Backdrop::Islands: {
        // A sea of cloud below, far islands as pale shapes, then the islands.
        for (int i = 0; i < 5; ++i) {
            double x = detail.range(0, kWidth), y = detail.range(150, 330), w = detail.range(30, 60);
            ellipse(cr, x, y, w, w * 0.35);
        }
        setColour(cr, shade(sc.far, 1.2), 0.8);
        cairo_fill(cr);
        // Each island gets an underside tapering to a point 1.05 half widths below its top, two
        // cracks, then a grassy top ellipse whose height grows with depth.
        for (const Island& is : sc.islands) {
            double w = is.halfWidth, t = is.top;
            cairo_move_to(cr, is.x - w, t);
            cairo_curve_to(cr, is.x - w * 0.9, t + w * 0.4, is.x - w * 0.3, t + w * 0.7, is.x, t + w * 1.05);
            cairo_curve_to(cr, is.x + w * 0.3, t + w * 0.7, is.x + w * 0.9, t + w * 0.4, is.x + w, t);
            cairo_close_path(cr);
            fillOutlined(cr, rgb(0x9A7A8C), 1.6);
            cairo_move_to(cr, is.x - w * 0.5, t + w * 0.3);
            cairo_line_to(cr, is.x - w * 0.2, t + w * 0.6);
            cairo_move_to(cr, is.x + w * 0.4, t + w * 0.2);
            cairo_line_to(cr, is.x + w * 0.15, t + w * 0.5);
            setColour(cr, rgb(0x7A5A6C));
            cairo_set_line_width(cr, 1.4);
            cairo_stroke(cr);
            ellipse(cr, is.x, t, w * 1.02, 9 * is.depth);
            fillOutlined(cr, sc.mid, 1.4);
        }
        // A row of six white puffs along the bottom forms the sea of cloud in front of the
        // islands.
        for (int i = 0; i < 6; ++i) {
            double x = i * kWidth / 5.0 + detail.range(-20, 20), y = kHeight - detail.range(10, 40);
            ellipse(cr, x, y, detail.range(60, 90), 40);
        }
        setColour(cr, rgb(0xFFFFFF));
        cairo_fill(cr);
        break;
    }
    }
}

// Paints the ground, its pattern, grass and water, after the backdrop and before the ground
// things. The Islands backdrop has no floor or water at all. The field starts 6 below the horizon,
// leaving the foot of the near hill band visible.
void drawFloor(cairo_t* cr, const Scene& sc, const Plan& plan, Rng& detail) {
    if (plan.backdrop == Backdrop::Islands) return;
    const double top = sc.horizon + 6, span = kHeight - sc.horizon;
    cairo_rectangle(cr, 0, top, kWidth, kHeight - top);
    setColour(cr, sc.field);
    cairo_fill(cr);
    switch (plan.floor) {
    case Floor::Stripes:
    case Floor::Moss:
        // Stripes spread apart with depth: the step is 10 plus 12% of the distance below `top`,
        // e.g. 11.7 at 14 down and 34 at 200 down. Line width is 3 plus 3% of that distance. Moss
        // uses the same lines, only lighter than the field.
        for (double y = top + 14; y < kHeight; y += 10 + (y - top) * 0.12) {
            double th = 3 + (y - top) * 0.03;
            cairo_move_to(cr, 0, y);
            cairo_curve_to(cr, kWidth * 0.3, y - detail.range(-6, 6), kWidth * 0.7, y + detail.range(-6, 6), kWidth, y);
            setColour(cr, plan.floor == Floor::Moss ? shade(sc.field, 1.06) : sc.fieldStripe);
            cairo_set_line_width(cr, th);
            cairo_stroke(cr);
        }
        break;
    case Floor::Furrows: {
        // A ploughed patch: furrows running off to the vanishing point.
        double x0 = detail.chance(0.5) ? -40 : kWidth * 0.45, x1 = x0 + kWidth * 0.6;
        cairo_move_to(cr, sc.vanishX + (x0 - sc.vanishX) * 0.15, top + span * 0.15);
        cairo_line_to(cr, sc.vanishX + (x1 - sc.vanishX) * 0.15, top + span * 0.15);
        cairo_line_to(cr, x1, kHeight);
        cairo_line_to(cr, x0, kHeight);
        cairo_close_path(cr);
        setColour(cr, rgb(0xB88A5A));
        cairo_fill(cr);
        for (int i = 0; i <= 12; ++i) {
            double xb = x0 + (x1 - x0) * i / 12.0;
            cairo_move_to(cr, sc.vanishX + (xb - sc.vanishX) * 0.15, top + span * 0.15);
            cairo_line_to(cr, xb, kHeight);
        }
        setColour(cr, rgb(0x8A6038));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        break;
    }
    case Floor::Rows:
        // Thirteen lines fan out from the vanishing point, 110 apart at the bottom.
        for (int i = -6; i <= 6; ++i) {
            cairo_move_to(cr, sc.vanishX, top);
            cairo_line_to(cr, sc.vanishX + i * 110, kHeight + 10);
        }
        setColour(cr, sc.fieldStripe);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        break;
    case Floor::Street: {
        // The street trapezoid runs from a half width of 6 at the horizon to streetHalf(1.05) =
        // 132 just under the bottom. It matches the half width that placeItem and makeScene keep
        // things clear of.
        cairo_move_to(cr, sc.vanishX - streetHalf(0), top);
        cairo_line_to(cr, sc.vanishX + streetHalf(0), top);
        cairo_line_to(cr, sc.vanishX + streetHalf(1.05), kHeight + 10);
        cairo_line_to(cr, sc.vanishX - streetHalf(1.05), kHeight + 10);
        cairo_close_path(cr);
        fillOutlined(cr, rgb(0xC8BCA8), 2);
        // Cobbles: rows closer together toward the horizon.
        for (double t = 0.04; t < 1.05; t += 0.03 + t * 0.09) {
            double y = sc.horizon + t * span;
            cairo_move_to(cr, sc.vanishX - streetHalf(t), y);
            cairo_line_to(cr, sc.vanishX + streetHalf(t), y);
        }
        for (int i = -3; i <= 3; ++i) {
            cairo_move_to(cr, sc.vanishX, top);
            cairo_line_to(cr, sc.vanishX + i * streetHalf(1) / 3.5, kHeight);
        }
        setColour(cr, rgb(0xA89C88));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        break;
    }
    case Floor::Square:
        for (double t = 0.05; t < 1.05; t += 0.05 + t * 0.1) {
            double y = sc.horizon + t * span;
            cairo_move_to(cr, 0, y);
            cairo_line_to(cr, kWidth, y);
        }
        for (int i = -8; i <= 8; ++i) {
            cairo_move_to(cr, sc.vanishX + i * 20, top);
            cairo_line_to(cr, sc.vanishX + i * 120, kHeight);
        }
        setColour(cr, shade(sc.field, 0.86));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        break;
    case Floor::Gravel:
        // Raked lines, with rings round a few spots.
        for (double y = top + 8; y < kHeight; y += 6 + (y - top) * 0.05) {
            cairo_move_to(cr, 0, y);
            cairo_curve_to(cr, kWidth * 0.3, y + 3, kWidth * 0.6, y - 3, kWidth, y);
        }
        setColour(cr, shade(sc.field, 0.88));
        cairo_set_line_width(cr, 1.3);
        cairo_stroke(cr);
        for (int i = 0; i < 3; ++i) {
            double x = detail.range(60, kWidth - 60), y = detail.range(top + span * 0.3, kHeight - 60);
            double d = depthAt(sc, y);
            for (int k = 1; k <= 3; ++k) ellipse(cr, x, y, 24 * k * d, 9 * k * d);
            setColour(cr, shade(sc.field, 0.85));
            cairo_set_line_width(cr, 1.4);
            cairo_stroke(cr);
        }
        break;
    }
    // A darker line along the field's top edge.
    cairo_move_to(cr, 0, top);
    cairo_line_to(cr, kWidth, top);
    setColour(cr, shade(sc.field, 0.8));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Grass grows only on stripe, furrow, row and moss floors. There are 60 tries, and those
    // landing within 4 of water are skipped after their draws are taken. Tufts grow from about 0.4
    // at the top to 1.4 at the bottom.
    if (plan.floor != Floor::Street && plan.floor != Floor::Square && plan.floor != Floor::Gravel) {
        // Grass tufts, bigger when near.
        for (int i = 0; i < 60; ++i) {
            double x = detail.range(0, kWidth), y = detail.range(top + 10, kHeight);
            if (inWater(sc, x, y, 4)) continue;
            double s = 0.4 + (y - top) / (kHeight - top);
            cairo_move_to(cr, x - 3 * s, y);
            cairo_line_to(cr, x - 1 * s, y - 6 * s);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x, y - 8 * s);
            cairo_move_to(cr, x + 3 * s, y);
            cairo_line_to(cr, x + 1 * s, y - 6 * s);
            setColour(cr, shade(sc.field, 0.72));
            cairo_set_line_width(cr, 1.1);
            cairo_stroke(cr);
        }
    }
    // Water.
    if (sc.pond) {
        ellipse(cr, sc.pondX, sc.pondY, sc.pondRx, sc.pondRy);
        fillOutlined(cr, sc.water, 2.5);
        ellipse(cr, sc.pondX, sc.pondY + sc.pondRy * 0.1, sc.pondRx * 0.92, sc.pondRy * 0.8);
        setColour(cr, shade(sc.water, 1.12), 0.6);
        cairo_fill(cr);
    }
    if (sc.river) {
        // One closed outline: the left bank sampled downward at 41 heights, from horizon+2 to 10
        // below the bottom, then the right bank back up, so the river runs off the picture's
        // bottom.
        const int n = 40;
        for (int i = 0; i <= n; ++i) {
            double y = sc.horizon + 2 + (kHeight + 8 - sc.horizon) * i / n, cx, half;
            riverAt(sc, y, cx, half);
            if (i == 0) cairo_move_to(cr, cx - half, y);
            else cairo_line_to(cr, cx - half, y);
        }
        for (int i = n; i >= 0; --i) {
            double y = sc.horizon + 2 + (kHeight + 8 - sc.horizon) * i / n, cx, half;
            riverAt(sc, y, cx, half);
            cairo_line_to(cr, cx + half, y);
        }
        cairo_close_path(cr);
        fillOutlined(cr, sc.water, 2.5);
    }
    if (sc.pond || sc.river) {
        // Up to 14 ripple lines, only where the point lies at least 14 inside the water; their
        // length follows depth.
        for (int i = 0; i < 14; ++i) {
            double y = detail.range(sc.horizon + 20, kHeight - 10), x = detail.range(0, kWidth);
            if (!inWater(sc, x, y, -14)) continue;
            double d = depthAt(sc, y);
            cairo_move_to(cr, x - 10 * d, y);
            cairo_line_to(cr, x + 10 * d, y);
            setColour(cr, shade(sc.water, 1.4));
            cairo_set_line_width(cr, 1.6);
            cairo_stroke(cr);
        }
    }
}

// The things that get a light halo at dusk and at night.
bool glows(Thing t) {
    return t == Thing::Lantern || t == Thing::Lamp || t == Thing::StoneLantern || t == Thing::SkyLantern ||
           t == Thing::Crystal;
}

// Where a thing's light comes from, in its own frame.
void glowAt(const Item& it, double& gx, double& gy, double& r) {
    // Offsets and radius are in the item's unscaled, unflipped frame; drawScene mirrors x for a
    // flipped item and scales all of them by s. The default serves Crystal, the one glowing type
    // not listed.
    switch (it.type) {
    case Thing::Lantern: gx = it.variant == 1 ? 9 : 0, gy = it.variant == 1 ? -31 : -34, r = 13; break;
    case Thing::Lamp: gx = 0, gy = -62, r = 10; break;
    case Thing::StoneLantern: gx = 0, gy = -34, r = 12; break;
    case Thing::SkyLantern: gx = 0, gy = -12, r = 10; break;
    default: gx = 0, gy = -18, r = 14; break;
    }
}

}  // namespace

// Paints a whole picture of the scene with the given items, which need not be sc.items. Hidden
// items are skipped, so one scene can be painted with different item lists over the same backdrop.
// Layers go: sky gradient, sky things, backdrop, haze, floor and water, ground things, mist, the
// hour's tint and glows. The cairo state is saved and restored round it all.
void drawScene(cairo_t* cr, const Scene& sc, const std::vector<Item>& items) {
    const Plan& plan = planOf(sc.kind);
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Sky, with the glow of a low sun.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, sc.horizon);
    cairo_pattern_add_color_stop_rgb(g, 0, sc.skyTop.r, sc.skyTop.g, sc.skyTop.b);
    cairo_pattern_add_color_stop_rgb(g, 1, sc.skyBottom.r, sc.skyBottom.g, sc.skyBottom.b);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(g);

    auto drawItem = [&](const Item& it) {
        if (it.hidden) return;
        cairo_save(cr);
        cairo_translate(cr, it.x, it.y);
        // Items draw in their own frame: moved to the anchor, scaled by s, and mirrored only when
        // flagged and the thing's info allows flipping.
        cairo_scale(cr, it.flip && thingInfo(it.type).flips ? -it.s : it.s, it.s);
        drawThing(cr, it);
        cairo_restore(cr);
    };
    // The layer is chosen by type, not by the recipe's place, so these types always draw behind
    // the backdrop. Island and ground things draw after the floor.
    auto isSky = [&](const Item& it) {
        return it.type == Thing::Cloud || it.type == Thing::Sun || it.type == Thing::Moon || it.type == Thing::Star ||
               it.type == Thing::Bird || it.type == Thing::Kite || it.type == Thing::Balloon ||
               it.type == Thing::Rainbow || it.type == Thing::SkyLantern;
    };
    for (const Item& it : items)
        if (isSky(it)) drawItem(it);

    // Details depend on the seed alone, not on the items, so every item list for a scene gets the
    // same hills, grass and ripples. drawBackdrop and then drawFloor take their draws from this
    // stream in turn.
    Rng detail(sc.seed ^ 0x51A3);
    drawBackdrop(cr, sc, plan, detail);
    // Haze between the far land and the near: thicker in mist.
    const double haze = sc.weather == Weather::Misty ? 0.55 : plan.backdrop == Backdrop::Cliff ? 0.06 : 0.18;
    if (plan.backdrop != Backdrop::Islands) {
        cairo_pattern_t* h = cairo_pattern_create_linear(0, sc.horizon - 120, 0, sc.horizon + 40);
        cairo_pattern_add_color_stop_rgba(h, 0, sc.skyBottom.r, sc.skyBottom.g, sc.skyBottom.b, 0);
        cairo_pattern_add_color_stop_rgba(h, 0.8, sc.skyBottom.r, sc.skyBottom.g, sc.skyBottom.b, haze);
        cairo_pattern_add_color_stop_rgba(h, 1, sc.skyBottom.r, sc.skyBottom.g, sc.skyBottom.b, 0);
        cairo_set_source(cr, h);
        cairo_rectangle(cr, 0, sc.horizon - 120, kWidth, 160);
        cairo_fill(cr);
        cairo_pattern_destroy(h);
    }
    drawFloor(cr, sc, plan, detail);
    for (const Item& it : items)
        if (!isSky(it)) drawItem(it);

    // Mist over the far ground.
    if (sc.weather == Weather::Misty) {
        // Mist is white at 40% at the horizon, fading to none halfway down the ground.
        cairo_pattern_t* m = cairo_pattern_create_linear(0, sc.horizon, 0, sc.horizon + (kHeight - sc.horizon) * 0.5);
        cairo_pattern_add_color_stop_rgba(m, 0, 1, 1, 1, 0.4);
        cairo_pattern_add_color_stop_rgba(m, 1, 1, 1, 1, 0);
        cairo_set_source(cr, m);
        cairo_rectangle(cr, 0, sc.horizon - 30, kWidth, kHeight);
        cairo_fill(cr);
        cairo_pattern_destroy(m);
    }
    // The light of the hour over the land (the sky keeps its own colours).
    Rgb tint{1, 1, 1};
    switch (sc.time) {
    case Daytime::Morning: tint = {1.0, 0.98, 0.93}; break;
    case Daytime::Noon: break;
    case Daytime::Sunset: tint = {1.0, 0.84, 0.7}; break;
    case Daytime::Dusk: tint = {0.9, 0.86, 0.97}; break;
    case Daytime::Night: tint = {0.74, 0.77, 0.94}; break;
    }
    // The tint multiplies the picture through a gradient that is white 140 above the horizon and
    // the hour's colour 10 below. Cairo pads a gradient's ends, so the upper sky stays as it is
    // and all land below takes the full tint. Noon skips this step.
    if (sc.time != Daytime::Noon) {
        cairo_pattern_t* l = cairo_pattern_create_linear(0, sc.horizon - 140, 0, sc.horizon + 10);
        cairo_pattern_add_color_stop_rgb(l, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(l, 1, tint.r, tint.g, tint.b);
        cairo_set_source(cr, l);
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        cairo_pattern_destroy(l);
        // Back to normal painting for the glows.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    // Lights glow in the dark.
    if (sc.time == Daytime::Dusk || sc.time == Daytime::Night) {
        for (const Item& it : items) {
            if (it.hidden || !glows(it.type)) continue;
            double gx, gy, r;
            glowAt(it, gx, gy, r);
            // The glow centre follows the item's flip and scale, e.g. a Lamp at s = 1.2 glows 74.4
            // above its anchor with a radius of 12.
            const double x = it.x + (it.flip && thingInfo(it.type).flips ? -gx : gx) * it.s, y = it.y + gy * it.s;
            r *= it.s;
            cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
            // The halo takes the item's first colour slot, at 55% at the centre fading to clear.
            cairo_pattern_add_color_stop_rgba(p, 0, it.c[0].r, it.c[0].g, it.c[0].b, 0.55);
            cairo_pattern_add_color_stop_rgba(p, 1, it.c[0].r, it.c[0].g, it.c[0].b, 0);
            cairo_set_source(cr, p);
            cairo_arc(cr, x, y, r, 0, 2 * kPi);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
    }
    cairo_restore(cr);
}

// Returns a w×h RGB24 surface showing the picture's window at (x, y). The context is shifted so
// scene coordinates land there and clipped to the window, so only the window is painted. The
// caller owns the surface and must destroy it.
cairo_surface_t* renderRegion(const Scene& scene, const std::vector<Item>& items, int x, int y, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, -x, -y);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    drawScene(cr, scene, items);
    cairo_destroy(cr);
    // Flushes so that cairo's pending drawing is in the pixel data before the caller reads it.
    cairo_surface_flush(s);
    return s;
}

}  // namespace dgl
