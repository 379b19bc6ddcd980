// The remote-settings answer as the game applies it: the input is the body
// of a 200 answer (a first byte of 0xFF makes it a 404 instead), applied to
// a scratch user-defaults store that already holds values. Whatever the
// body, nothing crashes, a non-200 answer changes nothing, the flags are
// booleans, the versions only grow, at most a few alerts are queued, and
// the store reads back from its file without being set aside.
//
// DG_FUZZ_SEED_DIR=dir writes a few answers there first, as a corpus.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DGRemoteSettings.h"
#include "OWUserDefaults.h"

namespace K = DGRemoteSettingsKeys;

namespace {

std::string gPath;

void seed(const char* dir) {
    const char* answers[] = {
        R"([{"ShareFollow":"@m","SinaDown":"http://s/d","Youku":"http://y","WorldDown":"http://w","Youtube":"http://t",
            "DafenPerFail":"1","DafenPerLevel":"0","NoLocalNotification":"1","adsAtStageScene":"1","adsAtPlayScene":"0",
            "hugeBannerVersion":"101","hugeBannerImg":"http://i/b.png","hugeBannerAddr":"http://a",
            "adsVersion":"1001","adsUrl":"http://u","adsTitle":"T","adsBody":"B","adsLeftButton":"L",
            "adsRightButton":"R","adsAlertForce":"1","HubApp1Ver":"2","HubApp2Ver":3,"HubApp5Ver":"9"}])",
        R"([{"adsVersion":1002,"adsAlertForce":"0","adsLeftButton":"","adsRightButton":"Go"},{"hugeBannerVersion":200}])",
        R"([1,"x",null,[],{"ShareFollow":5}])",
        R"({"ShareFollow":"@m"})",
    };
    int i = 0;
    for (const char* a : answers) {
        std::ofstream(std::string(dir) + "/answer" + std::to_string(i++) + ".json") << a;
    }
}

OWRef<OWUserDefaults> freshStore() {
    ::unlink(gPath.c_str());
    OWRef<OWUserDefaults> d = OWRef<OWUserDefaults>::adopt(new OWUserDefaults);
    d->initWithFile(gPath);
    d->setInteger(100, K::kHugeBannerVersion);
    d->setObject(std::string("@kept"), K::kShareFollow);
    d->setObject(std::string("1500"), K::kAdsAlertVersion);
    d->setBool(false, K::kAdsAlertShouldShow);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dir = "/tmp/fuzz-remote-settings-" + std::to_string(::getpid());
    std::system(("mkdir -p '" + dir + "'").c_str());
    gPath = dir + "/UserDefaults.plist";
    if (const char* seedDir = std::getenv("DG_FUZZ_SEED_DIR")) seed(seedDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    long status = 200;
    std::string body(reinterpret_cast<const char*>(data), size);
    if (!body.empty() && static_cast<uint8_t>(body[0]) == 0xFF) {
        status = 404;
        body.erase(0, 1);
    }
    OWRef<OWUserDefaults> d = freshStore();
    const OWPlistValue before = d->dictionaryRepresentation();
    const DGRemoteSettingsOutcome out = dgApplyRemoteSettings(d.get(), status, body);

    if (status != 200) {
        if (out.applied || !(d->dictionaryRepresentation() == before)) std::abort();
        return 0;
    }
    if (!out.applied) std::abort();
    if (!out.parsed && (out.objectsApplied || out.entriesSkipped || out.bannerImageURL)) std::abort();
    if (out.objectsApplied == 0 && (out.bannerImageURL || !out.immediateAlerts.empty())) std::abort();
    if (out.immediateAlerts.size() > kDGRemoteSettingsMaxImmediateAlerts) std::abort();
    for (const char* flag : {K::kDafenPerFail, K::kDafenPerLevel, K::kNoLocalNotification, K::kIsAdDisplayAtStage,
                             K::kIsAdDisplayAtPlay}) {
        auto v = d->objectForKey(flag);
        if (out.objectsApplied > 0 && (!v || v->type() != OWPlistValue::Type::Bool)) std::abort();
    }
    if (d->integerForKey(K::kHugeBannerVersion) < 100 && out.bannerImageURL) std::abort();
    if (!out.bannerImageURL && d->integerForKey(K::kHugeBannerVersion) != 100) {
        // A newer version may come without a picture; it is still above the old one.
        if (d->integerForKey(K::kHugeBannerVersion) <= 100) std::abort();
    }
    if (d->integerForKey(K::kAdsAlertVersion) < 1500) std::abort();
    if (d->boolForKey(K::kAdsAlertShouldShow) != out.storedAlert.has_value()) std::abort();
    if (!out.parsed && d->stringForKey(K::kShareFollow).value_or("") != "@kept") std::abort();

    // What was written reads back as it was, without being set aside.
    d->synchronize();
    OWRef<OWUserDefaults> again = OWRef<OWUserDefaults>::adopt(new OWUserDefaults);
    again->initWithFile(gPath);
    if (!again->setAsidePath().empty()) std::abort();
    if (again->integerForKey(K::kHugeBannerVersion) != d->integerForKey(K::kHugeBannerVersion)) std::abort();
    if (again->boolForKey(K::kAdsAlertShouldShow) != d->boolForKey(K::kAdsAlertShouldShow)) std::abort();
    return 0;
}
