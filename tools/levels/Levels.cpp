#include "Levels.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "DGLevelPackage.h"
#include "Fairness.h"

namespace dgl {

namespace {

// How a change alters its item; image 0 is always the item as the picture
// shows it when the spot is not in play.
enum class What { Remove, Recolour, Part, Flip };

const char* whatName(What w) {
    switch (w) {
    case What::Remove: return "remove";
    case What::Recolour: return "recolour";
    case What::Part: return "part";
    case What::Flip: return "flip";
    }
    return "?";
}

struct Change {
    int item = 0;
    What what = What::Remove;
    int slot = 0;         // colour slot or part bit
    Rgb colours[2];       // Recolour: the other colours (a third image when two)
    int images = 2;
    // Measured on the candidate renders:
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // changed pixels, half-open
    long sum = 0;                         // sum of all pixel differences
    unsigned fits = 0;                    // bit d: the change suits difficulty d
    int difficulty = 0;
};

struct Rect {
    int x0, y0, x1, y1;
    bool meets(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool holds(const Change& c) const { return c.x0 >= x0 && c.y0 >= y0 && c.x1 <= x1 && c.y1 <= y1; }
};

// The item as image k of the change shows it.
void applyImage(const Change& c, int k, Item& it) {
    it.hidden = false;
    switch (c.what) {
    case What::Remove: break;
    case What::Recolour:
        if (k > 0) it.c[c.slot] = c.colours[k - 1];
        break;
    case What::Part:
        if (k > 0) it.parts &= ~(1u << c.slot);
        break;
    case What::Flip:
        if (k > 0) it.flip = !it.flip;
        break;
    }
}

struct Surface {
    cairo_surface_t* s = nullptr;
    explicit Surface(cairo_surface_t* surface) : s(surface) {}
    ~Surface() {
        if (s) cairo_surface_destroy(s);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    const uint8_t* data() const { return cairo_image_surface_get_data(s); }
    uint8_t* pixels() {
        cairo_surface_flush(s);
        return cairo_image_surface_get_data(s);
    }
    int stride() const { return cairo_image_surface_get_stride(s); }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    PixelView view() const { return cairoView(data(), stride(), width(), height()); }
};

// Sum of channel differences of one pixel (0..765).
inline int pixelDiff(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

constexpr double kMeanFloor = 5.0;  // mean channel difference over a spot image's changed part, 0..255
constexpr int kMaxSide = 176;       // largest spot image side
// The generator keeps inside the bounds by these margins, for the encoder.
constexpr double kLowMargin = 1.15, kHighMargin = 0.85, kContrastMargin = 6;

unsigned fitsOf(const DiffFigures& f) {
    unsigned fits = 0;
    if (f.contrast < kContrastFloor + kContrastMargin) return 0;
    for (int d = 1; d <= 3; ++d)
        if (f.share() >= kAreaBounds[d].low * kLowMargin && f.share() <= kAreaBounds[d].high * kHighMargin)
            fits |= 1u << d;
    return fits;
}

// Renders both looks of the change around its item and measures them. The
// outline and the smoothing of a thing reach past its box: the looks are
// rendered a margin further, so every pixel the change touches is counted.
bool measure(const Scene& sc, const std::vector<Item>& items, Change& c) {
    Box b = itemBox(items[c.item]);
    int x = std::max(0, static_cast<int>(std::floor(b.x0)) - kSeamMargin);
    int y = std::max(0, static_cast<int>(std::floor(b.y0)) - kSeamMargin);
    int w = std::min(kWidth, static_cast<int>(std::ceil(b.x1)) + kSeamMargin) - x;
    int h = std::min(kHeight, static_cast<int>(std::ceil(b.y1)) + kSeamMargin) - y;
    if (w <= 0 || h <= 0) return false;
    std::vector<Item> a = items, z = items;
    applyImage(c, 0, a[c.item]);
    if (c.what == What::Remove) z[c.item].hidden = true;
    else applyImage(c, 1, z[c.item]);
    Surface sa(renderRegion(sc, a, x, y, w, h)), sz(renderRegion(sc, z, x, y, w, h));
    int minX = w, minY = h, maxX = -1, maxY = -1;
    long sum = 0;
    for (int j = 0; j < h; ++j) {
        const uint8_t* ra = sa.data() + j * sa.stride();
        const uint8_t* rz = sz.data() + j * sz.stride();
        for (int i = 0; i < w; ++i) {
            int d = pixelDiff(ra + i * 4, rz + i * 4);
            if (d == 0) continue;
            sum += d;
            minX = std::min(minX, i), maxX = std::max(maxX, i);
            minY = std::min(minY, j), maxY = std::max(maxY, j);
        }
    }
    if (maxX < 0) return false;
    c.x0 = x + minX, c.y0 = y + minY, c.x1 = x + maxX + 1, c.y1 = y + maxY + 1;
    c.sum = sum;
    c.fits = fitsOf(compareLooks(sa.view(), sz.view()));
    if (c.what == What::Recolour && c.images == 3) {
        // The third look must be as fair against both others.
        std::vector<Item> t = items;
        applyImage(c, 2, t[c.item]);
        Surface st(renderRegion(sc, t, x, y, w, h));
        c.fits &= fitsOf(compareLooks(sz.view(), st.view())) & fitsOf(compareLooks(st.view(), sa.view()));
        if (!c.fits) {
            c.images = 2;
            c.fits = fitsOf(compareLooks(sa.view(), sz.view()));
        }
    }
    return c.fits != 0;
}

// The spot image's rectangle: the changed pixels grown by a whole block on
// every side and out to the JPEG grid (held to the picture).
Rect snapped(const Change& c) {
    Rect r;
    r.x0 = std::max(0, (c.x0 - kSeamMargin) / kGrid * kGrid);
    r.y0 = std::max(0, (c.y0 - kSeamMargin) / kGrid * kGrid);
    r.x1 = std::min(kWidth, (c.x1 + kSeamMargin + kGrid - 1) / kGrid * kGrid);
    r.y1 = std::min(kHeight, (c.y1 + kSeamMargin + kGrid - 1) / kGrid * kGrid);
    return r;
}

// The part of a spot image's rectangle that the change may touch: without
// the block of picture it shows on each side inside the picture.
Rect inner(const Rect& r) {
    return {r.x0 > 0 ? r.x0 + kSeamMargin : 0, r.y0 > 0 ? r.y0 + kSeamMargin : 0,
            r.x1 < kWidth ? r.x1 - kSeamMargin : kWidth, r.y1 < kHeight ? r.y1 - kSeamMargin : kHeight};
}
int areaOf(const Rect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }

// Mean channel difference between two renders of the rectangle `r`, over its
// inner part.
double meanDiff(const Surface& a, const Surface& b, const Rect& r) {
    const Rect in = inner(r);
    long sum = 0;
    for (int j = in.y0 - r.y0; j < in.y1 - r.y0; ++j)
        for (int i = in.x0 - r.x0; i < in.x1 - r.x0; ++i)
            sum += pixelDiff(a.data() + j * a.stride() + i * 4, b.data() + j * b.stride() + i * 4);
    return static_cast<double>(sum) / (3.0 * areaOf(in));
}

// Whether a look of a rectangle shows exactly the picture beneath in its
// outer blocks (on the sides inside the picture: a side on the picture's
// border meets nothing). Things hidden from the picture for other
// differences can widen a change past what was measured in the whole scene.
bool edgesMatch(const Surface& look, const Surface& under, const Rect& r) {
    const Rect in = inner(r);
    for (int j = 0; j < r.y1 - r.y0; ++j)
        for (int i = 0; i < r.x1 - r.x0; ++i) {
            const bool edge = i < in.x0 - r.x0 || i >= in.x1 - r.x0 || j < in.y0 - r.y0 || j >= in.y1 - r.y0;
            if (edge && pixelDiff(look.data() + j * look.stride() + i * 4, under.data() + j * under.stride() + i * 4) != 0)
                return false;
        }
    return true;
}

bool encodeJpeg(const Surface& s, DGBytes& out) {
    tjhandle tj = tjInitCompress();
    if (!tj) return false;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, s.data(), s.width(), s.stride(), s.height(), TJPF_BGRX, &buf, &size, TJSAMP_444, kJpegQuality,
                         TJFLAG_ACCURATEDCT);
    if (rc == 0) out.assign(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return rc == 0;
}

// Decodes as the game does, into RGBA.
bool decodeJpeg(const DGBytes& in, std::vector<uint8_t>& rgba, int& w, int& h) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return false;
    int sub = 0, space = 0;
    bool ok = tjDecompressHeader3(tj, in.data(), in.size(), &w, &h, &sub, &space) == 0;
    if (ok) {
        rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        ok = tjDecompress2(tj, in.data(), in.size(), rgba.data(), w, w * 4, h, TJPF_RGBA, TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(tj);
    return ok;
}

uint64_t seedOf(const PackageSpec& spec, int attempt) {
    uint64_t h = 1469598103934665603ull;
    for (char ch : spec.file) h = (h ^ static_cast<uint8_t>(ch)) * 1099511628211ull;
    return h + static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
}

struct Chosen {
    int candidate = 0;  // index in the candidate list
    Change change;
    Rect rect;
    uint8_t kind = 0;
    int partner = -1;  // index in the chosen list of the group it excludes
};

// Candidate changes of every item, measured, in a shuffled order.
std::vector<Change> candidates(const Scene& sc, Rng& rng) {
    std::vector<Change> all;
    const auto& items = sc.items;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const Item& it = items[i];
        ThingInfo info = thingInfo(it.type);
        std::vector<Change> mine;
        Change c;
        c.item = i;
        mine.push_back(c);  // removal
        for (int k = 0; k < info.colours; ++k) {
            Change r;
            r.item = i;
            r.what = What::Recolour;
            r.slot = k;
            r.colours[0] = otherColour(it, k, rng);
            Item third = it;
            third.c[k] = r.colours[0];
            r.colours[1] = otherColour(third, k, rng);
            bool distinct = hexOf(r.colours[1]) != hexOf(it.c[k]) && hexOf(r.colours[1]) != hexOf(r.colours[0]);
            r.images = distinct && rng.chance(0.35) ? 3 : 2;
            if (hexOf(r.colours[0]) != hexOf(it.c[k])) mine.push_back(r);
        }
        std::vector<int> bits;
        for (int b = 0; b < 32; ++b)
            if ((info.parts >> b) & 1u) bits.push_back(b);
        // Two parts at most, so that a thing with many parts does not crowd out the others.
        for (int n = 0; n < 2 && !bits.empty(); ++n) {
            int at = rng.below(static_cast<int>(bits.size()));
            Change p;
            p.item = i;
            p.what = What::Part;
            p.slot = bits[at];
            bits.erase(bits.begin() + at);
            mine.push_back(p);
        }
        if (info.flips) {
            Change f;
            f.item = i;
            f.what = What::Flip;
            mine.push_back(f);
        }
        for (Change& m : mine)
            if (measure(sc, items, m)) all.push_back(m);
    }
    for (size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[rng.below(static_cast<int>(i))]);
    return all;
}

// The kind of change on the kind of thing: no two differences of a picture share it.
int changeKey(const Scene& sc, const Change& c) {
    return static_cast<int>(sc.items[c.item].type) * 8 + static_cast<int>(c.what);
}

// How often each kind of difference already comes up in the pictures of a
// pool (the packages whose pictures the same ways of playing draw from),
// by way of playing: the chooser of the next package prefers the kinds that
// come up least.
struct Balance {
    std::vector<VarietyLine> lines;  // share: each kind's chances summed over the pictures so far
    int pictures = 0;

    // Roughly what a spot of difficulty d adds to its kind's chance in a
    // picture of the way of playing: its picks that may take it, each over
    // the spots it chooses among (`have`: the package's spots by difficulty,
    // this one among them).
    static double adds(const VarietyLine& l, int d, const int (&have)[4]) {
        const int all = have[1] + have[2] + have[3];
        double a = 0;
        for (int p : l.picks) a += p == d ? 1.0 / std::max(1, have[d]) : p == 0 ? 1.0 / std::max(1, all) : 0;
        return std::min(1.0, a);
    }
    double tally(const VarietyLine& l, const std::string& kind) const {
        const auto it = l.share.find(kind);
        return it == l.share.end() ? 0 : it->second;
    }
    // What a spot of the kind at difficulty d adds to the kind's chance in
    // the picture, by way of playing, when the package already holds
    // `held` (its spots' difficulties, by kind): less where the kind is
    // likely shown already.
    std::vector<double> gains(const std::string& kind, int d, const std::map<std::string, std::vector<int>>& held,
                              const int (&have)[4]) const {
        int with[4] = {have[0], have[1], have[2], have[3]};
        ++with[d];
        std::vector<double> g;
        const auto it = held.find(kind);
        for (const VarietyLine& l : lines) {
            double before = 0;
            if (it != held.end())
                for (int e : it->second) before += adds(l, e, with);
            g.push_back(adds(l, d, with) * (1 - std::min(1.0, before)));
        }
        return g;
    }
    // The kind's highest running share in any way of playing, with the spot.
    double cost(const std::string& kind, const std::vector<double>& gain) const {
        double worst = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (gain[i] > 0) worst = std::max(worst, (tally(lines[i], kind) + gain[i]) / (pictures + 1));
        return worst;
    }
    // Whether a spot of the kind beyond the least a package needs keeps the
    // kind's running share under the target in every way of playing.
    bool welcome(const std::string& kind, const std::vector<double>& gain) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (gain[i] > 0 && tally(lines[i], kind) + gain[i] > kBalanceTarget * (pictures + 1)) return false;
        return true;
    }
    // A package's chance of showing each kind, by way of playing.
    using Chances = std::vector<std::map<std::string, double>>;
    Chances chancesOf(const std::vector<DrawnDifference>& drawn) const {
        Chances c(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            if (!kindChances(drawn, lines[i].picks, c[i])) c[i].clear();
        return c;
    }
    // Counts a package's chances in (sign 1) or out again (-1).
    void add(const Chances& c, int sign = 1) {
        for (size_t i = 0; i < lines.size(); ++i)
            for (const auto& [kind, chance] : c[i]) lines[i].share[kind] += sign * chance;
        pictures += sign;
    }
    void add(const std::vector<DrawnDifference>& drawn) { add(chancesOf(drawn)); }
    // How far the pool's kinds would come up above the limit with the
    // package's differences counted in: the commonest kind's share first,
    // then the sum of the excesses (as one number, the first weighing most).
    double excess(const std::vector<DrawnDifference>& drawn) const {
        Balance b = *this;
        b.add(drawn);
        double most = 0, over = 0;
        for (const VarietyLine& l : b.lines)
            for (const auto& [kind, share] : l.share) {
                most = std::max(most, share / b.pictures);
                over += std::max(0.0, share / b.pictures - kKindShareLimit);
            }
        return most * 100 + over;
    }
    // The kinds of the package that come up most in the pool with it.
    std::vector<std::string> commonest(const std::vector<DrawnDifference>& drawn) const {
        Balance b = *this;
        b.add(drawn);
        std::vector<std::pair<double, std::string>> v;
        for (const DrawnDifference& d : drawn) {
            double most = 0;
            for (const VarietyLine& l : b.lines) most = std::max(most, b.tally(l, d.kind));
            v.emplace_back(-most, d.kind);
        }
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        std::vector<std::string> out;
        for (size_t i = 0; i < v.size() && out.size() < 6; ++i) out.push_back(v[i].second);
        return out;
    }
    // Under the limit, so that the last pictures of a pool still find room.
    static constexpr double kBalanceTarget = 0.22;
};

// `least`: how many of each difficulty a land's package needs (Zen: how many
// in all). With a balance, each pick takes the spot whose kind would come up
// least in the pool with it (a kind the package shows already gains less;
// the shuffled order breaks ties), spots past the least only while their
// kind stays under the target, and never a kind in `avoid`; without, the
// first spots in the shuffled order.
bool choose(const Scene& sc, const std::vector<Change>& all, const std::vector<bool>& banned, bool zen, int least,
            std::vector<Chosen>& out, const Balance* balance = nullptr, const std::vector<std::string>& avoid = {}) {
    out.clear();
    const int perDifficulty = zen ? 99 : 7;
    const int total = zen ? 20 : 21;
    int have[4] = {0, 0, 0, 0};
    std::vector<bool> used(sc.items.size(), false);
    std::vector<bool> keys(static_cast<int>(Thing::Count) * 8, false);
    std::map<std::string, std::vector<int>> held;  // kind -> the difficulties of its spots
    auto fits = [&](const Change& c, int i, int d, Rect& r) {
        if (!(c.fits >> d & 1u) || banned[i] || used[c.item] || keys[changeKey(sc, c)]) return false;
        r = snapped(c);
        if (r.x1 - r.x0 > kMaxSide || r.y1 - r.y0 > kMaxSide) return false;
        if (c.sum < kMeanFloor * 1.2 * 3.0 * areaOf(inner(r))) return false;
        for (const Chosen& o : out)
            if (o.rect.meets(r)) return false;
        return true;
    };
    // The big changes are the rarest, the small ones the most common: they
    // choose in that order, first up to the least that each difficulty
    // needs, then the rest.
    for (int pass = 0; pass < 6; ++pass) {
        const int d = pass % 3 + 1;
        const int cap = pass < 3 ? (zen ? 7 : least) : perDifficulty;
        while (static_cast<int>(out.size()) < total && have[d] < cap) {
            int best = -1;
            double bestCost = 0;
            Rect bestRect{};
            // Each kind's cost for this pick (-1: not to be taken), worked out once.
            double costOf[static_cast<int>(Thing::Count)];
            bool known[static_cast<int>(Thing::Count)] = {};
            for (int i = 0; i < static_cast<int>(all.size()); ++i) {
                const Change& c = all[i];
                Rect r;
                if (!fits(c, i, d, r)) continue;
                double cost = 0;
                if (balance) {
                    const int t = static_cast<int>(sc.items[c.item].type);
                    if (!known[t]) {
                        known[t] = true;
                        const std::string kind = thingName(sc.items[c.item].type);
                        const std::vector<double> gain = balance->gains(kind, d, held, have);
                        costOf[t] = std::find(avoid.begin(), avoid.end(), kind) != avoid.end() ||
                                            (pass >= 3 && !balance->welcome(kind, gain))
                                        ? -1
                                        : balance->cost(kind, gain);
                    }
                    if (costOf[t] < 0) continue;
                    cost = costOf[t];
                }
                if (best < 0 || cost < bestCost) best = i, bestCost = cost, bestRect = r;
                if (!balance) break;
            }
            if (best < 0) break;
            const Change& c = all[best];
            Chosen ch{best, c, bestRect, static_cast<uint8_t>(c.what == What::Remove ? 0 : 1), -1};
            ch.change.difficulty = d;
            out.push_back(ch);
            used[c.item] = true;
            keys[changeKey(sc, c)] = true;
            held[thingName(sc.items[c.item].type)].push_back(d);
            ++have[d];
        }
    }
    if (zen) {
        if (static_cast<int>(out.size()) < least) return false;
    } else {
        for (int d = 1; d <= 3; ++d)
            if (have[d] < least) return false;
    }
    // Two changes of one thing that share a rectangle: the stage shows at
    // most one of them, so they name each other.
    int pairs = 0;
    const size_t main = out.size();
    for (size_t g = 0; g < main && pairs < 2; ++g) {
        // A pair takes its group out of the count that the least is met by.
        if (out[g].kind != 0 || (!zen && have[out[g].change.difficulty] <= least)) continue;
        for (int i = 0; i < static_cast<int>(all.size()); ++i) {
            const Change& c = all[i];
            if (banned[i] || c.item != out[g].change.item || c.what == What::Remove || !out[g].rect.holds(c) ||
                keys[changeKey(sc, c)])
                continue;
            int d = 0;
            for (int k = 1; k <= 3; ++k)
                if (c.fits >> k & 1u) d = k;
            const Rect& r = out[g].rect;
            if (c.sum < kMeanFloor * 1.2 * 3.0 * areaOf(inner(r))) continue;
            Chosen ch{i, c, out[g].rect, 1, static_cast<int>(g)};
            ch.change.difficulty = d;
            out[g].partner = static_cast<int>(out.size());
            --have[out[g].change.difficulty];
            out.push_back(ch);
            keys[changeKey(sc, c)] = true;
            ++pairs;
            break;
        }
    }
    return true;
}

// The chosen differences as the stage's spot choice sees them (ids in the
// order chosen: the draw depends on which spots exclude which, not on ids).
std::vector<DrawnDifference> drawnOf(const Scene& sc, const std::vector<Chosen>& chosen) {
    std::vector<DrawnDifference> v;
    for (size_t i = 0; i < chosen.size(); ++i) {
        int other = chosen[i].partner;
        for (size_t j = 0; j < chosen.size() && other < 0; ++j)
            if (chosen[j].partner == static_cast<int>(i)) other = static_cast<int>(j);
        v.push_back({chosen[i].change.difficulty, static_cast<int>(i) + 1, other >= 0 ? other + 1 : 0,
                     thingName(sc.items[chosen[i].change.item].type)});
    }
    return v;
}

}  // namespace

std::vector<PackageSpec> allPackages() {
    std::vector<PackageSpec> v;
    for (int n = 1; n <= 140; ++n) {
        const Mood mood = n <= 100 ? Mood::GreenForest : Mood::FantasyValley;
        const auto kinds = sceneKinds(mood);
        const int inLand = n <= 100 ? n - 1 : n - 101;
        v.push_back({"Level/DG" + std::to_string(n) + ".dat", mood, kinds[inLand % kinds.size()], n, false});
    }
    const auto zen = sceneKinds(Mood::Zen);
    for (int n = 1; n <= 8; ++n)
        v.push_back({"Level/ZenSpot/DG" + std::to_string(n) + ".dat", Mood::Zen, zen[(n - 1) % zen.size()], n, true});
    return v;
}

namespace {

// The figures of every pair of looks that the two sides can show.
bool fair(const Chosen& c, const std::vector<std::vector<uint8_t>>& looks, int w, int h, const std::vector<uint8_t>& picture) {
    const int d = c.change.difficulty;
    auto within = [&](const DiffFigures& f) {
        return f.share() >= kAreaBounds[d].low && f.share() <= kAreaBounds[d].high && f.contrast >= kContrastFloor;
    };
    if (c.kind == 0) {
        PixelView pic = crop(rgbaView(picture.data(), kWidth, kHeight), c.rect.x0, c.rect.y0, w, h);
        return within(compareLooks(rgbaView(looks[0].data(), w, h), pic));
    }
    const size_t n = looks.size();
    for (size_t m = 0; m < n; ++m)
        if (!within(compareLooks(rgbaView(looks[m].data(), w, h), rgbaView(looks[(m + 1) % n].data(), w, h)))) return false;
    return true;
}

cairo_surface_t* thumbnail(const Scene& sc, int& w, int& h) {
    w = kWidth / 4, h = kHeight / 4;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, static_cast<double>(w) / kWidth, static_cast<double>(h) / kHeight);
    drawScene(cr, sc, sc.items);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

}  // namespace

namespace {

// The least of each difficulty a package needs: the first land's Endless
// draws any difficulty five times; the second land's levels ask for two of
// a difficulty at most (Zen: how many in all).
int leastOf(const PackageSpec& spec) { return spec.zen ? 14 : spec.mood == Mood::GreenForest ? 5 : 4; }

// A package's scene and its measured candidate changes, what its
// differences are chosen from, and the random source that goes on to order
// them.
struct Offer {
    int attempt = 0;
    Scene sc;
    std::vector<Change> all;
    Rng rng{0};
};

void prepare(const PackageSpec& spec, int attempt, Offer& o) {
    o.attempt = attempt;
    o.sc = makeScene(spec.mood, spec.kind, seedOf(spec, attempt));
    o.rng = Rng(seedOf(spec, attempt) ^ 0xC0FFEE);
    o.all = candidates(o.sc, o.rng);
}

// The first scene that offers enough differences.
bool offerOf(const PackageSpec& spec, Offer& o) {
    for (int attempt = 0; attempt < 12; ++attempt) {
        prepare(spec, attempt, o);
        std::vector<Chosen> chosen;
        if (choose(o.sc, o.all, std::vector<bool>(o.all.size(), false), spec.zen, leastOf(spec), chosen)) return true;
    }
    return false;
}

bool rechoose(const PackageSpec& s, const Offer& o, const std::vector<bool>& banned, const Balance& others,
              const std::vector<Chosen>* before, std::vector<Chosen>& out);

// Whether two choices take the same changes at the same difficulties.
bool sameChoice(const std::vector<Chosen>& a, const std::vector<Chosen>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Chosen& x, const Chosen& y) {
               return x.candidate == y.candidate && x.change.difficulty == y.change.difficulty &&
                      x.partner == y.partner;
           });
}

// Renders, encodes and writes the package. `first` is the choice to try
// first; a difference that proves unfair once encoded is banned and the
// package chosen again by the balance (then another scene, if it must).
bool build(const PackageSpec& spec, Offer& o, std::vector<Chosen> first, const Balance* balance,
           const DGAssetKey& key, DGBytes& out, PackageStats* stats, std::string* error) {
    const bool debug = std::getenv("DGL_DEBUG") != nullptr;
    for (int attempt = o.attempt; attempt < 12; ++attempt) {
        if (attempt != o.attempt) {
            prepare(spec, attempt, o);
            first.clear();
        }
        Scene& sc = o.sc;
        Rng& rng = o.rng;
        const std::vector<Change>& all = o.all;
        std::vector<bool> banned(all.size(), false);
        for (int round = 0; round < 6; ++round) {
            std::vector<Chosen> chosen;
            const int least = leastOf(spec);
            bool ok = true;
            if (round == 0 && !first.empty()) chosen = first;
            else ok = (balance && rechoose(spec, o, banned, *balance, nullptr, chosen)) ||
                      choose(sc, all, banned, spec.zen, least, chosen);
            if (debug) {
                int cd[4] = {0, 0, 0, 0}, hd[4] = {0, 0, 0, 0};
                for (const auto& c : all)
                    for (int d = 1; d <= 3; ++d) cd[d] += c.fits >> d & 1u;
                for (const auto& c : chosen) ++hd[c.change.difficulty];
                std::fprintf(stderr, "%s try %d.%d (%s): %zu items, candidates %d/%d/%d, chosen %d/%d/%d\n",
                             spec.file.c_str(), attempt, round, sceneKindName(sc.kind), sc.items.size(), cd[1], cd[2],
                             cd[3], hd[1], hd[2], hd[3]);
            }
            if (!ok) break;

            // The picture: every thing that a removal group brings is left out.
            std::vector<Item> base = sc.items;
            for (const Chosen& c : chosen)
                if (c.kind == 0) base[c.change.item].hidden = true;
            Surface picture(renderRegion(sc, base, 0, 0, kWidth, kHeight));

            // Order of the groups in the file, and their ids.
            std::vector<int> order(chosen.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
            for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(static_cast<int>(i))]);
            std::vector<int> idOf(chosen.size());
            for (size_t pos = 0; pos < order.size(); ++pos) idOf[order[pos]] = static_cast<int>(pos) + 1;

            std::vector<DGBytes> files;  // the writer's spans point here
            files.reserve(1 + chosen.size() * 3);
            DGPackage p;
            files.emplace_back();
            std::vector<uint8_t> pictureRgba;
            int pw = 0, ph = 0;
            if (!encodeJpeg(picture, files.back()) || !decodeJpeg(files.back(), pictureRgba, pw, ph)) {
                if (error) *error = "cannot encode the picture";
                return false;
            }
            p.picture.name = "picture.jpg";
            p.picture.data = files.back();
            PackageStats st;
            bool visible = true;
            for (int idx : order) {
                const Chosen& c = chosen[idx];
                DGPackageGroup g;
                g.difficulty = static_cast<uint8_t>(c.change.difficulty);
                g.groupId = static_cast<uint16_t>(idOf[idx]);
                g.kind = c.kind;
                int other = c.partner;
                if (other < 0)
                    for (size_t j = 0; j < chosen.size(); ++j)
                        if (chosen[j].partner == idx) other = static_cast<int>(j);
                g.exclusiveWith = other >= 0 ? static_cast<uint8_t>(idOf[other]) : 0;
                int n = c.kind == 0 ? 1 : c.change.images;
                const Rect& r = c.rect;
                const int w = r.x1 - r.x0, h = r.y1 - r.y0;
                std::vector<std::unique_ptr<Surface>> looks;
                for (int k = 0; k < n; ++k) {
                    std::vector<Item> items = base;
                    applyImage(c.change, k, items[c.change.item]);
                    looks.push_back(std::make_unique<Surface>(renderRegion(sc, items, r.x0, r.y0, w, h)));
                }
                // What the two sides can show must differ enough to be seen.
                auto seen = [&](int count) {
                    if (c.kind == 0) {
                        Surface under(renderRegion(sc, base, r.x0, r.y0, w, h));
                        return meanDiff(*looks[0], under, r) >= kMeanFloor;
                    }
                    for (int k = 0; k < count; ++k)
                        if (meanDiff(*looks[k], *looks[(k + 1) % count], r) < kMeanFloor) return false;
                    return true;
                };
                if (n == 3 && !seen(3)) n = 2;
                // A look that differs from the picture at its edge would be cut off there.
                // Where a look shows what the picture shows it takes the picture's
                // own pixels: a render of a part rounds its edges a little unlike
                // the render of the whole, and the encoder would see other blocks.
                bool whole = true;
                {
                    Surface under(renderRegion(sc, base, r.x0, r.y0, w, h));
                    for (int k = 0; k < n; ++k) {
                        whole = whole && edgesMatch(*looks[k], under, r);
                        uint8_t* px = looks[k]->pixels();
                        for (int j = 0; j < h; ++j)
                            for (int i = 0; i < w; ++i) {
                                uint8_t* a = px + j * looks[k]->stride() + i * 4;
                                if (pixelDiff(a, under.data() + j * under.stride() + i * 4) == 0)
                                    std::memcpy(a, picture.data() + (r.y0 + j) * picture.stride() + (r.x0 + i) * 4, 4);
                            }
                        cairo_surface_mark_dirty(looks[k]->s);
                    }
                }
                std::vector<std::vector<uint8_t>> decoded(n);
                for (int k = 0; k < n; ++k) {
                    files.emplace_back();
                    int dw = 0, dh = 0;
                    if (!encodeJpeg(*looks[k], files.back()) || !decodeJpeg(files.back(), decoded[k], dw, dh)) {
                        if (error) *error = "cannot encode a spot image";
                        return false;
                    }
                    char name[24];
                    std::snprintf(name, sizeof name, "s%02d_%d.jpg", idOf[idx], k);
                    DGPackageImage im;
                    im.name = name;
                    im.data = files.back();
                    im.x = static_cast<float>(r.x0);
                    im.y = static_cast<float>(kHeight - r.y1);
                    g.images.push_back(im);
                }
                if (!whole || !seen(n) || !fair(c, decoded, w, h, pictureRgba)) {
                    visible = false;
                    banned[c.candidate] = true;
                    if (debug)
                        std::fprintf(stderr, "  unfair: %s %s\n", thingName(sc.items[c.change.item].type),
                                     whatName(c.change.what));
                }
                DifferenceNote note;
                note.groupId = idOf[idx];
                note.thing = thingName(sc.items[c.change.item].type);
                note.change = c.kind == 0 ? whatName(What::Remove) : whatName(c.change.what);
                note.item = c.change.item;
                note.slot = c.change.slot;
                if (c.change.what == What::Recolour && c.kind != 0) {
                    note.colours.push_back(hexOf(sc.items[c.change.item].c[c.change.slot]));
                    for (int k = 1; k < n; ++k) note.colours.push_back(hexOf(c.change.colours[k - 1]));
                }
                st.notes += formatNote(note) + "\n";
                st.drawn.push_back({g.difficulty, g.groupId, g.exclusiveWith, note.thing});
                ++st.groups;
                ++st.perDifficulty[g.difficulty];
                st.kindZero += c.kind == 0;
                st.pairs += c.partner >= 0 && c.kind == 0;
                p.groups.push_back(std::move(g));
            }
            if (!visible) continue;
            std::string err;
            if (!dgWritePackage(p, key, out, &err)) {
                if (error) *error = err;
                return false;
            }
            st.bytes = out.size();
            st.notes = std::string("scene ") + sceneKindName(sc.kind) + "\n" + st.notes;
            if (stats) {
                int tw = 0, th = 0;
                Surface t(thumbnail(sc, tw, th));
                st.thumbWidth = tw, st.thumbHeight = th, st.thumbStride = t.stride();
                st.thumb.assign(t.data(), t.data() + static_cast<size_t>(t.stride()) * th);
                *stats = std::move(st);
            }
            return true;
        }
    }
    if (error) *error = spec.file + ": no scene gave enough fair differences";
    return false;
}

// How many times each package of a pool is chosen again once all are chosen.
constexpr int kRechoose = 4;
// Pools of this many pictures or fewer try more choices of each package.
constexpr int kSmallPool = 10;

// Chooses the package again by what the other pictures of its pool show
// (`others`), keeping `before` (when given) unless a choice brings the
// pool's kinds lower. False when no choice meets the least.
bool rechoose(const PackageSpec& s, const Offer& o, const std::vector<bool>& banned, const Balance& others,
              const std::vector<Chosen>* before, std::vector<Chosen>& out) {
    std::vector<Chosen> next;
    bool ok = choose(o.sc, o.all, banned, s.zen, leastOf(s), next, &others);
    if (ok) out = next;
    else if (before) out = *before;
    else return false;
    // In a small pool a few pictures decide: the package may also leave out
    // one or two of the kinds that come up most, whichever brings the
    // pool's commonest kind lowest.
    if (others.pictures + 1 > kSmallPool) {
        if (before && !ok) out = *before;
        return true;
    }
    double best = others.excess(drawnOf(o.sc, out));
    std::vector<std::vector<Chosen>> tried{out};
    if (before && !sameChoice(*before, out)) {
        tried.push_back(*before);
        if (double e = others.excess(drawnOf(o.sc, *before)); e < best - 1e-9) best = e, out = *before;
    }
    const std::vector<std::string> common = others.commonest(drawnOf(o.sc, out));
    const size_t n = std::min<size_t>(common.size(), 6);
    for (unsigned set = 1; set < (1u << n); ++set) {
        if (__builtin_popcount(set) > 3) continue;
        std::vector<std::string> avoid;
        for (size_t k = 0; k < n; ++k)
            if (set >> k & 1u) avoid.push_back(common[k]);
        if (!choose(o.sc, o.all, banned, s.zen, leastOf(s), next, &others, avoid) ||
            std::any_of(tried.begin(), tried.end(), [&](const std::vector<Chosen>& t) { return sameChoice(t, next); }))
            continue;
        tried.push_back(next);
        if (double e = others.excess(drawnOf(o.sc, next)); e < best - 1e-9) best = e, out = next;
    }
    return true;
}

// Runs job(i) for every i below n on `jobs` threads.
template <class Job>
void eachOn(size_t n, unsigned jobs, const Job& job) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < n; i = next++) job(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min<size_t>(std::max(1u, jobs), n); ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
}

}  // namespace

