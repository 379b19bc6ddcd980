/*
 * Builds a DGPackage from a JSON manifest and the image files it names. dgPackageFromManifest
 * reads the picture and each group's images through Loaded, which appends their bytes to the
 * caller's list so the package's spans stay valid while that list lives. Numeric fields go through
 * number and pair, which check type and range. Every problem is thrown and caught once, becoming
 * the error text prefixed with the manifest path, and package is assigned only on success.
 */
#include "DGLevelPackageManifest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "OWFileUtils.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads through double and checks the range before casting, so 300 for a uint8_t fails instead of
// wrapping. The cast truncates fractions: 2.7 gives 2.
template <class T>
T value(const json& v, T lo, T hi, const std::string& what) {
    if (!v.is_number()) throw ManifestError(what + " is not a number");
    double d = v.get<double>();
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) throw ManifestError(what + " is out of range");
    return static_cast<T>(d);
}

template <class T>
T number(const json& j, const char* field, T lo, T hi, T fallback, const std::string& where) {
    // An absent field gives fallback; a present one must pass value.
    if (!j.contains(field)) return fallback;
    return value<T>(j.at(field), lo, hi, where + ": \"" + field + "\"");
}

// A list of exactly two numbers.
template <class T>
void pair(const json& j, const char* field, T lo, T hi, T& a, T& b, const std::string& where) {
    // A missing field leaves a and b unchanged, so the caller's defaults stay.
    if (!j.contains(field)) return;
    const json& s = j.at(field);
    const std::string what = where + ": \"" + field + "\"";
    if (!s.is_array() || s.size() != 2) throw ManifestError(what + " needs two numbers");
    a = value<T>(s[0], lo, hi, what);
    b = value<T>(s[1], lo, hi, what);
}

// Keeps the image files alive while the package points at them.
struct Loaded {
    // std::list never moves existing elements on emplace_back, so spans returned earlier keep
    // pointing at their bytes.
    std::list<DGBytes>& files;
    std::span<uint8_t> read(const fs::path& path) {
        files.emplace_back();
        if (!dgReadFileBytes(path.string(), files.back())) throw ManifestError("cannot read " + path.string());
        return files.back();
    }
};

// Accepts a bare file name or an object with "file"; only the object form can set name, x, y and
// the spare pairs.
DGPackageImage imageEntry(const json& j, const fs::path& dir, Loaded& loaded, const std::string& where) {
    DGPackageImage im;
    std::string file;
    if (j.is_string()) file = j.get<std::string>();
    else if (j.is_object() && j.contains("file") && j.at("file").is_string()) file = j.at("file").get<std::string>();
    else throw ManifestError(where + ": needs a \"file\"");
    // The default name is the last path component: "art/lamp.png" gives "lamp.png".
    im.name = fs::path(file).filename().string();
    if (j.is_object() && j.contains("name")) {
        if (!j.at("name").is_string()) throw ManifestError(where + ": \"name\" is not text");
        im.name = j.at("name").get<std::string>();
    }
    // The file path is taken relative to the manifest's folder.
    im.data = loaded.read(dir / file);
    if (j.is_object()) {
        im.x = number<float>(j, "x", -1e6f, 1e6f, 0, where);
        im.y = number<float>(j, "y", -1e6f, 1e6f, 0, where);
        pair<uint8_t>(j, "spareBytes", 0, 255, im.spareByte1, im.spareByte2, where);
        pair<float>(j, "spareFloats", -1e30f, 1e30f, im.spareFloat1, im.spareFloat2, where);
    }
    return im;
}

} // namespace

bool dgPackageFromManifest(const std::string& manifestPath, DGPackage& package, std::list<DGBytes>& files,
                           std::string& error) {
    std::ifstream in(manifestPath);
    if (!in) {
        error = "cannot read " + manifestPath;
        return false;
    }
    try {
        json m = json::parse(in);
        if (!m.is_object()) throw ManifestError("the manifest is not a JSON object");
        const fs::path dir = fs::path(manifestPath).parent_path();
        Loaded loaded{files};
        DGPackage p;
        // Without "header", the two values keep whatever a fresh DGPackage holds.
        pair<uint16_t>(m, "header", 0, 65535, p.headerValue1, p.headerValue2, "manifest");
        if (!m.contains("picture")) throw ManifestError("no \"picture\"");
        p.picture = imageEntry(m.at("picture"), dir, loaded, "picture");
        if (m.contains("groups")) {
            if (!m.at("groups").is_array()) throw ManifestError("\"groups\" is not a list");
            for (const json& g : m.at("groups")) {
                const std::string where = "group " + std::to_string(p.groups.size() + 1);
                if (!g.is_object()) throw ManifestError(where + " is not an object");
                DGPackageGroup group;
                // id is required, even though number would otherwise supply a fallback.
                if (!g.contains("id")) throw ManifestError(where + ": no \"id\"");
                group.groupId = number<uint16_t>(g, "id", 0, 65535, 0, where);
                group.difficulty = number<uint8_t>(g, "difficulty", 0, 255, 1, where);
                group.exclusiveWith = number<uint8_t>(g, "exclusiveWith", 0, 255, 0, where);
                group.kind = number<uint8_t>(g, "kind", 0, 255, 0, where);
                if (g.contains("images")) {
                    if (!g.at("images").is_array()) throw ManifestError(where + ": \"images\" is not a list");
                    for (const json& im : g.at("images"))
                        group.images.push_back(imageEntry(im, dir, loaded,
                                                          where + " image " + std::to_string(group.images.size() + 1)));
                }
                if (group.images.size() > 255) throw ManifestError(where + " has more than 255 images");
                p.groups.push_back(std::move(group));
            }
        }
        // Group and image counts are both capped at 255.
        if (p.groups.size() > 255) throw ManifestError("more than 255 groups");
        package = std::move(p);
        return true;
    } catch (const std::exception& e) {
        error = manifestPath + ": " + e.what();
        return false;
    }
}
