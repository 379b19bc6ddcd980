/*
 * Lays out atlas labels, whose text bytes pick tiles from a character-map texture, and makes the
 * director's frame counter as one such label. setString grows the atlas to the text's length
 * first; updateAtlasValues then writes one quad per byte, and quadsToDraw_ never exceeds what the
 * atlas holds. The counter's digits come from the texture cache, the bundle, or a map drawn from a
 * bundled font and filed in the cache before the label loads it. The director reaches labels only
 * through hooks, which each label init installs when they are empty.
 */
#include "OWLabelAtlas.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "OWBMFontMaker.h"
#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWLabelBMFont.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

OWLabelAtlas* OWLabelAtlas::labelWithString(const std::string& text, const std::string& charMapFile,
                                            uint32_t itemWidth, uint32_t itemHeight, uint8_t startCharMap) {
    return owMake(new OWLabelAtlas, [&](OWLabelAtlas* l) {
        return l->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap);
    });
}

bool OWLabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, uint32_t itemWidth,
                                  uint32_t itemHeight, uint8_t startCharMap) {
    owInstallLabelDirectorHooks();
    // The atlas starts with one quad per byte of the text, so the setString just after needs no
    // resize.
    if (!initWithTileFile(charMapFile, itemWidth, itemHeight, static_cast<uint32_t>(text.size()))) return false;
    mapStartChar_ = startCharMap;
    setString(text);
    return true;
}

void OWLabelAtlas::updateAtlasValues() {
    OWTexture2D* tex = texture();
    if (!textureAtlas_ || !tex) return;
    // Should the atlas not have grown, only the quads it holds are written.
    const auto n = std::min(static_cast<uint32_t>(string_.size()), textureAtlas_->capacity());
    const float W = static_cast<float>(itemWidth_), H = static_cast<float>(itemHeight_);
    const float TW = static_cast<float>(tex->pixelsWide()), TH = static_cast<float>(tex->pixelsHigh());
    const uint32_t R = itemsPerRow_;
    for (uint32_t i = 0; i < n; ++i) {
        const auto byte = static_cast<uint8_t>(string_[i]);
        // The subtraction wraps within a byte: with mapStartChar_ '.', the byte '5' gives tile 7,
        // and '-' (one below '.') gives tile 255.
        const uint32_t a = static_cast<uint8_t>(byte - mapStartChar_);
        owV3F_C4B_T2F_Quad quad{};
        // An image narrower than one tile has no tiles: such quads show nothing.
        if (R > 0 && TW > 0 && TH > 0) {
            // Tile a sits at column a % R and row a / R, scaled by the texture size into [0, 1]:
            // with R = 12 and 16-wide tiles on a 256-wide texture, tile 7 spans u 0.4375 to 0.5.
            const float left = static_cast<float>(a % R) * W / TW;
            const float right = left + W / TW;
            const float top = static_cast<float>(a / R) * H / TH;
            const float bottom = top + H / TH;
            quad.tl.texCoords = {left, top};
            quad.bl.texCoords = {left, bottom};
            quad.tr.texCoords = {right, top};
            quad.br.texCoords = {right, bottom};
        }
        // Each glyph takes the next itemWidth_-wide cell from x = 0; the product is 32-bit
        // unsigned before it becomes a float.
        const auto x0 = static_cast<float>(static_cast<int64_t>(i * itemWidth_));
        const auto x1 = static_cast<float>(static_cast<int64_t>((i + 1) * itemWidth_));
        quad.bl.vertices = {x0, 0, 0};
        quad.br.vertices = {x1, 0, 0};
        quad.tl.vertices = {x0, H, 0};
        quad.tr.vertices = {x1, H, 0};
        textureAtlas_->updateQuad(&quad, i);
    }
}

void OWLabelAtlas::setString(const std::string& text) {
    const auto len = static_cast<uint32_t>(text.size());
    if (textureAtlas_ && len > textureAtlas_->capacity()) textureAtlas_->resizeCapacity(len);
    string_ = text;
    updateAtlasValues();
    setContentSizeInPixels(CGSize{static_cast<float>(len) * static_cast<float>(itemWidth_),
                                  static_cast<float>(itemHeight_)});
    // Taken against the capacity after the resize, so an atlas that did not grow draws only the
    // quads it holds.
    quadsToDraw_ = textureAtlas_ ? std::min(len, textureAtlas_->capacity()) : 0;
}

// ---------------------------------------------------------------------------
// The director's frame counter

namespace {

bool isFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Files a character map drawn from the bundled font under kOWFPSImagesFile,
// unless the bundle or the cache has one.
void ensureFPSImages() {
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    // The cache is tried first, then the bundle on disk, so a map is drawn only when neither has
    // one.
    if (cache->textureForKey(kOWFPSImagesFile)) return;
    if (isFile(OWFileUtils::fullPathFromRelativePath(kOWFPSImagesFile))) return;
    const std::string font = OWFileUtils::fullPathFromRelativePath("fonts/DejaVuSans-Bold.ttf");
    OWBMFontPage page;
    std::string error;
    const auto w = static_cast<uint32_t>(16 * owContentScaleFactor), h = static_cast<uint32_t>(24 * owContentScaleFactor);
    // The twelve characters run without a gap from '.' to '9' ('/' included), so tile k is '.' +
    // k, matching the start character owMakeFPSLabel passes.
    if (!owMakeCharacterMap(font, "./0123456789", w, h, page, error)) {
        std::fprintf(stderr, "OWDirector: cannot draw the frame counter's digits: %s\n", error.c_str());
        return;
    }
    OWAutoreleasePool pool;
    OWImage* image = owMake(new OWImage, [&](OWImage* i) {
        return i->initWithPixels(page.width, page.height, page.rgba.data(), true, kOWImageAlphaLast);
    });
    // Filed under the file's name so that labelWithString finds it in the cache instead of on
    // disk.
    if (image) cache->addCGImage(image, kOWFPSImagesFile);
}

}  // namespace

OWNode* owMakeFPSLabel() {
    struct FormatRestore {
        // The destructor puts back the format current on entry, on every way out of this function.
        OWTexture2DPixelFormat kept = OWTexture2D::defaultAlphaPixelFormat();
        ~FormatRestore() { OWTexture2D::setDefaultAlphaPixelFormat(kept); }
    } restore;
    // Set before ensureFPSImages and the label run, so the texture made from the drawn map or the
    // loaded file uses RGBA4444.
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA4444);
    ensureFPSImages();
    return OWLabelAtlas::labelWithString("00.0", kOWFPSImagesFile, 16, 24, '.');
}

void owInstallLabelDirectorHooks() {
    OWDirector::PurgeHooks& hooks = OWDirector::purgeHooks();
    // Each hook is set only when empty, so a hook placed elsewhere is kept and repeated calls
    // change nothing.
    if (!hooks.makeFPSLabel) hooks.makeFPSLabel = [] { return owMakeFPSLabel(); };
    if (!hooks.setFPSLabelString)
        hooks.setFPSLabelString = [](OWNode* label, const std::string& text) {
            // Nodes that are not atlas labels are left untouched.
            if (auto* atlas = dynamic_cast<OWLabelAtlas*>(label)) atlas->setString(text);
        };
    if (!hooks.purgeBMFontConfigurations) hooks.purgeBMFontConfigurations = [] { OWLabelBMFont::purgeCachedData(); };
}

namespace {
// Programs that link labels get the hooks before the director's first frame.
[[maybe_unused]] const bool kHooksInstalled = (owInstallLabelDirectorHooks(), true);
}  // namespace
