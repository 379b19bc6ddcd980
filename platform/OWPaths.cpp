/*
 * Works out the game's per-user folders from the XDG environment variables at each call, creates
 * folders, and checks that relative names and the links they pass through stay inside a base
 * folder. It also finds the resource bundle folder and renames unreadable files out of the way.
 * The functions share no state: owMakeContainedDirectories builds on owMakeDirectories and
 * owIsContainedRelativePath, and the folder functions build on xdgBase.
 */
#include "OWPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The per-game folder name appended to every XDG base below.
constexpr const char* kAppFolder = "dapplegrove";

// An XDG base folder: the variable when it holds an absolute path (the base
// directory rules ignore relative ones), else $HOME/<fallback>.
std::string xdgBase(const char* variable, const char* homeFallback) {
    // An empty or relative value such as "cfg" fails the '/' test and falls through to the home
    // fallback.
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    // With XDG_CONFIG_HOME unset and HOME=/home/u, the config folder comes out as
    // /home/u/.config/<app folder>; with HOME unset or relative it is built under /tmp instead.
    std::string base = home && home[0] == '/' ? home : "/tmp";
    return base + "/" + homeFallback;
}

}  // namespace

std::string owConfigDirectory() { return xdgBase("XDG_CONFIG_HOME", ".config") + "/" + kAppFolder; }
std::string owDataDirectory() { return xdgBase("XDG_DATA_HOME", ".local/share") + "/" + kAppFolder; }
std::string owLibraryDirectory() { return owDataDirectory() + "/Library"; }

std::string owStateDirectory() {
    // Without an absolute XDG_STATE_HOME, logs share the data folder itself, not a subfolder of
    // it.
    if (const char* v = std::getenv("XDG_STATE_HOME"); v && v[0] == '/') return std::string(v) + "/" + kAppFolder;
    return owDataDirectory();
}

// "a/b" passes; "/a", "a/", "a//b", "./a" and "a/../b" all fail, because splitting on '/' yields
// an empty, "." or ".." part.
bool owIsContainedRelativePath(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool owMakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts one past the last slash, so a leading '/' never gives an empty prefix.
        // For "/x/y" the prefixes are "/x", then "/x/y" once find answers npos.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        // EEXIST is accepted even when the existing entry is a file; the stat below is what
        // confirms a folder.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool owMakeContainedDirectories(const std::string& base, const std::string& relative, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto resolved = [](const std::string& path) {
        char* real = ::realpath(path.c_str(), nullptr);
        std::string out = real ? real : "";
        std::free(real);
        return out;
    };
    if (!owMakeDirectories(base)) return fail("cannot make the folder " + base);
    // The base is resolved once, and every later part is compared against this real path.
    const std::string realBase = resolved(base);
    if (realBase.empty()) return fail("cannot resolve the folder " + base);
    if (relative.empty()) return true;
    if (!owIsContainedRelativePath(relative)) return fail("\"" + relative + "\" is not a folder inside " + base);
    std::string path = base;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        path += "/" + relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        struct stat st {};
        // lstat looks at the entry itself, so an existing link is not replaced by mkdir. A missing
        // part is created, and EEXIST covers another process making it first.
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return fail("cannot look at " + path + ": " + std::strerror(errno));
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                return fail("cannot make the folder " + path + ": " + std::strerror(errno));
        }
        // Resolved, the part must still be a folder inside the base.
        const std::string real = resolved(path);
        // Comparing with realBase plus "/" keeps a sibling such as "/data/game2" from passing as
        // inside "/data/game".
        if (real.empty() || (real != realBase && real.compare(0, realBase.size() + 1, realBase + "/") != 0))
            return fail(path + " leads out of " + base);
        if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(path + " is not a folder");
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

std::string owDefaultBundleRoot() {
    namespace fs = std::filesystem;
    // A non-empty OW_RESOURCE_ROOT wins without checking that it exists.
    if (const char* env = std::getenv("OW_RESOURCE_ROOT"); env && *env) return env;
    char exe[4096];
    // readlink does not terminate the name, so one byte is kept free for the 0 written below.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        // Beside the executable, or one folder up: the build folder's bundle
        // serves every program built into its subfolders.
        fs::path dir = fs::path(exe).parent_path();
        std::error_code ec;
        for (const fs::path& candidate : {dir / "resources", dir.parent_path() / "resources"})
            if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    return "./resources";
}

std::string owSetFileAside(const std::string& path, const std::string& reason) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string aside = path + ".unreadable-" + stamp;
    struct stat st{};
    // The first free name is used, e.g. "save.plist.unreadable-<stamp>", then "-2", "-3". lstat
    // counts a dangling link as taken too.
    for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n) aside = path + ".unreadable-" + stamp + "-" + std::to_string(n);
    // On failure the file keeps its name, and callers get "" to tell the two cases apart.
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        std::fprintf(stderr, "%s cannot be read (%s) nor moved aside (%s)\n", path.c_str(), reason.c_str(),
                     std::strerror(errno));
        return "";
    }
    std::fprintf(stderr, "%s cannot be read (%s); moved to %s\n", path.c_str(), reason.c_str(), aside.c_str());
    return aside;
}
