// Resource paths and whole-file reads.
//
// Resources live in one folder, the bundle: $OW_RESOURCE_ROOT when set, else
// the folder "resources" beside the executable or one folder up (the build
// folder's generated bundle), else "./resources". On a
// double-density screen (owContentScaleFactor == 2) a resource "name.ext" is
// replaced by "name-hd.ext" when that file exists.
#pragma once

#include <cstdint>
#include <string>

#include "OWObject.h"

class OWFileUtils : public OWObject {
public:
    // The bundle folder (no trailing slash).
    static std::string resourceRoot();
    // Points the bundle elsewhere (tests); an empty path returns to the default lookup.
    static void setResourceRoot(const std::string& root);

    // The full path of a resource. An absolute path is kept; a relative one is
    // looked up in the bundle and kept as given when the bundle has no such
    // file. The result then goes through getDoubleResolutionImage.
    static std::string fullPathFromRelativePath(const std::string& relPath);
    // On a double-density screen, the "-hd" variant of the path when that file
    // exists ("a.png" -> "a-hd.png", "a.pvr.owz" -> "a-hd.pvr.owz"); otherwise the path.
    static std::string getDoubleResolutionImage(const std::string& path);
};

// The plain name of a "-hd" variant, the key the texture cache files textures
// under. Only on a double-density screen; other paths are answered unchanged.
std::string owPathWithoutHDSuffix(const std::string& path);

// The largest file owReadWholeFile accepts.
inline constexpr int64_t kOWMaxWholeFileSize = 256 * 1024 * 1024;

// Reads a whole file into a new buffer that the caller frees with free().
// Answers the size, or -1 with *out set to NULL when the file cannot be
// opened, is not a seekable regular file, is larger than kOWMaxWholeFileSize,
// or cannot be read in full. An empty file answers 0 with a valid 1-byte buffer.
int32_t owReadWholeFile(const char* path, unsigned char** out);
