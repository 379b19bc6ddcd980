// Level-package manifests: a JSON description of a package and the image
// files it is made of, for the package writer (tools/levelpack build).
//
// The manifest (JSON; files are relative to the manifest's folder):
//   {
//     "header": [0, 0],                      optional, the two 16-bit header values
//     "picture": "base.jpg",                 or {"file": "base.jpg", "name": "pic.jpg"}
//     "groups": [
//       {"id": 1, "difficulty": 1, "exclusiveWith": 0, "kind": 0,
//        "images": [{"file": "lamp.png", "x": 120, "y": 300}]},
//       {"id": 2, "difficulty": 2, "kind": 1,
//        "images": [{"file": "cup-red.png", "x": 40, "y": 20, "name": "cupA.png"},
//                   {"file": "cup-blue.png", "x": 40, "y": 20}]}
//     ]
//   }
// A group's difficulty defaults to 1, exclusiveWith and kind to 0. An image's
// name defaults to its file's name; "spareBytes": [a, b] and
// "spareFloats": [c, d] are optional (0). x and y are the image's lower-left
// corner in picture pixels (origin at the picture's bottom-left, y upward).
#pragma once

#include <list>
#include <string>

#include "DGLevelPackage.h"

// Reads the manifest and every image file it names. `files` keeps the file
// bytes that the package's spans point at. False with `error` on a missing
// field, a value out of range or a file that cannot be read.
bool dgPackageFromManifest(const std::string& manifestPath, DGPackage& package, std::list<DGBytes>& files,
                           std::string& error);
