// The bundle manifest: one resource a line, tab-separated columns
//
//   name  kind  sheet  points  maker  args
//
// name    the path inside the bundle ("Click.wav", "en.lproj/Localizable.strings")
// kind    sound, music, strings, particle, bmfont, font, licence, sheet, frame,
//         image, levelpackage
// sheet   the sprite sheet a frame belongs to, or "-"
// points  the size in points "WxH", or "-"
// maker   how it is made: the recipe of its kind ("click", "compose"...),
//         "copy" for a file taken from the repository or a Debian package
// args    key=value words for the maker (values have no spaces; "_" reads as one)
//
// Lines starting with '#' and blank lines are ignored.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dgb {

// One row of a tab-separated table text: its line number, the line's length
// and its columns.
struct TableRow {
    int line = 0;
    std::size_t length = 0;
    std::vector<std::string> cols;
};
// The rows of a table text (the manifest, the strings table): every line that
// is neither empty nor a comment ("#"), split at tabs, a trailing "\r" dropped.
std::vector<TableRow> tableRows(const std::string& text);

struct Entry {
    std::string name, kind, sheet, maker;
    double width = 0, height = 0;   // points; 0 when not given
    std::map<std::string, std::string> args;
    int line = 0;

    std::string arg(const std::string& key, const std::string& def = "") const;
    double num(const std::string& key, double def) const;
};

struct Manifest {
    std::vector<Entry> entries;
    const Entry* find(const std::string& name) const;
};

// Limits on what a manifest may hold.
inline constexpr std::size_t kMaxManifestBytes = 4u << 20;
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxEntries = 20000;

bool isKnownKind(const std::string& kind);
// A bundle path is relative, made of non-empty components, none of them "." or
// "..", with no backslash or control character.
bool isSafeBundlePath(const std::string& name);
// Two names collide when they are equal ignoring ASCII case, or when one is a
// folder of the other ("a" and "a/b").
bool namesCollide(const std::string& a, const std::string& b);

// Parses manifest text. On failure answers nullopt and sets `error` to
// "line N: reason".
std::optional<Manifest> parseManifest(const std::string& text, std::string* error);

// The generator's index of a bundle folder (".dgbundle"): one line per file,
// the file's path, a tab, the manifest name that made it. Lines without a tab
// or with an unsafe path are skipped.
inline constexpr std::size_t kMaxIndexBytes = 16u << 20;
std::map<std::string, std::string> parseBundleIndex(const std::string& text);

}  // namespace dgb
