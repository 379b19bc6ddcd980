// The generated resource bundle: every manifest name is in the bundle and
// reads back through the engine's own loader for its kind; the sounds and
// music have the shapes their uses need; the manifest and strings-table
// readers refuse what would break the bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "Generator.h"
#include "Manifest.h"
#include "Music.h"
#include "OWFontRenderer.h"
#include "OWImage.h"
#include "OWLocalizedStrings.h"
#include "OWLabelBMFont.h"
#include "OWParticleDescription.h"
#include "OWObject.h"
#include "OWPropertyList.h"
#include "SNUtilities.h"
#include "Strings.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const dgb::Manifest& manifest() {
    static dgb::Manifest m = [] {
        std::string err;
        auto parsed = dgb::parseManifest(readText(DG_BUNDLE_MANIFEST), &err);
        EXPECT_TRUE(parsed) << err;
        return parsed ? *parsed : dgb::Manifest{};
    }();
    return m;
}

std::string bundlePath(const std::string& name) { return (fs::path(DG_BUNDLE_DIR) / name).string(); }

struct Pcm {
    std::vector<int16_t> samples;
    int channels = 0;
    int rate = 0;
    bool ok = false;
};

// Decodes through the audio engine's decoder, as the game loads its sounds.
Pcm decode(const std::string& name) {
    Pcm p;
    ALsizei size = 0, rate = 0;
    ALenum format = 0;
    void* data = SNDecodeAudioFile(bundlePath(name), &size, &format, &rate);
    if (!data) return p;
    p.channels = format == AL_FORMAT_STEREO16 ? 2 : format == AL_FORMAT_MONO16 ? 1 : 0;
    p.rate = rate;
    p.samples.assign(static_cast<int16_t*>(data), static_cast<int16_t*>(data) + size / 2);
    std::free(data);
    p.ok = p.channels != 0;
    return p;
}

double rmsOf(const Pcm& p) {
    double sum = 0;
    for (int16_t v : p.samples) sum += (v / 32768.0) * (v / 32768.0);
    return p.samples.empty() ? 0 : std::sqrt(sum / p.samples.size());
}

double seconds(const Pcm& p) { return p.channels ? static_cast<double>(p.samples.size()) / p.channels / p.rate : 0; }

double peakOf(const Pcm& p, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double m = 0;
    for (std::size_t i = from; i < std::min(to, p.samples.size()); ++i) m = std::max(m, std::fabs(p.samples[i] / 32768.0));
    return m;
}

}  // namespace

