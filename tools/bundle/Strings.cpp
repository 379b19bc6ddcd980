/*
 * Reads the tab-separated localized text table into a StringTable and writes one strings file per
 * language from it. parseStringTable checks each row with validUTF8 and formatSpecifiers. It
 * rejects a row whose translations take other kinds of arguments than its first-language text, and
 * it stops at the first bad row. stringsFileText finds a language's column through
 * StringTable::column and quotes every key and text.
 */
#include "Strings.h"

#include "Manifest.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace dgb {

// Returns the index of the first matching language code, or -1, which stringsFileText turns into a
// header-only file.
int StringTable::column(const std::string& lang) const {
    for (std::size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == lang) return static_cast<int>(i);
    return -1;
}

namespace {

// Decodes each sequence and rejects bad lead or continuation bytes, truncated sequences, overlong
// forms, values past U+10FFFF and surrogates. It also rejects C0 control characters and DEL, so
// tabs and newlines fail.
bool validUTF8(const std::string& s) {
    static const uint32_t minFor[4] = {0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte announces: 110xxxxx gives one,
        // 1110xxxx two, 11110xxx three. A stray continuation byte or 11111xxx gives -1.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For n > 0, the last continuation byte at i+n must lie inside the string. The +1 for n ==
        // 0 means a single ASCII byte never fails this test.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) return false;
        // 0x3F >> n keeps the lead byte's payload bits: 5 for n=1, 4 for n=2, 3 for n=3. For
        // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        uint32_t cp = n == 0 ? c : (c & (0x3Fu >> n));
        for (int k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // minFor[n] is the smallest value that needs n continuation bytes. So C0 80, which decodes
        // to 0, is rejected as overlong.
        if (cp < minFor[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20 || cp == 0x7F) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

}  // namespace

// Skips flags, width and precision, then length letters, and maps the conversion letter to a kind.
// "%5.2f of %ld" gives {"f", "d"}. A '%' ending the text gives "?", and an unknown letter gives
// "?" plus that letter, so it matches only itself.
std::vector<std::string> formatSpecifiers(const std::string& t) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        std::size_t j = i + 1;
        // "%%" is a literal percent, so i jumps past both characters.
        if (j < t.size() && t[j] == '%') { i = j; continue; }
        while (j < t.size() && (std::isdigit(static_cast<unsigned char>(t[j])) || t[j] == '.' || t[j] == '-' ||
                                t[j] == '+' || t[j] == ' ' || t[j] == '#'))
            ++j;
        while (j < t.size() && (t[j] == 'l' || t[j] == 'h' || t[j] == 'q' || t[j] == 'z')) ++j;
        if (j < t.size()) {
            char k = t[j];
            // The kind of argument: integer, real or object text.
            std::string kind = std::string("diuxXoc").find(k) != std::string::npos ? "d"
                               : std::string("fFeEgG").find(k) != std::string::npos ? "f"
                               : k == '@' ? "@" : k == 's' ? "s" : std::string("?") + k;
            out.push_back(kind);
            i = j;
        } else {
            out.push_back("?");
        }
    }
    return out;
}

// Rows keep table order. Each text must be non-empty, and its sorted kinds must equal the first
// language's. So "%d of %@" and "%@ %d" agree, while "%d" against "%s" fails.
std::optional<StringTable> parseStringTable(const std::string& text, const std::vector<std::string>& languages,
                                            std::string* error) {
    auto fail = [&](int line, const std::string& why) -> std::optional<StringTable> {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    if (text.size() > kMaxStringTableBytes) return fail(0, "table too large");
    StringTable t;
    t.languages = languages;
    std::set<std::string> keys;
    for (const TableRow& r : tableRows(text)) {
        const int lineNo = r.line;
        const std::vector<std::string>& cols = r.cols;
        if (cols.size() != languages.size() + 1)
            return fail(lineNo, "expected " + std::to_string(languages.size() + 1) + " columns, found " +
                                    std::to_string(cols.size()));
        StringRow row;
        row.line = lineNo;
        row.key = cols[0];
        if (row.key.empty() || !validUTF8(row.key)) return fail(lineNo, "bad key");
        if (!keys.insert(row.key).second) return fail(lineNo, "key \"" + row.key + "\" given twice");
        std::vector<std::string> first;
        for (std::size_t c = 1; c < cols.size(); ++c) {
            if (cols[c].empty()) return fail(lineNo, "no " + languages[c - 1] + " text for \"" + row.key + "\"");
            if (!validUTF8(cols[c])) return fail(lineNo, "bad UTF-8 in the " + languages[c - 1] + " text");
            auto spec = formatSpecifiers(cols[c]);
            // Sorting makes the comparison ignore order while still counting repeats of each kind.
            std::sort(spec.begin(), spec.end());
            if (c == 1) first = spec;
            else if (spec != first)
                return fail(lineNo, "the " + languages[c - 1] + " text of \"" + row.key +
                                        "\" takes other values than the " + languages[0] + " text");
            row.texts.push_back(cols[c]);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// An unknown language yields only the header comment. Otherwise each key and text is wrapped in
// double quotes, with '"' and '\' backslash-escaped, one assignment per line.
std::string stringsFileText(const StringTable& table, const std::string& lang) {
    int col = table.column(lang);
    std::string out = "/* Dapplegrove texts (" + lang + "). Made by the bundle generator. */\n\n";
    if (col < 0) return out;
    auto quote = [](const std::string& s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    for (const StringRow& r : table.rows) out += quote(r.key) + " = " + quote(r.texts[static_cast<std::size_t>(col)]) + ";\n";
    return out;
}

}  // namespace dgb
