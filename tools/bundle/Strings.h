// The localized texts: a table in the repository (key, English, Chinese) and
// the strings files written from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dgb {

struct StringRow {
    std::string key;
    std::vector<std::string> texts;   // one per language column
    int line = 0;
};

struct StringTable {
    std::vector<std::string> languages;   // the bundle folders' language codes, in column order
    std::vector<StringRow> rows;
    int column(const std::string& lang) const;   // -1 when absent
};

inline constexpr std::size_t kMaxStringTableBytes = 1u << 20;

// Reads the table text (tab-separated: key then one column per language in
// `languages`). Keys are unique; every text is valid UTF-8 without control
// characters; each row's texts carry the same format specifiers (counted by
// kind: the order may differ between languages). Fails with "line N: reason".
std::optional<StringTable> parseStringTable(const std::string& text, const std::vector<std::string>& languages,
                                            std::string* error);
// The format specifiers of a text, e.g. "%d %@" -> {"d", "@"}; "%%" is none.
std::vector<std::string> formatSpecifiers(const std::string& text);
// A strings file of one language: "key" = "text"; with \" \\ \n escapes, UTF-8.
std::string stringsFileText(const StringTable& table, const std::string& lang);

}  // namespace dgb