// Every name of the manifest is in the bundle, and the engine reads it.
TEST(Bundle, EveryNameReadsThroughTheEnginesLoader) {
    const auto& m = manifest();
    ASSERT_FALSE(m.entries.empty());
    OWAutoreleasePool pool;
    std::map<std::string, int> checked;
    for (const dgb::Entry& e : m.entries) {
        if (e.kind == "frame") continue;
        SCOPED_TRACE(e.name);
        std::string path = bundlePath(e.name);
        ASSERT_TRUE(fs::is_regular_file(path)) << "missing from the bundle";
        if (e.kind == "sound" || e.kind == "music") {
            Pcm p = decode(e.name);
            ASSERT_TRUE(p.ok) << "the audio decoder cannot read it";
            EXPECT_EQ(p.rate, 22050);
            EXPECT_EQ(p.channels, e.kind == "music" ? 2 : 1);
            EXPECT_GT(p.samples.size(), 0u);
        } else if (e.kind == "particle") {
            std::string err;
            auto plist = OWPlistReadFile(path, &err);
            ASSERT_TRUE(plist) << err;
            OWParticleDescription d;
            ASSERT_TRUE(owReadParticleDescription(*plist, 10000, e.name, &d));
            EXPECT_GT(d.maxParticles, 0u);
            EXPECT_GT(d.life, 0.0f);
            EXPECT_FALSE(d.textureFileName.empty());
            OWImage* image = owDecodeParticleImage(d.textureImageData, e.name);
            ASSERT_NE(image, nullptr) << "the embedded texture does not decode";
            image->release();
        } else if (e.kind == "bmfont") {
            // The plain and the "-hd" font, each with its page, as labels load them.
            std::string base = e.name.substr(0, e.name.size() - 4);
            float heights[2] = {0, 0};
            for (int hd = 0; hd < 2; ++hd) {
                std::string fnt = bundlePath(base + (hd ? "-hd" : "") + ".fnt");
                OWBMFontConfiguration* c = OWBMFontConfiguration::configurationWithFNTFile(fnt);
                ASSERT_NE(c, nullptr) << fnt;
                EXPECT_EQ(c->error(), "");
                EXPECT_TRUE(fs::is_regular_file(c->atlasName())) << c->atlasName();
                OWImage* page = OWImage::imageWithContentsOfFile(c->atlasName());
                EXPECT_NE(page, nullptr) << c->atlasName();
                for (char ch : e.arg("chars", "0123456789"))
                    EXPECT_GT(c->glyph(static_cast<unsigned char>(ch)).rect.size.width, 0) << ch;
                heights[hd] = c->glyph('8').rect.size.height;
            }
            double hdScale = e.num("hdscale", 2);
            EXPECT_NEAR(heights[1] / heights[0], hdScale, 0.25) << "the -hd font is " << hdScale << " times the size";
        } else if (e.kind == "strings") {
            std::string err;
            auto table = OWReadStringsFile(path, &err);
            ASSERT_TRUE(table) << err;
            EXPECT_TRUE(table->count("Congratulations"));
        } else if (e.kind == "font") {
            EXPECT_NE(OWFont::fontWithFile(path, 20), nullptr) << "the font renderer cannot read it";
        } else if (e.kind == "licence") {
            EXPECT_GT(fs::file_size(path), 100u);
        } else if (e.kind == "image") {
            OWImage* image = OWImage::imageWithContentsOfFile(path);
            ASSERT_NE(image, nullptr) << OWImage::lastError();
            if (e.width > 0) {
                EXPECT_EQ(image->width(), static_cast<uint32_t>(std::lround(e.width)));
            }
        } else if (e.kind == "sheet") {
            // The sheet's property list names its page, and every frame lies on that page.
            std::string err;
            auto plist = OWPlistReadFile(path, &err);
            ASSERT_TRUE(plist) << err;
            const OWPlistValue* frames = plist->findDict("frames");
            const OWPlistValue* meta = plist->findDict("metadata");
            ASSERT_TRUE(frames && meta);
            std::string pagePath = (fs::path(path).parent_path() / meta->find("textureFileName")->stringValue()).string();
            OWImage* page = OWImage::imageWithContentsOfFile(pagePath);
            ASSERT_NE(page, nullptr) << pagePath;
            for (const auto& f : m.entries) {
                if (f.kind == "frame" && f.sheet == e.name) {
                    EXPECT_TRUE(frames->find(f.name)) << f.name;
                }
            }
        } else if (e.kind == "levelpackage") {
            // Parsed, checked and looked at by the level-package tests.
            EXPECT_GT(fs::file_size(path), 1000u);
        } else {
            ADD_FAILURE() << "no check for kind " << e.kind;
        }
        ++checked[e.kind];
    }
    for (const char* kind : {"sound", "music", "strings", "particle", "font", "licence", "bmfont"}) EXPECT_GT(checked[kind], 0) << kind;
    // The game names its own TTF font, which the renderer finds in the bundle.
    EXPECT_NE(OWFont::customFontWithName("SweetAsCandy", 20), nullptr);
}

