/*
 * Parses strings-table files into key-to-text maps and picks the table for the preferred language.
 * OWReadStringsFile checks and reads a file, and OWParseStrings bounds its size. decode turns the
 * bytes into checked code points, and Parser walks them into a map. Any failure is a ParseError,
 * which OWParseStrings turns into "name:line: what". OWLocalization holds one loaded table behind
 * a mutex and loads it lazily, at the first lookup after construction, setBundleRoot or reload,
 * choosing the language from the user defaults.
 */
#include "OWLocalizedStrings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "OWPaths.h"
#include "OWUserDefaults.h"

namespace {

// Thrown by decoding and parsing with the 1-based line of the fault, and caught only in
// OWParseStrings.
class ParseError {
public:
    ParseError(std::size_t line, std::string what) : line(line), what(std::move(what)) {}
    std::size_t line;
    std::string what;
};

// The file's characters, decoded and checked.
std::u32string decode(const uint8_t* b, std::size_t n) {
    enum { UTF8, LE, BE } encoding = UTF8;
    std::size_t i = 0;
    // A byte-order mark is skipped by starting i past it, so it never reaches the output.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        i = 3;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = LE;
        i = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        encoding = BE;
        i = 2;
    } else if (n >= 2 && b[0] == 0 && b[1] != 0) {
        encoding = BE;
    } else if (n >= 2 && b[0] != 0 && b[1] == 0) {
        encoding = LE;
    }
    std::u32string out;
    std::size_t line = 1;
    if (encoding != UTF8) {
        if ((n - i) % 2 != 0) throw ParseError(1, "UTF-16 text with an odd number of bytes");
        out.reserve((n - i) / 2);
        auto unit = [&](std::size_t at) -> char32_t {
            return encoding == LE ? static_cast<char32_t>(b[at] | (b[at + 1] << 8))
                                  : static_cast<char32_t>((b[at] << 8) | b[at + 1]);
        };
        while (i < n) {
            char32_t u = unit(i);
            i += 2;
            // A high surrogate must be followed by a low one. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. At the end of the text low is 0, which fails the range check.
            if (u >= 0xD800 && u <= 0xDBFF) {
                char32_t low = i < n ? unit(i) : 0;
                if (low < 0xDC00 || low > 0xDFFF) throw ParseError(line, "a lone UTF-16 surrogate");
                i += 2;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                throw ParseError(line, "a lone UTF-16 surrogate");
            }
            // NUL is refused here so that the parser can use 0 as its end-of-text mark.
            if (u == 0) throw ParseError(line, "a NUL character");
            if (u == '\n') ++line;
            out.push_back(u);
        }
        return out;
    }
    out.reserve(n - i);
    while (i < n) {
        const uint8_t c = b[i];
        // The number of continuation bytes after the lead byte. 0xE4 has top bits 1110, so two
        // follow. A continuation byte or 0xF8 and above as a lead gives -1 and is refused.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // i + extra must stay below n so that every continuation byte exists; the loop below also
        // requires each of them to start with bits 10.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= n) throw ParseError(line, "text that is not UTF-8");
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const uint8_t cc = b[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80) throw ParseError(line, "text that is not UTF-8");
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point each length may carry. The overlong C0 80 decodes to 0, which is
        // below 0x80, so it is refused, as are values above 0x10FFFF and UTF-16 surrogates.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw ParseError(line, "text that is not UTF-8");
        if (cp == 0) throw ParseError(line, "a NUL character");
        if (cp == '\n') ++line;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Writes one code point as one to four UTF-8 bytes. Callers pass only values already checked by
// decode or by the escape handling, at most 0x10FFFF.
void appendUTF8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// strchr converts its argument to char, so a code point such as 0x12E would match '.'; the final
// test keeps only ASCII. c != 0 stops strchr from matching the string's terminator, which matters
// because peek answers 0 at the end.
bool isBareChar(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("_$+/:.-", static_cast<int>(c)) != nullptr && c < 0x80);
}

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// A recursive-descent reader over the decoded text. at_ is the index of the next character, and
// line_ is its 1-based line, advanced only when next() consumes a newline.
class Parser {
public:
    explicit Parser(const std::u32string& text) : t_(text) {}

