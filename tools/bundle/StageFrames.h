// The table of what each screen of the stage (and its modes' menus and
// screens) makes its sprites from, kept beside the manifest
// (resources/stage_frames.tsv), one screen a line, tab-separated:
//
//   screen  sheets  frames  files
//
// screen  the screen at one moment ("Zen HUD", "Classic pass panel")
// sheets  the sheets it has loaded at that moment, space-separated, "-" none
// frames  the sprite frames it makes sprites of, space-separated, "-" none;
//         "Name%d.png[1-8]" stands for Name1.png to Name8.png, with one
//         "[first-last]" for each "%d" in order ("Match%d-%d.png[1-15][1-5]")
// files   the pictures it loads by file name, space-separated, "-" none
//
// A frame is only there when a sheet that the screen has loaded holds it: the
// check names every frame that no loaded sheet holds and every file that the
// bundle does not make.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Manifest.h"

namespace dgb {

struct ScreenFrames {
    std::string screen;
    std::vector<std::string> sheets, frames, files;
    int line = 0;
};

inline constexpr std::size_t kMaxStageFramesBytes = 1u << 20;
// Names one pattern may stand for, and names a whole table may hold.
inline constexpr std::size_t kMaxNamesPerPattern = 1000;
inline constexpr std::size_t kMaxStageFrameNames = 50000;

// "Name%d.png[1-3]" -> Name1.png, Name2.png, Name3.png; a name without "%d"
// stands for itself. nullopt with a reason for a pattern it cannot expand.
std::optional<std::vector<std::string>> expandFramePattern(const std::string& pattern, std::string* error);

// The table's rows; nullopt with "line N: reason" for a table it cannot read.
std::optional<std::vector<ScreenFrames>> parseStageFrames(const std::string& text, std::string* error);

// Every name that a screen would miss, one message each, naming the screen,
// the name and the sheets (those it loads, and those that do hold the frame).
std::vector<std::string> checkStageFrames(const std::vector<ScreenFrames>& screens, const Manifest& manifest);

}  // namespace dgb
