/*
 * Opens TrueType/OpenType faces with FreeType from font files cached in memory. Font names are
 * resolved to files through a bundled table, the bundle's folders and fontconfig. Text is laid out
 * and rasterised from UTF-8 into an 8-bit coverage bitmap. The private Face pairs the FT_Face with
 * the bytes it reads and does measuring, wrapping and truncation in 26.6 fixed point; OWFont's
 * sizing and drawing call its layout under the shared FreeType lock. A second part asks fontconfig
 * for an installed font whose character set covers text the current font file lacks.
 */
#include "OWFontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "OWFileUtils.h"

namespace {

// FreeType's library object is not thread-safe: every use goes through this lock.
std::mutex& ftLock() {
    // A plain, non-recursive std::mutex: code holding it must not call anything that takes it
    // again.
    static std::mutex m;
    return m;
}

FT_Library ftLibrary() {
    // Initialised only once; if FT_Init_FreeType fails, the null handle is kept and every later
    // initWithFile fails.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Font files stay in memory once read; faces are made from these bytes.
std::shared_ptr<const std::vector<uint8_t>> fontBytes(const std::string& path) {
    // Entries are never evicted, and failed or empty reads are not stored, so they are retried.
    // The map has no lock of its own; its only caller here, initWithFile, holds ftLock. Faces keep
    // a shared_ptr to these bytes because a FreeType memory face reads its buffer for its whole
    // life.
    static std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> cache;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    if (bytes->empty()) return nullptr;
    cache.emplace(path, bytes);
    return bytes;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    // Only regular files count; a directory with the same name reads as absent.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A bundle file, or "" when the bundle does not have it.
std::string bundleFile(const std::string& relative) {
    std::string full = OWFileUtils::fullPathFromRelativePath(relative);
    if (fileExists(full)) return full;
    return "";
}

// The font names the game asks for, and the bundled files that stand in for them.
struct NamedFont {
    const char* name;
    const char* file;
};
// Matched against the lowercased request in fontWithName. An entry whose file is not in the bundle
// falls through to the later entries and then to fontconfig.
constexpr NamedFont kNamedFonts[] = {
    {"helvetica", "fonts/DejaVuSans.ttf"},
    {"helvetica-bold", "fonts/DejaVuSans-Bold.ttf"},
    {"helvetica neue", "fonts/DejaVuSans.ttf"},
    {"helveticaneue", "fonts/DejaVuSans.ttf"},
    {"helveticaneue-bold", "fonts/DejaVuSans-Bold.ttf"},
    {"marker felt", "fonts/DejaVuSans.ttf"},
    {"markerfelt-thin", "fonts/DejaVuSans.ttf"},
    {"markerfelt-wide", "fonts/DejaVuSans-Bold.ttf"},
    {"arial", "fonts/DejaVuSans.ttf"},
    {"arial-boldmt", "fonts/DejaVuSans-Bold.ttf"},
    {"arialmt", "fonts/DejaVuSans.ttf"},
};

// An installed family of exactly that name (any case), through fontconfig.
std::string installedFamilyFile(const std::string& name) {
    static std::mutex fcLock;
    std::lock_guard<std::mutex> guard(fcLock);
    if (!FcInit()) return "";
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern) return "";
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match) {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        std::string wanted = lower(name);
        // FcFontMatch answers its best match even when the family differs. The match is therefore
        // taken only when one of its family names (a font may list several) equals the request,
        // ignoring case; otherwise the answer stays "".
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            if (lower(reinterpret_cast<const char*>(family)) == wanted &&
                FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
                file = reinterpret_cast<const char*>(path);
                break;
            }
        }
        FcPatternDestroy(match);
    }
    return file;
}

