/*
 * Reads BMFont text descriptions into glyph, kerning and page data, and lays a label's text out as
 * one sprite per UTF-16 unit cut from the font's page texture. owFontConfigurationForFile keeps
 * parsed configurations in a process-wide cache keyed by the name as given, which the director's
 * purge hook empties. A file that cannot be read, is malformed, names no page, or names a page
 * outside its folder and the bundle becomes an empty configuration, and a label built on it has no
 * texture and shows nothing. setString hides every character sprite, then createFontChars reuses
 * sprites by tag (the unit's index) or adds new ones and records the laid-out size.
 */
#include "OWLabelBMFont.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWLabelAtlas.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

namespace {

// The largest ".fnt" file read: far beyond any real font.
constexpr int32_t kMaxFNTSize = 16 * 1024 * 1024;
// Page coordinates and sizes beyond the largest image the engine decodes are malformed.
constexpr long kMaxPageCoordinate = 16384;
// Bound on x and y offsets, advances and kerning amounts: 1,048,576 either way.
constexpr long kMaxOffset = 1 << 20;

// rfind from position 0 can match only at the start, so nothing past the prefix is searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Always at least one piece, one more than the separators: "a==b" gives "a", "" and "b", and an
// empty line gives one empty piece.
std::vector<std::string> splitAt(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        out.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// The integer at the start of a field, within [lo, hi].
bool fieldInt(const std::string& field, long lo, long hi, long& out) {
    const char* s = field.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtol(s, &end, 10);
    // strtol stops at the first non-digit, so "32 x" reads 32; a leading blank, no digits,
    // overflow (errno) or a value out of range fails.
    return end != s && errno == 0 && out >= lo && out <= hi && !std::isspace(static_cast<unsigned char>(*s));
}

bool isFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string directoryOf(const std::string& path) {
    // "" when the path has no slash, and also when its only slash is the first character.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The path with "." and empty components dropped and each ".." taking back
// the component before it (kept at the front of a relative path).
std::string normalisedPath(const std::string& path) {
    // A ".." after a kept ".." stacks, and at the root of an absolute path it is dropped:
    // "a/./b/../c" gives "a/c", "../../x" stays, "/../x" gives "/x"; an empty result is ".".
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    for (const std::string& part : splitAt(path, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") parts.pop_back();
        else if (part != ".." || !absolute) parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out.empty() ? "." : out;
}

bool isInside(const std::string& path, const std::string& folder) {
    // Folder "." holds any relative path that does not climb out through a leading "..".
    if (folder == ".") return path[0] != '/' && path != ".." && path.rfind("../", 0) != 0;
    if (folder == "/") return path[0] == '/';
    // The '/' check keeps "/res/fontsX/a.png" out of "/res/fonts".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// A page names a file in the font's own folder (or below it) or in the
// bundle; any other file on disk is not a font's page.
bool pageIsAllowed(const std::string& fontFolder, const std::string& page) {
    // A relative page is joined to the font's folder before normalising, so "../img/p.png" from
    // "fonts/a" becomes "fonts/img/p.png" and is judged where it lands.
    const std::string joined = normalisedPath(page[0] == '/' || fontFolder.empty() ? page : fontFolder + "/" + page);
    if (isInside(joined, normalisedPath(fontFolder.empty() ? "." : fontFolder))) return true;
    // A path relative to the bundle that stays in it, or a full path into it.
    if (joined[0] != '/') return isInside(joined, ".");
    return isInside(joined, normalisedPath(OWFileUtils::resourceRoot()));
}

// UTF-8 to UTF-16; a byte that starts no valid sequence stands for U+FFFD.
std::u16string toUTF16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // extra is the number of continuation bytes the lead byte announces; a continuation byte,
        // or 0xF8 and above, gives -1.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the text fails here, before its bytes are read.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is read only when ok, so extra is 0 to 3 there; overlong forms such as C0 80,
        // values past U+10FFFF and encoded surrogates all fail.
        if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        // A failure pushes one replacement unit and resumes at the very next byte, so a bad lead
        // byte cannot swallow valid text after it.
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Above the BMP the value splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

using ConfigurationCache = std::unordered_map<std::string, OWRef<OWBMFontConfiguration>>;
// Made on first use and never released; main thread only.
ConfigurationCache*& configurationCache() {
    // A reference to the pointer lets purgeCachedData see a missing cache without making one.
    static ConfigurationCache* cache = nullptr;
    return cache;
}

}  // namespace

// ---------------------------------------------------------------------------
// OWBMFontConfiguration

OWBMFontConfiguration* OWBMFontConfiguration::configurationWithFNTFile(const std::string& fntFile) {
    return owMake(new OWBMFontConfiguration, [&](OWBMFontConfiguration* c) { return c->initWithFNTfile(fntFile); });
}

bool OWBMFontConfiguration::initWithFNTfile(const std::string& fntFile) {
    // Cleared first so that kerning from an earlier parse into this object never survives.
    kerningDictionary_.clear();
    const std::string full = OWFileUtils::fullPathFromRelativePath(fntFile);
    unsigned char* bytes = nullptr;
    const int32_t size = owReadWholeFile(full.c_str(), &bytes);
    // A failed read or a file over 16 MiB is freed and refused; init still answers true, leaving
    // an empty configuration with no atlas name.
    if (size < 0 || size > kMaxFNTSize) {
        std::free(bytes);
        refuse(fntFile, size < 0 ? "cannot be read" : "is too large");
        return true;
    }
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    std::free(bytes);
    // The result is not needed: on refusal parseConfigFile has already emptied the configuration.
    parseConfigFile(text, fntFile);
    return true;
}

bool OWBMFontConfiguration::initWithFNTText(const std::string& text, const std::string& fntFile) {
    kerningDictionary_.clear();
    parseConfigFile(text, fntFile);
    return true;
}

void OWBMFontConfiguration::refuse(const std::string& fntFile, const std::string& why) {
    // Every glyph, the line height, page name, kerning and extents are emptied, so nothing from a
    // half-read file is used; error_ keeps the reason.
    BMFontArray_.fill(BMFontDef{});
    commonHeight_ = 0;
    atlasName_.clear();
    kerningDictionary_.clear();
    extentWidth_ = extentHeight_ = 0;
    error_ = why;
    std::fprintf(stderr, "OWLabelBMFont: font file %s refused: %s\n", fntFile.c_str(), why.c_str());
}

bool OWBMFontConfiguration::parseConfigFile(const std::string& text, const std::string& fntFile) {
    // An embedded NUL marks binary data, refused before any line is read.
    if (text.find('\0') != std::string::npos) {
        refuse(fntFile, "is not text");
        return false;
    }
    std::size_t lineNumber = 0, skippedIds = 0;
    bool sawPage = false;
    std::string pageName;
    std::size_t start = 0;
    // `<=` also reads a last line with no newline after it; the break below ends the loop once a
    // line reaches the end of the text.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Strips the CR of CRLF files so the last field of each line parses.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        bool ok = true;
        // Order matters: "chars c" is tested before "char", since every "chars" line also starts
        // with "char". The info and chars lines, and lines matching no prefix, are ignored.
        if (startsWith(line, "info face")) {
        } else if (startsWith(line, "common lineHeight")) {
            ok = parseCommonArguments(line);
        } else if (startsWith(line, "page id")) {
            ok = parseImageFileName(line, fntFile, pageName);
            // With several page lines the last one names the page; sawPage stays true once any of
            // them parsed.
            sawPage = sawPage || ok;
        } else if (startsWith(line, "chars c")) {
        } else if (startsWith(line, "char")) {
            BMFontDef def;
            ok = parseCharacterDefinition(line, def);
            // Ids at or beyond the glyph table are counted, and reported once the file passes,
            // instead of failing it.
            if (ok && def.charID >= kOWBMFontGlyphCount) {
                ++skippedIds;
            } else if (ok) {
                BMFontArray_[def.charID] = def;
                // The extents are the farthest right and bottom any glyph reaches on its page; a
                // label checks them against the page texture's size.
                extentWidth_ = std::max(extentWidth_, def.rect.origin.x + def.rect.size.width);
                extentHeight_ = std::max(extentHeight_, def.rect.origin.y + def.rect.size.height);
            }
        } else if (startsWith(line, "kernings count")) {
            // The count is only a hint.
        } else if (startsWith(line, "kerning first")) {
            ok = parseKerningEntry(line);
        }
        if (!ok) {
            refuse(fntFile, "line " + std::to_string(lineNumber) + " is malformed");
            return false;
        }
        if (end == text.size()) break;
    }
    if (!sawPage) {
        refuse(fntFile, "names no page image");
        return false;
    }
    // pageIsAllowed judges the page as written, resolved against the font file's folder.
    if (!pageIsAllowed(directoryOf(fntFile), pageName)) {
        refuse(fntFile, "its page image " + pageName + " lies outside the font's folder and the bundle");
        return false;
    }
    // atlasName_ is the name the texture cache will load; it must be a regular file.
    if (!isFile(OWFileUtils::fullPathFromRelativePath(atlasName_))) {
        const std::string missing = atlasName_;
        refuse(fntFile, "its page image " + missing + " does not exist");
        return false;
    }
    if (skippedIds)
        std::fprintf(stderr, "OWLabelBMFont: font file %s: %zu glyphs with ids of %u or more left out\n",
                     fntFile.c_str(), skippedIds, kOWBMFontGlyphCount);
    return true;
}

bool OWBMFontConfiguration::parseImageFileName(const std::string& line, const std::string& fntFile, std::string& page) {
    // "page id=0 file=\"a.png\"" splits at '=' into "page id", "0 file" and "\"a.png\""; the third
    // splits at quotes into "", "a.png" and "", so fewer than three pieces means no closing quote.
    const std::vector<std::string> fields = splitAt(line, '=');
    if (fields.size() < 3) return false;
    const std::vector<std::string> pieces = splitAt(fields[2], '"');
    if (pieces.size() < 3 || pieces[1].empty()) return false;
    page = pieces[1];
    const std::string dir = directoryOf(fntFile);
    // A relative page name is taken from the font's folder, an absolute one as it stands.
    atlasName_ = dir.empty() || page[0] == '/' ? page : dir + "/" + page;
    return true;
}

bool OWBMFontConfiguration::parseCommonArguments(const std::string& line) {
    const std::vector<std::string> fields = splitAt(line, '=');
    long height = 0;
    // In "common lineHeight=32 base=26 ..." the second field starts with the line height, 32; it
    // must lie in 0 to 16384.
    if (fields.size() < 2 || !fieldInt(fields[1], 0, kMaxPageCoordinate, height)) return false;
    commonHeight_ = static_cast<uint32_t>(height);
    return true;
}

bool OWBMFontConfiguration::parseCharacterDefinition(const std::string& line, BMFontDef& def) {
    const std::vector<std::string> fields = splitAt(line, '=');
    // "char id=65 x=2 y=3 width=10 height=12 xoffset=0 yoffset=1 xadvance=11 ..." gives at least
    // nine fields, "char id" through "11 ...", each value at the start of the field after its key.
    if (fields.size() < 9) return false;
    // The id is followed by a blank.
    const std::size_t blank = fields[1].find(' ');
    if (blank == std::string::npos) return false;
    long v[8];
    // Ids up to U+10FFFF parse here; those past the glyph table are set aside by parseConfigFile.
    if (!fieldInt(fields[1].substr(0, blank), 0, 0x10FFFF, v[0])) return false;
    // Fields 2 to 5 give x, y, width and height, none negative; fields 6 to 8 give the x and y
    // offsets and the advance.
    for (int k = 1; k <= 4; ++k)
        if (!fieldInt(fields[static_cast<std::size_t>(k) + 1], 0, kMaxPageCoordinate, v[k])) return false;
    for (int k = 5; k <= 7; ++k)
        if (!fieldInt(fields[static_cast<std::size_t>(k) + 1], -kMaxOffset, kMaxOffset, v[k])) return false;
    def.charID = static_cast<uint32_t>(v[0]);
    def.rect = CGRectMake(static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3]),
                          static_cast<float>(v[4]));
    def.xOffset = static_cast<int32_t>(v[5]);
    def.yOffset = static_cast<int32_t>(v[6]);
    def.xAdvance = static_cast<int32_t>(v[7]);
    return true;
}

bool OWBMFontConfiguration::parseKerningEntry(const std::string& line) {
    const std::vector<std::string> fields = splitAt(line, '=');
    if (fields.size() < 4) return false;
    long first = 0, second = 0, amount = 0;
    if (!fieldInt(fields[1], 0, 65535, first) || !fieldInt(fields[2], 0, 65535, second) ||
        !fieldInt(fields[3], -kMaxOffset, kMaxOffset, amount))
        return false;
    // The pair packs into one key with first in the high 16 bits: 65 and 86 give 0x00410056. A
    // repeated pair keeps the last amount.
    const auto key = static_cast<int32_t>((static_cast<uint32_t>(first) << 16) | (static_cast<uint32_t>(second) & 0xFFFF));
    kerningDictionary_[key] = static_cast<int32_t>(amount);
    return true;
}

int32_t OWBMFontConfiguration::kerningAmount(uint16_t first, uint16_t second) const {
    if (kerningDictionary_.empty()) return 0;
    // Packs the same way as parseKerningEntry so lookups match; a pair with no entry kerns by 0.
    const auto key = static_cast<int32_t>((static_cast<uint32_t>(first) << 16) | second);
    auto it = kerningDictionary_.find(key);
    return it == kerningDictionary_.end() ? 0 : it->second;
}

std::string OWBMFontConfiguration::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, " = %p | Kernings:%d | Image = ", static_cast<const void*>(this),
                  static_cast<int>(kerningDictionary_.size()));
    return "<" + className() + buf + atlasName_ + ">";
}

