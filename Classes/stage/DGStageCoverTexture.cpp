#include "DGStageCoverTexture.h"

#include <GLES/gl.h>

#include <cmath>

#include "OWDirector.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"

static_assert(kDGWipeBlend.src == GL_ZERO && kDGWipeBlend.dst == GL_ONE_MINUS_SRC_ALPHA);

OWRenderTexture* DGMakeCoverTexture(CGSize size) {
    // Points are asked for; on a double-density screen half the pixels
    // rounded up, so the texture never falls short of the picture.
    const float scale = owContentScaleFactor > 0 ? owContentScaleFactor : 1.0f;
    const auto w = static_cast<int32_t>(std::ceil(size.width / scale));
    const auto h = static_cast<int32_t>(std::ceil(size.height / scale));
    OWRenderTexture* cover = OWRenderTexture::renderTextureWithWidth(w, h);
    if (!cover) return nullptr;
    // The texture's pixel (x, y) shows at the parent's pixel (x, y).
    cover->setPositionInPixels(CGPointMake(w * scale / 2, h * scale / 2));
    return cover;
}

void DGStampAlphaOnly(OWNode* stamp) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    stamp->visit();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

std::optional<uint8_t> DGCoverAlphaAt(OWRenderTexture* cover, CGSize size, CGPoint p) {
    if (!cover || !cover->texture()) return std::nullopt;
    if (!(p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height)) return std::nullopt;
    const auto x = static_cast<GLint>(p.x), y = static_cast<GLint>(p.y);
    const CGSize pixels = cover->texture()->contentSizeInPixels();
    if (x >= pixels.width || y >= pixels.height) return std::nullopt;
    uint8_t rgba[4] = {};
    cover->begin();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    cover->end();
    return rgba[3];
}
