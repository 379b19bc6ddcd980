/*
 * Keeps two tables that map a name to a maker, one for scenes and one for picture layers.
 * Registering stores the maker, or erases the name when the maker is empty. Looking up an unknown
 * scene logs one line to stderr and returns nullptr. An unknown picture layer falls back to the
 * maker registered under kDGPictureLayerBase.
 */
#include "DGSceneRegistry.h"

#include <cstdio>
#include <map>

namespace {

// The table is a function-local static, so it is built on first use. A registration made from
// another file's static initializer still finds a constructed table.
std::map<std::string, DGSceneMaker>& scenes() {
    static std::map<std::string, DGSceneMaker> table;
    return table;
}

std::map<std::string, DGPictureLayerMaker>& pictureLayers() {
    static std::map<std::string, DGPictureLayerMaker> table;
    return table;
}

template <class Maker>
void put(std::map<std::string, Maker>& table, const std::string& name, Maker maker) {
    // An empty std::function erases the name rather than being stored, where calling it would
    // throw std::bad_function_call.
    if (maker)
        table[name] = std::move(maker);
    else
        table.erase(name);
}

}  // namespace

namespace DGSceneRegistry {

void registerScene(const std::string& name, DGSceneMaker maker) { put(scenes(), name, std::move(maker)); }

bool hasScene(const std::string& name) { return scenes().count(name) != 0; }

OWScene* makeScene(const std::string& name, const DGSceneArgs& args) {
    auto it = scenes().find(name);
    if (it == scenes().end()) {
        std::fprintf(stderr, "DGSceneRegistry: no scene \"%s\"\n", name.c_str());
        return nullptr;
    }
    return it->second(args);
}

void registerPictureLayer(const std::string& name, DGPictureLayerMaker maker) {
    put(pictureLayers(), name, std::move(maker));
}

bool hasPictureLayer(const std::string& name) { return pictureLayers().count(name) != 0; }

DGStageBaseLayer* makePictureLayer(const std::string& name, CGSize size, CGPoint offset, OWSprite* sprite) {
    auto it = pictureLayers().find(name);
    if (it == pictureLayers().end()) {
        std::fprintf(stderr, "DGSceneRegistry: no picture layer \"%s\", the plain one stands in\n", name.c_str());
        // Falls back to the base layer's maker; when that name is not registered either, the
        // caller gets nullptr.
        it = pictureLayers().find(kDGPictureLayerBase);
        if (it == pictureLayers().end()) return nullptr;
    }
    return it->second(size, offset, sprite);
}

}  // namespace DGSceneRegistry
