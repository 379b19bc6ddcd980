// The type-checked formatter for localized templates that take numbers and
// texts. A template's conversions are "%d" (a number), "%02d" (a number of at
// least two digits, zero-padded) and "%@" (a text), taken in order, plus "%%"
// for a percent sign. A template whose conversions do not take the given
// arguments one for one, in number and type, or that holds any other
// conversion, is refused (nothing is formatted, one line is logged, showing
// the template's first 80 bytes): a translated text can never make the
// formatter read what it was not given, nor fill the log.
// Texts from outside (links, names) are only ever arguments, never templates.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace DGFormat {

// A number or a text.
struct Arg {
    Arg(int v) : value(static_cast<int64_t>(v)) {}
    Arg(long v) : value(static_cast<int64_t>(v)) {}
    Arg(long long v) : value(static_cast<int64_t>(v)) {}
    Arg(unsigned v) : value(static_cast<int64_t>(v)) {}
    Arg(std::string v) : value(std::move(v)) {}
    Arg(std::string_view v) : value(std::string(v)) {}
    Arg(const char* v) : value(std::string(v ? v : "")) {}
    std::variant<int64_t, std::string> value;
};

// The template with its conversions replaced, or nothing when it is refused.
std::optional<std::string> format(std::string_view templ, const std::vector<Arg>& args);
inline std::optional<std::string> format(std::string_view templ, std::initializer_list<Arg> args) {
    return format(templ, std::vector<Arg>(args));
}

// The same; a refused template gives `fallback`.
std::string formatOr(std::string_view templ, std::initializer_list<Arg> args, std::string_view fallback);

}  // namespace DGFormat
