/*
 * Tests the shared settings store end to end: how typed getters coerce each kind of stored value,
 * how registered defaults answer without being saved, and how every value kind survives the
 * settings file. It also covers unreadable or non-regular files being moved aside, failed writes
 * keeping changes pending, unchanged values causing no rewrite, languages taken from the
 * environment, and threads sharing one store. The fixture resets the shared store and points
 * XDG_CONFIG_HOME at a fresh scratch folder, so the next standardUserDefaults call reads and
 * writes under that folder. relaunch resets again and fetches a new store to imitate a second
 * launch of the game.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OWUserDefaults.h"
#include "ow_test_images.h"

namespace {

namespace fs = std::filesystem;

// Each case gets its own settings folder and a fresh shared store.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before setenv, so no store built against an earlier folder outlives this
        // case.
        OWUserDefaults::resetStandardUserDefaults();
        dir_ = owtest::scratchDir("user_defaults");
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    // Resetting here also writes anything still pending into this case's folder, not the next
    // case's.
    void TearDown() override { OWUserDefaults::resetStandardUserDefaults(); }
    // A new launch: pending changes are written, the file is read again.
    OWUserDefaults* relaunch() {
        OWUserDefaults::resetStandardUserDefaults();
        // Callers reassign their pointer from this return value rather than keep the one they held
        // before the reset.
        return OWUserDefaults::standardUserDefaults();
    }
    // The settings file ends up at dir_ + "/dapplegrove/UserDefaults.plist", as the restart test
    // checks.
    std::string dir_;
};

// One table row: a stored value and what integerForKey, doubleForKey, boolForKey and stringForKey
// are expected to return for it; text is nullopt for kinds that have no string form.
struct Coercion {
    const char* what;
    OWPlistValue value;
    int64_t integer;
    double real;
    bool flag;
    std::optional<std::string> text;
};

TEST_F(UserDefaultsTest, TypedReadsCoerceAsThePlatformDoes) {
    using V = OWPlistValue;
    // Strings are read by leading number: "  -17abc" gives -17 (spaces and sign taken, letters
    // ignored), "3.75" gives 3 as an integer and 3.75 as a double, and "1e3" gives 1 and 1000.
    // Apart from YES and true, a string's bool follows its integer reading, so "0.5" and "000"
    // read false while "1e3" reads true.
    const Coercion cases[] = {
        {"integer string", V::string("42"), 42, 42, true, "42"},
        {"spaces and sign", V::string("  -17abc"), -17, -17, true, "  -17abc"},
        {"decimal string", V::string("3.75"), 3, 3.75, true, "3.75"},
        {"exponent string", V::string("1e3"), 1, 1000, true, "1e3"},
        {"YES", V::string("YES"), 0, 0, true, "YES"},
        {"true", V::string("true"), 0, 0, true, "true"},
        {"NO", V::string("NO"), 0, 0, false, "NO"},
        {"false", V::string("false"), 0, 0, false, "false"},
        {"zero string", V::string("000"), 0, 0, false, "000"},
        {"0.5 string", V::string("0.5"), 0, 0.5, false, "0.5"},
        {"hex is not a number", V::string("0x10"), 0, 0, false, "0x10"},
        {"inf is not a number", V::string("inf"), 0, 0, false, "inf"},
        {"empty string", V::string(""), 0, 0, false, ""},
        {"integer", V::integer(-5), -5, -5, true, "-5"},
        {"zero", V::integer(0), 0, 0, false, "0"},
        {"real", V::real(2.5), 2, 2.5, true, "2.5"},
        {"real keeps its digits", V::real(1700000000.123456), 1700000000, 1700000000.123456, true, "1700000000.123456"},
        {"bool YES", V::boolean(true), 1, 1, true, "1"},
        {"bool NO", V::boolean(false), 0, 0, false, "0"},
        {"date", V::date(1000), 0, 0, false, std::nullopt},
        {"data", V::data({1, 2}), 0, 0, false, std::nullopt},
        {"array", V::array(), 0, 0, false, std::nullopt},
        {"dictionary", V::dict(), 0, 0, false, std::nullopt},
    };
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    for (const Coercion& c : cases) {
        // Every row writes the same key "k", so the trace is what tells a failing row apart.
        SCOPED_TRACE(c.what);
        // Overwriting "k" each row means the getters only ever see the current row's value.
        d->setObject(c.value, "k");
        EXPECT_EQ(d->integerForKey("k"), c.integer);
        EXPECT_DOUBLE_EQ(d->doubleForKey("k"), c.real);
        // The float expectation is the double narrowed to float, so the comparison runs at float
        // precision.
        EXPECT_FLOAT_EQ(d->floatForKey("k"), static_cast<float>(c.real));
        EXPECT_EQ(d->boolForKey("k"), c.flag);
        EXPECT_EQ(d->stringForKey("k"), c.text);
    }
    // Nothing stored: zero, NO and nothing.
    d->removeObjectForKey("k");
    EXPECT_EQ(d->integerForKey("k"), 0);
    EXPECT_EQ(d->doubleForKey("k"), 0);
    EXPECT_FALSE(d->boolForKey("k"));
    EXPECT_EQ(d->stringForKey("k"), std::nullopt);
    // objectForKey returns nullopt only when nothing is stored, so a stored zero can still be told
    // apart from absence.
    EXPECT_EQ(d->objectForKey("k"), std::nullopt);
    // Containers answer only their own type.
    d->setObject("text", "s");
    // Container getters do not coerce: a string under "s" gives nothing for array, dictionary or
    // data.
    EXPECT_EQ(d->arrayForKey("s"), std::nullopt);
    EXPECT_EQ(d->dictionaryForKey("s"), std::nullopt);
    EXPECT_EQ(d->dataForKey("s"), std::nullopt);
    // A float is kept as the number its text shows.
    d->setFloat(0.1f, "f");
    EXPECT_EQ(d->stringForKey("f"), "0.1");
    // Reading back through floatForKey gives exactly 0.1f, so the stored text round-trips to the
    // same float.
    EXPECT_EQ(d->floatForKey("f"), 0.1f);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilTheGameSetsAValueAndAreNeverWritten) {
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    OWPlistValue defaults = OWPlistValue::dict();
    defaults.set("kVolume", OWPlistValue::integer(7));
    defaults.set("kName", OWPlistValue::string("first"));
    d->registerDefaults(defaults);
    OWPlistValue later = OWPlistValue::dict();
    later.set("kName", OWPlistValue::string("second"));
    // A second registration merges with the first: kName becomes "second" while kVolume keeps 7.
    d->registerDefaults(later);
    EXPECT_EQ(d->integerForKey("kVolume"), 7);
    EXPECT_EQ(d->stringForKey("kName"), "second");

    d->setInteger(3, "kVolume");
    EXPECT_EQ(d->integerForKey("kVolume"), 3);
    d->removeObjectForKey("kVolume");
    // Removing the game's own value uncovers the registered 7 again.
    EXPECT_EQ(d->integerForKey("kVolume"), 7);

    // kOther gives synchronize a real change to write, so the relaunch below reads an actual file.
    d->setBool(true, "kOther");
    ASSERT_TRUE(d->synchronize());
    d = relaunch();
    // Nothing is registered after relaunch, so an empty answer shows the registered keys never
    // reached the file.
    EXPECT_EQ(d->objectForKey("kVolume"), std::nullopt);
    EXPECT_EQ(d->objectForKey("kName"), std::nullopt);
    EXPECT_TRUE(d->boolForKey("kOther"));
}

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesARestart) {
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    OWPlistValue list = OWPlistValue::array();
    list.append(OWPlistValue::string("zh-Hans"));
    list.append(OWPlistValue::integer(2));
    OWPlistValue dict = OWPlistValue::dict();
    dict.set("uid", OWPlistValue::string("Mirthcove"));
    dict.set("n", OWPlistValue::real(-0.25));
    // Non-ASCII text plus & and < checks that the file escapes characters special to XML.
    d->setObject("链接 & <text>", "kString");
    // -9000000000 lies outside the 32-bit range, so this checks that integers keep all 64 bits.
    d->setInteger(-9000000000LL, "kInteger");
    d->setDouble(1765500000.875, "kDouble");
    // A very small real must come back equal, not merely close.
    d->setDouble(1e-9, "kTiny");
    d->setFloat(0.1f, "kFloat");
    d->setBool(true, "kBool");
    d->setObject(OWPlistValue::data({0, 255, 10}), "kData");
    d->setObject(OWPlistValue::date(123456), "kDate");
    d->setObject(list, "kArray");
    d->setObject(dict, "kDict");
    d->setObject("gone", "kRemoved");
    // A key set and then removed before the write must not appear after the restart.
    d->removeObjectForKey("kRemoved");
    ASSERT_TRUE(d->synchronize());
    EXPECT_TRUE(fs::exists(dir_ + "/dapplegrove/UserDefaults.plist"));

    d = relaunch();
    EXPECT_EQ(d->stringForKey("kString"), "链接 & <text>");
    EXPECT_EQ(d->integerForKey("kInteger"), -9000000000LL);
    EXPECT_EQ(d->doubleForKey("kDouble"), 1765500000.875);
    EXPECT_EQ(d->doubleForKey("kTiny"), 1e-9);
    EXPECT_EQ(d->floatForKey("kFloat"), 0.1f);
    EXPECT_TRUE(d->boolForKey("kBool"));
    EXPECT_EQ(d->dataForKey("kData"), (std::vector<uint8_t>{0, 255, 10}));
    ASSERT_TRUE(d->objectForKey("kDate"));
    EXPECT_EQ(d->objectForKey("kDate")->type(), OWPlistValue::Type::Date);
    EXPECT_EQ(d->objectForKey("kDate")->doubleValue(), 123456);  // whole seconds, as the file format keeps dates
    EXPECT_EQ(d->arrayForKey("kArray"), list);
    EXPECT_EQ(d->dictionaryForKey("kDict"), dict);
    EXPECT_EQ(d->objectForKey("kRemoved"), std::nullopt);
    // No temporary file is left beside the store.
    int files = 0;
    // is_regular_file gives a bool, which counts here as 0 or 1.
    for (auto& e : fs::directory_iterator(dir_ + "/dapplegrove")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideAndTheGameStartsEmpty) {
    // Every row is a file the store must refuse at launch; none of them may load key "a".
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "this is not a property list \x01\x02"},
        {"truncated XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1"},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"empty", ""},
        {"a NUL inside a string",
         std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x\0y</string></dict></plist>", 95)},
        // Well formed, but far larger than any file the game writes.
        {"too large", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><array>" +
                          [] {
                              // The loop repeats elements until the text exceeds kMaxFileBytes, so
                              // the file is well formed but over the limit.
                              std::string many;
                              while (many.size() <= OWUserDefaults::kMaxFileBytes) many += "<string>a</string>";
                              return many;
                          }() +
                          "</array></dict></plist>"},
    };
    for (auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // Each row uses its own store and folder, so one row's set-aside file cannot affect the
        // next.
        OWUserDefaults::resetStandardUserDefaults();
        const std::string folder = owtest::scratchDir("user_defaults/" + std::string(what));
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        fs::create_directories(folder + "/dapplegrove");
        const std::string path = folder + "/dapplegrove/UserDefaults.plist";
        ASSERT_TRUE(owtest::writeBytes(path, std::vector<uint8_t>(content.begin(), content.end())));

        OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
        // find returns nullptr, so none of the bad file's content was loaded.
        EXPECT_EQ(d->dictionaryRepresentation().find("a"), nullptr);
        // setAsidePath names where the refused file now lies; the original path is left free for a
        // new file.
        ASSERT_FALSE(d->setAsidePath().empty());
        EXPECT_EQ(owtest::readText(d->setAsidePath()), content);  // kept, byte for byte
        EXPECT_FALSE(fs::exists(path));

        d->setInteger(5, "kAfter");
        ASSERT_TRUE(d->synchronize());
        // After the bad file is set aside, a write succeeds and the next launch loads it with
        // nothing to set aside.
        EXPECT_EQ(relaunch()->integerForKey("kAfter"), 5);
        EXPECT_TRUE(OWUserDefaults::standardUserDefaults()->setAsidePath().empty());
    }
}

// A FIFO or a folder at the settings path is set aside at once (opening a
// FIFO for reading would wait for a writer for ever).
TEST_F(UserDefaultsTest, SomethingThatIsNotARegularFileIsSetAsideWithoutWaiting) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        OWUserDefaults::resetStandardUserDefaults();
        const std::string folder = owtest::scratchDir(fifo ? "user_defaults_fifo" : "user_defaults_folder");
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        fs::create_directories(folder + "/dapplegrove");
        // standardFilePath already resolves under the new XDG_CONFIG_HOME, so the FIFO or folder
        // sits exactly where the store will look.
        const std::string path = OWUserDefaults::standardFilePath();
        if (fifo) ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else fs::create_directories(path);

        OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
        ASSERT_FALSE(d->setAsidePath().empty());
        // The moved item keeps its type at its new path, which shows it was moved rather than
        // read.
        EXPECT_EQ(fs::status(d->setAsidePath()).type(), fifo ? fs::file_type::fifo : fs::file_type::directory);
        d->setInteger(5, "kAfter");
        ASSERT_TRUE(d->synchronize());
        EXPECT_EQ(relaunch()->integerForKey("kAfter"), 5);
    }
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheChangesPending) {
    // The settings folder cannot be made: a file stands where it should be.
    ASSERT_TRUE(owtest::writeBytes(dir_ + "/dapplegrove", {'x'}));
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    d->setInteger(9, "kScore");
    // The failed write reports false but keeps kScore pending.
    EXPECT_FALSE(d->synchronize());
    fs::remove(dir_ + "/dapplegrove");
    // With the obstacle removed, the same store writes the change it still held, without kScore
    // being set again.
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(relaunch()->integerForKey("kScore"), 9);
}

// A value set again as it stands leaves nothing to write; a value of another
// type (even one that reads the same) or another value is a change.
TEST_F(UserDefaultsTest, OnlyAChangedValueIsWrittenAgain) {
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    d->setBool(true, "kFlag");
    d->setInteger(7, "kCount");
    d->setObject(std::string("x"), "kText");
    ASSERT_TRUE(d->synchronize());
    const std::string file = d->filePath();
    // Every write renames a new file into place, so the file's inode tells a write.
    auto inode = [&] {
        struct stat st {};
        // A failed stat yields 0, which the loop treats as a missing file before trusting any
        // comparison.
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* what;
        std::function<void()> set;
        bool written;
    };
    // Each row states whether synchronize should replace the file; integer 1 where bool true stood
    // counts as a change even though both read as 1.
    const Case cases[] = {
        {"the same flag", [&] { d->setBool(true, "kFlag"); }, false},
        {"the same integer", [&] { d->setInteger(7, "kCount"); }, false},
        {"the same string", [&] { d->setObject(std::string("x"), "kText"); }, false},
        {"removing a key that is not there", [&] { d->removeObjectForKey("kNever"); }, false},
        {"an integer where a flag was", [&] { d->setInteger(1, "kFlag"); }, true},
        {"another integer", [&] { d->setInteger(8, "kCount"); }, true},
        {"a new key", [&] { d->setObject(std::string("y"), "kOther"); }, true},
    };
    for (const Case& c : cases) {
        const auto before = inode();
        ASSERT_NE(before, 0u) << c.what;
        c.set();
        ASSERT_TRUE(d->synchronize()) << c.what;
        // A new inode means the file was replaced during this synchronize.
        EXPECT_EQ(inode() != before, c.written) << c.what;
    }
    // The last change to kFlag, integer 1 in place of the flag, is the one kept across launches.
    EXPECT_EQ(relaunch()->integerForKey("kFlag"), 1);
}

TEST_F(UserDefaultsTest, PreferredLanguagesFollowTheEnvironmentUntilSet) {
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> expected;
    };
    // Encoding and @modifier suffixes are dropped; zh_CN and zh_SG give zh-Hans, zh_TW gives plain
    // zh, and C or an empty LANG gives en. A colon list in LANGUAGE wins over LANG, each entry is
    // mapped, and repeats drop out (zh_SG adds no second zh-Hans). LANGUAGE=C falls back to LANG.
    const Case cases[] = {
        {"", "zh_CN.UTF-8", {"zh-Hans"}},
        {"", "zh_SG", {"zh-Hans"}},
        {"", "zh_TW.UTF-8", {"zh"}},
        {"", "fr_FR.UTF-8@euro", {"fr"}},
        {"", "C.UTF-8", {"en"}},
        {"", "", {"en"}},
        {"zh_CN:en_GB:zh_SG", "de_DE.UTF-8", {"zh-Hans", "en"}},
        {"C", "pt_BR.UTF-8", {"pt"}},
    };
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.lang);
        ::setenv("LANGUAGE", c.language, 1);
        ::setenv("LANG", c.lang, 1);
        // A relaunch per row makes the store work the list out again from the current environment.
        OWUserDefaults* d = relaunch();
        auto languages = d->arrayForKey("AppleLanguages");
        ASSERT_TRUE(languages);
        std::vector<std::string> got;
        for (auto& v : languages->elements()) got.push_back(v.stringValue());
        EXPECT_EQ(got, c.expected);
    }
    // A value the game stores wins over the environment, across launches.
    OWPlistValue mine = OWPlistValue::array();
    mine.append(OWPlistValue::string("zh-Hans"));
    OWUserDefaults::standardUserDefaults()->setObject(mine, "AppleLanguages");
    // Once stored, the game's list is read from the file rather than the environment.
    EXPECT_EQ(relaunch()->arrayForKey("AppleLanguages"), mine);
}

TEST_F(UserDefaultsTest, ThreadsReadWriteAndSynchronizeTogether) {
    // Counting threads (as the rating prompt's are) and the main thread share
    // the store; the file always holds one complete state.
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    // Four threads of 200 rounds each; counts and shared text are checked after all of them
    // finish.
    constexpr int kThreads = 4, kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([d, t] {
            const std::string mine = "kCount" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                // The read and the write are separate calls, but each thread alone owns its key,
                // so every count must end at exactly 200.
                d->setInteger(d->integerForKey(mine) + 1, mine);
                // All threads write kShared; each thread's last write is "199", so that is the
                // only possible final value.
                d->setObject(std::to_string(i), "kShared");
                (void)d->stringForKey("kShared");
                (void)d->dictionaryRepresentation();
                // Writes run at rounds 0, 50, 100 and 150, overlapping the other threads' changes.
                if (i % 50 == 0) d->synchronize();
            }
        });
    }
    // Joining before relaunch ensures every change is made before the reset writes them out.
    for (auto& th : threads) th.join();
    d = relaunch();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(d->integerForKey("kCount" + std::to_string(t)), kRounds);
    EXPECT_EQ(d->stringForKey("kShared"), std::to_string(kRounds - 1));
}

}  // namespace