OWBMFontConfiguration* owFontConfigurationForFile(const std::string& fntFile) {
    ConfigurationCache*& cache = configurationCache();
    // The cache is made, and the director hooks installed, on first use, so the purge hook exists
    // whenever any font is cached.
    if (!cache) {
        cache = new ConfigurationCache;
        cache->reserve(3);
        owInstallLabelDirectorHooks();
    }
    // Keyed by the name as passed, so two spellings of one file are parsed and cached apart.
    auto it = cache->find(fntFile);
    if (it != cache->end()) return it->second.get();
    OWBMFontConfiguration* c = OWBMFontConfiguration::configurationWithFNTFile(fntFile);
    if (c) (*cache)[fntFile] = c;
    return c;
}

// ---------------------------------------------------------------------------
// OWLabelBMFont

void OWLabelBMFont::purgeCachedData() {
    // A purge never creates the cache; it only drops the configurations it holds.
    if (ConfigurationCache* cache = configurationCache()) cache->clear();
}

OWLabelBMFont* OWLabelBMFont::labelWithString(const std::string& text, const std::string& fntFile) {
    return owMake(new OWLabelBMFont, [&](OWLabelBMFont* l) { return l->initWithString(text, fntFile); });
}

bool OWLabelBMFont::initWithString(const std::string& text, const std::string& fntFile) {
    owInstallLabelDirectorHooks();
    configuration_ = owFontConfigurationForFile(fntFile);
    if (!configuration_) return false;
    // Capacity is the UTF-16 unit count, newlines included.
    const auto capacity = static_cast<uint32_t>(toUTF16(text).size());
    OWTexture2D* page = nullptr;
    if (!configuration_->atlasName().empty()) {
        page = OWTextureCache::sharedTextureCache()->addImage(configuration_->atlasName());
        if (!page) {
            std::fprintf(stderr, "OWLabelBMFont: font file %s: its page image %s cannot be loaded\n", fntFile.c_str(),
                         configuration_->atlasName().c_str());
        } else {
            const CGSize px = page->contentSizeInPixels();
            // Glyph rects reaching past the page's pixel size would sample outside it; such a font
            // keeps its label but loses its page.
            if (configuration_->extentWidth() > px.width || configuration_->extentHeight() > px.height) {
                std::fprintf(stderr,
                             "OWLabelBMFont: font file %s refused: glyphs reach outside its %gx%g page image\n",
                             fntFile.c_str(), static_cast<double>(px.width), static_cast<double>(px.height));
                page = nullptr;
            }
        }
    }
    // A refused font still makes a label: it has no page and shows nothing.
    if (!initWithTexture(page, capacity)) return false;
    // A label with no page swaps in a fresh empty configuration, so it no longer reads glyphs or
    // kerning from the cached one.
    if (!page) configuration_ = OWRef<OWBMFontConfiguration>::adopt(new OWBMFontConfiguration);
    opacity_ = 255;
    color_ = owColor3B{255, 255, 255};
    contentSize_ = contentSizeInPixels_ = CGSizeZero;
    // Sprites scale colour by opacity only when the page's alpha is premultiplied.
    opacityModifyRGB_ = page && page->hasPremultipliedAlpha();
    anchorPoint_ = CGPoint{0.5f, 0.5f};
    setString(text);
    return true;
}