    // Each entry is a key followed by either ';' alone (the text is the key) or '=' text ';'. A
    // repeated key keeps the last text.
    OWStringsTable parse() {
        OWStringsTable table;
        for (;;) {
            skipSpaceAndComments();
            if (at_ >= t_.size()) break;
            const std::size_t entryLine = line_;
            std::string key = string("a key");
            skipSpaceAndComments();
            std::string value;
            // At the end peek answers 0, which equals neither ';' nor '=', so a truncated entry
            // falls through to the errors below.
            if (peek() == ';') {
                value = key;
            } else {
                if (peek() != '=') throw ParseError(line_, "expected '=' or ';' after the key \"" + key + "\"");
                next();
                skipSpaceAndComments();
                value = string("a text");
                skipSpaceAndComments();
            }
            if (peek() != ';') throw ParseError(line_, "expected ';' after the entry starting on line " + std::to_string(entryLine));
            next();
            table[key] = std::move(value);
        }
        return table;
    }

private:
    // Answers 0 at the end; decode refuses NUL, so 0 can only mean the end.
    char32_t peek() const { return at_ < t_.size() ? t_[at_] : 0; }
    // Precondition: at_ < t_.size(). Callers check this or peek first.
    char32_t next() {
        char32_t c = t_[at_++];
        if (c == '\n') ++line_;
        return c;
    }

    void skipSpaceAndComments() {
        while (at_ < t_.size()) {
            char32_t c = t_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xFEFF) {
                next();
            } else if (c == '/' && at_ + 1 < t_.size() && t_[at_ + 1] == '*') {
                // Kept so that an unterminated comment is reported on the line where it opened.
                const std::size_t start = line_;
                at_ += 2;
                for (;;) {
                    if (at_ >= t_.size()) throw ParseError(start, "a comment that never ends");
                    if (t_[at_] == '*' && at_ + 1 < t_.size() && t_[at_ + 1] == '/') {
                        at_ += 2;
                        break;
                    }
                    next();
                }
            } else if (c == '/' && at_ + 1 < t_.size() && t_[at_ + 1] == '/') {
                while (at_ < t_.size() && t_[at_] != '\n') next();
            } else {
                break;
            }
        }
    }

    // Reads a quoted string or a bare word; `what` names the expected item in errors, as in
    // "expected a key, found '='".
    std::string string(const char* what) {
        if (at_ >= t_.size()) throw ParseError(line_, std::string("expected ") + what + ", found the end of the file");
        if (peek() == '"') return quoted();
        if (!isBareChar(peek())) {
            std::string found;
            appendUTF8(found, peek());
            throw ParseError(line_, std::string("expected ") + what + ", found '" + found + "'");
        }
        std::string s;
        while (at_ < t_.size() && isBareChar(peek())) appendUTF8(s, next());
        return s;
    }

    // Four hexadecimal digits of a \U escape.
    char32_t hex4() {
        // For 4E2D this builds ((4·16+0xE)·16+2)·16+0xD = 0x4E2D. Digits are consumed with ++at_,
        // which cannot skip a newline, since a newline is never a hex digit.
        char32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int h = at_ < t_.size() ? hexValue(t_[at_]) : -1;
            if (h < 0) throw ParseError(line_, "\\U needs four hexadecimal digits");
            v = (v << 4) | static_cast<char32_t>(h);
            ++at_;
        }
        return v;
    }

    // Reads from the opening quote through the closing one, writing the text as UTF-8. An
    // unterminated string is reported on the line where it started.
    std::string quoted() {
        const std::size_t start = line_;
        next();  // the opening quote
        std::string s;
        for (;;) {
            if (at_ >= t_.size()) throw ParseError(start, "a quoted string that never ends");
            char32_t c = next();
            if (c == '"') return s;
            if (c != '\\') {
                appendUTF8(s, c);
                continue;
            }
            if (at_ >= t_.size()) throw ParseError(start, "a quoted string that never ends");
            char32_t e = next();
            switch (e) {
                case 'n': s.push_back('\n'); break;
                case 't': s.push_back('\t'); break;
                case 'r': s.push_back('\r'); break;
                case 'b': s.push_back('\b'); break;
                case 'f': s.push_back('\f'); break;
                case 'v': s.push_back('\v'); break;
                case 'a': s.push_back('\a'); break;
                case 'U':
                case 'u': {
                    char32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (at_ + 1 < t_.size() && t_[at_] == '\\' && (t_[at_ + 1] == 'U' || t_[at_ + 1] == 'u')) {
                            at_ += 2;
                            char32_t low = hex4();
                            if (low < 0xDC00 || low > 0xDFFF) throw ParseError(line_, "a lone surrogate in a \\U escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            throw ParseError(line_, "a lone surrogate in a \\U escape");
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        throw ParseError(line_, "a lone surrogate in a \\U escape");
                    }
                    if (cp == 0) throw ParseError(line_, "a NUL character");
                    appendUTF8(s, cp);
                    break;
                }
                default:
                    // An octal escape takes one to three digits: \101 gives 65, 'A'. \0 is refused
                    // as NUL. The largest, \777, is 511, which appendUTF8 writes as two bytes.
                    if (e >= '0' && e <= '7') {
                        char32_t v = e - '0';
                        for (int k = 0; k < 2 && at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '7'; ++k)
                            v = v * 8 + (t_[at_++] - '0');
                        if (v == 0) throw ParseError(line_, "a NUL character");
                        appendUTF8(s, v);
                    } else {
                        appendUTF8(s, e);  // \" \\ \' and any other character stand for themselves
                    }
            }
        }
    }

    // A reference, so the text must outlive the parser, as the local in OWParseStrings does during
    // parse().
    const std::u32string& t_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

// Null bytes are parsed as empty text, and empty text yields an empty table rather than a failure.
std::optional<OWStringsTable> OWParseStrings(const void* bytes, std::size_t length, const std::string& name,
                                             std::string* error) {
    try {
        // Refused before decoding, which reserves one char32_t (four bytes) per input byte.
        if (length > kOWMaxStringsFileSize) throw ParseError(1, "the file is larger than 8 MiB");
        std::u32string text = decode(static_cast<const uint8_t*>(bytes), bytes ? length : 0);
        return Parser(text).parse();
    } catch (const ParseError& e) {
        if (error) *error = name + ":" + std::to_string(e.line) + ": " + e.what;
        return std::nullopt;
    }
}

// Opens the file, checks that it is a regular file no larger than kOWMaxStringsFileSize, reads it
// whole, then parses it with the path as the name in errors.
std::optional<OWStringsTable> OWReadStringsFile(const std::string& path, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": cannot be opened: " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st{};
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        if (error) *error = path + ": not a regular file";
        return std::nullopt;
    }
    // Checked against the stat size before the buffer is allocated.
    if (static_cast<uint64_t>(st.st_size) > kOWMaxStringsFileSize) {
        std::fclose(f);
        if (error) *error = path + ": the file is larger than 8 MiB";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    // An empty file skips fread and parses as an empty table.
    const bool ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!ok) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    return OWParseStrings(bytes.data(), bytes.size(), path, error);
}

