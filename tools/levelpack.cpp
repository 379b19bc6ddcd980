// levelpack: builds, lists, checks and renders level packages.
//
//   levelpack build MANIFEST.json OUT.dat
//   levelpack list PACKAGE.dat
//   levelpack check [--use world1|world2|zen|all] PACKAGE.dat...
//   levelpack render PACKAGE.dat OUT.png
//
// Images are encrypted with the asset key ($DG_ASSET_KEY when it holds 32
// bytes, else the built-in key). `check` takes the play types that draw from
// a package from its file name (DG1-DG100.dat world 1, DG101-DG140.dat
// world 2, ZenSpot/DG1-DG8.dat Zen, anything else all of them) unless --use
// says otherwise; it exits with 1 when any package has an error.
//
// The manifest format is described in Classes/shell/DGLevelPackageManifest.h.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>

#include "DGCipher.h"
#include "DGLevelPackage.h"
#include "DGLevelPackageCheck.h"
#include "DGLevelPackageManifest.h"
#include "OWBMFontMaker.h"
#include "OWFileUtils.h"

namespace {

// Prints the four command forms to stderr and returns 2, the status used for every argument error.
int usage() {
    std::fprintf(stderr,
                 "usage: levelpack build MANIFEST.json OUT.dat\n"
                 "       levelpack list PACKAGE.dat\n"
                 "       levelpack check [--use world1|world2|zen|all] PACKAGE.dat...\n"
                 "       levelpack render PACKAGE.dat OUT.png\n");
    return 2;
}

// Builds a package from the JSON manifest and writes it encrypted with assetKey(), the same key
// that decode() uses. Failure at either step prints the error text and returns 1.
int build(const std::string& manifestPath, const std::string& outPath) {
    DGPackage p;
    std::list<DGBytes> files;
    std::string error;
    // The || short-circuits, so the file is written only when the package was built from the
    // manifest.
    if (!dgPackageFromManifest(manifestPath, p, files, error) || !dgWritePackageFile(p, assetKey(), outPath, &error)) {
        std::fprintf(stderr, "levelpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu groups\n", outPath.c_str(), p.groups.size());
    return 0;
}

// Decodes a package file with the asset key and prints the decoder's error on failure, so callers
// only need to return.
bool decode(const std::string& path, DGDecodedPackage& p) {
    std::string error;
    if (!dgDecodePackageFile(path, assetKey(), p, error)) {
        std::fprintf(stderr, "levelpack: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Shows the image size when it decoded, otherwise the decoder's problem text.
std::string describeImage(const DGDecodedImage& d) {
    if (!d.ok) return d.problem;
    return std::to_string(d.width) + " x " + std::to_string(d.height);
}

// Prints the header values, the picture, and every group with its images; groups are numbered from
// 1 in the output.
int list(const std::string& path) {
    DGDecodedPackage p;
    if (!decode(path, p)) return 1;
    const DGPackage& k = p.package;
    std::printf("%s: %zu bytes, header %u %u\n", path.c_str(), p.bytes.size(), k.headerValue1, k.headerValue2);
    std::printf("picture \"%s\": %zu encrypted bytes, %s\n", k.picture.name.c_str(), k.picture.data.size(),
                describeImage(p.picture).c_str());
    std::printf("%zu groups\n", k.groups.size());
    for (size_t g = 0; g < k.groups.size(); ++g) {
        const DGPackageGroup& grp = k.groups[g];
        std::printf("  group %zu: id %u, difficulty %u, exclusiveWith %u, kind %u, %zu images\n", g + 1, grp.groupId,
                    grp.difficulty, grp.exclusiveWith, grp.kind, grp.images.size());
        // p.images[g][i] holds the decoded form of group g's image i, matching the indexes of the
        // package's own groups.
        for (size_t i = 0; i < grp.images.size(); ++i) {
            const DGPackageImage& im = grp.images[i];
            std::printf("    \"%s\" at (%g, %g), %zu encrypted bytes, %s, spare %u %u %g %g\n", im.name.c_str(), im.x,
                        im.y, im.data.size(), describeImage(p.images[g][i]).c_str(), im.spareByte1, im.spareByte2,
                        im.spareFloat1, im.spareFloat2);
        }
    }
    return 0;
}

// argv starts after the word "check". A --use flag applies only to the packages after it: "check
// A.dat --use zen B.dat" checks A by its file name and B as Zen.
int check(int argc, char** argv) {
    bool forced = false;
    DGPackageUse use = DGPackageUse::All;
    int bad = 0, files = 0;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--use") {
            // A --use with no value after it is an argument error.
            if (++i >= argc) return usage();
            std::string u = argv[i];
            forced = true;
            if (u == "world1") use = DGPackageUse::World1;
            else if (u == "world2") use = DGPackageUse::World2;
            else if (u == "zen") use = DGPackageUse::Zen;
            else if (u == "all") use = DGPackageUse::All;
            else return usage();
            continue;
        }
        ++files;
        DGDecodedPackage p;
        // A package that cannot be decoded counts as bad, and checking goes on with the next path.
        if (!decode(a, p)) {
            ++bad;
            continue;
        }
        // Without --use, the play types are taken from the path itself.
        DGPackageUse u = forced ? use : dgPackageUseForPath(a);
        DGCheckReport r = dgCheckPackage(p, u);
        for (const auto& e : r.errors) std::printf("%s: error: %s\n", a.c_str(), e.c_str());
        for (const auto& n : r.notes) std::printf("%s: note: %s\n", a.c_str(), n.c_str());
        // Errors and notes are printed in either case; "ok" and the use name are printed only when
        // the report passes.
        if (r.ok()) std::printf("%s: ok (%s)\n", a.c_str(), dgPackageUseName(u));
        else ++bad;
    }
    // Giving no package paths (for example only "--use world1") is an argument error.
    if (files == 0) return usage();
    return bad ? 1 : 0;
}

// The OWBMFontPage serves as an RGBA buffer: dgRenderPackage fills its width, height and pixels,
// and then it is written out as a PNG.
int render(const std::string& path, const std::string& out) {
    DGDecodedPackage p;
    if (!decode(path, p)) return 1;
    OWBMFontPage page;
    std::string error;
    if (!dgRenderPackage(p, page.width, page.height, page.rgba, error) || !owWritePagePNG(out, page, error)) {
        std::fprintf(stderr, "levelpack: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s: %u x %u\n", out.c_str(), page.width, page.height);
    return 0;
}

} // namespace

// argc below 3 means no command or no operand. build and render take exactly two operands and list
// takes one, so extra arguments fall through to usage, while check takes all the arguments that
// remain.
int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    if (cmd == "build" && argc == 4) return build(argv[2], argv[3]);
    if (cmd == "list" && argc == 3) return list(argv[2]);
    if (cmd == "check") return check(argc - 2, argv + 2);
    if (cmd == "render" && argc == 4) return render(argv[2], argv[3]);
    return usage();
}