// UTF-8 to code points; a malformed byte reads as U+FFFD.
std::u32string decodeUTF8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // Classifies the lead byte: below 0x80 it stands alone, and 110xxxxx, 1110xxxx and
        // 11110xxx start sequences with 1, 2 and 3 continuation bytes. Any other lead byte, or a
        // sequence running past the end, yields U+FFFD.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Example: for bytes C3 A9, the lead keeps 0x03, and then (0x03 << 6) | 0x29 gives U+00E9.
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is consumed, so every stray continuation byte after it also
            // becomes U+FFFD.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Punctuation that belongs to the text before it (Latin and CJK).
bool closesText(char32_t c) {
    static constexpr char32_t kClosing[] = {U',', U'.', U'!', U'?', U';', U':', U')', U']', U'}',
                                            U'\u3001', U'\u3002', U'\uFF0C', U'\uFF0E', U'\uFF01', U'\uFF1F',
                                            U'\uFF1B', U'\uFF1A', U'\uFF09', U'\u300D', U'\u300F', U'\u3011',
                                            U'\u300B', U'\u2026', U'\u201D', U'\u2019'};
    for (char32_t k : kClosing)
        if (c == k) return true;
    return false;
}

}  // namespace

// Held through shared_ptr. The destructor takes ftLock to free the face, so the last owner must
// not already hold that lock when it lets go.
struct OWFont::Face {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    FT_Face face = nullptr;
    ~Face() {
        std::lock_guard<std::mutex> guard(ftLock());
        if (face) FT_Done_Face(face);
    }

