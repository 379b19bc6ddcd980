// A node with an off-screen colour target: a texture attached to a framebuffer
// object of its own, shown by a child sprite. Draw into it with begin(), then
// visit() on the nodes to draw, then end(). It can be cleared, read back as
// bytes or as an image, and saved to a file.
//
// The texture has power-of-two sides; only its lower-left w x h pixels (the
// size asked for, in pixels) are content. The sprite shows that content, w x h
// points centred on the node's origin, turned right way up (y scale -1).
//
// begin() / end() restore what they change: the framebuffer binding, the
// current matrix (pushed and popped), the viewport (the director's display
// size, the engine's viewport; the one found at begin() when the director has
// no size) and, for the clears, the clear colour. Pairs must not nest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OWNode.h"
#include "OWTexture2D.h"

class OWImage;
class OWSprite;

// Encoded forms of the read-back.
enum : int32_t {
    kOWImageFormatJPG = 0,  // quality 1.0 (and every value that is none of these)
    kOWImageFormatPNG = 1,
    kOWImageFormatRawData = 2,  // RGBA bytes as read from GL (premultiplied), top row first
};

class OWRenderTexture : public OWNode {
public:
    // Width and height in points. nullptr when the driver has no framebuffer
    // objects, or for a size of no pixels or a negative one. A framebuffer that cannot be completed
    // raises "Render Texture": "Could not attach texture to framebuffer".
    static OWRenderTexture* renderTextureWithWidth(int32_t width, int32_t height, OWTexture2DPixelFormat format);
    static OWRenderTexture* renderTextureWithWidth(int32_t width, int32_t height);
    bool initWithWidth(int32_t width, int32_t height);
    bool initWithWidth(int32_t width, int32_t height, OWTexture2DPixelFormat format);
    ~OWRenderTexture() override;

    std::string className() const override { return "OWRenderTexture"; }

    void begin();
    // begin(), then fills the target with the colour (0 to 1 a channel).
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Fills the whole target with the colour.
    void clear(float r, float g, float b, float a);

    // Writes the target encoded as JPEG (or `format`) to a file, atomically.
    // A relative name is taken inside the player's data folder (saveFolder())
    // and may not leave it ("..", empty parts, a folder that is a symbolic
    // link out of it); an absolute path is used as given. Answers whether
    // the file was written.
    bool saveBuffer(const std::string& name);
    bool saveBuffer(const std::string& name, int32_t format);
    // The target as a picture, top row first, straight alpha (nullptr when
    // memory runs out). Autoreleased.
    OWImage* getUIImageFromBuffer();
    // The target encoded in `format`; nothing when memory runs out or the
    // encoder refuses.
    std::optional<std::vector<uint8_t>> getUIImageAsDataFromBuffer(int32_t format);

    // The child sprite that shows the target. setSprite only stores the
    // pointer: it neither retains nor adds the sprite.
    OWSprite* sprite() const { return sprite_; }
    void setSprite(OWSprite* sprite) { sprite_ = sprite; }
    // The colour target (owned by the first sprite).
    OWTexture2D* texture() const { return texture_; }
    GLuint framebuffer() const { return fbo_; }
    OWTexture2DPixelFormat pixelFormat() const { return pixelFormat_; }

    // The folder relative save names go to: the player's data folder
    // (owDataDirectory(), $XDG_DATA_HOME/dapplegrove).
    static std::string saveFolder();
    // The file a save name resolves to, or "" when a relative name would
    // leave the save folder.
    static std::string savePath(const std::string& name);

private:
    // Reads the content area (w' x h' RGBA, rows from the bottom) into `out`.
    bool readPixels(std::vector<uint8_t>& out, int& width, int& height);

    GLuint fbo_ = 0;
    GLint oldFBO_ = 0;
    OWTexture2D* texture_ = nullptr;  // not retained: the sprite owns it
    OWSprite* sprite_ = nullptr;      // not retained: a child
    OWTexture2DPixelFormat pixelFormat_ = 0;
    GLint oldViewport_[4] = {};
};

// Encoders of premultiplied RGBA pixels, top row first (the read-back's form).
// PNG stores straight alpha; JPEG drops alpha (the colours as over black).
bool owEncodePNG(const uint8_t* premultipliedRGBA, int width, int height, std::vector<uint8_t>& out);
bool owEncodeJPEG(const uint8_t* premultipliedRGBA, int width, int height, int quality, std::vector<uint8_t>& out);
