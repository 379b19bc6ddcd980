// The formatter of localized templates: good templates with their arguments
// and the refused ones (each logged on one line, nothing formatted).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DGFormat.h"

namespace {

using DGFormat::Arg;

TEST(Format, TemplatesTakeTheirArgumentsInOrderAndByType) {
    const struct {
        const char* templ;
        std::vector<Arg> args;
        const char* out;
    } good[] = {
        {"%d:%02d", {3, 7}, "3:07"},
        {"%d:%02d", {12, 45}, "12:45"},
        {"%02d", {123}, "123"},
        {"%02d", {-5}, "-05"},
        {"%d", {-2147483647 - 1}, "-2147483648"},
        {"Level %d of %@", {4, "Green Valley"}, "Level 4 of Green Valley"},
        {"%@ found %d spots in %@!", {"Ann", 5, "Zen"}, "Ann found 5 spots in Zen!"},
        {"《%@》里还有%d处不同", {"花园", 3}, "《花园》里还有3处不同"},
        {"100%% done", {}, "100% done"},
        {"no conversions", {}, "no conversions"},
        {"%@", {"%d %@ %n"}, "%d %@ %n"},  // a text argument is never read as a template
        {"", {}, ""},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.templ);
        testing::internal::CaptureStderr();
        EXPECT_EQ(DGFormat::format(g.templ, g.args), std::optional<std::string>(g.out));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(Format, TemplatesThatDoNotMatchTheirArgumentsAreRefusedAndLogged) {
    const struct {
        const char* templ;
        std::vector<Arg> args;
    } refused[] = {
        {"%d", {}},                 // fewer arguments
        {"%d", {1, 2}},             // more arguments
        {"%@", {5}},                // a number for a text
        {"%d", {"5"}},              // a text for a number
        {"%02d", {"07"}},
        {"%@ %d", {3, "x"}},        // the right types in the wrong order
        {"%s", {"x"}},              // conversions of printf's other kinds
        {"%n", {1}},
        {"%x", {1}},
        {"%5d", {1}},
        {"%1$@", {"x"}},
        {"%ld", {1}},
        {"trailing %", {}},
        {"%0", {1}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.templ);
        testing::internal::CaptureStderr();
        EXPECT_EQ(DGFormat::format(r.templ, r.args), std::nullopt);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(r.templ), std::string::npos) << log;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(DGFormat::formatOr("%d", {"x"}, "?"), "?");
    testing::internal::GetCapturedStderr();
}

TEST(Format, ARefusedTemplateIsLoggedCutToAShortPrefix) {
    // A megabyte of template, refused again and again, writes a short line each time.
    std::string huge = "%s";
    huge.resize(1 << 20, 'x');
    testing::internal::CaptureStderr();
    for (int i = 0; i < 400; ++i) EXPECT_EQ(DGFormat::format(huge, {}), std::nullopt);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 400);
    EXPECT_LT(log.size(), 400u * 200);
    const std::string first = log.substr(0, log.find('\n'));
    EXPECT_NE(first.find("\"%s" + std::string(78, 'x') + "...\" (1048576 bytes) refused"), std::string::npos) << first;

    // The cut never splits a character, and control bytes do not break the line.
    const struct {
        std::string templ;
        std::string shown;
    } cases[] = {
        {std::string(79, 'a') + "\xe8\x8a\xb1" + "%q", "\"" + std::string(79, 'a') + "...\" (84 bytes)"},
        {std::string(78, 'a') + "\xe8\x8a\xb1" + "%q", "\"" + std::string(78, 'a') + "...\" (83 bytes)"},
        {std::string(77, 'a') + "\xe8\x8a\xb1" + "%q", "\"" + std::string(77, 'a') + "\xe8\x8a\xb1...\" (82 bytes)"},
        {"line\nbreak %q", "\"line?break %q\""},
        {"%q", "\"%q\""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(DGFormat::format(c.templ, {}), std::nullopt);
        log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.rfind("DGFormat: template " + c.shown + " refused: ", 0), 0u) << log;
    }
}

}  // namespace
