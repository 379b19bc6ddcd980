#include "DGFormat.h"

#include <algorithm>
#include <cstdio>

namespace DGFormat {

namespace {

// How much of a refused template its log line shows: enough to know it
// again, never the whole of a text that may be any size.
constexpr size_t kLoggedTemplateBytes = 80;

// The template as its log line shows it: at most kLoggedTemplateBytes bytes
// (never a character cut in two), control bytes as '?', and its full length
// when it was cut.
std::string loggedTemplate(std::string_view templ) {
    size_t end = std::min(templ.size(), kLoggedTemplateBytes);
    // Back to the start of a UTF-8 character.
    while (end < templ.size() && end > 0 && (static_cast<unsigned char>(templ[end]) & 0xC0) == 0x80) --end;
    std::string out(templ.substr(0, end));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (end < templ.size()) out += "...\" (" + std::to_string(templ.size()) + " bytes)";
    else out += "\"";
    return out;
}

std::optional<std::string> refuse(std::string_view templ, const char* why) {
    std::fprintf(stderr, "DGFormat: template \"%s refused: %s\n", loggedTemplate(templ).c_str(), why);
    return std::nullopt;
}

std::string number(int64_t v, size_t minDigits) {
    const bool negative = v < 0;
    // Magnitude without overflow for the smallest value.
    uint64_t m = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + m % 10));
        m /= 10;
    } while (m);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

}  // namespace

std::optional<std::string> format(std::string_view templ, const std::vector<Arg>& args) {
    std::string out;
    out.reserve(templ.size());
    auto next = args.begin();
    for (size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c != '%') {
            out += c;
            continue;
        }
        const std::string_view rest = templ.substr(i + 1);
        if (rest.starts_with("%")) {
            out += '%';
            i += 1;
            continue;
        }
        const bool padded = rest.starts_with("02d");
        const bool plain = rest.starts_with("d");
        const bool text = rest.starts_with("@");
        if (!padded && !plain && !text) return refuse(templ, "a conversion other than %d, %02d, %@ or %%");
        if (next == args.end()) return refuse(templ, "more conversions than arguments");
        if (text) {
            const auto* s = std::get_if<std::string>(&next->value);
            if (!s) return refuse(templ, "%@ given a number");
            out += *s;
        } else {
            const auto* n = std::get_if<int64_t>(&next->value);
            if (!n) return refuse(templ, padded ? "%02d given a text" : "%d given a text");
            out += number(*n, padded ? 2 : 1);
        }
        ++next;
        i += padded ? 3 : 1;
    }
    if (next != args.end()) return refuse(templ, "more arguments than conversions");
    return out;
}

std::string formatOr(std::string_view templ, std::initializer_list<Arg> args, std::string_view fallback) {
    auto s = format(templ, args);
    return s ? *s : std::string(fallback);
}

}  // namespace DGFormat
