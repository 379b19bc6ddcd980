// Level packages as the package writer lays them out, for the seeds of the
// fuzz targets that read packages: `groups` spot groups of every kind and
// difficulty, some exclusive with another, one or two images each. The
// images' plain bytes are small stand-ins: the readers under test never
// decrypt them.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "DGLevelPackage.h"

inline DGBytes dgFuzzSeedPackage(int groups, uint16_t headerValue1 = 1, uint16_t headerValue2 = 2) {
    std::list<DGBytes> plain;  // the spans below point into these
    auto bytes = [&plain](const std::string& tag) -> std::span<uint8_t> {
        plain.emplace_back(tag.begin(), tag.end());
        return plain.back();
    };
    DGPackage p;
    p.headerValue1 = headerValue1, p.headerValue2 = headerValue2;
    p.picture.name = "pic.jpg";
    p.picture.data = bytes("picture");
    for (int i = 0; i < groups; ++i) {
        const uint16_t id = static_cast<uint16_t>(i + 1);
        DGPackageGroup g;
        g.difficulty = static_cast<uint8_t>(1 + i % 3);
        g.exclusiveWith = i % 5 == 4 ? static_cast<uint8_t>(id - 1) : 0;
        g.groupId = id;
        g.kind = static_cast<uint8_t>(i % 3);
        const float x = static_cast<float>(20 + 37 * i % 400), y = static_cast<float>(30 + 53 * i % 580);
        g.images.push_back({"spot" + std::to_string(id) + "a.png", bytes("a" + std::to_string(i)), 0, 0, x, y, 0, 0});
        if (g.kind != 0)
            g.images.push_back({"spot" + std::to_string(id) + "b.png", bytes("b" + std::to_string(i)), 1, 2, x, y, 0.5f, 0});
        p.groups.push_back(std::move(g));
    }
    DGBytes out;
    if (!dgWritePackage(p, assetKey(), out)) out.clear();
    return out;
}
