// The bundle generator: makes every resource of a manifest into a bundle folder.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Contact.h"
#include "Manifest.h"
#include "Output.h"

namespace dgb {

struct GenOptions {
    std::string sourceRoot;    // the repository (tables, copied files)
    std::string outDir;        // the bundle folder
    std::string contactDir;    // contact pages; empty for none
    std::string generatedDir;  // files made by other build steps (the level packages)
    unsigned jobs = 2;
    const Manifest* manifest = nullptr;   // set by generateBundle for the makers
};

// What one maker hands back: the file's bytes, plus what the contact pages show.
struct Made {
    Bytes bytes;
    std::vector<std::pair<std::string, Bytes>> extra;   // further files the entry makes (a font's page, "-hd" files)
    std::vector<SoundView> sounds;
    std::vector<PictureView> pictures;   // shown on the page of `page`
    std::string page;
};

using Maker = std::function<bool(const Entry&, const GenOptions&, Made&, std::string* error)>;

// The makers by "kind/maker" ("sound/click" is looked up as "sound/*" when the
// kind has one maker for all its recipes). A drawing step of a new kind is one
// more registration here.
void registerMaker(const std::string& kindSlashMaker, Maker m);
const Maker* findMaker(const Entry& e);

struct GenReport {
    std::size_t files = 0, rewritten = 0, removed = 0;
    std::vector<std::string> errors;
};

// Makes the bundle. The folder's ".dgbundle" file lists every file made, one a
// line: the file's path, a tab, and the manifest name that made it.
// Sets *error (when given) to `why` and answers false: the makers' way to fail.
inline bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

GenReport generateBundle(const Manifest& m, const GenOptions& opt);

// The index of a bundle folder: file -> the manifest name that made it.
std::map<std::string, std::string> readBundleIndex(const std::string& outDir);

}  // namespace dgb
