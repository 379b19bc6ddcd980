// What a frame shows and what it asks of GL, written out for an engineer:
// the frame as a PNG, its draw calls (from a capture) and the nodes visited
// to draw it, each with its box in window pixels, so a draw nobody sees (off
// the screen, fully clear, under an opaque picture) can be told from one
// that shows.
#pragma once

#include <GLES/gl.h>
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "OWArray.h"
#include "OWDirector.h"
#include "OWDirectorScreenshot.h"
#include "OWImage.h"
#include "OWNode.h"
#include "OWRGBAProtocol.h"
#include "OWTexture2D.h"
#include "OWTextureProtocol.h"
#include "gl_capture.h"

namespace owbench {

// The frame on screen as a PNG at `path` (upright, opaque); false when it
// cannot be written.
inline bool writeFramePNG(const std::string& path) {
    OWImage* shot = OWDirectorScreenshot::screenshotUIImage();
    if (!shot) return false;
    std::vector<uint8_t> png;
    if (!owEncodeStraightPNG(shot->pixels(), static_cast<int>(shot->width()), static_cast<int>(shot->height()),
                             shot->bytesPerRow(), png))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

inline std::string classNameOf(const OWNode* node) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(*node).name();
    std::free(name);
    return out;
}

// The nodes a visit of `node` reaches, in visiting order (children under 0
// before the node), one line each: depth, class, tag, z, opacity, texture
// and the node's box in window pixels. Hidden nodes are listed with
// "hidden" and their subtrees left out (the visit skips them).
inline void listNodes(OWNode* node, FILE* out, int depth = 0) {
    if (!node) return;
    const float scale = OWDirector::currentDirector()->contentScaleFactor();
    const CGSize size = node->contentSize();
    const CGAffineTransform t = node->nodeToWorldTransform();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    const CGPoint corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    for (int i = 0; i < 4; ++i) {
        const CGPoint p = CGPointApplyAffineTransform(corners[i], t);
        minX = i ? std::min(minX, p.x) : p.x, maxX = i ? std::max(maxX, p.x) : p.x;
        minY = i ? std::min(minY, p.y) : p.y, maxY = i ? std::max(maxY, p.y) : p.y;
    }
    std::string extra;
    if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(node)) extra += " opacity " + std::to_string(rgba->opacity());
    if (auto* tex = dynamic_cast<OWTextureProtocol*>(node))
        if (OWTexture2D* texture = tex->texture()) extra += " tex " + std::to_string(texture->name());
    std::fprintf(out, "%*s%s tag %d z %d%s%s box %.0f,%.0f-%.0f,%.0f\n", depth * 2, "", classNameOf(node).c_str(),
                 node->tag(), node->zOrder(), node->visible() ? "" : " hidden", extra.c_str(), minX * scale,
                 minY * scale, maxX * scale, maxY * scale);
    if (!node->visible()) return;
    if (OWArray* children = node->children())
        for (std::size_t i = 0; i < children->count(); ++i)
            listNodes(static_cast<OWNode*>(children->objectAtIndex(i)), out, depth + 1);
}

// The captured frame's draws, one line each, then the other GL calls counted.
inline void listDraws(const CapturedFrame& frame, FILE* out) {
    const float w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    int i = 0;
    for (const CapturedDraw& d : frame.drawList) {
        const bool off = d.maxX <= 0 || d.maxY <= 0 || d.minX >= w || d.minY >= h;
        std::fprintf(out, "draw %2d tex %3u%s blend %s %04x/%04x tris %4d box %.0f,%.0f-%.0f,%.0f alpha %u-%u area %.2f%s%s\n",
                     i++, d.texture, d.textured ? "" : " (off)", d.blend ? "on " : "off", d.src, d.dst, d.triangles,
                     d.minX, d.minY, d.maxX, d.maxY, d.minAlpha, d.maxAlpha, d.area / (w * h), off ? " OFF-SCREEN" : "",
                     d.maxAlpha == 0 ? " CLEAR" : "");
    }
    const CapturedCalls& c = frame.calls;
    std::fprintf(out,
                 "calls: %d draws, %zu runs, bind %d, blend func %d, enable/disable %d, clear %d, read-back %d, "
                 "upload %d, pointers %d, matrix %d; fill %.3f screens\n",
                 frame.draws, frame.batches.size(), c.bindTexture, c.blendFunc, c.enableDisable, c.clear,
                 c.readPixels, c.texUpload, c.pointers, c.matrix, frame.coveredPixels / (w * h));
}

}  // namespace owbench