// The bundle holds nothing that the manifest does not make: every file is in
// the generator's index under a manifest name.
TEST(Bundle, HoldsOnlyManifestNames) {
    auto index = dgb::readBundleIndex(DG_BUNDLE_DIR);
    ASSERT_FALSE(index.empty());
    for (const auto& f : fs::recursive_directory_iterator(DG_BUNDLE_DIR)) {
        if (!f.is_regular_file()) continue;
        std::string rel = fs::relative(f.path(), DG_BUNDLE_DIR).generic_string();
        if (rel == ".dgbundle") continue;
        auto it = index.find(rel);
        ASSERT_NE(it, index.end()) << rel << " is in the bundle but the generator did not make it";
        EXPECT_TRUE(manifest().find(it->second)) << rel << " comes from " << it->second << ", not in the manifest";
    }
    for (const auto& [file, entry] : index) EXPECT_TRUE(fs::is_regular_file(bundlePath(file))) << file;
}

// The game's sound table and the other names its screens play are all made.
TEST(Bundle, SoundTableAndScreenSoundsAreListed) {
    const char* table[] = {"MenuBackgroundMusic.caf", "Click.wav", "SpotFireworks.wav", "PassStage.wav", "PassGreat.wav",
                           "ClickError.wav", "SpotHint.wav", "TransitionTip.wav", "Letusgo.wav", "LevelFail.wav",
                           "SecondSound.wav", "BugShow.wav", "CountScore.wav", "LeavesMoveSound.wav", "StarDing.wav",
                           "AddSpotHint.caf", "ChildrenCheers.caf", "notification.caf"};
    for (const char* n : table) EXPECT_TRUE(manifest().find(n)) << n;
}

