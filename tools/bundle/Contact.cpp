/*
 * Draws two kinds of contact page onto an opaque RGB24 cairo surface and returns it as PNG bytes
 * through encodePNG. soundContactPage lays the sounds out in a fixed three-column grid of tiles.
 * Each tile holds the sound's name, a line with its length, rate, stereo or mono, and peak and RMS
 * levels, and a min/max waveform. pictureContactPage decodes each picture's PNG bytes from memory
 * through readChunk and PngReader. It centres the picture in a square tile over a checkerboard and
 * labels it with its pixel size or "(unreadable)". label draws every piece of text, shrinking it
 * to a width where one is given.
 */
#include "Contact.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dgb {

namespace {

// Text at (x, y); with a `width`, the size shrinks until the text fits it.
void label(cairo_t* cr, double x, double y, double size, const std::string& text, double r = 1, double g = 1, double b = 1,
           double width = 0) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // The size is cut in proportion to the overflow: text 300 wide at size 12 with a width of 200
    // is drawn at size 8, so its advance comes to about 200.
    if (width > 0 && ext.x_advance > width) cairo_set_font_size(cr, size * width / ext.x_advance);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// A read cursor over PNG bytes in memory; pos moves forward as cairo pulls chunks.
struct PngReader {
    const Bytes* data;
    std::size_t pos;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // A request past the end fails instead of returning a short read, so truncated bytes give an
    // error surface, which pictureContactPage labels "(unreadable)".
    if (r->pos + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bytes soundContactPage(const std::vector<SoundView>& sounds) {
    const int cols = 3, tileW = 420, tileH = 120, margin = 10, head = 40;
    // Rows by ceiling division: 7 sounds give 3 rows.
    int rows = static_cast<int>((sounds.size() + cols - 1) / cols);
    // 3 tiles of 420 plus 4 margins of 10 make a page 1300 wide.
    int W = cols * tileW + (cols + 1) * margin;
    int H = head + rows * tileH + (rows + 1) * margin;
    // With no sounds there are 0 rows and H is 50, so the height is held at 60 for the heading.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, std::max(H, 60));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.12, 0.13, 0.15);
    cairo_paint(cr);
    label(cr, margin, 28, 18, "Sounds and music: " + std::to_string(sounds.size()) + " files (waveform, length, peak and RMS in dBFS)");
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const SoundView& v = sounds[i];
        // Column and row come from the index: i = 4 is column 1, row 1, at x0 = 440 and y0 = 180.
        double x0 = margin + static_cast<double>(i % cols) * (tileW + margin);
        double y0 = head + margin + static_cast<double>(i / cols) * (tileH + margin);
        cairo_set_source_rgb(cr, 0.2, 0.21, 0.24);
        cairo_rectangle(cr, x0, y0, tileW, tileH);
        cairo_fill(cr);
        double peak = 0, sum = 0;
        for (float x : v.mono) {
            peak = std::max(peak, static_cast<double>(std::fabs(x)));
            sum += static_cast<double>(x) * x;
        }
        // An empty buffer gives an RMS of 0 rather than dividing by zero.
        double rms = v.mono.empty() ? 0 : std::sqrt(sum / v.mono.size());
        // A rate of 0 gives a length of 0 seconds instead of a division by zero.
        double secs = v.rate ? static_cast<double>(v.mono.size()) / v.rate : 0;
        char info[160];
        // Levels in dBFS are 20·log10 of the level: a peak of 0.5 shows as -6.0. The 1e-9 floor
        // makes silence read -180.0 instead of negative infinity.
        std::snprintf(info, sizeof info, "%.2f s  %d Hz %s  peak %.1f  rms %.1f", secs, v.rate,
                      v.channels == 2 ? "stereo" : "mono", 20 * std::log10(std::max(peak, 1e-9)),
                      20 * std::log10(std::max(rms, 1e-9)));
        label(cr, x0 + 6, y0 + 16, 12, v.name, 1, 0.9, 0.6);
        label(cr, x0 + 6, y0 + 31, 10, info, 0.8, 0.8, 0.85);
        // The waveform: min and max of each pixel column, time running across the tile.
        double wy = y0 + 40, wh = tileH - 46, mid = wy + wh / 2;
        cairo_set_source_rgb(cr, 0.35, 0.36, 0.4);
        cairo_move_to(cr, x0 + 4, mid);
        cairo_line_to(cr, x0 + tileW - 4, mid);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        int width = tileW - 8;
        cairo_set_source_rgb(cr, 0.45, 0.8, 0.55);
        for (int px = 0; px < width && !v.mono.empty(); ++px) {
            // Each pixel column covers samples [a, b). b is at least a + 1, so each column reads
            // at least one sample even when there are fewer samples than pixels. With 100 samples
            // over 412 columns, px = 5 gives a = 1 and b = 2.
            std::size_t a = v.mono.size() * px / width, b = std::max(a + 1, v.mono.size() * (px + 1) / width);
            // lo and hi start at 0, so each bar reaches the centre line even when all of its
            // samples have one sign.
            float lo = 0, hi = 0;
            for (std::size_t k = a; k < b && k < v.mono.size(); ++k) {
                lo = std::min(lo, v.mono[k]);
                hi = std::max(hi, v.mono[k]);
            }
            // Samples in -1..1 map onto the band of height wh (74 pixels) around mid. The bar is
            // at least 1 pixel tall, so silence still shows as a line.
            cairo_rectangle(cr, x0 + 4 + px, mid - hi * wh / 2, 1, std::max(1.0, (hi - lo) * wh / 2));
        }
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    Bytes png = encodePNG(s);
    cairo_surface_destroy(s);
    return png;
}

Bytes pictureContactPage(const std::string& title, const std::vector<PictureView>& pictures, int tile) {
    const int margin = 10, head = 40, labelH = 18;
    // The grid is about square: ceil(sqrt(n)) columns, held to 1..8. 10 pictures give 4 columns
    // and 3 rows; no pictures give 1 column and 0 rows.
    int cols = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pictures.size())))), 1, 8);
    int rows = static_cast<int>((pictures.size() + cols - 1) / cols);
    // The page is at least 480 wide, so the title has room even with one narrow column.
    int W = std::max(480, cols * tile + (cols + 1) * margin);
    int H = head + rows * (tile + labelH) + (rows + 1) * margin;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, std::max(H, 60));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.12, 0.13, 0.15);
    cairo_paint(cr);
    label(cr, margin, 28, 18, title);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        double x0 = margin + static_cast<double>(i % cols) * (tile + margin);
        double y0 = head + margin + static_cast<double>(i / cols) * (tile + labelH + margin);
        // Checkerboard so that transparent and white parts both show.
        for (int cy = 0; cy < tile / 10; ++cy)
            for (int cx = 0; cx < tile / 10; ++cx) {
                double g = (cx + cy) % 2 ? 0.3 : 0.4;
                cairo_set_source_rgb(cr, g, g, g);
                cairo_rectangle(cr, x0 + cx * 10, y0 + cy * 10, 10, 10);
                cairo_fill(cr);
            }
        PngReader rd{&pictures[i].png, 0};
        cairo_surface_t* img = cairo_image_surface_create_from_png_stream(readChunk, &rd);
        std::string text = pictures[i].label;
        if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
            int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
            // The picture fits the tile's longer side. An enlargement is rounded down to a whole
            // factor so that pixels stay square: 64x32 in a 200 tile gives 3.125, then 3, which is
            // 192x96 centred at (4, 52).
            double sc = std::min(static_cast<double>(tile) / w, static_cast<double>(tile) / h);
            if (sc > 1) sc = std::floor(sc);
            cairo_save(cr);
            cairo_translate(cr, x0 + (tile - w * sc) / 2, y0 + (tile - h * sc) / 2);
            cairo_scale(cr, sc, sc);
            cairo_set_source_surface(cr, img, 0, 0);
            // At 2x or more, nearest-neighbour sampling keeps each source pixel a sharp block.
            cairo_pattern_set_filter(cairo_get_source(cr), sc >= 2 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            text += "  " + std::to_string(w) + "x" + std::to_string(h);
        } else {
            text += "  (unreadable)";
        }
        cairo_surface_destroy(img);
        // The label is given the tile's width, so a long name shrinks to fit under its own tile.
        label(cr, x0, y0 + tile + 13, 11, text, 0.9, 0.9, 0.9, tile);
    }
    cairo_destroy(cr);
    Bytes png = encodePNG(s);
    cairo_surface_destroy(s);
    return png;
}

}  // namespace dgb
