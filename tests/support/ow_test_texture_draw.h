// Draws a texture with the current context and reads a pixel of it back.
#pragma once

#include <GLES/gl.h>

#include <cstdint>

#include "OWTexture2D.h"

namespace owtest {

// Draws `texture` over a `side` x `side` corner of the current framebuffer
// (cleared to black first), unblended, and answers its centre pixel as
// 0xRRGGBBAA.
inline uint32_t drawTextureAndRead(OWTexture2D* texture, int side) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glViewport(0, 0, side, side);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, static_cast<GLfloat>(side), 0, static_cast<GLfloat>(side), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    texture->drawInRect(CGRectMake(0, 0, static_cast<float>(side), static_cast<float>(side)));
    glFinish();
    uint8_t px[4] = {};
    glReadPixels(side / 2, side / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return (uint32_t{px[0]} << 24) | (uint32_t{px[1]} << 16) | (uint32_t{px[2]} << 8) | px[3];
}

}  // namespace owtest
