// The levelpack program as a maker runs it: its four commands on a package
// built from a manifest of generated pictures, their exit codes (0 done, 1 a
// bad package or manifest, 2 a wrong command line) and what they print.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OWImage.h"
#include "ow_test_images.h"

namespace {

// exit stays -1 when the program could not be started or did not exit normally.
struct Result {
    int exit = -1;
    std::string output;  // stdout and stderr
};

Result run(const std::vector<std::string>& args) {
    std::string command = DG_LEVELPACK;
    // Each argument goes inside single quotes, so the shell passes paths with spaces as one
    // argument.
    for (const std::string& a : args) command += " '" + a + "'";
    Result r;
    // 2>&1 gathers stderr into the same pipe, so `output` holds both streams in the order they
    // were written.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads until fread returns 0, at end of stream or on an error.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    const int status = ::pclose(p);
    // A run ended by a signal counts as -1, which matches none of the expected codes.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    // Opaque RGBA, filled four bytes at a time.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return px;
}

TEST(LevelPackCommandLine, EachCommandDoesItsWorkAndAnswersWithItsExitCode) {
    const std::string dir = owtest::scratchDir("levelpack_cli");
    ASSERT_TRUE(owtest::writeJPEG(dir + "/base.jpg", 485, 655, solid(485, 655, 90, 170, 230), 90));
    ASSERT_TRUE(owtest::writePNG(dir + "/spot.png", 30, 24, solid(30, 24, 220, 30, 30)));
    // Enough plain spots for every world-1 draw: 5 of difficulty 1, 3 of 2, 4 of 3.
    std::string groups;
    const int difficulty[12] = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
    // The same twelve groups and grid as the checker tests, written as manifest JSON with numbered
    // image names.
    for (int i = 0; i < 12; ++i)
        groups += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i + 1) + R"(,"difficulty":)" +
                  std::to_string(difficulty[i]) +
                  R"(,"images":[{"file":"spot.png","name":"s)" + std::to_string(i) + R"(.png","x":)" +
                  std::to_string(20 + (i % 4) * 110) + R"(,"y":)" + std::to_string(40 + (i / 4) * 200) + "}]}";
    std::ofstream(dir + "/pack.json") << R"({"picture":"base.jpg","groups":[)" << groups << "]}";
    std::ofstream(dir + "/broken.json") << R"({"picture":"missing.jpg","groups":[]})";
    const std::string pack = dir + "/DG7.dat", rendered = dir + "/DG7.png";
    // Clears any earlier outputs, so the build and render cases show that this run made the files.
    std::filesystem::remove(pack);
    std::filesystem::remove(rendered);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string said;  // part of the output
    };
    // The cases run in order: build has to come before list, check and render, which read the
    // package it writes.
    const Case cases[] = {
        {"no command", {}, 2, "usage: levelpack build"},
        {"an unknown command", {"pack", pack}, 2, "usage:"},
        {"build with a missing argument", {"build", dir + "/pack.json"}, 2, "usage:"},
        {"build", {"build", dir + "/pack.json", pack}, 0, pack + ": 12 groups"},
        {"build from a manifest naming a missing file", {"build", dir + "/broken.json", dir + "/no.dat"}, 1,
         "levelpack: "},
        {"list", {"list", pack}, 0, "12 groups"},
        {"list a file that is no package", {"list", dir + "/pack.json"}, 1, "levelpack: "},
        {"check for world 1", {"check", "--use", "world1", pack}, 0, pack + ": ok ("},
        {"check for an unknown use", {"check", "--use", "mars", pack}, 2, "usage:"},
        {"check without a package", {"check", "--use", "zen"}, 2, "usage:"},
        {"check a file that is no package", {"check", pack, dir + "/pack.json"}, 1, "levelpack: "},
        {"render", {"render", pack, rendered}, 0, rendered + ": "},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    }
    // A build that fails on its manifest leaves no package file behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/no.dat"));
    // The rendering shows both pictures side by side.
    OWRef<OWImage> shown(OWImage::imageWithContentsOfFile(rendered));
    ASSERT_TRUE(shown);
    // At least two pictures wide and one high; the exact layout is not checked here.
    EXPECT_GE(shown->width(), 2u * 485u);
    EXPECT_GE(shown->height(), 655u);
}

}  // namespace
