/*
 * Keeps typed settings in three property-list dictionaries, searched in order: the values the game
 * set, global values built from the environment, then registered defaults. One process-wide store
 * is created lazily under a shared mutex, loads its file through initWithFile, and is synchronized
 * by an exit hook. Setters change values_ and mark it dirty under mutex_; synchronize copies a
 * snapshot under that lock and writes it outside it, one writer at a time through writeMutex_, and
 * marks it dirty again when the write fails. Free coercion functions turn any stored value into
 * the type a reader asked for.
 */
#include "OWUserDefaults.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OWPaths.h"

namespace {

constexpr const char* kFileName = "UserDefaults.plist";
constexpr const char* kLanguagesKey = "AppleLanguages";

// The leading decimal number of a string (spaces, a sign, digits, a point,
// an exponent), as the platform's string reads it: no hexadecimal, no
// "inf" or "nan".
double leadingDecimal(const std::string& s) {
    // Scans the longest prefix that fits the decimal grammar and hands only that prefix to strtod,
    // so strtod's hexadecimal, inf and nan forms never apply: " -1.5e3xyz" gives -1500, and "0x10"
    // gives 0 because the scan stops at the x.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // A sign or point with no digit ("-", ".", "+.e5") is not a number, so the answer is 0.
    if (digits == 0) return 0;
    // An exponent counts only when a digit follows its optional sign: in "2e" or "2e+" the scan
    // stops before the e, giving 2.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            i = j;
        }
    }
    const double d = std::strtod(s.substr(start, i - start).c_str(), nullptr);
    // An overflowing text such as "1e999" makes strtod answer infinity, which is read as 0.
    return std::isfinite(d) ? d : 0;
}

// The shortest decimal text that reads back as the same double.
std::string shortestText(double d) {
    char buf[40];
    // Tries 1 to 17 significant digits and stops at the first text that reads back exactly; 17
    // digits are enough for any finite double, so buf is always filled. For 0.1, "%.1g" already
    // gives "0.1".
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

// Reduces one locale name to a language code: "de_DE.UTF-8" gives "de", "pt-BR" gives "pt",
// "zh_SG" gives "zh-Hans"; "C", "POSIX" or a code holding a non-letter gives empty, which callers
// skip.
std::string languageOfLocale(std::string locale) {
    // "zh_CN.UTF-8@modifier" -> "zh_CN"
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    // Hyphens become underscores first, so "zh-CN" also meets the zh-Hans case.
    std::replace(locale.begin(), locale.end(), '-', '_');
    if (locale == "zh_CN" || locale == "zh_SG") return "zh-Hans";
    std::string code = locale.substr(0, locale.find('_'));
    for (char c : code)
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    // Lower-cased, so "EN_us" and "en_US" both give "en".
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

// Guards the shared-store pointer in standardUserDefaults, resetStandardUserDefaults and the exit
// hook.
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
// Null until first use, and null again after resetStandardUserDefaults.
OWUserDefaults*& sharedInstance() {
    static OWUserDefaults* d = nullptr;
    return d;
}

}  // namespace

int64_t owDefaultsInteger(const OWPlistValue& v) {
    switch (v.type()) {
        case OWPlistValue::Type::Bool:
        case OWPlistValue::Type::Integer: return v.intValue();
        case OWPlistValue::Type::Real: {
            const double d = v.doubleValue();
            if (!std::isfinite(d)) return 0;
            // A double near or beyond the int64_t range cannot be cast without undefined
            // behaviour, so it saturates; inside the range the cast truncates toward zero (3.9
            // gives 3, -3.9 gives -3).
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(d);
        }
        case OWPlistValue::Type::String: return v.intValue();  // leading decimal digits, clamped
        default: return 0;
    }
}

double owDefaultsDouble(const OWPlistValue& v) {
    switch (v.type()) {
        case OWPlistValue::Type::Bool:
        case OWPlistValue::Type::Integer:
        case OWPlistValue::Type::Real: return v.doubleValue();
        // A string gives its leading decimal number, so "2.5kg" reads as 2.5 and "kg" as 0.
        case OWPlistValue::Type::String: return leadingDecimal(v.stringValue());
        default: return 0;
    }
}

bool owDefaultsBool(const OWPlistValue& v) {
    switch (v.type()) {
        case OWPlistValue::Type::Bool:
        case OWPlistValue::Type::Integer:
        case OWPlistValue::Type::Real: return v.boolValue();
        case OWPlistValue::Type::String: {
            const std::string& s = v.stringValue();
            std::size_t i = 0;
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            // A leading Y, y, T or t after spaces is true at once ("yes", "True"); otherwise the
            // string is true only when a digit 1 to 9 follows an optional sign and leading zeros:
            // "-007" is true, "0.5" and "no" are false.
            if (i < s.size() && std::strchr("YyTt", s[i])) return true;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            while (i < s.size() && s[i] == '0') ++i;
            return i < s.size() && s[i] >= '1' && s[i] <= '9';
        }
        default: return false;
    }
}

std::optional<std::string> owDefaultsString(const OWPlistValue& v) {
    switch (v.type()) {
        case OWPlistValue::Type::String:
        case OWPlistValue::Type::Integer:
        case OWPlistValue::Type::Bool: return v.stringValue();
        // A real answers its shortest round-tripping text, so 0.1 reads as "0.1" and not a
        // 17-digit expansion.
        case OWPlistValue::Type::Real: return shortestText(v.doubleValue());
        default: return std::nullopt;
    }
}

std::vector<std::string> owPreferredLanguagesFromEnvironment() {
    std::vector<std::string> languages;
    // Keeps each language once, in first-seen order; locales that give no code are dropped.
    auto add = [&](const std::string& locale) {
        std::string l = languageOfLocale(locale);
        if (!l.empty() && std::find(languages.begin(), languages.end(), l) == languages.end()) languages.push_back(l);
    };
    // LANGUAGE is a colon-separated priority list: "fr_FR:de:C" gives fr, then de, and its C entry
    // adds nothing.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all = list;
        std::size_t start = 0;
        for (;;) {
            std::size_t colon = all.find(':', start);
            add(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // The single-locale variables count only when LANGUAGE gave nothing, and only the first one
    // set and non-empty is read even when it gives no code: LC_ALL=C stops the search and leads to
    // the "en" fallback.
    if (languages.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(name);
            if (v && *v) {
                add(v);
                break;
            }
        }
    }
    if (languages.empty()) languages.push_back("en");
    return languages;
}

std::string OWUserDefaults::standardFilePath() { return owConfigDirectory() + "/" + kFileName; }

OWUserDefaults* OWUserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    OWUserDefaults*& d = sharedInstance();
    // Created and loaded while the shared mutex is held, so concurrent first callers get the same
    // store and none sees it half-read.
    if (!d) {
        d = new OWUserDefaults;
        d->initWithFile(standardFilePath());
        // The exit hook is registered once per process even when the store is reset and created
        // again; at exit it synchronizes whichever store is current, or does nothing when there is
        // none.
        static bool atExit = [] {
            std::atexit([] {
                std::lock_guard<std::mutex> guard(sharedMutex());
                if (OWUserDefaults* s = sharedInstance()) s->synchronize();
            });
            return true;
        }();
        (void)atExit;
    }
    return d;
}

void OWUserDefaults::resetStandardUserDefaults() {
    OWUserDefaults* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(sharedMutex());
        old = sharedInstance();
        sharedInstance() = nullptr;
    }
    // The store is detached under the lock but written and released outside it, so its file write
    // does not hold up other callers of standardUserDefaults.
    if (old) {
        old->synchronize();
        old->release();
    }
}

