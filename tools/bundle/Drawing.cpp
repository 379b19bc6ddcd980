/*
 * Keeps a process-wide registry of named drawing steps, runs one for an entry onto a new ARGB
 * surface, and turns the results into bundle files. Built-in particle shapes join the registry
 * once, on first use. makeDrawnImage writes an entry's picture as PNG or JPEG at one pixel a point
 * and again at the "-hd" scale. makeSheet draws every frame entry that names a sheet, in parallel,
 * trims them if asked, and shelf-packs them onto a power-of-two page. It then writes a format-2
 * property list with the page's PNG. The lettering, band, face, seal, mark and frame queries
 * construct an art::LetteringNotes, draw the entry once at one pixel a point, and read the notes
 * back from it.
 */
#include "Drawing.h"

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "ArtStyle.h"
#include "Fonts.h"
#include "OWPropertyList.h"
#include "Particles.h"

namespace fs = std::filesystem;

namespace dgb {

namespace {

// A function-local static, so the map is built on first use whichever caller comes first.
std::map<std::string, Drawing>& drawings() {
    static std::map<std::string, Drawing> d;
    return d;
}

void registerBuiltinDrawings() {
    static std::once_flag once;
    // std::call_once adds the built-ins a single time even when several threads reach the registry
    // together.
    std::call_once(once, [] {
        // The particle shapes, stretched to the entry's size.
        for (const std::string& t : particleTextures()) {
            drawings()["particle-" + t] = [t](cairo_t* cr, double w, double h, const Entry&, std::string*) {
                cairo_save(cr);
                // The shape is drawn in a 32-unit square and stretched to the entry: a 64x16 entry
                // scales by 2 across and 0.5 down.
                cairo_scale(cr, w / 32.0, h / 32.0);
                bool ok = drawParticleShape(cr, t, 32);
                cairo_restore(cr);
                return ok;
            };
        }
    });
}

// Straight RGBA rows from a cairo surface (which keeps premultiplied BGRA in native order).
std::vector<uint8_t> straightRGBA(cairo_surface_t* s) {
    // Flush first so that pending drawing reaches the raw pixel data read below.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            // ARGB32 is one native-endian 32-bit word per pixel with alpha in the top byte, so the
            // shifts pick the channels whichever the byte order.
            uint8_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            // Fully clear pixels come out as all zeros, since their colour cannot be recovered.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                // Un-premultiplied with rounding: r = 64 at a = 128 gives (16320 + 64) / 128 =
                // 128. The min guards values that premultiplied input slightly out of range would
                // push past 255.
                o[0] = static_cast<uint8_t>(std::min(255, (r * 255 + a / 2) / a));
                o[1] = static_cast<uint8_t>(std::min(255, (g * 255 + a / 2) / a));
                o[2] = static_cast<uint8_t>(std::min(255, (b * 255 + a / 2) / a));
                o[3] = a;
            }
        }
    }
    return out;
}