    // Advance of one character in 26.6 pixels (with kerning against `previous`).
    long advance(char32_t cp, char32_t previous) const {
        // A character the font lacks maps to glyph index 0, whose advance is still counted.
        FT_UInt glyph = FT_Get_Char_Index(face, cp);
        long kern = 0;
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector delta{};
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, previous), glyph, FT_KERNING_DEFAULT, &delta) == 0)
                kern = delta.x;
        }
        // A glyph that fails to load adds only its kerning.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return kern;
        return kern + face->glyph->advance.x;
    }

    // Sums advances with kerning between neighbours. Like advance, it uses the FT_Face and its
    // glyph slot, so callers in this file run it under ftLock.
    long width(const std::u32string& line) const {
        long w = 0;
        char32_t previous = 0;
        for (char32_t cp : line) {
            w += advance(cp, previous);
            previous = cp;
        }
        return w;
    }

    // Breaks one paragraph into lines no wider than `maxWidth` (26.6).
    std::vector<std::u32string> wrap(const std::u32string& paragraph, long maxWidth, UILineBreakMode mode) const {
        std::vector<std::u32string> lines;
        // Modes other than the two wrap modes, such as clipping, keep the paragraph as one line
        // whatever its width.
        if (mode != UILineBreakModeWordWrap && mode != UILineBreakModeCharacterWrap) {
            lines.push_back(paragraph);
            return lines;
        }
        std::u32string line;
        std::size_t i = 0;
        std::size_t breakingUntil = 0;  // the end of a word being broken between characters
        while (i < paragraph.size()) {
            if (mode == UILineBreakModeWordWrap && i >= breakingUntil) {
                // The next word with the spaces before it.
                std::size_t j = i;
                while (j < paragraph.size() && paragraph[j] == U' ') ++j;
                while (j < paragraph.size() && paragraph[j] != U' ') ++j;
                // piece is the spaces before the next word plus the word, so a word that fits
                // keeps its leading spaces.
                std::u32string piece = paragraph.substr(i, j - i);
                if (width(line + piece) <= maxWidth) {
                    line += piece;
                    i = j;
                    continue;
                }
                std::size_t start = piece.find_first_not_of(U' ');
                std::u32string word = start == std::u32string::npos ? std::u32string() : piece.substr(start);
                // When the word fits on a line by itself, the current line is closed and the word
                // starts the next one without its leading spaces.
                if (!line.empty() && width(word) <= maxWidth) {
                    lines.push_back(line);
                    line = word;
                    i = j;
                    continue;
                }
                // A word wider than the line breaks between characters, on a
                // line of its own, filling each line before the next.
                breakingUntil = j;
                // breakingUntil = j sends the characters up to j through the per-character path
                // below. A non-empty line is closed first and the spaces before the long word are
                // skipped, so the broken word starts a fresh line. With an empty line, the
                // characters go straight on.
                if (!line.empty() && start != std::u32string::npos) {
                    lines.push_back(line);
                    line.clear();
                    i += start;
                    continue;
                }
            }
            char32_t cp = paragraph[i];
            // A line's first character is always taken, even when it alone is wider than maxWidth,
            // so every line gains something and the loop ends.
            if (!line.empty() && width(line + cp) > maxWidth) {
                // Closing punctuation never starts a line: the character
                // before it goes down with it.
                std::u32string carried;
                // Example: with "Hello" full and "," next, "Hell" is pushed and "o," starts the
                // next line. A one-character line, or one ending in a space, carries nothing.
                if (closesText(cp) && line.size() > 1 && line.back() != U' ') {
                    carried = line.substr(line.size() - 1);
                    line.pop_back();
                }
                lines.push_back(line);
                line = carried;
                // In word wrap the space at a break is dropped rather than starting the new line;
                // character wrap keeps it.
                if (cp == U' ' && mode == UILineBreakModeWordWrap) {
                    ++i;
                    continue;
                }
            }
            line += cp;
            ++i;
        }
        // The last line is always pushed, so an empty paragraph yields one empty line.
        lines.push_back(line);
        return lines;
    }

    // A line wider than `maxWidth` loses characters at its start, end or
    // middle, where an ellipsis stands for them.
    std::u32string truncate(const std::u32string& line, long maxWidth, UILineBreakMode mode) const {
        if (line.empty() || width(line) <= maxWidth) return line;
        const std::u32string ellipsis = U"\u2026";
        auto candidate = [&](std::size_t keep) {
            // Head keeps the last keep characters. Middle keeps the first ceil(keep/2) and the
            // last floor(keep/2): for keep 5, that is 3 before the ellipsis and 2 after. Tail
            // keeps the first keep.
            if (mode == UILineBreakModeHeadTruncation) return ellipsis + line.substr(line.size() - keep);
            if (mode == UILineBreakModeMiddleTruncation)
                return line.substr(0, (keep + 1) / 2) + ellipsis + line.substr(line.size() - keep / 2);
            return line.substr(0, keep) + ellipsis;
        };
        // The most characters that still fit with the ellipsis.
        std::size_t low = 0, high = line.size() - 1;
        // keep ranges from 0 to size - 1, since the whole line already failed to fit. If even the
        // bare ellipsis is too wide, the line becomes empty.
        if (width(candidate(0)) > maxWidth) return {};
        while (low < high) {
            // Rounding mid up means low = mid always moves, so the search ends. The search assumes
            // width grows with keep.
            std::size_t mid = (low + high + 1) / 2;
            if (width(candidate(mid)) <= maxWidth)
                low = mid;
            else
                high = mid - 1;
        }
        return candidate(low);
    }

    std::vector<std::u32string> layout(const std::string& text, long maxWidth, UILineBreakMode mode) const {
        std::u32string all = decodeUTF8(text);
        std::vector<std::u32string> lines;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = all.find(U'\n', start);
            // When end is npos, npos as the count takes the rest of the text.
            std::u32string paragraph = all.substr(start, end == std::u32string::npos ? end : end - start);
            // Drops the \r of a CRLF pair.
            if (!paragraph.empty() && paragraph.back() == U'\r') paragraph.pop_back();
            // Truncation modes give exactly one line per paragraph. In every mode, text ending in
            // "\n" adds a final empty line.
            if (mode == UILineBreakModeHeadTruncation || mode == UILineBreakModeTailTruncation ||
                mode == UILineBreakModeMiddleTruncation) {
                lines.push_back(truncate(paragraph, maxWidth, mode));
            } else {
                for (auto& l : wrap(paragraph, maxWidth, mode)) lines.push_back(std::move(l));
            }
            if (end == std::u32string::npos) break;
            start = end + 1;
        }
        return lines;
    }
};

