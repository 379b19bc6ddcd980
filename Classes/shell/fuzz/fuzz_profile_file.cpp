// The player profile file as the game loads it at start-up: the input is the
// archive inside the file; it is encrypted under the asset key, written where
// the profile lives, and loaded (decrypt, unarchive, upgrade or set aside and
// make a new profile, save).
//
// DG_FUZZ_SEED_DIR=dir writes the archives of a new and of an 8-level profile
// there first, as a corpus.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DGCipher.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWArray.h"
#include "OWKeyedArchiver.h"
#include "OWPropertyList.h"

namespace {

std::string gPath;

std::vector<uint8_t> archiveOf(int levelCount) {
    std::vector<dgLevelStatus> levels;
    for (int i = 0; i < levelCount; ++i) levels.push_back(dgLevelStatus::newLevel(i != 0));
    OWRef<DGUserProfileData> data = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
    data->initWithUserData("seed", 0, 1, 5, 0, levels.data(), levelCount, true, true, true, true, 0, 0, 0, 1, 1, 2);
    OWKeyedArchiver a;
    a.encodeObject(data.get(), "Data");
    return a.finishEncoding();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char base[] = "/tmp/dg-fuzz-profile-XXXXXX";
    if (!::mkdtemp(base)) std::abort();
    ::setenv("XDG_DATA_HOME", base, 1);
    gPath = DGUserProfileDoc::profilePath();
    DGUserProfileDoc::checkProfilePath(gPath);
    DGUserProfileData::registerCoding();
    if (const char* dir = std::getenv("DG_FUZZ_SEED_DIR")) {
        for (int count : {16, 8}) {
            const std::vector<uint8_t> bytes = archiveOf(count);
            if (FILE* f = std::fopen((std::string(dir) + "/levels" + std::to_string(count)).c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DGAssetKey key = assetKey();
    const std::optional<DGBytes> sealed =
        AES256::encryptedWithKey(DGBytes(data, data + size), DGBytes(key.begin(), key.end()));
    if (!sealed || !OWWriteFileAtomically(gPath, sealed->data(), sealed->size())) return 0;
    OWAutoreleasePool pool;
    {
        OWRef<OWArray> docs = OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs());
        auto* doc = static_cast<DGUserProfileDoc*>(docs->objectAtIndex(0));
        // Element 0 always holds a profile of at least 16 levels.
        if (!doc->data() || doc->data()->getLevelCount() < DGUserProfileData::kLevelCount) std::abort();
        (void)doc->data()->getCurrentLayerTotalScore();
        (void)doc->data()->getTotalStarCount();
        if (!doc->setAsidePath().empty()) ::unlink(doc->setAsidePath().c_str());
    }
    OWAutoreleasePool::drainCurrent();
    return 0;
}
