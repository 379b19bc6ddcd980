/*
 * Resolves resource paths against one bundle folder, swaps in "-hd" variants on a double-density
 * screen, strips those suffixes off again, and reads whole files into malloc'd buffers.
 * resourceRoot fills the shared root lazily from owDefaultBundleRoot under a mutex, so an empty
 * root set by setResourceRoot makes the next call look the default up again.
 * fullPathFromRelativePath joins a relative path to the root only when that file exists, then
 * passes the result through getDoubleResolutionImage. The path helpers split names by string rules
 * alone; only fileExists touches the disk.
 */
#include "OWFileUtils.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "OWPaths.h"
#include "owTypes.h"

namespace fs = std::filesystem;

namespace {

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}
std::string& rootOverride() {
    static std::string r;
    return r;
}

std::string defaultRoot() { return owDefaultBundleRoot(); }

// Path pieces with the platform's string semantics: the extension belongs to
// the last component only and a leading dot does not start one.
std::size_t lastComponentStart(const std::string& p) {
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}
// Answers npos for a dot in a folder name or a leading dot: "a.b/c" has its dot at 1, before the
// component start 4, and "d/.x" has its dot at 2, equal to the start 2.
std::size_t extensionDot(const std::string& p) {
    std::size_t start = lastComponentStart(p);
    std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot <= start) return std::string::npos;
    return dot;
}
std::string withoutExtension(const std::string& p) {
    std::size_t dot = extensionDot(p);
    return dot == std::string::npos ? p : p.substr(0, dot);
}
std::string extensionOf(const std::string& p) {
    std::size_t dot = extensionDot(p);
    return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}
bool fileExists(const std::string& p) {
    std::error_code ec;
    // The error_code overload makes an unreadable or missing path answer false instead of
    // throwing.
    return fs::exists(p, ec);
}

}  // namespace

std::string OWFileUtils::resourceRoot() {
    std::lock_guard<std::mutex> lock(rootMutex());
    // The copy is made under the lock, so a concurrent setResourceRoot never tears the returned
    // string.
    if (rootOverride().empty()) rootOverride() = defaultRoot();
    return rootOverride();
}

void OWFileUtils::setResourceRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(rootMutex());
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    rootOverride() = r;
}

std::string OWFileUtils::fullPathFromRelativePath(const std::string& relPath) {
    if (relPath.empty()) return relPath;
    std::string path = relPath;
    if (relPath.front() != '/') {
        std::string candidate = resourceRoot() + "/" + relPath;
        // When the bundle has no such file, the relative path stays as given and is resolved
        // against the working directory by whoever opens it.
        if (fileExists(candidate)) path = candidate;
    }
    return getDoubleResolutionImage(path);
}

std::string OWFileUtils::getDoubleResolutionImage(const std::string& path) {
    // Only an exact scale of 2 looks for variants.
    if (owContentScaleFactor != 2.0f || path.empty()) return path;
    std::string base = withoutExtension(path);
    // The search starts at the last component, so "x-hd/a.png" is still looked up while "a-hd.png"
    // is returned as it is.
    if (base.find("-hd", lastComponentStart(base)) != std::string::npos) return path;
    std::string ext = extensionOf(path);
    if (ext == "owz" || ext == "gz") {
        // The inner extension moves with the outer one: a.pvr.gz -> a-hd.pvr.gz.
        std::string inner = extensionOf(base);
        if (!inner.empty()) {
            // For "a.pvr.gz": ext "gz", inner "pvr", so ext becomes "pvr.gz", base becomes "a",
            // and the candidate is "a-hd.pvr.gz".
            ext = inner + "." + ext;
            base = withoutExtension(base);
        }
    }
    std::string candidate = base + "-hd" + (ext.empty() ? "" : "." + ext);
    return fileExists(candidate) ? candidate : path;
}

std::string owPathWithoutHDSuffix(const std::string& path) {
    if (owContentScaleFactor != 2.0f) return path;
    std::size_t start = lastComponentStart(path);
    std::string name = path.substr(start);
    if (name.find("-hd") == std::string::npos) return path;
    // Removes every "-hd" in the file name but not in the folder part: "x-hd/b-hd-hd.png" becomes
    // "x-hd/b.png".
    for (std::size_t at; (at = name.find("-hd")) != std::string::npos;) name.erase(at, 3);
    return path.substr(0, start) + name;
}

int32_t owReadWholeFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    auto fail = [&](unsigned char* buffer) {
        std::free(buffer);
        std::fclose(f);
        *out = nullptr;
        return -1;
    };
    // fail closes the file and frees the buffer, and free on nullptr does nothing, so each early
    // exit releases what it holds.
    if (std::fseek(f, 0, SEEK_END) != 0) return fail(nullptr);
    long size = std::ftell(f);
    // Folders and special files answer odd sizes: only a sane, known size is read.
    if (size < 0 || size > kOWMaxWholeFileSize || std::fseek(f, 0, SEEK_SET) != 0) return fail(nullptr);
    // At least one byte is allocated, so an empty file still hands back a non-null buffer.
    auto* buffer = static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    if (!buffer) return fail(nullptr);
    std::size_t got = size > 0 ? std::fread(buffer, 1, static_cast<std::size_t>(size), f) : 0;
    if (got != static_cast<std::size_t>(size) || std::ferror(f)) return fail(buffer);
    std::fclose(f);
    *out = buffer;
    // The size limit keeps this cast within int32_t.
    return static_cast<int32_t>(size);
}
