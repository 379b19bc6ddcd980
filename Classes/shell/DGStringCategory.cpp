#include "DGStringCategory.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "OWBMFontMaker.h"

namespace {

// Lower-cased code points; a text that is not UTF-8 is compared byte by byte
// with ASCII case folding.
std::u32string lowered(const std::string& text) {
    std::u32string out;
    if (!owDecodeUTF8(text, out)) {
        out.clear();
        for (unsigned char c : text) out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return out;
    }
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    for (char32_t& c : out) {
        if (utf8) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
        else if (c >= 'A' && c <= 'Z') c += 32;
    }
    return out;
}

}  // namespace

bool doesContainSubstring(const std::string& receiver, const std::string& substring) {
    if (receiver.empty() || substring.empty()) return false;
    return lowered(receiver).find(lowered(substring)) != std::u32string::npos;
}
