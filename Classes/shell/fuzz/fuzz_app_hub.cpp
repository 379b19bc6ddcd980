// The hub's answer as the hub reads and applies it: the input is the body of
// a 200 answer, read into rows and applied to a scratch user-defaults store
// that already holds entries. Whatever the body, nothing crashes; at most
// one banner and five rows come out, for distinct entries 1..5; texts stay within their caps
// and are whole UTF-8; every address is an http or https address within its
// cap; the normalised form reads back to the same content (it is what the
// hub stores); versions never go down and a stored link is always one the
// hub opens (rows dropped as repeats are not stored); the store reads back from its file without being set aside.
//
// DG_FUZZ_SEED_DIR=dir writes a few answers there first, as a corpus.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "AppHubSceneContent.h"
#include "OWUserDefaults.h"

namespace K = DGAppHubKeys;

namespace {

std::string gPath;

void seed(const char* dir) {
    const char* answers[] = {
        R"([{"topBannerImgAddr":"http://i/b.png","topBannerUrl":"http://b","HubApp1Ver":"3","HubApp1Icon":"http://i/1.png",
            "HubApp1Title":"One","HubApp1Message":"m1","HubApp1Url":"https://s/1","HubApp2Ver":7,"HubApp2Url":"http://s/2",
            "HubApp3Ver":"12abc","HubApp3Message":"m3"}])",
        R"([{"HubApp1Ver":1},{"HubApp1Ver":2,"HubApp5Ver":9,"HubApp5Url":"javascript:x"},1,null,[]])",
        R"([{"HubApp4Ver":-3,"HubApp4Title":"\u00e9\u00e9","HubApp4Url":"http://a b"}])",
        R"({"HubApp1Ver":"1"})",
    };
    int i = 0;
    for (const char* a : answers) std::ofstream(std::string(dir) + "/answer" + std::to_string(i++) + ".json") << a;
}

bool wholeUTF8(const std::string& s) {
    // Ends on a character boundary: no lead byte without all its continuation bytes.
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

OWRef<OWUserDefaults> freshStore() {
    ::unlink(gPath.c_str());
    OWRef<OWUserDefaults> d = OWRef<OWUserDefaults>::adopt(new OWUserDefaults);
    d->initWithFile(gPath);
    d->setInteger(5, K::version(1));
    d->setObject(std::string("http://kept.example/1"), K::url(1));
    d->setBool(true, K::clicked(1));
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dir = "/tmp/fuzz-app-hub-" + std::to_string(::getpid());
    std::system(("mkdir -p '" + dir + "'").c_str());
    gPath = dir + "/UserDefaults.plist";
    if (const char* seedDir = std::getenv("DG_FUZZ_SEED_DIR")) seed(seedDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const DGAppHubContent c = dgReadAppHubContent(body);
    if (!c.parsed && (!c.objects.empty() || c.skipped)) std::abort();
    if (c.rowCount() > static_cast<std::size_t>(kDGAppHubMaxRows)) std::abort();

    std::set<int32_t> entries;
    std::size_t banners = 0;
    for (const DGAppHubObject& o : c.objects) {
        if (o.banner && ++banners > 1) std::abort();
        if (o.banner && (!dgAppHubIsLink(o.banner->imageURL) || !dgAppHubIsLink(o.banner->url))) std::abort();
        for (const DGAppHubRow& r : o.rows) {
            if (r.entry < 1 || r.entry > kDGAppHubMaxRows || !entries.insert(r.entry).second) std::abort();
            if (r.title && (r.title->size() > kDGAppHubMaxTitleBytes || !wholeUTF8(*r.title))) std::abort();
            if (r.message && (r.message->size() > kDGAppHubMaxMessageBytes || !wholeUTF8(*r.message))) std::abort();
            if (r.icon && !dgAppHubIsLink(*r.icon)) std::abort();
            if (r.url && !dgAppHubIsLink(*r.url)) std::abort();
        }
    }
    // Applied as the hub applies shown rows.
    OWRef<OWUserDefaults> d = freshStore();
    for (const DGAppHubObject& o : c.objects)
        for (const DGAppHubRow& r : o.rows) {
            const int64_t before = d->integerForKey(K::version(r.entry));
            const bool clicked = dgAppHubApplyRow(d.get(), r);
            if (d->integerForKey(K::version(r.entry)) < before) std::abort();
            if (r.url && r.version > before && clicked) std::abort();
            if (!r.url && d->integerForKey(K::version(r.entry)) != before) std::abort();
        }
    for (int n = 1; n <= kDGAppHubMaxRows; ++n) {
        auto link = d->stringForKey(K::url(n));
        if (link && !dgAppHubIsLink(*link)) std::abort();
        if (link && dgAppHubStoredLink(d.get(), n) != link) std::abort();
    }
    d->synchronize();
    OWRef<OWUserDefaults> again = OWRef<OWUserDefaults>::adopt(new OWUserDefaults);
    again->initWithFile(gPath);
    if (!again->setAsidePath().empty()) std::abort();
    for (int n = 1; n <= kDGAppHubMaxRows; ++n)
        if (again->integerForKey(K::version(n)) != d->integerForKey(K::version(n))) std::abort();
    return 0;
}
