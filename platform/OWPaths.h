// Where the game keeps its files on this machine.
//
//   settings (user defaults)   $XDG_CONFIG_HOME/dapplegrove   (~/.config/dapplegrove)
//   the player's data folder   $XDG_DATA_HOME/dapplegrove     (~/.local/share/dapplegrove)
//   the private library folder <data folder>/Library
//   logs                       $XDG_STATE_HOME/dapplegrove, else the data folder
//
// The folders follow the environment at each call, so tests point them at a
// scratch folder by setting the XDG variables. Nothing here creates them:
// owMakeDirectories does, for those who write.
#pragma once

#include <string>

std::string owConfigDirectory();
std::string owDataDirectory();
std::string owLibraryDirectory();
std::string owStateDirectory();

// Whether `name` is a relative path that stays inside the folder it is
// joined to: not empty, no NUL, and no empty, "." or ".." part (so no
// leading, trailing or doubled "/").
bool owIsContainedRelativePath(const std::string& name);

// Creates a folder and its missing parents (mode 0700). Answers whether the
// folder exists afterwards.
bool owMakeDirectories(const std::string& path);

// Makes `base` and the folder `relative` inside it (a contained relative
// path, or "" for `base` itself), part by part, refusing when a part that
// exists is a symbolic link (or a link's target) that leads out of `base`.
// Links that stay inside are followed. False with the reason otherwise.
bool owMakeContainedDirectories(const std::string& base, const std::string& relative, std::string* error = nullptr);

// Renames a damaged file to "<path>.unreadable-<date>-<time>[-n]" so that
// nothing is lost, and says so on stderr with the reason. Answers the new
// name, or "" when the file could not be moved.
std::string owSetFileAside(const std::string& path, const std::string& reason);

// The bundle folder when nothing else names it: $OW_RESOURCE_ROOT, else the
// folder "resources" beside the executable or one folder up (the build
// folder's generated bundle), else "./resources".
std::string owDefaultBundleRoot();
