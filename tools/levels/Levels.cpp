#include "Levels.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DGLevelPackage.h"

namespace dgl {

namespace {

// How a change alters its item; image 0 is always the item as the picture
// shows it when the spot is not in play.
enum class What { Remove, Recolour, Part, Flip };

struct Change {
    int item = 0;
    What what = What::Remove;
    int slot = 0;         // colour slot or part bit
    Rgb colours[2];       // Recolour: the other colours (a third image when two)
    int images = 2;
    // Measured on the candidate renders:
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // changed pixels, half-open
    long strong = 0;                      // pixels that changed clearly
    long sum = 0;                         // sum of all pixel differences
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
    case What::Remove: it.hidden = false; break;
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
    int stride() const { return cairo_image_surface_get_stride(s); }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
};

// Sum of channel differences of one pixel (0..765).
inline int pixelDiff(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

constexpr int kStrongDiff = 90;     // a pixel that changed clearly
constexpr double kMeanFloor = 5.0;  // mean channel difference over a spot image, 0..255
constexpr int kMaxSide = 176;       // largest spot image side

int difficultyOf(long strong) {
    if (strong >= 1300) return 1;
    if (strong >= 330) return 2;
    if (strong >= 60) return 3;
    return 0;
}

// Renders both looks of the change around its item and measures them.
bool measure(const Scene& sc, const std::vector<Item>& items, Change& c) {
    Box b = itemBox(items[c.item]);
    int x = std::max(0, static_cast<int>(std::floor(b.x0)));
    int y = std::max(0, static_cast<int>(std::floor(b.y0)));
    int w = std::min(kWidth, static_cast<int>(std::ceil(b.x1))) - x;
    int h = std::min(kHeight, static_cast<int>(std::ceil(b.y1))) - y;
    if (w <= 0 || h <= 0) return false;
    std::vector<Item> a = items, z = items;
    applyImage(c, 0, a[c.item]);
    if (c.what == What::Remove) z[c.item].hidden = true;
    else applyImage(c, 1, z[c.item]);
    Surface sa(renderRegion(sc, a, x, y, w, h)), sz(renderRegion(sc, z, x, y, w, h));
    int minX = w, minY = h, maxX = -1, maxY = -1;
    long strong = 0, sum = 0;
    for (int j = 0; j < h; ++j) {
        const uint8_t* ra = sa.data() + j * sa.stride();
        const uint8_t* rz = sz.data() + j * sz.stride();
        for (int i = 0; i < w; ++i) {
            int d = pixelDiff(ra + i * 4, rz + i * 4);
            if (d == 0) continue;
            sum += d;
            minX = std::min(minX, i), maxX = std::max(maxX, i);
            minY = std::min(minY, j), maxY = std::max(maxY, j);
            if (d >= kStrongDiff) ++strong;
        }
    }
    if (maxX < 0) return false;
    c.x0 = x + minX, c.y0 = y + minY, c.x1 = x + maxX + 1, c.y1 = y + maxY + 1;
    c.strong = strong;
    c.sum = sum;
    c.difficulty = difficultyOf(strong);
    return c.difficulty != 0;
}

// The spot image's rectangle: the changed pixels grown to the JPEG grid.
Rect snapped(const Change& c) {
    Rect r;
    r.x0 = std::max(0, (c.x0 - 1) / kGrid * kGrid);
    r.y0 = std::max(0, (c.y0 - 1) / kGrid * kGrid);
    r.x1 = std::min(kWidth, (c.x1 + 1 + kGrid - 1) / kGrid * kGrid);
    r.y1 = std::min(kHeight, (c.y1 + 1 + kGrid - 1) / kGrid * kGrid);
    return r;
}

// Mean channel difference between two renders of the same rectangle.
double meanDiff(const Surface& a, const Surface& b) {
    long sum = 0;
    for (int j = 0; j < a.height(); ++j)
        for (int i = 0; i < a.width(); ++i)
            sum += pixelDiff(a.data() + j * a.stride() + i * 4, b.data() + j * b.stride() + i * 4);
    return static_cast<double>(sum) / (3.0 * a.width() * a.height());
}

bool encodeJpeg(const Surface& s, DGBytes& out) {
    tjhandle tj = tjInitCompress();
    if (!tj) return false;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, s.data(), s.width(), s.stride(), s.height(), TJPF_BGRX, &buf, &size, TJSAMP_420, kJpegQuality,
                         TJFLAG_ACCURATEDCT);
    if (rc == 0) out.assign(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return rc == 0;
}

uint64_t seedOf(const PackageSpec& spec, int attempt) {
    uint64_t h = 1469598103934665603ull;
    for (char ch : spec.file) h = (h ^ static_cast<uint8_t>(ch)) * 1099511628211ull;
    return h + static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
}

struct Chosen {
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
            auto far = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.6; };
            bool distinct = far(it.c[k], r.colours[1]) && far(r.colours[0], r.colours[1]);
            r.images = distinct && rng.chance(0.35) ? 3 : 2;
            mine.push_back(r);
        }
        std::vector<int> bits;
        for (int b = 0; b < 32; ++b)
            if ((info.parts >> b) & 1u) bits.push_back(b);
        if (!bits.empty()) {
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

bool choose(const Scene& sc, const std::vector<Change>& all, bool zen, Rng& rng, std::vector<Chosen>& out) {
    const int perDifficulty = zen ? 99 : 7;
    const int total = zen ? 20 : 21;
    int have[4] = {0, 0, 0, 0};
    std::vector<int> perThing(static_cast<int>(Thing::Count), 0);
    std::vector<bool> used(sc.items.size(), false);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Change& c : all) {
            if (static_cast<int>(out.size()) >= total) break;
            if (used[c.item] || have[c.difficulty] >= perDifficulty) continue;
            // First pass: a mix of things; second pass fills what is left.
            if (pass == 0 && perThing[static_cast<int>(sc.items[c.item].type)] >= 2) continue;
            Rect r = snapped(c);
            if (r.x1 - r.x0 > kMaxSide || r.y1 - r.y0 > kMaxSide) continue;
            if (c.sum < kMeanFloor * 1.2 * 3.0 * (r.x1 - r.x0) * (r.y1 - r.y0)) continue;
            bool free = true;
            for (const Chosen& o : out)
                if (o.rect.meets(r)) free = false;
            if (!free) continue;
            Chosen ch{c, r, static_cast<uint8_t>(c.what == What::Remove ? 0 : 1), -1};
            out.push_back(ch);
            used[c.item] = true;
            ++have[c.difficulty];
            ++perThing[static_cast<int>(sc.items[c.item].type)];
        }
    }
    if (zen) {
        if (out.size() < 14) return false;
    } else {
        for (int d = 1; d <= 3; ++d)
            if (have[d] < 5) return false;
    }
    // Two changes of one thing that share a rectangle: the stage shows at
    // most one of them, so they name each other.
    int pairs = 0;
    const size_t main = out.size();
    for (size_t g = 0; g < main && pairs < 2; ++g) {
        if (out[g].kind != 0) continue;
        for (const Change& c : all) {
            if (c.item != out[g].change.item || c.what == What::Remove || !out[g].rect.holds(c)) continue;
            const Rect& r = out[g].rect;
            if (c.sum < kMeanFloor * 1.2 * 3.0 * (r.x1 - r.x0) * (r.y1 - r.y0)) continue;
            Chosen ch{c, out[g].rect, 1, static_cast<int>(g)};
            out[g].partner = static_cast<int>(out.size());
            out.push_back(ch);
            ++pairs;
            break;
        }
    }
    (void)rng;
    return true;
}

}  // namespace

