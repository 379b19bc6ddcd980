// owbmfont: makes a bitmap font (a ".fnt" text file and its PNG page) from a
// TrueType or OpenType font with FreeType.
//
//   owbmfont --font FONT.ttf --size PIXELS --fnt OUT.fnt --png OUT.png
//            [--outline WIDTH] [--outline-color RRGGBB[AA]] [--color RRGGBB[AA]]
//            [--chars TEXT | --chars-file FILE] [--spacing PIXELS] [--max-side PIXELS]
//
// The same arguments always give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "OWBMFontMaker.h"

namespace {

// Prints the help text to stderr only; the caller picks the exit code, 0 after --help and 2 after
// bad arguments.
void usage() {
    std::fprintf(stderr,
                 "usage: owbmfont --font FONT.ttf --size PIXELS --fnt OUT.fnt --png OUT.png\n"
                 "                [--outline WIDTH] [--outline-color RRGGBB[AA]] [--color RRGGBB[AA]]\n"
                 "                [--chars TEXT | --chars-file FILE] [--spacing PIXELS] [--max-side PIXELS]\n"
                 "  --size        em size in pixels (e.g. 32; use twice the size for a -hd font)\n"
                 "  --outline     border width in pixels around every glyph (default 0: none)\n"
                 "  --outline-color  border colour (default 000000)\n"
                 "  --color       glyph colour (default FFFFFF: white, so labels can tint it)\n"
                 "  --chars       the character set as UTF-8 text (default: printable ASCII)\n"
                 "  --chars-file  the character set from a UTF-8 file (line breaks ignored)\n"
                 "  --spacing     empty pixels between glyphs on the page (default 2)\n"
                 "  --max-side    largest page side in pixels (default 4096)\n"
                 "The PNG is named in the .fnt by its file name alone: keep it beside the .fnt.\n");
}

// Takes exactly 6 or 8 hex digits; six give an opaque colour with alpha 255, eight take alpha from
// the last pair. On any rejection out is left as it was, so the default colour survives.
bool parseColor(const char* text, owColor4B& out) {
    const std::size_t n = std::strlen(text);
    if (n != 6 && n != 8) return false;
    // Checking every character first keeps strtoul from accepting a sign, spaces or a "0x" prefix,
    // and eight hex digits fit in the 32 bits unsigned long always has.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    const unsigned long v = std::strtoul(text, nullptr, 16);
    // Example: "FF8000" gives v = 0xFF8000, so r = 255, g = 128, b = 0, a = 255; each uint8_t cast
    // keeps only the low byte of its shift.
    if (n == 6) out = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    else out = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return true;
}

// Succeeds only when the whole text is a base-10 number in [lo, hi]: "12px" fails because end
// stops at 'p', and "" fails because end equals text. out is written even when false is returned.
bool parseInt(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == 0 && out >= lo && out <= hi;
}

// Only '/' counts as a separator: "out/a.png" gives "a.png", and a name with no slash comes back
// whole.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path with no slash is treated as being in "."; the result is compared as text, not as a
// resolved directory.
std::string dirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    OWBMFontMakerOptions o;
    std::string fnt, png, charsText, charsFile;
    bool haveChars = false;
    // Every option except -h and --help consumes the next argument as its value, and a repeated
    // option overrides the earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            usage();
            return 0;
        }
        // Checked before reading the value, so an option left last with nothing after it ends the
        // run with exit 2.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "owbmfont: %s needs a value\n", a.c_str());
            usage();
            return 2;
        }
        const char* v = argv[++i];
        long n = 0;
        if (a == "--font") o.fontPath = v;
        else if (a == "--size") {
            char* end = nullptr;
            o.pixelSize = std::strtof(v, &end);
            // The range test is negated rather than inverted so NaN also fails, since every
            // comparison with NaN is false; "0.5" fails, "32.5" passes.
            if (end == v || *end || !(o.pixelSize >= 1 && o.pixelSize <= 1024)) {
                std::fprintf(stderr, "owbmfont: --size must be 1 to 1024 pixels\n");
                return 2;
            }
        } else if (a == "--outline") {
            if (!parseInt(v, 0, 64, n)) {
                std::fprintf(stderr, "owbmfont: --outline must be 0 to 64 pixels\n");
                return 2;
            }
            o.outlineWidth = static_cast<int32_t>(n);
        } else if (a == "--outline-color" || a == "--color") {
            // One branch serves both flags by binding a reference to the colour field the flag
            // names.
            owColor4B& c = a == "--color" ? o.fillColor : o.outlineColor;
            if (!parseColor(v, c)) {
                std::fprintf(stderr, "owbmfont: %s wants RRGGBB or RRGGBBAA in hex\n", a.c_str());
                return 2;
            }
        } else if (a == "--chars") {
            charsText = v;
            // haveChars is set even for empty text, so an empty set goes to the decoder instead of
            // falling back to the default characters.
            haveChars = true;
        } else if (a == "--chars-file") {
            charsFile = v;
            haveChars = true;
        } else if (a == "--spacing") {
            if (!parseInt(v, 0, 64, n)) {
                std::fprintf(stderr, "owbmfont: --spacing must be 0 to 64 pixels\n");
                return 2;
            }
            o.spacing = static_cast<int32_t>(n);
        } else if (a == "--max-side") {
            if (!parseInt(v, 32, 16384, n)) {
                std::fprintf(stderr, "owbmfont: --max-side must be 32 to 16384 pixels\n");
                return 2;
            }
            o.maxPageSide = static_cast<uint32_t>(n);
        } else if (a == "--fnt") fnt = v;
        else if (a == "--png") png = v;
        else {
            std::fprintf(stderr, "owbmfont: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (o.fontPath.empty() || o.pixelSize <= 0 || fnt.empty() || png.empty()) {
        usage();
        return 2;
    }
    if (!charsText.empty() && !charsFile.empty()) {
        std::fprintf(stderr, "owbmfont: give --chars or --chars-file, not both\n");
        return 2;
    }
    if (!charsFile.empty()) {
        std::ifstream in(charsFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "owbmfont: cannot read %s\n", charsFile.c_str());
            return 1;
        }
        in.seekg(0, std::ios::end);
        const auto size = static_cast<long long>(in.tellg());
        // tellg gives -1 when the size can't be found, which the size < 0 test catches; the cap is
        // 1 << 20 = 1,048,576 bytes.
        if (size < 0 || size > (1 << 20)) {
            std::fprintf(stderr, "owbmfont: %s is larger than 1 MiB\n", charsFile.c_str());
            return 1;
        }
        // Rewinds after measuring so the copy starts at the first byte; binary mode keeps both
        // bytes of "\r\n" for the loop below to drop.
        in.seekg(0);
        charsText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string kept;
        // Only CR and LF are removed, so spaces and tabs in the file stay in the character set.
        for (char c : charsText)
            if (c != '\n' && c != '\r') kept.push_back(c);
        charsText = kept;
    }
    if (haveChars) {
        if (!owDecodeUTF8(charsText, o.characters)) {
            std::fprintf(stderr, "owbmfont: the character set is not valid UTF-8\n");
            return 2;
        }
    } else {
        o.characters = owBMFontDefaultCharacters();
    }
    // Only a warning: the .fnt stores baseName(png) alone, so a PNG in another directory would not
    // be found beside it.
    if (dirName(fnt) != dirName(png))
        std::fprintf(stderr, "owbmfont: warning: %s is not beside %s; the .fnt names it by file name only\n",
                     png.c_str(), fnt.c_str());
    o.pageFileName = baseName(png);

    std::string text, error;
    OWBMFontPage page;
    std::u32string missing;
    if (!owMakeBitmapFont(o, text, page, error, &missing)) {
        std::fprintf(stderr, "owbmfont: %s\n", error.c_str());
        return 1;
    }
    // Missing glyphs don't stop the run; each is reported with at least four hex digits, e.g.
    // U+00E9, and both files are still written.
    for (char32_t c : missing)
        std::fprintf(stderr, "owbmfont: warning: the font has no glyph for U+%04X\n", static_cast<unsigned>(c));
    // The PNG is written first; if it fails, || skips the .fnt, so error holds the message from
    // whichever write failed.
    if (!owWritePagePNG(png, page, error) || !owWriteTextFile(fnt, text, error)) {
        std::fprintf(stderr, "owbmfont: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