// Made once, since function-local static initialisation is thread-safe, and never deleted.
OWLocalization* OWLocalization::sharedLocalization() {
    static OWLocalization* shared = new OWLocalization;
    return shared;
}

void OWLocalization::setBundleRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = root;
    loaded_ = false;
}

std::string OWLocalization::bundleRoot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty root stands for the default bundle root.
    return root_.empty() ? owDefaultBundleRoot() : root_;
}

void OWLocalization::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = false;
}

void OWLocalization::loadIfNeeded() {
    // The caller holds mutex_. loaded_ is set before reading, so a failed read is not retried
    // until reload() or setBundleRoot().
    if (loaded_) return;
    loaded_ = true;
    table_.clear();
    error_.clear();
    const std::string root = root_.empty() ? owDefaultBundleRoot() : root_;
    auto tablePath = [&](const std::string& language) { return root + "/" + language + ".lproj/Localizable.strings"; };
    // Names containing '/' or ".." are rejected so that the path stays one folder below root.
    auto has = [&](const std::string& language) {
        struct stat st{};
        return !language.empty() && language.find('/') == std::string::npos && language.find("..") == std::string::npos &&
               ::stat(tablePath(language).c_str(), &st) == 0;
    };
    // Preferences are tried in order, each by its exact name first and then its base form. If none
    // has a table the language stays "en", whether or not an "en" table exists.
    language_ = "en";
    if (auto languages = OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages")) {
        for (const OWPlistValue& v : languages->elements()) {
            const std::string l = v.stringValue();
            if (has(l)) {
                language_ = l;
                break;
            }
            // "en-GB" is served by "en".
            const std::string base = l.substr(0, l.find('-'));
            // The base form "zh" is never used, so a Chinese variant is served only by a table
            // under its full name.
            if (base != l && base != "zh" && has(base)) {
                language_ = base;
                break;
            }
        }
    }
    std::string error;
    // On failure the table stays empty and every lookup answers its key; the error is kept for
    // lastError() and printed to stderr.
    if (auto table = OWReadStringsFile(tablePath(language_), &error)) {
        table_ = std::move(*table);
    } else {
        error_ = error;
        std::fprintf(stderr, "localized strings: %s\n", error.c_str());
    }
}

std::string OWLocalization::localizedString(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadIfNeeded();
    auto it = table_.find(key);
    // A missing key answers the key itself.
    return it == table_.end() ? key : it->second;
}

std::string OWLocalization::language() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadIfNeeded();
    return language_;
}

std::string OWLocalization::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string OWLocalizedString(const std::string& key, const std::string& comment) {
    (void)comment;
    return OWLocalization::sharedLocalization()->localizedString(key);
}
