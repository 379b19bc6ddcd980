// The text of a post from the stage: a score after a picture or a level, or
// a photo of the stage in play, by play type, by where it goes (Facebook,
// Twitter or the microblog service) and by language. Sentences are localized
// templates filled through the type-checked formatter (DGFormat); links and
// names from outside are only ever its arguments. A plain rule over what the
// stage knows, tested without GL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace DGPostText {

// What is posted.
enum Stuff : int32_t { kScore = 1, kPhoto = 2 };
// Where it goes.
enum Network : int32_t { kFacebook = 1, kTwitter = 2, kMicroblog = 3 };

// The links and the account that end a post (the remote settings' values).
struct Links {
    std::string follow;             // "kShareFollowKey"
    std::string microblogDownload;  // "kSinaDownUrlKey"
    std::string microblogTrailer;   // "kYoukuTrailerKey"
    std::string worldDownload;      // "kWorldDownUrlKey"
    std::string worldTrailer;       // "kYoutubeTrailerKey"
};

// What the stage knows when the post is asked for.
struct Facts {
    int32_t playType = 0;
    int32_t stuff = kScore;
    int32_t network = kFacebook;
    // The templates are the Chinese table's, which name the game first.
    bool chineseTemplates = false;
    int32_t level = 0;
    // Classic: the level's carrots, the seconds and hints left.
    int32_t carrots = 0, timeLeft = 0, hintLeft = 0;
    // Zen: the time coded as minutes + seconds / 100.
    float zenTime = 0;
    // Boss: the seconds spent.
    float timer = 0;
    // Time Spot and Endless: pictures done.
    int32_t picturesDone = 0;
    // Two players: the result and the opponent's name.
    bool battleWon = false;
    std::string opponent;
    // A photo: the differences the picture has and those still unfound.
    int32_t spotsLeft = 0;
    Links links;
};

// The localized text of a key (the key itself when the table lacks it).
using Lookup = std::function<std::string(const std::string& key)>;

// The whole text of a post; empty when there is none (a Time Bomb score).
std::string text(const Facts& facts, const Lookup& lookup);

// Its parts, as the stage names them.
std::string appName(int32_t network, const Lookup& lookup);
std::string shareSuffix(const Facts& facts, const Lookup& lookup);
// Nothing for Facebook, the share suffix otherwise.
std::string contentSuffix(const Facts& facts, const Lookup& lookup);
// The score sentence of the play type (empty for Time Bomb and unknown types).
std::string scoreSentence(const Facts& facts, const Lookup& lookup);
// The photo sentence for a picture of `spotCount` differences with
// `spotsLeft` unfound, followed by the share suffix.
std::string photoText(const Facts& facts, int32_t spotCount, const Lookup& lookup);
// The localized key of a Boss level's boss name (levels 1-8; empty otherwise).
const char* bossNameKey(int32_t level);

}  // namespace DGPostText
