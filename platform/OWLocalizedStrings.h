// Localized texts: the strings-table file format and the lookup by the
// player's preferred language.
//
// A table ("Localizable.strings") is a list of entries
//
//     /* a comment */  // another comment
//     "key" = "text";
//     key2 = "text with \"quotes\", \n, \t, \\ and \U4E2D";
//     "key3";                       (the text is the key)
//
// Strings are quoted (escapes \" \\ \' \n \t \r \b \f \v \a, octal \NNN and
// \UXXXX / \uXXXX with surrogate pairs) or bare words of letters, digits
// and _$+/:.-. The file is UTF-8 (with or without a byte-order mark) or
// UTF-16 (little or big endian, told by its byte-order mark or, without one,
// by where the zero bytes fall). A later entry replaces an earlier one.
//
// The tables live in the bundle as "<language>.lproj/Localizable.strings";
// the game has "en" and "zh-Hans". The table is the first of the preferred
// languages (the user-defaults value "AppleLanguages") that the bundle has,
// else English. A key the table lacks answers the key itself.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "OWObject.h"

using OWStringsTable = std::map<std::string, std::string>;

// The largest table file read (bigger files are refused before reading).
inline constexpr std::size_t kOWMaxStringsFileSize = 8u << 20;

// Parses table bytes. On failure answers nothing and sets `error` to
// "<name>:<line>: <what is wrong>".
std::optional<OWStringsTable> OWParseStrings(const void* bytes, std::size_t length, const std::string& name,
                                             std::string* error = nullptr);
// Reads and parses a table file; errors name the file.
std::optional<OWStringsTable> OWReadStringsFile(const std::string& path, std::string* error = nullptr);

class OWLocalization : public OWObject {
public:
    static OWLocalization* sharedLocalization();
    std::string className() const override { return "OWLocalization"; }

    // The bundle folder the tables are read from (the default bundle root
    // until set). Setting it forgets the loaded table.
    void setBundleRoot(const std::string& root);
    std::string bundleRoot() const;

    // The text for a key in the table of the preferred language; the key when
    // the table lacks it (or when no table could be read).
    std::string localizedString(const std::string& key);
    // The language whose table answers ("en" or "zh-Hans").
    std::string language();
    // Reads the table again at the next lookup (after the preferred language changed).
    void reload();
    // The reason the table could not be read, if it could not.
    std::string lastError() const;

private:
    void loadIfNeeded();  // caller holds mutex_

    mutable std::mutex mutex_;
    std::string root_;
    bool loaded_ = false;
    std::string language_;
    OWStringsTable table_;
    std::string error_;
};

// The platform's NSLocalizedString: the shared localization's text for a key.
std::string OWLocalizedString(const std::string& key, const std::string& comment = std::string());