int32_t OWLabelBMFont::kerningAmountForFirst(uint16_t first, uint16_t second) const {
    return configuration_ ? configuration_->kerningAmount(first, second) : 0;
}

void OWLabelBMFont::createFontChars() {
    const std::size_t n = units_.size();
    // A label with no page has no texture and so gets no character sprites.
    if (n == 0 || !configuration_ || !texture()) return;
    const auto L = static_cast<float>(configuration_->commonHeight());
    std::size_t lines = 1;
    // A newline as the last unit adds no line: "a\nb" has two lines, "ab\n" one.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (units_[i] == u'\n') ++lines;
    const float totalHeight = L * static_cast<float>(lines);
    // Y grows upward, so the first line starts at the top: with L = 32 and two lines, the first
    // sits at penY 32, the second at 0.
    float penX = 0, penY = totalHeight - L, longest = 0;
    // The first character is kerned against 0xFFFF, which matches only a pair the font lists with
    // first=65535.
    uint16_t previous = 0xFFFF;
    static const BMFontDef kNoGlyph{};
    OWArray* kids = children();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = units_[i];
        if (c == u'\n') {
            penX = 0;
            penY -= L;
            continue;
        }
        const auto kerning = static_cast<float>(kerningAmountForFirst(previous, c));
        // Characters past the glyph table show as an undefined glyph.
        const BMFontDef& g = c < kOWBMFontGlyphCount ? configuration_->glyph(c) : kNoGlyph;
        // The tag is the unit's index, so newlines own no sprite and their tags stay unused.
        const auto tag = static_cast<int32_t>(i);
        OWSprite* sprite = nullptr;
        // Sprites are added in index order, so the child at index i is usually the one.
        if (kids && i < kids->count()) {
            auto* at = dynamic_cast<OWSprite*>(kids->objectAtIndex(static_cast<uint32_t>(i)));
            if (at && at->tag() == tag) sprite = at;
        }
        if (!sprite) sprite = dynamic_cast<OWSprite*>(getChildByTag(tag));
        if (sprite) {
            sprite->setTextureRectInPixels(g.rect, false, g.rect.size);
            sprite->setVisible(true);
            // A reused sprite may have been hidden by setString or faded earlier; opacity is reset
            // here and the label's own applied below.
            sprite->setOpacity(255);
        } else {
            sprite = new OWSprite;
            // On failure the rest of the text is left unplaced and the content size is not
            // updated.
            if (!sprite->initWithBatchNodeRectInPixels(this, g.rect)) {
                sprite->release();
                return;
            }
            addChild(sprite, 0, tag);
            sprite->release();
            // children() is read again, since the first addChild may be what creates the array.
            kids = children();
        }
        // Positions are sprite centres, with yOffset measured down from the line's top: with L =
        // 32, yOffset 4 and height 20 at penY 0 the centre is 18, so the glyph spans 8 to 28.
        sprite->setPositionInPixels(CGPoint{
            penX + static_cast<float>(g.xOffset) + g.rect.size.width * 0.5f + kerning,
            penY + (L - static_cast<float>(g.yOffset)) - g.rect.size.height * 0.5f});
        sprite->setOpacityModifyRGB(opacityModifyRGB_);
        sprite->setColor(color_);
        if (opacity_ != 255) sprite->setOpacity(opacity_);
        // Kerning shifts this glyph and every later glyph on its line.
        penX += static_cast<float>(g.xAdvance) + kerning;
        previous = c;
        // The width is the farthest pen position on any line, not the right edge of the last
        // glyph.
        longest = std::max(longest, penX);
    }
    setContentSizeInPixels(CGSize{longest, totalHeight});
}