Bytes encodeJPEG(const std::vector<uint8_t>& rgba, int w, int h, int quality) {
    // An empty result on any failure; makeDrawnImage treats empty bytes as an encoding failure.
    tjhandle tj = tjInitCompress();
    if (!tj) return {};
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows of w*4 bytes. Alpha is dropped and chroma is subsampled 4:2:0.
    int r = tjCompress2(tj, rgba.data(), w, 0, h, TJPF_RGBA, &buf, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    Bytes out;
    if (r == 0) out.assign(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

// Puts the suffix before the last extension of the last path part: "ui/Title.png" becomes
// "ui/Title-hd.png". A dot only in a directory name, as in "a.b/Title", puts the suffix at the
// end.
std::string withSuffix(const std::string& name, const std::string& suffix) {
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// The box of a surface's pixels that are not fully clear, grown by a pixel
// where needed so that its centre sits a whole number of pixels from the
// surface's centre; the whole surface when nothing is clear at its edges or
// nothing is drawn.
struct Trim {
    int x = 0, y = 0, w = 0, h = 0;
};
Trim opaqueBox(cairo_surface_t* s) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Start the box inverted, so any pixel with nonzero alpha replaces the bounds; x1 stays -1
    // when none does.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    if (x1 < 0) return {0, 0, w, h};
    Trim t{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    // Equal margins on both sides in parity: grow toward the larger margin.
    if ((w - t.w) % 2) (t.x > w - t.x - t.w) ? (--t.x, ++t.w) : ++t.w;
    if ((h - t.h) % 2) (t.y > h - t.y - t.h) ? (--t.y, ++t.h) : ++t.h;
    return t;
}

// Writes a rectangle as {{x,y},{w,h}}, the form the sheet's frame and sourceColorRect keys take.
std::string rectText(int x, int y, int w, int h) {
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," + std::to_string(h) + "}}";
}

}  // namespace

// The built-ins go in first, so a step registered under the same name replaces the built-in
// instead of being overwritten by it later.
void registerDrawing(const std::string& name, Drawing d) {
    registerBuiltinDrawings();
    drawings()[name] = std::move(d);
}

// The pointer is into the map's node, which stays put as other names are added; registering the
// same name again swaps the function behind it.
const Drawing* findDrawing(const std::string& name) {
    registerBuiltinDrawings();
    auto it = drawings().find(name);
    return it == drawings().end() ? nullptr : &it->second;
}

// The names come out sorted, as the map keeps them.
std::vector<std::string> drawingNames() {
    registerBuiltinDrawings();
    std::vector<std::string> v;
    for (const auto& [k, _] : drawings()) v.push_back(k);
    return v;
}

namespace {
// Set while an image is made on this thread.
thread_local const Manifest* tlsManifest = nullptr;
// Restores the previous manifest on destruction, so nested or early-returning calls leave the
// thread as they found it.
struct ManifestScope {
    explicit ManifestScope(const Manifest* m) : old(tlsManifest) { tlsManifest = m; }
    ~ManifestScope() { tlsManifest = old; }
    const Manifest* old;
};
}  // namespace

const Manifest* drawingManifest() { return tlsManifest; }

// The drawing step sees points, because the context is scaled: 40.3 points at scale 2 make an
// 81-pixel surface. When the step returns false, the surface is destroyed and the step's own
// error, if any, is what the caller gets.
cairo_surface_t* drawEntry(const Entry& e, double scale, std::string* error) {
    if (e.width <= 0 || e.height <= 0) {
        fail(error, "a drawn picture needs its size in points");
        return nullptr;
    }
    std::string name = e.arg("drawing");
    const Drawing* d = findDrawing(name);
    if (!d) {
        fail(error, "no drawing \"" + name + "\"");
        return nullptr;
    }
    int w = static_cast<int>(std::lround(e.width * scale)), h = static_cast<int>(std::lround(e.height * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    bool ok = (*d)(cr, e.width, e.height, e, error);
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

namespace {
// Outside the generator the art's drawings may not be registered yet.
void registerDrawingsFor(const Entry& e) {
    // Nothing is done when the entry's drawing is already known. Otherwise the art drawings are
    // registered once per process; a later unknown name does not retry.
    if (findDrawing(e.arg("drawing"))) return;
    static std::once_flag once;
    std::call_once(once, [] {
        registerArtDrawings();
        registerStageArtDrawings();
        registerSideModeArtDrawings();
    });
}

// The notes an entry's drawing leaves, drawn once at a pixel a point.
template <typename Read>
void readNotes(const Entry& e, Read read) {
    registerDrawingsFor(e);
    art::LetteringNotes notes;
    // The surface itself is thrown away: only what the notes read back is used. The error goes to
    // nullptr, so an entry that cannot be drawn gives empty results.
    if (cairo_surface_t* s = drawEntry(e, 1.0, nullptr)) cairo_surface_destroy(s);
    read(notes);
}
}  // namespace

// Each query draws the entry again, so asking several of them for one entry draws it several
// times.
std::vector<LetteringOnPicture> letteringOf(const Entry& e) {
    std::vector<LetteringOnPicture> out;
    readNotes(e, [&](const art::LetteringNotes& n) {
        for (const auto& l : n.notes()) out.push_back({l.text, l.capHeight});
    });
    return out;
}

std::vector<CaptionBand> captionBandsOf(const Entry& e) {
    std::vector<CaptionBand> out;
    readNotes(e, [&](const art::LetteringNotes& n) {
        for (const auto& b : n.bands()) out.push_back({b.text, b.x, b.y, b.w, b.h});
    });
    return out;
}

std::vector<ArtBox> facesOf(const Entry& e) {
    std::vector<ArtBox> out;
    readNotes(e, [&](const art::LetteringNotes& n) {
        for (const auto& f : n.faces()) out.push_back({f.x, f.y, f.w, f.h});
    });
    return out;
}

std::vector<ArtSeal> sealsOf(const Entry& e) {
    std::vector<ArtSeal> out;
    readNotes(e, [&](const art::LetteringNotes& n) {
        for (const auto& l : n.seals()) out.push_back({l.cx, l.cy, l.r});
    });
    return out;
}

std::vector<ArtSeal> marksOf(const Entry& e) {
    std::vector<ArtSeal> out;
    readNotes(e, [&](const art::LetteringNotes& n) {
        for (const auto& l : n.marks()) out.push_back({l.cx, l.cy, l.r});
    });
    return out;
}

// Same pattern as readNotes, written out because each frame carries a nested list of pieces.
std::vector<ArtFrame> framesOf(const Entry& e) {
    std::vector<ArtFrame> out;
    registerDrawingsFor(e);
    art::LetteringNotes notes;
    if (cairo_surface_t* s = drawEntry(e, 1.0, nullptr)) cairo_surface_destroy(s);
    for (const auto& f : notes.frames()) {
        ArtFrame a{f.what, f.x, f.y, f.w, f.h, f.radius, {}};
        for (const auto& p : f.pieces) a.pieces.push_back({p.what, p.x, p.y, p.w, p.h});
        out.push_back(std::move(a));
    }
    return out;
}

// Sorting pointers leaves the vector in its own order; only each frame's x and y are filled in.
// The sort is stable, so frames of equal size keep their manifest order.
bool packFrames(std::vector<PackedFrame>& frames, int padding, int maxSide, int& pageW, int& pageH) {
    std::vector<PackedFrame*> order;
    for (auto& f : frames) order.push_back(&f);
    std::stable_sort(order.begin(), order.end(), [](const PackedFrame* a, const PackedFrame* b) {
        return a->h != b->h ? a->h > b->h : a->w > b->w;
    });
    long area = 0;
    int widest = 1;
    for (auto* f : order) {
        area += static_cast<long>(f->w + padding) * (f->h + padding);
        widest = std::max(widest, f->w);
    }
    // The narrowest power-of-two width that the frames fit into without the
    // page growing taller than twice its width.
    for (int width = 16; width <= maxSide; width *= 2) {
        if (width < widest) continue;
        // The page's edge keeps the padding too, unless a frame as wide as the
        // page needs all of it.
        int margin = std::min(padding, std::max(0, (width - widest) / 2));
        int x = margin, y = margin, shelf = 0;
        bool fits = true;
        for (auto* f : order) {
            // A frame that would cross the right margin starts a new shelf one padding below the
            // tallest frame of the current shelf. The margin rule ensures a frame at the shelf's
            // start always fits.
            if (x + f->w + margin > width) {
                x = margin;
                y += shelf + padding;
                shelf = 0;
            }
            f->x = x;
            f->y = y;
            x += f->w + padding;
            shelf = std::max(shelf, f->h);
        }
        // The height is the smallest power of two from 16 up that covers the last shelf and the
        // bottom margin.
        int height = 16;
        while (height < y + shelf + margin) height *= 2;
        if (height > maxSide) fits = false;
        // A page taller than twice its width is turned down in favour of the next, wider page,
        // unless that wider page would pass maxSide. For example, 256x1024 is refused when 512 is
        // allowed.
        if (fits && (height <= width * 2 || width * 2 > maxSide)) {
            pageW = width;
            pageH = height;
            return true;
        }
        (void)area;
    }
    return false;
}

int hdScaleOf(const Entry& e, std::string* error) {
    std::string v = e.arg("hdscale", "2");
    if (v == "1" || v == "2") return v[0] - '0';
    fail(error, "hdscale is 1 or 2, not \"" + v + "\"");
    return 0;
}

// The scope sets drawingManifest for the drawing steps that run on this thread during the call. A
// JPEG is chosen only for an exact ".jpg" extension; the PNG is made in both cases, for the
// contact page.
bool makeDrawnImage(const Entry& e, const GenOptions& o, Made& out, std::string* error) {
    ManifestScope scope(o.manifest);
    bool jpeg = fs::path(e.name).extension() == ".jpg";
    bool hd = e.arg("hd", "1") != "0";
    int hdScale = hdScaleOf(e, error);
    if (!hdScale) return false;
    for (int pass = 1; pass <= (hd ? 2 : 1); ++pass) {
        int scale = pass == 1 ? 1 : hdScale;
        // Pass 1 has already set out.bytes, which this pass copies under the "-hd" name.
        if (pass == 2 && scale == 1) {
            // The "-hd" file at one pixel a point is the plain file again.
            out.extra.emplace_back(withSuffix(e.name, "-hd"), out.bytes);
            continue;
        }
        cairo_surface_t* s = drawEntry(e, scale, error);
        if (!s) return false;
        Bytes bytes;
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        std::vector<uint8_t> rgba = straightRGBA(s);
        cairo_surface_destroy(s);
        Bytes png = encodeRGBA(rgba.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        // The quality defaults to 90.
        if (jpeg) bytes = encodeJPEG(rgba, w, h, static_cast<int>(e.num("quality", 90)));
        else bytes = png;
        if (bytes.empty() || png.empty()) return fail(error, "cannot encode");
        std::string name = pass == 1 ? e.name : withSuffix(e.name, "-hd");
        if (pass == 1) out.bytes = bytes;
        else out.extra.emplace_back(name, bytes);
        if (pass == 1) {
            out.page = "images";
            out.pictures.push_back({e.name, png});
        }
    }
    return true;
}

bool makeSheet(const Entry& e, const GenOptions& o, Made& out, std::string* error) {
    if (!o.manifest) return fail(error, "no manifest");
    if (fs::path(e.name).extension() != ".plist") return fail(error, "a sheet's name ends in .plist");
    std::vector<const Entry*> members;
    for (const Entry& f : o.manifest->entries)
        if (f.kind == "frame" && f.sheet == e.name) members.push_back(&f);
    if (members.empty()) return fail(error, "no frame names this sheet");
    bool hd = e.arg("hd", "1") != "0";
    // The padding is in points and is multiplied by the pass's scale at packing.
    int padding = static_cast<int>(e.num("padding", 2));
    // trim=1 packs only the drawn part of each frame; the sheet keeps the
    // frame's whole size and where the part sits in it.
    bool trim = e.arg("trim") == "1";
    int hdScale = hdScaleOf(e, error);
    if (!hdScale) return false;
    std::vector<PackedFrame> frames;
    std::vector<Trim> trims;
    int pw = 0, ph = 0;
    Bytes png;
    for (int pass = 1; pass <= (hd ? 2 : 1); ++pass) {
        int scale = pass == 1 ? 1 : hdScale;
        // A "-hd" page at one pixel a point is the plain page again: only
        // its file names differ.
        if (scale != 1 || pass == 1) {
            frames.clear();
            trims.clear();
            // The frames are drawn on a few threads of their own: a big sheet is
            // most of the bundle's work.
            std::vector<cairo_surface_t*> pics(members.size(), nullptr);
            std::vector<std::string> errs(members.size());
            // Each thread takes the next index from the shared counter until it passes the end, so
            // each member is drawn once. Each result goes to its own slot in pics and errs.
            std::atomic<std::size_t> next{0};
            auto draw = [&] {
                for (std::size_t i = next++; i < members.size(); i = next++) pics[i] = drawEntry(*members[i], scale, &errs[i]);
            };
            {
                std::vector<std::thread> pool;
                // Between 1 and the member count threads run, counting the calling thread, which
                // does its share through draw().
                unsigned n = std::min<unsigned>(std::max(1u, o.jobs), static_cast<unsigned>(members.size()));
                for (unsigned t = 1; t < n; ++t) pool.emplace_back(draw);
                draw();
                for (auto& t : pool) t.join();
            }
            for (std::size_t i = 0; i < members.size(); ++i) {
                // The first member that failed ends the sheet: every surface drawn is destroyed,
                // and that member's reason is returned.
                if (!pics[i]) {
                    for (auto* p : pics)
                        if (p) cairo_surface_destroy(p);
                    return fail(error, members[i]->name + ": " + errs[i]);
                }
                int fw = cairo_image_surface_get_width(pics[i]), fh = cairo_image_surface_get_height(pics[i]);
                Trim t = trim ? opaqueBox(pics[i]) : Trim{0, 0, fw, fh};
                trims.push_back(t);
                frames.push_back({members[i], 0, 0, t.w, t.h});
            }
            // maxside defaults to 2048 points; it and the padding are scaled, so the "-hd" page
            // keeps the plain layout's proportions.
            if (!packFrames(frames, padding * scale, static_cast<int>(e.num("maxside", 2048)) * scale, pw, ph)) {
                for (auto* p : pics) cairo_surface_destroy(p);
                return fail(error, "the frames do not fit on one page");
            }
            // The contact page shows each frame whole, under its name, after the page.
            std::vector<PictureView> framePictures;
            if (pass == 1 && !o.contactDir.empty())
                for (std::size_t i = 0; i < frames.size(); ++i) framePictures.push_back({members[i]->name, encodePNG(pics[i])});
            cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
            cairo_t* cr = cairo_create(page);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                // The source is shifted by the trim, so the trimmed part lands at the packed
                // position. The rectangle keeps the rest of the frame off the page.
                cairo_set_source_surface(cr, pics[i], frames[i].x - trims[i].x, frames[i].y - trims[i].y);
                cairo_rectangle(cr, frames[i].x, frames[i].y, frames[i].w, frames[i].h);
                cairo_fill(cr);
                cairo_surface_destroy(pics[i]);
            }
            cairo_destroy(cr);
            std::vector<uint8_t> rgba = straightRGBA(page);
            // The page's PNG is taken before the outlines below are drawn, so only the contact
            // picture shows them.
            png = encodeRGBA(rgba.data(), static_cast<uint32_t>(pw), static_cast<uint32_t>(ph));
            if (pass == 1) {
                // The contact picture: the page with each frame's rectangle outlined.
                cairo_t* outline = cairo_create(page);
                cairo_set_source_rgba(outline, 1, 0.2, 0.4, 0.9);
                cairo_set_line_width(outline, 1);
                // The half-pixel shift and the extra pixel centre each 1-pixel line just outside
                // the frame's rectangle.
                for (const PackedFrame& f : frames) cairo_rectangle(outline, f.x - 0.5, f.y - 0.5, f.w + 1, f.h + 1);
                cairo_stroke(outline);
                cairo_destroy(outline);
                out.page = "sheet-" + fs::path(e.name).stem().string();
                out.pictures.push_back({fs::path(e.name).filename().string() + " (" + std::to_string(frames.size()) + " frames)",
                                        encodePNG(page)});
                for (auto& p : framePictures) out.pictures.push_back(std::move(p));
            }
            cairo_surface_destroy(page);
        }

        std::string plistName = pass == 1 ? e.name : withSuffix(e.name, "-hd");
        // The page is named after the plist: "Menu-hd.plist" gives "Menu-hd.png".
        std::string pngName = fs::path(plistName).replace_extension(".png").generic_string();
        OWPlistValue dict = OWPlistValue::dict();
        OWPlistValue list = OWPlistValue::dict();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const PackedFrame& f = frames[i];
            const Trim& t = trims[i];
            // The source size is rounded exactly as drawEntry rounds the surface, so an untrimmed
            // frame's size equals it.
            int sw = static_cast<int>(std::lround(f.entry->width * scale)), sh = static_cast<int>(std::lround(f.entry->height * scale));
            // Offsets run from the frame's centre to the part's centre, y up.
            int ox = t.x + t.w / 2 - sw / 2, oy = sh / 2 - (t.y + t.h / 2);
            OWPlistValue fr = OWPlistValue::dict();
            fr.set("frame", OWPlistValue::string(rectText(f.x, f.y, f.w, f.h)));
            fr.set("offset", OWPlistValue::string("{" + std::to_string(ox) + "," + std::to_string(oy) + "}"));
            fr.set("rotated", OWPlistValue::boolean(false));
            fr.set("sourceColorRect", OWPlistValue::string(rectText(t.x, t.y, t.w, t.h)));
            fr.set("sourceSize", OWPlistValue::string("{" + std::to_string(sw) + "," + std::to_string(sh) + "}"));
            list.set(f.entry->name, std::move(fr));
        }
        dict.set("frames", std::move(list));
        OWPlistValue meta = OWPlistValue::dict();
        meta.set("format", OWPlistValue::integer(2));
        meta.set("realTextureFileName", OWPlistValue::string(fs::path(pngName).filename().string()));
        meta.set("size", OWPlistValue::string("{" + std::to_string(pw) + "," + std::to_string(ph) + "}"));
        meta.set("textureFileName", OWPlistValue::string(fs::path(pngName).filename().string()));
        dict.set("metadata", std::move(meta));
        Bytes plist = OWPlistSerialize(dict, false);
        if (plist.empty() || png.empty()) return fail(error, "cannot write the sheet");
        // The plain plist is the entry's own output; the "-hd" plist and each pass's page go into
        // out.extra.
        if (pass == 1) out.bytes = plist;
        else out.extra.emplace_back(plistName, plist);
        out.extra.emplace_back(pngName, png);
    }
    return true;
}

}  // namespace dgb
