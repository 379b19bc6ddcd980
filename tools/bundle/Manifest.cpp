/*
 * Parses the tab-separated manifest into Entry records and holds the path rules the generator
 * shares. tableRows splits each row, which needs six columns (name, kind, sheet, points, maker,
 * key=value args) and is checked field by field. parseManifest stops at the first bad line and
 * reports its line number. Names are compared case-insensitively, and a file may not also be a
 * folder of another entry's path, whichever line comes first. parseBundleIndex reads back the
 * index that generateBundle writes into the bundle folder's mark file.
 */
#include "Manifest.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unordered_map>

namespace dgb {

// An absent key gives def; a key given with an empty value gives the empty string.
std::string Entry::arg(const std::string& key, const std::string& def) const {
    auto it = args.find(key);
    return it == args.end() ? def : it->second;
}

// The whole value must parse: "12.5" gives 12.5, while "12px" gives def because strtod stops at
// the p.
double Entry::num(const std::string& key, double def) const {
    auto it = args.find(key);
    if (it == args.end()) return def;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    return end && *end == 0 ? v : def;
}

// Linear scan with exact case; the first match wins.
const Entry* Manifest::find(const std::string& name) const {
    for (const Entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

bool isKnownKind(const std::string& kind) {
    static const std::set<std::string> kinds = {"sound", "music", "strings", "particle", "bmfont", "font",
                                                "licence", "sheet", "frame", "image", "levelpackage"};
    return kinds.count(kind) != 0;
}

// Accepts only relative paths with no control bytes, DEL or backslash, where every segment is
// non-empty and neither "." nor "..". "a//b", "./a", "a/../b" and "a/" all fail. Bytes from 0x80
// up pass, so UTF-8 names are allowed.
bool isSafeBundlePath(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool parsePoints(const std::string& s, double& w, double& h) {
    // A "-" means no size and leaves w and h as they were.
    if (s == "-") return true;
    std::size_t x = s.find('x');
    // The split is at the first 'x', and each side must parse fully, be positive and be at most
    // 16384. "32x16" passes, while "x16", "32x" and "0x10" fail.
    if (x == std::string::npos || x == 0 || x + 1 >= s.size()) return false;
    char* end = nullptr;
    std::string a = s.substr(0, x), b = s.substr(x + 1);
    w = std::strtod(a.c_str(), &end);
    if (!end || *end) return false;
    h = std::strtod(b.c_str(), &end);
    if (!end || *end) return false;
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

}  // namespace

bool namesCollide(const std::string& a, const std::string& b) {
    std::string la = lower(a), lb = lower(b);
    // Two names collide when they are equal ignoring case, or when one is a folder of the other.
    // "Art" and "art/a.png" collide, but "art" and "art2/x" don't, because the next character must
    // be '/'.
    if (la == lb) return true;
    if (la.size() < lb.size()) std::swap(la, lb);
    return la.compare(0, lb.size(), lb) == 0 && la[lb.size()] == '/';
}

std::vector<TableRow> tableRows(const std::string& text) {
    std::vector<TableRow> rows;
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Line numbers count blank and comment lines too, so errors point at the real line. A
        // trailing CR is dropped first, and the length is measured after that.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        TableRow row;
        row.line = lineNo;
        row.length = line.size();
        std::size_t start = 0;
        while (true) {
            std::size_t tab = line.find('\t', start);
            // Empty columns are kept, so two tabs in a row yield an empty column between them.
            row.cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<Manifest> parseManifest(const std::string& text, std::string* error) {
    auto fail = [&](int line, const std::string& why) -> std::optional<Manifest> {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    if (text.size() > kMaxManifestBytes) return fail(0, "manifest too large");
    Manifest m;
    std::unordered_map<std::string, int> seen;        // lower-case name -> line
    std::set<std::string> folders;                     // lower-case folder prefixes
    for (TableRow& row : tableRows(text)) {
        const int lineNo = row.line;
        if (row.length > kMaxLineBytes) return fail(lineNo, "line too long");
        auto& cols = row.cols;
        if (cols.size() != 6) return fail(lineNo, "expected 6 tab-separated columns, found " + std::to_string(cols.size()));
        Entry e;
        e.line = lineNo;
        e.name = cols[0];
        e.kind = cols[1];
        e.sheet = cols[2];
        e.maker = cols[4];
        if (!isSafeBundlePath(e.name)) return fail(lineNo, "bad name \"" + e.name + "\"");
        if (!isKnownKind(e.kind)) return fail(lineNo, "unknown kind \"" + e.kind + "\"");
        if (e.sheet != "-" && !isSafeBundlePath(e.sheet)) return fail(lineNo, "bad sheet \"" + e.sheet + "\"");
        // A "-" sheet means none and is stored as empty.
        if (e.sheet == "-") e.sheet.clear();
        if (!parsePoints(cols[3], e.width, e.height)) return fail(lineNo, "bad points \"" + cols[3] + "\"");
        if (e.maker.empty() || e.maker == "-") return fail(lineNo, "no maker");
        std::istringstream words(cols[5]);
        std::string w;
        while (words >> w) {
            if (w == "-") continue;
            std::size_t eq = w.find('=');
            if (eq == std::string::npos || eq == 0) return fail(lineNo, "argument without key=value: \"" + w + "\"");
            std::string v = w.substr(eq + 1);
            // Underscores in values become spaces, since words are split on whitespace:
            // text=Game_Over is stored as "Game Over". Keys stay as written, and a repeated key is
            // an error.
            std::replace(v.begin(), v.end(), '_', ' ');
            if (!e.args.emplace(w.substr(0, eq), v).second) return fail(lineNo, "argument given twice: \"" + w + "\"");
        }
        // Frames live inside their sheet and are not bundle files, so they only
        // collide with other frames of the same sheet (a frame may be on several sheets).
        std::string key = lower(e.kind == "frame" ? "frame:" + e.sheet + ":" + e.name : e.name);
        if (auto it = seen.find(key); it != seen.end())
            return fail(lineNo, "\"" + e.name + "\" collides with line " + std::to_string(it->second));
        if (e.kind != "frame") {
            // A name that earlier lines used as a folder is refused. Next, each folder prefix of
            // this name is checked against earlier files, so "ui/a.png" after a file "ui" fails.
            // The prefixes are recorded so that a later file "ui" fails at the line above.
            if (folders.count(key)) return fail(lineNo, "\"" + e.name + "\" is also a folder of another name");
            for (std::size_t s = key.find('/'); s != std::string::npos; s = key.find('/', s + 1)) {
                std::string folder = key.substr(0, s);
                if (auto it = seen.find(folder); it != seen.end())
                    return fail(lineNo, "\"" + e.name + "\" lies under the file of line " + std::to_string(it->second));
                folders.insert(folder);
            }
        }
        seen.emplace(key, lineNo);
        // The cap is checked before adding, so at most kMaxEntries entries are kept.
        if (m.entries.size() >= kMaxEntries) return fail(lineNo, "too many entries");
        m.entries.push_back(std::move(e));
    }
    return m;
}

std::map<std::string, std::string> parseBundleIndex(const std::string& s) {
    std::map<std::string, std::string> index;
    // An oversized index gives an empty map. Lines without a tab, or with an unsafe path on either
    // side, are skipped, and a file listed twice keeps its last entry.
    if (s.size() > kMaxIndexBytes) return index;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t nl = s.find('\n', pos);
        std::string line = s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? s.size() : nl + 1;
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string file = line.substr(0, tab), entry = line.substr(tab + 1);
        if (isSafeBundlePath(file) && isSafeBundlePath(entry)) index[file] = entry;
    }
    return index;
}

}  // namespace dgb