OWFont::~OWFont() = default;

bool OWFont::initWithFile(const std::string& path, float size) {
    // The size must be in (0, 4096]; NaN fails !(size > 0).
    if (path.empty() || !(size > 0) || size > 4096) return false;
    std::lock_guard<std::mutex> guard(ftLock());
    FT_Library lib = ftLibrary();
    if (!lib) return false;
    auto bytes = fontBytes(path);
    if (!bytes) return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0) return false;
    // At 72 dpi a point is a pixel, so the char size is the pixel size in 26.6: 12.5 gives 800.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // The previous face, path and size are replaced only after every step has succeeded; an early
    // return leaves them untouched.
    auto f = std::shared_ptr<Face>(new Face);
    f->bytes = bytes;
    f->face = face;
    face_ = std::move(f);
    path_ = path;
    size_ = size;
    return true;
}

OWFont* OWFont::fontWithFile(const std::string& path, float size) {
    return owMake(new OWFont, [&](OWFont* f) { return f->initWithFile(path, size); });
}

OWFont* OWFont::fontWithName(const std::string& name, float size) {
    if (name.empty()) return nullptr;
    std::string wanted = lower(name);
    for (const NamedFont& n : kNamedFonts) {
        if (wanted == n.name) {
            std::string file = bundleFile(n.file);
            if (!file.empty()) return fontWithFile(file, size);
        }
    }
    std::string installed = installedFamilyFile(name);
    return installed.empty() ? nullptr : fontWithFile(installed, size);
}

OWFont* OWFont::customFontWithName(const std::string& name, float size) {
    // Names containing '/' are refused, so the name cannot point into another directory.
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    // The forms are tried in this order and the first existing file wins. "%s" is replaced as
    // plain text, not by printf.
    for (const char* pattern : {"fonts/%s.ttf", "fonts/%s.otf", "%s.ttf", "%s.otf"}) {
        std::string relative = pattern;
        relative.replace(relative.find("%s"), 2, name);
        std::string file = bundleFile(relative);
        if (!file.empty()) return fontWithFile(file, size);
    }
    return nullptr;
}

OWFont* OWFont::fallbackFontWithSize(float size) {
    std::string file = bundleFile(kOWFallbackFontFile);
    // A bundle without kOWFallbackFontFile falls back to an installed DejaVu Sans found through
    // fontconfig.
    if (file.empty()) file = installedFamilyFile("DejaVu Sans");
    return file.empty() ? nullptr : fontWithFile(file, size);
}

float OWFont::lineHeight() const {
    std::lock_guard<std::mutex> guard(ftLock());
    // Metrics are 26.6 and the height is rounded up: 1090 gives 18 pixels.
    return std::ceil(face_->face->size->metrics.height / 64.f);
}

float OWFont::ascender() const {
    std::lock_guard<std::mutex> guard(ftLock());
    return std::round(face_->face->size->metrics.ascender / 64.f);
}

float OWFont::descender() const {
    std::lock_guard<std::mutex> guard(ftLock());
    return std::round(face_->face->size->metrics.descender / 64.f);
}

CGSize OWFont::sizeWithString(const std::string& text) const {
    if (text.empty()) return CGSizeMake(0, 0);
    // Read before taking ftLock, because lineHeight takes that same non-recursive lock itself;
    // drawInRect does the same with lineHeight and ascender.
    float line = lineHeight();
    std::lock_guard<std::mutex> guard(ftLock());
    // Clip mode breaks lines only at newlines, so the size is the widest paragraph by the
    // paragraph count: "ab\ncd" is two line heights tall.
    auto lines = face_->layout(text, 0, UILineBreakModeClip);
    long widest = 0;
    for (auto& l : lines) widest = std::max(widest, face_->width(l));
    return CGSizeMake(std::ceil(widest / 64.f), line * static_cast<float>(lines.size()));
}

