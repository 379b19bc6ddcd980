#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"

namespace {

// Options a scripted run could mistype are refused with the usage status
// before any window or delegate is made, so a measurement never runs the
// wrong screen quietly.
TEST(StartOptions, AMistypedOptionStopsTheRunBeforeItStarts) {
    const std::vector<std::vector<const char*>> cases = {
        {"game", "--open", "land:3"},        {"game", "--open", "menu"},
        {"game", "--open"},                  {"game", "--device", "tablet", "--open", "land:1x"},
        {"game", "--frames", "0"},           {"game", "--land", "1"},
    };
    for (const auto& argv : cases) {
        SCOPED_TRACE(std::string(argv[1]) + " " + (argv.size() > 2 ? argv.back() : ""));
        std::vector<char*> args;
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        EXPECT_EQ(DGApplicationMain(static_cast<int>(argv.size()), args.data(), nullptr, "DGDapplegroveAppDelegate"), 2);
    }
}

}  // namespace
