// A post's text over any string table and any outside texts: the first 8
// bytes pick the play type, what is shared, the network, the table's
// language and the results; the rest, split at NUL bytes, gives the table's
// templates (in the order of kKeys) and then the opponent's name and the five
// links. No input may crash or read what it was not given, and the text is
// never longer than everything it could be made of.
// Seeds (DG_FUZZ_SEED_DIR): the game's own English and Chinese shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "DGPostText.h"
#include "ow_fuzz_seeds.h"

namespace {

const char* const kKeys[] = {"DapplegroveHD",
                             "DapplegroveHD4Weibo",
                             "RubBoss",
                             "submitScoreToFacebook",
                             "submitZenSpotResultToFacebook",
                             "submitBossSpotResultToFacebook",
                             "submitTimeSpotResultToFacebook",
                             "submitEndlessSpotResultToFacebook",
                             "submitWinBattleOnlineResultToFacebook",
                             "submitLostBattleOnlineResultToFacebook",
                             "shreForHelpSpotOne",
                             "shreForHelpSpotNone",
                             "shreForHelpSpotRemaining",
                             "shreForHelpSpotLastOne",
                             "shreForHelpSpotOver",
                             "shreForHelpAds",
                             "shreForHelpAdsWithoutTag",
                             "shreForWeiboAdsWithoutAppName",
                             "shreForWeiboAds"};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

std::string seed(const uint8_t head[8], const std::vector<std::string>& texts) {
    std::string bytes(reinterpret_cast<const char*>(head), 8);
    for (const std::string& t : texts) bytes += t + '\0';
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::vector<std::string> english = {
        "Dapplegrove HD", "#Dapplegrove HD#", "the Rub Boss", "I collected %d carrots in %@!",
        "I cleared Zen level %d of %@ in %d:%02d!", "I defeated %@ in %@ in %d seconds!",
        "I finished %d pictures in %@!", "%d pictures in endless mode of %@!", "I just beat %@ in %@!",
        "%@ beat me in %@.", "Can you spot them?", "None of the %d found.", "%d still hiding.", "Just one left.",
        "All found!", " Get: %@ Watch: %@", " Get: %@ Watch: %@ Follow: %@", " Download: %@ Trailer: %@ @%@",
        " From #Dapplegrove HD# Download: %@ Trailer: %@ @%@", "Pip", "https://a", "https://b", "https://c",
        "https://d", "@e"};
    std::vector<std::string> chinese = english;
    chinese[3] = "我在《%@》里收获了%d根胡萝卜！";
    chinese[4] = "我在《%@》禅意模式第%d关只用了%d:%02d！";
    chinese[5] = "我在《%@》里打败了%@，只用了%d秒！";
    int i = 0;
    for (uint8_t type = 1; type <= 7; ++type)
        for (uint8_t stuff = 1; stuff <= 2; ++stuff) {
            const uint8_t head[8] = {type, stuff, static_cast<uint8_t>(1 + i % 3), static_cast<uint8_t>(i % 2), 1, 3,
                                     200, 12};
            owFuzzWriteSeed("post-" + std::to_string(i), seed(head, i % 2 ? chinese : english));
            ++i;
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    DGPostText::Facts f;
    f.playType = data[0] % 9;
    f.stuff = data[1] % 3;
    f.network = data[2] % 4;
    f.chineseTemplates = data[3] & 1;
    f.battleWon = data[3] & 2;
    f.level = static_cast<int8_t>(data[4]);
    f.spotsLeft = static_cast<int8_t>(data[5]);
    f.carrots = static_cast<int32_t>(data[6]) * 0x01010101;
    f.timeLeft = static_cast<int8_t>(data[7]) * 1000003;
    f.hintLeft = -static_cast<int32_t>(data[7]) * 7919;
    f.zenTime = static_cast<float>(data[6]) / 7.0f - 10.0f;
    f.timer = static_cast<float>(data[7]) * 1.0e30f;
    f.picturesDone = data[5];

    std::vector<std::string> texts;
    std::string current;
    for (size_t i = 8; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    texts.push_back(current);
    std::map<std::string, std::string> table;
    size_t next = 0;
    for (size_t k = 0; k < kKeyCount && next < texts.size(); ++k) table[kKeys[k]] = texts[next++];
    auto take = [&]() { return next < texts.size() ? texts[next++] : std::string(); };
    f.opponent = take();
    f.links = {take(), take(), take(), take(), take()};

    const std::string text =
        DGPostText::text(f, [&table](const std::string& key) {
            auto it = table.find(key);
            return it == table.end() ? key : it->second;
        });
    // Each template is used at most twice (the application's name in a
    // sentence, a suffix), each with at most its own size in numbers and
    // texts (at most three texts of the input, at most 20 digits a number).
    const size_t bound = 4 * size + 4 * 64 + 256;
    if (text.size() > bound * 4) std::abort();
    return 0;
}