// Resets the game's and the global values (registered_ is kept), rebuilds the language list from
// the environment, then loads the file; it answers true on every path, a missing or set-aside file
// included.
bool OWUserDefaults::initWithFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    values_ = OWPlistValue::dict();
    OWPlistValue languages = OWPlistValue::array();
    for (auto& l : owPreferredLanguagesFromEnvironment()) languages.append(OWPlistValue::string(l));
    global_ = OWPlistValue::dict();
    global_.set(kLanguagesKey, std::move(languages));

    struct stat st{};
    // Only a missing file counts as a first launch; any other stat failure goes on to the reader,
    // whose failure sets the path aside below.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;  // a first launch
    std::string error;
    std::optional<OWPlistValue> read = OWPlistReadFile(path, &error, kMaxFileBytes);
    if (read && read->isDict()) {
        values_ = std::move(*read);
        return true;
    }
    // A file that reads but holds no dictionary at its top gets its own message; otherwise error
    // holds the reader's.
    if (read) error = "the top level is not a dictionary";
    // Keep the bad file for whoever wants to look at it, and start afresh.
    setAside_ = owSetFileAside(path, error);
    std::fprintf(stderr, "user defaults: starting with empty defaults\n");
    return true;
}

const OWPlistValue* OWUserDefaults::lookUp(const std::string& key) const {
    // The first match wins even across types: a string "no" set by the game over a registered true
    // makes boolForKey answer false.
    if (const OWPlistValue* v = values_.find(key)) return v;
    if (const OWPlistValue* v = global_.find(key)) return v;
    return registered_.find(key);
}

std::optional<OWPlistValue> OWUserDefaults::objectForKey(const std::string& key) const {
    return readValue<std::optional<OWPlistValue>>(key, std::nullopt, [](const OWPlistValue& v) { return v; });
}

std::optional<std::string> OWUserDefaults::stringForKey(const std::string& key) const {
    return readValue<std::optional<std::string>>(key, std::nullopt, owDefaultsString);
}

