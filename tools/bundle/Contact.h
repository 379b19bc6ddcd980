// Contact pages: pictures of the bundle that a person can look over at once.
#pragma once

#include <string>
#include <vector>

#include "Output.h"
#include "Synth.h"

namespace dgb {

struct SoundView {
    std::string name;
    Buffer mono;       // the channels mixed
    int rate = 0;
    int channels = 1;
};

struct PictureView {
    std::string label;
    Bytes png;
};

// One page of every sound's waveform, with its name, length and levels.
Bytes soundContactPage(const std::vector<SoundView>& sounds);
// One page of pictures (the images of a sheet, a font's page, textures) on a
// checkerboard, each scaled to fit its tile (`tile` pixels square) and labelled.
Bytes pictureContactPage(const std::string& title, const std::vector<PictureView>& pictures, int tile = 200);

}  // namespace dgb