void OWFont::drawInRect(const std::string& text, CGRect rect, UILineBreakMode lineBreakMode, UITextAlignment alignment,
                        uint8_t* bitmap, uint32_t bitmapWidth, uint32_t bitmapHeight) const {
    // bitmap holds one coverage byte per pixel, with a row stride of bitmapWidth and at least
    // bitmapHeight rows.
    if (text.empty() || !bitmap) return;
    float line = lineHeight();
    float ascent = ascender();
    std::lock_guard<std::mutex> guard(ftLock());
    FT_Face face = face_->face;
    // The rect width in 26.6, rounded down; it is used both for wrapping and for alignment.
    long maxWidth = static_cast<long>(std::floor(rect.size.width * 64));
    auto lines = face_->layout(text, maxWidth, lineBreakMode);

    // Clip to the rect and to the bitmap.
    long clipX0 = std::max<long>(0, std::lround(std::floor(rect.origin.x)));
    // The clip bounds are whole pixels: the rect rounded outward, then cut to the bitmap's edges.
    long clipY0 = std::max<long>(0, std::lround(std::floor(rect.origin.y)));
    long clipX1 = std::min<long>(bitmapWidth, std::lround(std::ceil(rect.origin.x + rect.size.width)));
    long clipY1 = std::min<long>(bitmapHeight, std::lround(std::ceil(rect.origin.y + rect.size.height)));

    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::u32string& l = lines[n];
        // Trailing spaces take no room when lines are aligned.
        std::u32string visible = l.substr(0, l.find_last_not_of(U' ') + 1);
        // For a line of only spaces, find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // visible is empty and its width is 0.
        long lineWidth = face_->width(visible);
        long x = static_cast<long>(rect.origin.x * 64);
        // Offsets are in 26.6. A line wider than maxWidth, as clip mode allows, gets a negative
        // offset and spills left until the clip cuts it.
        if (alignment == UITextAlignmentCenter)
            x += (maxWidth - lineWidth) / 2;
        else if (alignment == UITextAlignmentRight)
            x += maxWidth - lineWidth;
        // Rows grow downward: line n's baseline is n line heights plus the ascent below the rect's
        // top.
        long baseline = std::lround(rect.origin.y + line * static_cast<float>(n) + ascent);
        // Later lines only lie lower, so drawing stops at the first line whose top is past the
        // clip bottom.
        if (baseline - ascent >= clipY1) break;
        char32_t previous = 0;
        for (char32_t cp : visible) {
            FT_UInt glyph = FT_Get_Char_Index(face, cp);
            if (previous && FT_HAS_KERNING(face)) {
                FT_Vector delta{};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, previous), glyph, FT_KERNING_DEFAULT, &delta) == 0)
                    x += delta.x;
            }
            previous = cp;
            // A glyph that fails to load is skipped without moving the pen.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
            FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            // (x + 32) >> 6 rounds the 26.6 pen position to the nearest pixel; bitmap_left and
            // bitmap_top place the glyph against the pen and the baseline.
            long left = ((x + 32) >> 6) + slot->bitmap_left;
            long top = baseline - slot->bitmap_top;
            // Only 8-bit gray bitmaps are copied; glyphs in any other pixel mode still move the
            // pen.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (unsigned row = 0; row < bm.rows; ++row) {
                    long y = top + static_cast<long>(row);
                    if (y < clipY0 || y >= clipY1) continue;
                    const uint8_t* src = bm.buffer + static_cast<long>(row) * bm.pitch;
                    uint8_t* dst = bitmap + static_cast<std::size_t>(y) * bitmapWidth;
                    for (unsigned col = 0; col < bm.width; ++col) {
                        long px = left + static_cast<long>(col);
                        if (px < clipX0 || px >= clipX1) continue;
                        // Taking the maximum instead of a sum keeps coverage within 0 to 255 where
                        // glyph edges overlap.
                        dst[px] = std::max(dst[px], src[col]);
                    }
                }
            }
            x += slot->advance.x;
        }
    }
}

