// A director drawing on a real GL view (1024 x 768 unless asked), with the application
// handing window input to it: the set-up of tests that drive whole screens
// (taps through the window, frames read back and written as PNG files).
// Header only, for test programs that link the core and the platform.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWObject.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "ow_test_images.h"

namespace owtest {

class Screen {
public:
    static constexpr int kWidth = 1024, kHeight = 768;

    // Makes the director and its view, then the scene (made once the window
    // has its size, which window-sized layers take), runs it and draws it
    // once; window events then reach the application (taps, keys). False
    // without a GL view.
    bool open(const std::function<OWScene*()>& makeScene, int viewWidth = kWidth, int viewHeight = kHeight) {
        width = viewWidth;
        height = viewHeight;
        OWApplication::sharedApplication()->reset();
        OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
        director = dynamic_cast<OWDirectorIOS*>(OWDirector::sharedDirector());
        view = EAGLView::viewWithFrame(CGRectMake(0, 0, width, height), kEAGLColorFormatRGBA8, 0, true, nullptr, false, 0);
        if (!director || !view) return false;
        director->setOpenGLView(view);
        director->runWithScene(makeScene());
        director->drawScene();
        app = OWApplication::sharedApplication();
        app->setTouchView(view);
        app->becomeActive();
        OWRunLoop::mainRunLoop()->setEventHandler([this](const SDL_Event& e) { app->handleEvent(e); });
        return true;
    }

    // Ends the director and resets the main loop and the application.
    void close() {
        OWRunLoop::mainRunLoop()->setEventHandler(nullptr);
        OWRunLoop::mainRunLoop()->reset();
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->end();
            d->stopAnimation();
            d->release();
        }
        OWApplication::sharedApplication()->reset();
        OWAutoreleasePool::drainCurrent();
        director = nullptr;
        app = nullptr;
    }

    // A tap at a point in GL points through the window: the button goes down
    // there and up at `upAt` (the same point when not given).
    void tap(CGPoint gl, CGPoint upAt = CGPointMake(-1, -1)) {
        if (upAt.x < 0) upAt = gl;
        const CGPoint ui = director->convertToUI(gl), uiUp = director->convertToUI(upAt);
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button = SDL_MouseButtonEvent{SDL_MOUSEBUTTONDOWN, 0, view->windowID(), 0, SDL_BUTTON_LEFT, SDL_PRESSED,
                                           1, 0, static_cast<int>(ui.x), static_cast<int>(ui.y)};
        SDL_Event up = down;
        up.type = up.button.type = SDL_MOUSEBUTTONUP;
        up.button.state = SDL_RELEASED;
        up.button.x = static_cast<int>(uiUp.x);
        up.button.y = static_cast<int>(uiUp.y);
        ASSERT_EQ(SDL_PushEvent(&down), 1);
        ASSERT_EQ(SDL_PushEvent(&up), 1);
        OWRunLoop::mainRunLoop()->runOnce();
    }

    // A key pressed in the window.
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = view->windowID();
        e.key.keysym.sym = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        OWRunLoop::mainRunLoop()->runOnce();
    }

    // Draws a frame and answers its pixels as RGBA rows from the top; also
    // written as NAME.png in a scratch folder named after `folder` and NAME.
    std::vector<uint8_t> frame(const std::string& folder, const std::string& name) {
        director->drawScene();
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        std::vector<uint8_t> px(row * height), top(px.size());
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < height; ++y) std::copy_n(px.begin() + (height - 1 - y) * row, row, top.begin() + y * row);
        writePNG(scratchDir(folder + "_" + name) + "/" + name + ".png", width, height, top, false);
        return top;
    }

    // The pixel of a frame of this screen's size at a point in GL coordinates.
    const uint8_t* pixel(const std::vector<uint8_t>& top, CGPoint gl) const {
        return top.data() +
               (static_cast<std::size_t>(height - 1 - static_cast<int>(gl.y)) * width + static_cast<int>(gl.x)) * 4;
    }

    // The pixel of a 1024 x 768 frame at a point in GL coordinates (y up).
    static const uint8_t* at(const std::vector<uint8_t>& top, int x, int glY) {
        return top.data() + (static_cast<std::size_t>(kHeight - 1 - glY) * kWidth + x) * 4;
    }
    static const uint8_t* at(const std::vector<uint8_t>& top, CGPoint gl) {
        return at(top, static_cast<int>(gl.x), static_cast<int>(gl.y));
    }

    OWDirectorIOS* director = nullptr;
    OWRef<EAGLView> view;   // kept until the screen goes, after the director has let it go
    OWApplication* app = nullptr;
    int width = kWidth, height = kHeight;
};

}  // namespace owtest