// Each effect has the shape of what it stands for: a level near full scale with
// no clipping, a length that suits its use, and silence at its end.
TEST(Bundle, EffectsHaveTheirShapes) {
    struct Case {
        const char* name;
        double minSeconds, maxSeconds;
    };
    const Case cases[] = {
        {"Click.wav", 0.01, 0.1},          {"SecondSound.wav", 0.01, 0.1},    {"TimeSpotSecondSound.wav", 0.05, 0.3},
        {"Shutter.wav", 0.05, 0.3},        {"BalloonPopSound.wav", 0.05, 0.4}, {"SpotFireworks.wav", 0.8, 2.5},
        {"ChildrenCheers.caf", 1.5, 4.0},  {"Booom.wav", 1.0, 3.0},          {"LevelFail.wav", 1.2, 3.5},
        {"PassLevelSound.wav", 1.0, 3.0},  {"StarDing.wav", 0.3, 1.5},       {"BigLevelUnlocked.caf", 1.5, 4.0},
        {"BossAlarm.wav", 1.0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pcm p = decode(c.name);
        ASSERT_TRUE(p.ok);
        EXPECT_GE(seconds(p), c.minSeconds);
        EXPECT_LE(seconds(p), c.maxSeconds);
        double peak = peakOf(p);
        EXPECT_LT(peak, 0.95) << "clipped";
        EXPECT_TRUE(peak > 0.8 || std::fabs(rmsOf(p) - 0.25) < 0.02) << "peak " << peak << " rms " << rmsOf(p);
        EXPECT_LT(std::abs(p.samples.back()), 400) << "ends with a click";
    }
    // A fanfare rises: its second half is higher in pitch than its first,
    // judged by zero crossings.
    Pcm f = decode("NewRecord.wav");
    ASSERT_TRUE(f.ok);
    auto crossings = [&](std::size_t a, std::size_t b) {
        int n = 0;
        for (std::size_t i = a + 1; i < b; ++i) n += (f.samples[i - 1] < 0) != (f.samples[i] < 0);
        return static_cast<double>(n) / (b - a);
    };
    std::size_t half = f.samples.size() / 2;
    EXPECT_GT(crossings(half, f.samples.size()), crossings(0, half));
}

// Looping sounds and music join end to start without a jump: the step from
// the last sample to the first is no larger than twice the typical step of
// the 400 samples around the join (a note cut at the end would show).
TEST(Bundle, LoopsAreSeamless) {
    std::vector<std::string> loops = {"CountScore.wav"};
    for (const auto& e : manifest().entries)
        if (e.kind == "music") loops.push_back(e.name);
    for (const std::string& name : loops) {
        SCOPED_TRACE(name);
        Pcm p = decode(name);
        ASSERT_TRUE(p.ok);
        std::size_t frames = p.samples.size() / p.channels;
        ASSERT_GT(frames, 1000u);
        for (int c = 0; c < p.channels; ++c) {
            auto at = [&](std::size_t i) { return static_cast<int>(p.samples[(i % frames) * p.channels + c]); };
            std::vector<int> steps;
            for (std::size_t i = frames - 200; i < frames + 200; ++i)
                if (i != frames) steps.push_back(std::abs(at(i) - at(i - 1)));
            std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
            int typical = steps[steps.size() / 2];
            int join = std::abs(at(0) - at(frames - 1));
            EXPECT_LE(join, std::max(2 * typical, 64)) << "channel " << c;
        }
    }
}

// Music: whole bars at its tempo, and each piece differs from the others.
TEST(Bundle, MusicPiecesAreWholeBarsAndDistinct) {
    std::set<std::vector<int16_t>> openings;
    for (const auto& e : manifest().entries) {
        if (e.kind != "music") continue;
        SCOPED_TRACE(e.name);
        Pcm p = decode(e.name);
        ASSERT_TRUE(p.ok);
        double bars = seconds(p) / (4 * 60.0 / e.num("tempo", 110));
        EXPECT_NEAR(bars, std::round(bars), 0.01);
        EXPECT_GE(seconds(p), 8.0);
        EXPECT_LE(seconds(p), 40.0);
        EXPECT_TRUE(openings.insert(std::vector<int16_t>(p.samples.begin(), p.samples.begin() + 44100)).second);
    }
}

// Every piece plays at one loudness (within 1 dB), read back from the bundle
// as the game decodes it: no screen's music jumps out louder than the menu's.
TEST(Bundle, MusicPiecesShareOneLoudness) {
    std::map<std::string, double> loudness;
    for (const auto& e : manifest().entries) {
        if (e.kind != "music") continue;
        Pcm p = decode(e.name);
        ASSERT_TRUE(p.ok) << e.name;
        ASSERT_EQ(p.channels, 2) << e.name;
        dgb::Buffer stereo(p.samples.size());
        std::transform(p.samples.begin(), p.samples.end(), stereo.begin(), [](int16_t s) { return s / 32768.0f; });
        loudness[e.name] = dgb::musicLoudnessDb(stereo, p.rate);
    }
    ASSERT_GT(loudness.size(), 1u);
    for (const auto& [name, db] : loudness) EXPECT_NEAR(db, dgb::kMusicLoudnessDb, 1.0) << name;
}

// Both languages carry every key of the table with its exact text, as the
// platform's strings reader and the localization lookup read them back.
TEST(Bundle, StringsFilesCarryEveryText) {
    const std::vector<std::string> langs = {"en", "zh-Hans"};
    std::string err;
    auto table = dgb::parseStringTable(readText(DG_SOURCE_DIR "/tools/bundle/strings.tsv"), langs, &err);
    ASSERT_TRUE(table) << err;
    for (std::size_t l = 0; l < langs.size(); ++l) {
        auto file = OWReadStringsFile(bundlePath(langs[l] + ".lproj/Localizable.strings"), &err);
        ASSERT_TRUE(file) << err;
        EXPECT_EQ(file->size(), table->rows.size());
        for (const auto& row : table->rows) {
            auto it = file->find(row.key);
            ASSERT_NE(it, file->end()) << langs[l] << " " << row.key;
            EXPECT_EQ(it->second, row.texts[l]) << langs[l] << " " << row.key;
        }
    }
    // The keys the game's screens name, in both languages.
    const char* keys[] = {"GameServiceLeaderboard", "GameServiceNoScores", "GameServiceAchievements",
                          "GameServiceNoAchievements", "GameServiceBattle", "GameServiceLookingForPlayer",
                          "GameServiceDone", "GameServiceCancel", "Congratulations", "GotOneFreeHint", "LocalNotificationMessage", "LocalNotificationButton",
                          "NotSupportGameCenterTitle", "NotSupportGameCenterMessage", "LoveThisAppTitle",
                          "LoveThisAppMessage", "QuillhavenNoThanks", "QuillhavenRateNow", "GotFreeHints",
                          "GotFreeHints1", "GotFreeHints2", "RateAppGotHintTitle", "RateAppGotHintMessage",
                          "WaitingForPlayer", "RematchRequested", "BattleOver", "PlayerDisconnect",
                          "BattleEndedWhileAway", "MatchEnded",
                          "ConnectingGameCenter", "CheckConnection", "NotAuthenticated", "Connection Successful",
                          "LogoutSocialMessage", "LogoutSocialCancel", "LogoutSocialFacebook", "LogoutSocialTwitter",
                          "LogoutSocialWeibo", "LogoutSuccessful", "DapplegroveHD", "DapplegroveHD4Weibo",
                          "RubBoss", "BalloonBoss", "BounceBoss", "MirrorBoss", "SpotlightBoss", "PanelBoss",
                          "JigsawBoss", "MatchBoss", "submitScoreToFacebook", "submitZenSpotResultToFacebook",
                          "submitBossSpotResultToFacebook", "submitTimeSpotResultToFacebook",
                          "submitEndlessSpotResultToFacebook", "submitWinBattleOnlineResultToFacebook",
                          "submitLostBattleOnlineResultToFacebook", "shreForHelpSpotOne", "shreForHelpSpotNone",
                          "shreForHelpSpotRemaining", "shreForHelpSpotLastOne", "shreForHelpSpotOver",
                          "shreForHelpAds", "shreForHelpAdsWithoutTag", "shreForWeiboAdsWithoutAppName",
                          "shreForWeiboAds"};
    std::set<std::string> have;
    for (const auto& row : table->rows) have.insert(row.key);
    for (const char* k : keys) EXPECT_TRUE(have.count(k)) << k;
    // The waiting dialogs fill in one count.
    for (const auto& row : table->rows) {
        if (row.key == "WaitingForPlayer" || row.key == "RematchRequested") {
            EXPECT_EQ(dgb::formatSpecifiers(row.texts[0]), std::vector<std::string>{"d"}) << row.key;
        }
    }
}

// Two runs make the same bytes: a fresh run, with another number of threads,
// matches the build's bundle file for file; a second run rewrites nothing.
TEST(Bundle, GenerationIsDeterministic) {
    std::string tmp = std::getenv("OW_TEST_TMP") ? std::getenv("OW_TEST_TMP") : "/tmp";
    fs::path a = fs::path(tmp) / "bundle-a";
    fs::remove_all(a);
    dgb::GenOptions o;
    o.sourceRoot = DG_SOURCE_DIR;
    o.jobs = 2;
    o.outDir = a.string();
    o.generatedDir = DG_LEVELS_DIR;
    auto r1 = dgb::generateBundle(manifest(), o);
    ASSERT_TRUE(r1.errors.empty()) << r1.errors.front();
    auto index = dgb::readBundleIndex(a.string());
    EXPECT_EQ(index, dgb::readBundleIndex(DG_BUNDLE_DIR));
    for (const auto& [file, entry] : index) EXPECT_EQ(readText((a / file).string()), readText(bundlePath(file))) << file;
    o.jobs = 4;
    auto r2 = dgb::generateBundle(manifest(), o);
    EXPECT_EQ(r2.rewritten, 0u);
    EXPECT_EQ(r2.files, r1.files);
}

// A file dropped from the manifest leaves the bundle on the next run, but a
// folder the generator did not make is never swept.
TEST(Bundle, StaleFilesAreSweptOnlyFromItsOwnFolder) {
    std::string tmp = std::getenv("OW_TEST_TMP") ? std::getenv("OW_TEST_TMP") : "/tmp";
    fs::path dir = fs::path(tmp) / "bundle-sweep";
    fs::remove_all(dir);
    std::string err;
    auto small = dgb::parseManifest("Click.wav\tsound\t-\t-\tclick\t-\n", &err);
    ASSERT_TRUE(small) << err;
    dgb::GenOptions o;
    o.sourceRoot = DG_SOURCE_DIR;
    o.outDir = dir.string();
    ASSERT_TRUE(dgb::generateBundle(*small, o).errors.empty());
    std::ofstream(dir / "Old.wav") << "x";
    auto r = dgb::generateBundle(*small, o);
    EXPECT_EQ(r.removed, 1u);
    EXPECT_FALSE(fs::exists(dir / "Old.wav"));
    EXPECT_TRUE(fs::exists(dir / "Click.wav"));

    fs::path foreign = fs::path(tmp) / "bundle-foreign";
    fs::remove_all(foreign);
    fs::create_directories(foreign);
    std::ofstream(foreign / "keep.txt") << "x";
    o.outDir = foreign.string();
    ASSERT_TRUE(dgb::generateBundle(*small, o).errors.empty());
    EXPECT_TRUE(fs::exists(foreign / "keep.txt"));
}

TEST(Manifest, RefusesLinesThatWouldBreakTheBundle) {
    struct Case {
        const char* text;
        const char* error;   // a part of the message
    };
    const Case cases[] = {
        {"a.wav\tsound\t-\t-\tclick\n", "6 tab-separated"},
        {"../a.wav\tsound\t-\t-\tclick\t-\n", "bad name"},
        {"/a.wav\tsound\t-\t-\tclick\t-\n", "bad name"},
        {"a//b.wav\tsound\t-\t-\tclick\t-\n", "bad name"},
        {"a.wav\tnoise\t-\t-\tclick\t-\n", "unknown kind"},
        {"a.wav\tsound\t-\t0x5\tclick\t-\n", "bad points"},
        {"a.wav\tsound\t-\t-\t-\t-\n", "no maker"},
        {"a.wav\tsound\t-\t-\tclick\trate\n", "key=value"},
        {"a.wav\tsound\t-\t-\tclick\tx=1 x=2\n", "given twice"},
        {"a.wav\tsound\t-\t-\tclick\t-\nA.WAV\tsound\t-\t-\tclick\t-\n", "collides with line 1"},
        {"a\tsound\t-\t-\tclick\t-\na/b.wav\tsound\t-\t-\tclick\t-\n", "lies under"},
        {"a/b.wav\tsound\t-\t-\tclick\t-\na\tsound\t-\t-\tclick\t-\n", "also a folder"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(dgb::parseManifest(c.text, &err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
    // Frames of different sheets live apart from files of the same name.
    std::string err;
    auto ok = dgb::parseManifest("# c\n\nX.png\tframe\tS.plist\t40x20\tdraw\t-\nX.png\timage\t-\t40x20\tdraw\tcolour=red_dark\n", &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(ok->entries[0].width, 40);
    EXPECT_EQ(ok->entries[1].arg("colour"), "red dark");
}

TEST(StringTable, RefusesRowsThatWouldBreakAFormat) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"k\ten %d\tzh %@\n", "takes other values"},
        {"k\ten %d %@\tzh %d\n", "takes other values"},
        {"k\ten\n", "expected 3 columns"},
        {"k\ten\t\n", "no zh-Hans text"},
        {"k\ta\tb\nk\tc\td\n", "given twice"},
        {"k\t\xff\tb\n", "bad UTF-8"},
        {"k\ta\xe4\xb8\tb\n", "bad UTF-8"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(dgb::parseStringTable(c.text, {"en", "zh-Hans"}, &err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
    // Swapped order is fine; escapes are written for quotes and backslashes.
    auto t = dgb::parseStringTable("k\t%d of %@ \"q\" \\\t%@ 的 %d\n", {"en", "zh-Hans"}, nullptr);
    ASSERT_TRUE(t);
    EXPECT_NE(dgb::stringsFileText(*t, "en").find("\"k\" = \"%d of %@ \\\"q\\\" \\\\\";"), std::string::npos);
}
