// The art a benchmark draws: a benchmark that finds none says so and stops,
// instead of timing an empty screen.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "OWPaths.h"

namespace owbench {

// Stops the program (status 2) unless the bundle at `root` (by default where
// the game looks: OW_RESOURCE_ROOT, or the build folder's resources/) holds
// art: the level packages and the menu's sheets.
inline void requireArt(std::string root = std::string()) {
    namespace fs = std::filesystem;
    if (root.empty()) root = owDefaultBundleRoot();
    std::error_code ec;
    const bool found = fs::is_directory(fs::path(root) / "LevelPackage", ec) &&
                       fs::is_regular_file(fs::path(root) / "MenuAndBirdEx.png", ec);
    if (found) return;
    std::fprintf(stderr,
                 "no art in %s: build the bundle first (cmake --build <build folder> --target bundle) or set "
                 "OW_RESOURCE_ROOT to a built bundle\n",
                 root.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

}  // namespace owbench
