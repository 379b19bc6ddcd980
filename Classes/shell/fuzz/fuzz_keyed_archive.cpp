// Feeds arbitrary bytes to the keyed-archive reader, with the classes the
// game archives registered (the profile data, the engine array).
//
// DG_FUZZ_SEED_DIR=dir writes a few valid archives there first, as a corpus.
#include <cstdint>
#include <vector>

#include "DGUserProfileData.h"
#include "OWArray.h"
#include "OWArrayCoding.h"
#include "OWKeyedArchiver.h"
#include "ow_fuzz_seeds.h"

namespace {

void writeSeeds() {
    // Three levels, matching the count of 3 passed with levels.data() below.
    std::vector<dgLevelStatus> levels(3, dgLevelStatus::newLevel(true));
    OWRef<DGUserProfileData> data = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
    data->initWithUserData("seed", 1, 2, 3, 4, levels.data(), 3, true, false, true, false, 5, 6, 7, 8, 9, 10);
    OWKeyedArchiver a;
    // Written under "Data", the key the test input is read with for the profile.
    a.encodeObject(data.get(), "Data");
    owFuzzWriteSeed("profile", a.finishEncoding());

    OWRef<OWArray> array = OWRef<OWArray>::adopt(new OWArray(2));
    // The same object is added twice, so this seed has one object referenced from two places.
    array->addObject(data);
    array->addObject(data);
    // One value of each kind (object, string, data, integer, real, boolean), nested, so the corpus
    // reaches every value branch of the reader.
    OWArchiveValue dict = OWArchiveValue::dictionary(true);
    dict.set("list", OWArchiveValue::object(array));
    dict.set("text", OWArchiveValue::string("t", true));
    dict.set("bytes", OWArchiveValue::data({1, 2}, true));
    OWArchiveValue inner = OWArchiveValue::array();
    inner.append(OWArchiveValue::integer(-1));
    inner.append(OWArchiveValue::real(0.5));
    inner.append(OWArchiveValue::boolean(true));
    dict.set("inner", inner);
    owFuzzWriteSeed("graph", OWKeyedArchiver::archivedDataWithRootObject(dict));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Registered once, before any input is read, so archives that name these classes can be
    // rebuilt.
    DGUserProfileData::registerCoding();
    owRegisterArrayCoding();
    if (owFuzzSeedDir()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The inner block ends the reader, the values and the writer before drainCurrent empties the
    // pool, so nothing from one input is left for the next.
    OWAutoreleasePool pool;
    {
        OWKeyedUnarchiver reader(data, size);
        const OWArchiveValue root = reader.decodeObject("root");
        const OWArchiveValue profile = reader.decodeObject("Data");
        // Whatever was read can be written again.
        if (!reader.failed()) {
            OWKeyedArchiver writer;
            writer.encodeObject(root, "root");
            writer.encodeObject(profile, "Data");
            (void)writer.finishEncoding();
        }
    }
    OWAutoreleasePool::drainCurrent();
    return 0;
}
