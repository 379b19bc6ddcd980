/*
 * Builds the text of a post. text first decides between a score and a photo. A score sentence
 * comes from scoreSentence by play type and is followed by contentSuffix. A photo sentence comes
 * from photoText and is followed by shareSuffix. Each template is filled through DGFormat::format,
 * whose empty optional means the template does not take those arguments; such a part is logged to
 * stderr and becomes an empty string.
 */
#include "DGPostText.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "DGFormat.h"
#include "DGStageHost.h"

namespace DGPostText {

namespace {

using DGFormat::Arg;

// A score sentence: two values that the Chinese templates take the other
// way round (the game's name first), then the further values. The order
// follows the table the template came from; a template that does not take
// them that way (a table of another language than expected) is tried the
// other way, and one that takes neither gives no sentence.
std::string twoWaySentence(const Facts& f, const Lookup& lookup, const char* key, Arg first, Arg second,
                           const std::vector<Arg>& further = {}) {
    // The template is looked up once and then tried with both orders of the first two arguments.
    const std::string templ = lookup(key);
    auto fill = [&](bool swapped) {
        std::vector<Arg> args{swapped ? second : first, swapped ? first : second};
        args.insert(args.end(), further.begin(), further.end());
        return DGFormat::format(templ, args);
    };
    // With chineseTemplates false the first try gets (value, app name) and the second gets (app
    // name, value). Only when both fail is the sentence dropped.
    if (auto s = fill(f.chineseTemplates)) return *s;
    if (auto s = fill(!f.chineseTemplates)) return *s;
    std::fprintf(stderr, "post: the text of %s is left out\n", key);
    return {};
}

std::string filled(const Lookup& lookup, const char* key, const std::vector<Arg>& args) {
    auto s = DGFormat::format(lookup(key), args);
    if (!s) std::fprintf(stderr, "post: the text of %s is left out\n", key);
    return s ? *s : std::string();
}

}  // namespace

const char* bossNameKey(int32_t level) {
    static const char* const kNames[8] = {"RubBoss",       "BalloonBoss", "BounceBoss",  "MirrorBoss",
                                          "SpotlightBoss", "PanelBoss",   "JigsawBoss", "MatchBoss"};
    // Levels 1 to 8 map to indexes 0 to 7; any other level gets the empty key.
    return level >= 1 && level <= 8 ? kNames[level - 1] : "";
}

std::string appName(int32_t network, const Lookup& lookup) {
    return lookup(network == kMicroblog ? "DapplegroveHD4Weibo" : "DapplegroveHD");
}

std::string shareSuffix(const Facts& f, const Lookup& lookup) {
    const Links& l = f.links;
    switch (f.network) {
        case kFacebook:
            // Only the Facebook suffix adds the follow account to the two world links.
            return filled(lookup, "shreForHelpAdsWithoutTag", {l.worldDownload, l.worldTrailer, l.follow});
        case kMicroblog:
            // A microblog score post takes the variant without the app name; photos take the full
            // one. Both use the microblog links and the follow account.
            return filled(lookup, f.stuff == kScore ? "shreForWeiboAdsWithoutAppName" : "shreForWeiboAds",
                          {l.microblogDownload, l.microblogTrailer, l.follow});
        default: return filled(lookup, "shreForHelpAds", {l.worldDownload, l.worldTrailer});
    }
}

std::string contentSuffix(const Facts& f, const Lookup& lookup) {
    // On Facebook a score post ends with its sentence alone.
    return f.network == kFacebook ? std::string() : shareSuffix(f, lookup);
}

std::string scoreSentence(const Facts& f, const Lookup& lookup) {
    const std::string app = appName(f.network, lookup);
    switch (f.playType) {
        case kDGPlayTypeClassic: {
            // The sum is done in 64 bits. For 300 carrots, 45 seconds and 2 hints it is 300 + 450
            // + 2000 = 2750.
            const int64_t score = static_cast<int64_t>(f.carrots) + 10LL * f.timeLeft + 1000LL * f.hintLeft;
            return twoWaySentence(f, lookup, "submitScoreToFacebook", Arg(static_cast<long long>(score)), app);
        }
        case kDGPlayTypeZen: {
            // Minutes are the whole part, seconds the first two decimals.
            const float t = std::isfinite(f.zenTime) && f.zenTime > 0 ? f.zenTime : 0.0f;
            const int32_t minutes = static_cast<int32_t>(t);
            // For 3.25 this gives 3 minutes and 25 seconds. For 3.999 the part 0.999 x 100 rounds
            // to 100 and is clamped to 59.
            int32_t seconds = static_cast<int32_t>(std::lround((t - static_cast<float>(minutes)) * 100));
            if (seconds > 59) seconds = 59;
            return twoWaySentence(f, lookup, "submitZenSpotResultToFacebook", f.level, app, {minutes, seconds});
        }
        case kDGPlayTypeBoss: {
            const float t = std::isfinite(f.timer) && f.timer > 0 ? f.timer : 0.0f;
            // The boss name is localized from the level, and the time is cut to whole seconds.
            return twoWaySentence(f, lookup, "submitBossSpotResultToFacebook", lookup(bossNameKey(f.level)), app,
                                  {static_cast<int>(t)});
        }
        case kDGPlayTypeTimeSpot:
            return twoWaySentence(f, lookup, "submitTimeSpotResultToFacebook", f.picturesDone, app);
        case kDGPlayTypeEndless:
            return twoWaySentence(f, lookup, "submitEndlessSpotResultToFacebook", f.picturesDone, app);
        case kDGPlayTypeBattle:
            return twoWaySentence(f, lookup,
                                  f.battleWon ? "submitWinBattleOnlineResultToFacebook"
                                              : "submitLostBattleOnlineResultToFacebook",
                                  f.opponent, app);
        default: return {};  // Time Bomb has no score to post
    }
}

std::string photoText(const Facts& f, int32_t spotCount, const Lookup& lookup) {
    const int32_t r = f.spotsLeft;
    std::string sentence;
    // With spotCount 5: 5 or more left takes the none-found sentence, 3 left takes the remaining
    // sentence with 3, 1 left takes the last-one sentence, and 0 or below takes the over sentence.
    if (r >= spotCount)
        sentence = filled(lookup, "shreForHelpSpotNone", {r});
    else if (r >= 2)
        sentence = filled(lookup, "shreForHelpSpotRemaining", {r});
    else if (r == 1)
        sentence = lookup("shreForHelpSpotLastOne");
    else
        sentence = lookup("shreForHelpSpotOver");
    return sentence + shareSuffix(f, lookup);
}

std::string text(const Facts& f, const Lookup& lookup) {
    if (f.stuff == kScore) {
        // A Time Bomb score returns empty before any lookup is made.
        if (f.playType == kDGPlayTypeTimeBomb) return {};
        const std::string sentence = scoreSentence(f, lookup);
        // An empty sentence stays empty, without a suffix.
        return sentence.empty() ? sentence : sentence + contentSuffix(f, lookup);
    }
    switch (f.playType) {
        case kDGPlayTypeClassic:
        case kDGPlayTypeBoss:
        // Classic, Boss and Endless pictures have 5 differences and Zen has 10. Every other type
        // gets the generic photo sentence.
        case kDGPlayTypeEndless: return photoText(f, 5, lookup);
        case kDGPlayTypeZen: return photoText(f, 10, lookup);
        default: return lookup("shreForHelpSpotOne") + shareSuffix(f, lookup);
    }
}

}  // namespace DGPostText