int64_t OWUserDefaults::integerForKey(const std::string& key) const { return readValue<int64_t>(key, 0, owDefaultsInteger); }
// Narrowed from the double read, so it follows the double coercions.
float OWUserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }
double OWUserDefaults::doubleForKey(const std::string& key) const { return readValue<double>(key, 0, owDefaultsDouble); }
bool OWUserDefaults::boolForKey(const std::string& key) const { return readValue<bool>(key, false, owDefaultsBool); }

std::optional<std::vector<uint8_t>> OWUserDefaults::dataForKey(const std::string& key) const {
    // Only a Data value answers; a string is never turned into bytes.
    return readValue<std::optional<std::vector<uint8_t>>>(key, std::nullopt, [](const OWPlistValue& v) {
        return v.type() == OWPlistValue::Type::Data ? std::optional(v.dataValue()) : std::nullopt;
    });
}

std::optional<OWPlistValue> OWUserDefaults::arrayForKey(const std::string& key) const {
    return readValue<std::optional<OWPlistValue>>(
        key, std::nullopt, [](const OWPlistValue& v) { return v.isArray() ? std::optional(v) : std::nullopt; });
}

std::optional<OWPlistValue> OWUserDefaults::dictionaryForKey(const std::string& key) const {
    return readValue<std::optional<OWPlistValue>>(
        key, std::nullopt, [](const OWPlistValue& v) { return v.isDict() ? std::optional(v) : std::nullopt; });
}

void OWUserDefaults::setObject(const OWPlistValue& value, const std::string& key) {
    // An empty value goes to removeObjectForKey, which takes the lock itself, so the lock is taken
    // only after this check.
    if (value.isNone()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The same value again (same type too) changes nothing to write.
    if (const OWPlistValue* old = values_.find(key); old && *old == value) return;
    values_.set(key, value);
    // Only marks the change for the next synchronize; nothing is written here.
    dirty_ = true;
}

void OWUserDefaults::setObject(const std::string& value, const std::string& key) {
    setObject(OWPlistValue::string(value), key);
}

void OWUserDefaults::setInteger(int64_t value, const std::string& key) { setObject(OWPlistValue::integer(value), key); }

void OWUserDefaults::setFloat(float value, const std::string& key) {
    // Kept as the double that the float's shortest text reads as, so that
    // 0.1f is stored as 0.1 and reads back as 0.1f.
    char buf[32];
    // Up to 9 significant digits are enough for any float to read back, so the loop keeps the
    // first text that strtof maps to the same float: 0.1f widens to about 0.100000001490116, but
    // "%.1g" gives "0.1" and that is what is stored.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    // Infinities and NaN are stored as the widened float itself, not read back from buf.
    setObject(OWPlistValue::real(std::isfinite(value) ? std::strtod(buf, nullptr) : value), key);
}

void OWUserDefaults::setDouble(double value, const std::string& key) { setObject(OWPlistValue::real(value), key); }
void OWUserDefaults::setBool(bool value, const std::string& key) { setObject(OWPlistValue::boolean(value), key); }

void OWUserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the game's value goes: a global or registered value for the key answers again. Removing
    // an absent key leaves the store clean.
    if (values_.remove(key)) dirty_ = true;
}

void OWUserDefaults::registerDefaults(const OWPlistValue& dictionary) {
    if (!dictionary.isDict()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Merged key by key, so a later call replaces only the keys it names.
    for (auto& [k, v] : dictionary.items()) registered_.set(k, v);
}

bool OWUserDefaults::synchronize() {
    // One writer at a time, each writing the newest values, so an older
    // snapshot never lands after a newer one.
    std::lock_guard<std::mutex> writing(writeMutex_);
    OWPlistValue snapshot;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dirty_) return true;
        snapshot = values_;
        path = path_;
        // Cleared before the write, so a change made while writing marks the store dirty again and
        // reaches the next synchronize instead of being lost.
        dirty_ = false;
    }
    std::string error;
    // For "/cfg/UserDefaults.plist" the folder is "/cfg", made before the write; a file right
    // under the root gives an empty folder, which is not made.
    const std::string folder = path.substr(0, path.rfind('/'));
    bool ok = (folder.empty() || owMakeDirectories(folder)) && OWPlistWriteFile(snapshot, path, false, &error);
    if (!ok) {
        std::fprintf(stderr, "user defaults: cannot write %s: %s\n", path.c_str(),
                     error.empty() ? "cannot make its folder" : error.c_str());
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed write marks the store dirty again, so the same values are tried again by the
        // next synchronize or the exit hook.
        dirty_ = true;
    }
    return ok;
}

OWPlistValue OWUserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Layered in the reverse of lookUp's order, each layer overwriting the one before, so every
    // key holds what a read of it answers.
    OWPlistValue all = registered_;
    for (auto& [k, v] : global_.items()) all.set(k, v);
    for (auto& [k, v] : values_.items()) all.set(k, v);
    return all;
}
