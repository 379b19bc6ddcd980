// The user-defaults store: small typed settings kept between launches.
//
// Values are property-list values (string, integer, real, bool, data, date,
// array, dictionary). A read looks in the values set by the game, then in the
// global values ("AppleLanguages", from the environment when nothing set it),
// then in the registered defaults. Typed reads coerce as the platform does:
//
//   read as   | from a string                     | from a number / bool | anything else
//   ----------+-----------------------------------+----------------------+--------------
//   integer   | its leading decimal integer       | truncated            | 0
//   float,    | its leading decimal number        | the number           | 0
//   double    |                                   |                      |
//   bool      | YES for "Y..", "y..", "T..",      | non-zero             | NO
//             | "t.." or a non-zero leading number|                      |
//   string    | the string                        | its decimal text     | nothing
//   data, array, dictionary: only a value of that type, else nothing
//
// The store is a property-list file (XML) in the settings folder, written by
// synchronize() through a temporary file that is renamed into place. A file
// that cannot be read or is not a dictionary is renamed aside (never deleted)
// and the store starts empty. Unsynchronized changes are written when the
// process exits normally.
//
// Every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OWObject.h"
#include "OWPropertyList.h"

class OWUserDefaults : public OWObject {
public:
    // The game's store, read from "<settings folder>/UserDefaults.plist" on first use.
    static OWUserDefaults* standardUserDefaults();
    // Writes pending changes and forgets the shared store, so the next
    // standardUserDefaults() reads the file again (as a new launch would).
    static void resetStandardUserDefaults();
    // The file the shared store uses.
    static std::string standardFilePath();

    // The game's own file is a few kilobytes; one far larger than this, or
    // anything at the path that is not a regular file, is set aside unread.
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

    // A store kept in `path`. Reads the file when it exists.
    bool initWithFile(const std::string& path);
    std::string className() const override { return "OWUserDefaults"; }

    std::optional<OWPlistValue> objectForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key) const;
    std::optional<OWPlistValue> arrayForKey(const std::string& key) const;
    std::optional<OWPlistValue> dictionaryForKey(const std::string& key) const;

    // An empty value (OWPlistValue()) removes the key. Setting the value a
    // key already holds (same type and value) leaves the store unchanged.
    void setObject(const OWPlistValue& value, const std::string& key);
    void setObject(const std::string& value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Values answered for keys the game never set (a dictionary; other
    // values are ignored). Later registrations win. Never written to disk.
    void registerDefaults(const OWPlistValue& dictionary);

    // Writes the values set by the game when they changed. Answers false when
    // the file could not be written (the changes stay pending).
    bool synchronize();

    // Every value a read can answer, merged as the reads see them.
    OWPlistValue dictionaryRepresentation() const;
    const std::string& filePath() const { return path_; }
    // The name the last unreadable file was moved to (empty when none).
    const std::string& setAsidePath() const { return setAside_; }

private:
    const OWPlistValue* lookUp(const std::string& key) const;  // caller holds mutex_
    // `read` of the value a key answers, or `none` when it answers nothing.
    template <class T, class Read>
    T readValue(const std::string& key, T none, Read read) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const OWPlistValue* v = lookUp(key);
        return v ? read(*v) : none;
    }

    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    std::string path_;
    std::string setAside_;
    OWPlistValue values_ = OWPlistValue::dict();
    OWPlistValue global_ = OWPlistValue::dict();
    OWPlistValue registered_ = OWPlistValue::dict();
    bool dirty_ = false;
};

// The preferred languages that the environment names (LANGUAGE, then LC_ALL,
// LC_MESSAGES, LANG): "zh_CN" and "zh_SG" become "zh-Hans", any other locale
// its language code; "en" when none names a language.
std::vector<std::string> owPreferredLanguagesFromEnvironment();

// The coercions of the table above, for one value.
int64_t owDefaultsInteger(const OWPlistValue& v);
double owDefaultsDouble(const OWPlistValue& v);
bool owDefaultsBool(const OWPlistValue& v);
std::optional<std::string> owDefaultsString(const OWPlistValue& v);