void OWLabelBMFont::setString(const std::string& text) {
    string_ = text;
    units_ = toUTF16(text);
    // Every child is hidden first; createFontChars shows only those it reuses, so sprites left
    // from a longer text stay hidden.
    if (OWArray* kids = children())
        for (OWNode* child : owEach<OWNode>(kids)) child->setVisible(false);
    createFontChars();
}

// Reaches only children that implement OWRGBAProtocol; any others are skipped.
template <typename Apply>
void OWLabelBMFont::forEachCharacter(Apply apply) {
    if (OWArray* kids = children())
        for (OWNode* child : owEach<OWNode>(kids))
            if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(child)) apply(rgba);
}

void OWLabelBMFont::setColor(owColor3B color) {
    // Stored so that sprites made by a later layout get the same colour; existing characters take
    // it now.
    color_ = color;
    forEachCharacter([&](OWRGBAProtocol* c) { c->setColor(color); });
}

// Kept in opacity_ so createFontChars applies it after resetting reused sprites to 255.
void OWLabelBMFont::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
    forEachCharacter([&](OWRGBAProtocol* c) { c->setOpacity(opacity); });
}

void OWLabelBMFont::setOpacityModifyRGB(bool modify) {
    opacityModifyRGB_ = modify;
    forEachCharacter([&](OWRGBAProtocol* c) { c->setOpacityModifyRGB(modify); });
}

void OWLabelBMFont::setAnchorPoint(CGPoint anchor) {
    // An unchanged anchor skips the relayout; otherwise the base class takes the anchor and the
    // characters are placed again.
    if (anchor.x == anchorPoint_.x && anchor.y == anchorPoint_.y) return;
    OWSpriteBatchNode::setAnchorPoint(anchor);
    createFontChars();
}