std::vector<PackageSpec> allPackages() {
    std::vector<PackageSpec> v;
    for (int n = 1; n <= 140; ++n)
        v.push_back({"Level/DG" + std::to_string(n) + ".dat", n <= 100 ? Mood::GreenForest : Mood::FantasyValley, n, false});
    for (int n = 1; n <= 8; ++n) v.push_back({"Level/ZenSpot/DG" + std::to_string(n) + ".dat", Mood::Zen, n, true});
    return v;
}

bool makePackage(const PackageSpec& spec, const DGAssetKey& key, DGBytes& out, PackageStats* stats, std::string* error) {
    for (int attempt = 0; attempt < 12; ++attempt) {
        Scene sc = makeScene(spec.mood, seedOf(spec, attempt));
        Rng rng(seedOf(spec, attempt) ^ 0xC0FFEE);
        std::vector<Change> all = candidates(sc, rng);
        std::vector<Chosen> chosen;
        bool ok = choose(sc, all, spec.zen, rng, chosen);
        if (std::getenv("DGL_DEBUG")) {
            int cd[4] = {0, 0, 0, 0}, hd[4] = {0, 0, 0, 0};
            for (const auto& c : all) ++cd[c.difficulty];
            for (const auto& c : chosen) ++hd[c.change.difficulty];
            std::fprintf(stderr, "%s try %d: %zu items, candidates %d/%d/%d, chosen %d/%d/%d\n", spec.file.c_str(), attempt,
                         sc.items.size(), cd[1], cd[2], cd[3], hd[1], hd[2], hd[3]);
        }
        if (!ok) continue;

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
        if (!encodeJpeg(picture, files.back())) {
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
            std::vector<std::unique_ptr<Surface>> looks;
            for (int k = 0; k < n; ++k) {
                std::vector<Item> items = base;
                applyImage(c.change, k, items[c.change.item]);
                looks.push_back(std::make_unique<Surface>(renderRegion(sc, items, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0)));
            }
            // What the two sides can show must differ enough to be seen; a
            // third colour too close to another is left out.
            auto seen = [&](int count) {
                if (c.kind == 0) {
                    Surface under(renderRegion(sc, base, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0));
                    return meanDiff(*looks[0], under) >= kMeanFloor;
                }
                for (int k = 0; k < count; ++k)
                    if (meanDiff(*looks[k], *looks[(k + 1) % count]) < kMeanFloor) return false;
                return true;
            };
            if (n == 3 && !seen(3)) n = 2;
            if (!seen(n)) {
                visible = false;
                if (std::getenv("DGL_DEBUG"))
                    std::fprintf(stderr, "  invisible: %s change %d\n", thingName(sc.items[c.change.item].type),
                                 static_cast<int>(c.change.what));
            }
            for (int k = 0; k < n; ++k) {
                files.emplace_back();
                if (!encodeJpeg(*looks[k], files.back())) {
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
        if (stats) *stats = st;
        return true;
    }
    if (error) *error = spec.file + ": no scene gave enough differences";
    return false;
}

}  // namespace dgl