// ---- Text in scripts the chosen font lacks ----

namespace {

std::u32string codePoints(const std::string& text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const FcChar8*>(text.data());
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 c = 0;
        // FcUtf8ToUcs4 answers the number of bytes consumed. A malformed byte is dropped silently,
        // whereas decodeUTF8 emits U+FFFD.
        int n = FcUtf8ToUcs4(p, &c, left);
        if (n <= 0) {
            ++p;
            --left;
            continue;
        }
        out.push_back(c);
        p += n;
        left -= n;
    }
    return out;
}

// Control characters, DEL, C1 controls, the zero-width space and the byte-order mark need no
// glyph, so they never count against a font's coverage.
bool needsGlyph(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c != 0x200B && c != 0xFEFF; }

// Characters of a font file (face 0); cached per file, for any thread.
FcCharSet* charsetOf(const std::string& file) {
    static std::mutex lock;
    static std::map<std::string, FcCharSet*> cache;
    std::lock_guard<std::mutex> hold(lock);
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    FcCharSet* set = nullptr;
    int count = 0;
    // Queries face 0, the same face that initWithFile opens.
    if (FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count)) {
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch) set = FcCharSetCopy(cs);
        FcPatternDestroy(p);
    }
    // A failed query is cached as null as well, so it is not retried and covers answers false for
    // that file. The copied sets stay for the life of the process.
    cache.emplace(file, set);
    return set;
}

bool covers(FcCharSet* set, const std::u32string& text) {
    if (!set) return false;
    for (char32_t c : text)
        if (needsGlyph(c) && !FcCharSetHasChar(set, c)) return false;
    return true;
}

}  // namespace

std::string OWFont::fileCoveringText(const std::string& text, const std::string& bundled, bool bold) {
    const std::u32string chars = codePoints(text);
    // The bundled file wins whenever it covers the text; fontconfig is asked only otherwise.
    if (!bundled.empty() && covers(charsetOf(bundled), chars)) return bundled;
    // If fontconfig cannot start, the bundled file is returned even though it does not cover the
    // text.
    if (!FcInit()) return bundled;
    FcCharSet* wanted = FcCharSetCreate();
    bool han = false;
    for (char32_t c : chars) {
        if (!needsGlyph(c)) continue;
        FcCharSetAddChar(wanted, c);
        // Any character from the CJK radicals through the unified ideographs, a compatibility
        // ideograph or a full-width form marks the text as Han, which adds zh-cn to the pattern.
        han = han || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    if (han) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Without trimming, FcFontSort lists every font with the best first. The loop takes the first
    // font whose character set holds all the wanted characters.
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::string chosen;
    for (int i = 0; fonts && i < fonts->nfont && chosen.empty(); ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* cs = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        // Faces at an index other than 0 are skipped, since charsetOf and initWithFile only open
        // face 0.
        if (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch) continue;
        if (FcCharSetIsSubset(wanted, cs)) chosen = reinterpret_cast<const char*>(file);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(wanted);
    // With no covering font the bundled file comes back, which may be "" or still lack some
    // characters.
    return chosen.empty() ? bundled : chosen;
}

bool OWFont::isBold() const { return face_ && face_->face && (face_->face->style_flags & FT_STYLE_FLAG_BOLD); }

OWFont* OWFont::coveringText(const std::string& text) {
    const bool bold = isBold();
    const std::string file = fileCoveringText(text, path_, bold);
    // Answers this font when the chosen file is its own, or when the other file fails to load;
    // otherwise a new font of the same size.
    if (file == path_) return this;
    OWFont* other = fontWithFile(file, size_);
    return other ? other : this;
}
