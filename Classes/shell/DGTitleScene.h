// The first scene until the main menu exists: the game's name and version
// on a sky-to-meadow gradient.
#pragma once

#include <string>

#include "OWScene.h"

class DGTitleScene : public OWScene {
public:
    static DGTitleScene* scene(const std::string& version);
    std::string className() const override { return "DGTitleScene"; }
    bool initWithVersion(const std::string& version);

    // Tags of the labels.
    static constexpr int kTagName = 1;
    static constexpr int kTagVersion = 2;
};
