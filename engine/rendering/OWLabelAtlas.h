// A row of fixed-size character tiles cut from one character-map image: tile
// k of the image shows the character startCharMap + k. One atlas quad per
// byte of the text's UTF-8 form (labels of this kind show ASCII; other bytes
// pick tiles like any byte). The director's frame counter is one.
#pragma once

#include <cstdint>
#include <string>

#include "OWAtlasNode.h"
#include "OWLabelProtocol.h"

class OWNode;

class OWLabelAtlas : public OWAtlasNode, public OWLabelProtocol {
public:
    // Tile sizes in points; nullptr when the image cannot be loaded.
    static OWLabelAtlas* labelWithString(const std::string& text, const std::string& charMapFile, uint32_t itemWidth,
                                         uint32_t itemHeight, uint8_t startCharMap);
    bool initWithString(const std::string& text, const std::string& charMapFile, uint32_t itemWidth,
                        uint32_t itemHeight, uint8_t startCharMap);

    std::string className() const override { return "OWLabelAtlas"; }

    void updateAtlasValues() override;
    void setString(const std::string& text) override;
    std::string string() const override { return string_; }
    uint8_t mapStartChar() const { return mapStartChar_; }

private:
    std::string string_;
    uint8_t mapStartChar_ = 0;
};

// The frame counter's character map: "fps_images.png", 16 x 24 point tiles
// from '.' to '9'. When the bundle has no such image it is drawn from the
// bundled font on first use and filed in the texture cache under that name.
inline constexpr const char* kOWFPSImagesFile = "fps_images.png";
// Gives the director its frame-counter hooks and the bitmap-font purge
// (once; again after something cleared them). Labels and menus call it.
void owInstallLabelDirectorHooks();
// The director's frame counter label ("00.0"), made while the default
// texture pixel format is RGBA4444 (the previous format is restored after,
// also when the label cannot be made). nullptr when it cannot be made.
OWNode* owMakeFPSLabel();
