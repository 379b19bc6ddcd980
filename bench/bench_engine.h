// The director on a GL view of a window, running an empty scene: the set-up
// of the benchmarks that draw through the engine. Derive the benchmark's
// engine from it, make it once and keep it until the process ends.
#pragma once

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWDirector.h"
#include "OWScene.h"

namespace owbench {

struct EngineView {
    OWRef<EAGLView> view;
    OWRef<OWScene> scene;

    // Makes the view and hands it to the director; false when there is none.
    bool open(int width, int height) {
        view = EAGLView::viewWithFrame(CGRectMake(0, 0, width, height), kEAGLColorFormatRGBA8, 0);
        if (!view) return false;
        OWDirector* director = OWDirector::sharedDirector();
        director->setOpenGLView(view);
        director->setDisplayFPS(false);
        view->layoutSubviews();
        return true;
    }
    // Runs an empty scene; false when it cannot be made.
    bool run() {
        scene = OWRef<OWScene>::adopt(new OWScene);
        if (!scene->init()) return false;
        OWDirector::sharedDirector()->runWithScene(scene);
        return true;
    }
    void makeCurrent() { EAGLContext::setCurrentContext(view->context()); }
};

}  // namespace owbench