std::string poolOf(const PackageSpec& spec) {
    if (spec.zen) return spec.file;
    if (spec.mood == Mood::GreenForest) return "first land";
    return "level " + std::to_string(9 + (spec.number - 101) / 5);
}

bool makePackages(const std::vector<PackageSpec>& specs, const DGAssetKey& key, unsigned jobs, std::vector<DGBytes>& out,
                  std::vector<PackageStats>* stats, std::string* error) {
    const size_t n = specs.size();
    out.assign(n, {});
    if (stats) stats->assign(n, {});
    std::vector<Offer> offers(n);
    std::vector<std::string> errors(n);
    eachOn(n, jobs, [&](size_t i) {
        if (!offerOf(specs[i], offers[i])) errors[i] = specs[i].file + ": no scene gave enough differences";
    });
    for (const std::string& e : errors)
        if (!e.empty()) {
            if (error) *error = e;
            return false;
        }
    const auto t0 = std::chrono::steady_clock::now();
    // Each pool's packages are chosen in turn, each by what the ones before
    // it show; the tallies of the whole pool then stand for any choosing again.
    std::map<std::string, Balance> balances;
    std::vector<std::vector<Chosen>> chosen(n);
    std::vector<Balance::Chances> counted(n);  // what each package adds to its pool
    for (size_t i = 0; i < n; ++i) {
        const PackageSpec& s = specs[i];
        if (s.zen) continue;
        auto [it, fresh] = balances.try_emplace(poolOf(s));
        if (fresh)
            for (const VarietyLine& l : varietyPlays()) {
                bool mine = false;
                for (const PackageSpec& t : specs)
                    mine = mine || (!t.zen && poolOf(t) == it->first &&
                                    std::find(l.pictures.begin(), l.pictures.end(), t.number) != l.pictures.end());
                if (mine) it->second.lines.push_back(l);
            }
        Offer& o = offers[i];
        const std::vector<bool> none(o.all.size(), false);
        if (!choose(o.sc, o.all, none, s.zen, leastOf(s), chosen[i], &it->second))
            choose(o.sc, o.all, none, s.zen, leastOf(s), chosen[i]);
        counted[i] = it->second.chancesOf(drawnOf(o.sc, chosen[i]));
        it->second.add(counted[i]);
    }
    // Then each package again, by what all the others of its pool show,
    // until a round changes none of a pool's packages.
    std::map<std::string, bool> moved;
    for (int again = 0; again < kRechoose * 3; ++again) {
        std::map<std::string, bool> movedNow;
        for (size_t i = 0; i < n; ++i) {
            const PackageSpec& s = specs[i];
            if (s.zen) continue;
            Balance& b = balances.at(poolOf(s));
            if ((again >= kRechoose && b.pictures > kSmallPool) || (again > 0 && !moved[poolOf(s)])) continue;
            Offer& o = offers[i];
            b.add(counted[i], -1);
            const std::vector<Chosen> before = chosen[i];
            rechoose(s, o, std::vector<bool>(o.all.size(), false), b, &before, chosen[i]);
            if (!sameChoice(chosen[i], before)) {
                counted[i] = b.chancesOf(drawnOf(o.sc, chosen[i]));
                movedNow[poolOf(s)] = true;
            }
            b.add(counted[i]);
        }
        moved = std::move(movedNow);
    }
    if (std::getenv("DGL_DEBUG"))
        std::fprintf(stderr, "choosing took %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (std::getenv("DGL_DEBUG"))
        for (const auto& [name, b] : balances)
            for (const VarietyLine& l : b.lines) {
                double most = 0;
                std::string k;
                for (const auto& [kind, share] : l.share)
                    if (share > most) most = share, k = kind;
                std::fprintf(stderr, "chosen: %s %s: %s %.0f%%\n", name.c_str(), l.play.c_str(), k.c_str(), most * 100 / b.pictures);
            }
    eachOn(n, jobs, [&](size_t i) {
        const auto it = specs[i].zen ? balances.end() : balances.find(poolOf(specs[i]));
        // A package chosen again counts what the others of its pool show.
        std::optional<Balance> others;
        if (it != balances.end()) {
            others = it->second;
            others->add(counted[i], -1);
        }
        if (!build(specs[i], offers[i], chosen[i], others ? &*others : nullptr, key, out[i],
                   stats ? &(*stats)[i] : nullptr, &errors[i]) &&
            errors[i].empty())
            errors[i] = specs[i].file + ": cannot be made";
    });
    for (const std::string& e : errors)
        if (!e.empty()) {
            if (error) *error = e;
            return false;
        }
    return true;
}

}  // namespace dgl
