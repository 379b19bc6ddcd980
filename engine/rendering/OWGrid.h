// Off-screen meshes behind the grid effects. While a node's grid is active,
// the node's subtree is drawn into a window-sized texture through the grid's
// grabber (a framebuffer object), and the grid then draws that texture on a
// mesh of gx x gy cells whose vertices the running effect moves.
// OWGrid3D shares each vertex between the cells that meet there (one
// continuous surface); OWTiledGrid3D gives every cell four vertices of its
// own, so tiles can move apart. Vertices are in window pixels, origin at the
// lower left, z = 0 when undeformed.
#pragma once

#include <cstdint>
#include <string>

#include "OWNode.h"
#include "owTypes.h"

class OWTexture2D;

// A framebuffer that draws into a texture.
class OWGrabber : public OWObject {
public:
    OWGrabber();
    ~OWGrabber() override;
    std::string className() const override { return "OWGrabber"; }

    // Attaches the texture; raises "Frame Grabber" when the framebuffer is not complete.
    void grab(OWTexture2D* texture);
    // Draws into the attached texture from here (cleared to transparent black) ...
    void beforeRender(OWTexture2D* texture);
    // ... and back into the framebuffer bound before.
    void afterRender(OWTexture2D* texture);

    GLuint fbo() const { return fbo_; }

private:
    GLuint fbo_ = 0;
    GLint oldFBO_ = 0;
};

class OWGridBase : public OWNodeGrid {
public:
    ~OWGridBase() override;
    // Over a new texture of the window's size; false when it cannot be made.
    bool initWithSize(owGridSize gridSize);
    bool initWithSize(owGridSize gridSize, OWTexture2D* texture, bool flipped);
    std::string description() const override;

    // OWNodeGrid
    bool active() const override { return active_; }
    // Deactivating re-applies the director's projection.
    void setActive(bool active) override;
    owGridSize gridSize() const override { return gridSize_; }
    void beforeDraw() override;
    void afterDraw(OWNode* target) override;

    bool isTextureFlipped() const { return isTextureFlipped_; }
    // A new value rebuilds the (flat) mesh.
    void setIsTextureFlipped(bool flipped);
    int32_t reuseGrid() const { return reuseGrid_; }
    void setReuseGrid(int32_t n) { reuseGrid_ = n; }
    CGPoint step() const { return step_; }
    void setStep(CGPoint s) { step_ = s; }
    OWTexture2D* texture() const { return texture_.get(); }
    void setTexture(OWTexture2D* t);
    OWGrabber* grabber() const { return grabber_.get(); }
    void setGrabber(OWGrabber* g) { grabber_ = g; }

    void applyLandscape();
    void set2DProjection();
    void set3DProjection();

    // The subclass's mesh. The base raises "GridBase".
    virtual void blit();
    virtual void reuse();
    virtual void calculateVertexPoints();

protected:
    OWGridBase() = default;
    // Whether a mesh of that many cells fits 16-bit indices.
    virtual bool sizeFits(owGridSize size) const { (void)size; return true; }

    // The mesh the subclasses lay out: `vertexBytes` of current and of
    // undeformed vertices, texture coordinates and 16-bit indices. Raises
    // "GridBase" when memory runs out.
    void allocateMesh(std::size_t vertexBytes, std::size_t texCoordFloats, std::size_t indexCount);
    void freeMesh();
    // One indexed draw of the whole mesh (positions 3 floats, texture coordinates 2).
    void blitMesh();
    // The reuse rule: the current vertices become the undeformed ones.
    void reuseMesh();

    void* vertices_ = nullptr;
    void* originalVertices_ = nullptr;
    GLfloat* texCoordinates_ = nullptr;
    GLushort* indices_ = nullptr;
    std::size_t vertexBytes_ = 0;
    std::size_t indexCount_ = 0;

    bool active_ = false;
    int32_t reuseGrid_ = 0;
    owGridSize gridSize_;
    OWRef<OWTexture2D> texture_;
    CGPoint step_;
    OWRef<OWGrabber> grabber_;
    bool isTextureFlipped_ = false;
};

class OWGrid3D : public OWGridBase {
public:
    // A new autoreleased grid of the window's size, or nullptr.
    static OWGrid3D* gridWithSize(owGridSize gridSize);
    static OWGrid3D* gridWithSize(owGridSize gridSize, OWTexture2D* texture, bool flipped);
    OWGrid3D() = default;
    std::string className() const override { return "OWGrid3D"; }
    OWNodeGrid* freshGridOfSameSize() const override { return gridWithSize(gridSize_); }

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    // Grid point (x, y), 0 <= x <= gx, 0 <= y <= gy.
    owVertex3F vertex(owGridSize pos) const;
    owVertex3F originalVertex(owGridSize pos) const;
    void setVertex(owGridSize pos, owVertex3F vertex);

    const GLfloat* texCoordinates() const { return texCoordinates_; }
    const GLushort* indices() const { return indices_; }

protected:
    bool sizeFits(owGridSize size) const override;

private:
    owVertex3F* points() const { return static_cast<owVertex3F*>(vertices_); }
    owVertex3F* originalPoints() const { return static_cast<owVertex3F*>(originalVertices_); }
};

class OWTiledGrid3D : public OWGridBase {
public:
    static OWTiledGrid3D* gridWithSize(owGridSize gridSize);
    static OWTiledGrid3D* gridWithSize(owGridSize gridSize, OWTexture2D* texture, bool flipped);
    OWTiledGrid3D() = default;
    std::string className() const override { return "OWTiledGrid3D"; }
    OWNodeGrid* freshGridOfSameSize() const override { return gridWithSize(gridSize_); }

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    // Tile (x, y), 0 <= x < gx, 0 <= y < gy.
    owQuad3 tile(owGridSize pos) const;
    owQuad3 originalTile(owGridSize pos) const;
    void setTile(owGridSize pos, owQuad3 coords);

    const GLfloat* texCoordinates() const { return texCoordinates_; }
    const GLushort* indices() const { return indices_; }

protected:
    bool sizeFits(owGridSize size) const override;

private:
    owQuad3* quads() const { return static_cast<owQuad3*>(vertices_); }
    owQuad3* originalQuads() const { return static_cast<owQuad3*>(originalVertices_); }
};
