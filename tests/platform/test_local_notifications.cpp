/*
 * Checks the shared local-notification store as the game meets it across launches. Each launch
 * drops the singleton and fixes the clock, so the store rereads its file under XDG_DATA_HOME and
 * settles reminders that came due while the game was closed. A due reminder sets the badge to its
 * number; a one-shot reminder is then dropped and a repeating one moves to its first date after
 * now. owNextCalendarDate steps by calendar units and keeps the local time of day across a clock
 * change. An unreadable file is moved aside, and the game starts with none.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "UILocalNotification.h"
#include "ow_test_images.h"

namespace {

// Seconds in seven days of 86400 s.
constexpr double kWeek = 604800;

// Launches of the game at chosen times, each reading the data folder afresh.
class RemindersTest : public ::testing::Test {
protected:
    // Each test gets its own scratch data folder, so the store's file starts absent.
    void SetUp() override {
        dir_ = owtest::scratchDir("reminders");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        OWLocalNotifications::resetSharedNotifications();
    }
    // Restoring the real clock keeps the fixed one from reaching later tests.
    void TearDown() override {
        OWLocalNotifications::resetSharedNotifications();
        OWLocalNotifications::setClock(nullptr);
    }
    // Dropping the singleton before fixing the clock makes sharedNotifications build a new store.
    // That store reads the file and settles due reminders at the given time, as a fresh launch
    // would.
    OWLocalNotifications* launchAt(double now) {
        OWLocalNotifications::resetSharedNotifications();
        OWLocalNotifications::setClock([now] { return now; });
        return OWLocalNotifications::sharedNotifications();
    }
    // What the game does at every launch: clear the badge, cancel, schedule the weekly reminder.
    void scheduleWeekly(OWLocalNotifications* n, double now) {
        // A negative number clears the badge: the next launch reads 0.
        n->setApplicationIconBadgeNumber(-1);
        n->cancelAllLocalNotifications();
        OWRef<UILocalNotification> r = OWRef<UILocalNotification>::adopt(new UILocalNotification);
        r->setFireDate(now + kWeek);
        r->setRepeatInterval(NSWeekCalendarUnit);
        r->setAlertBody("New differences are waiting");
        r->setAlertAction("Play");
        r->setSoundName("notification.caf");
        r->setApplicationIconBadgeNumber(1);
        n->scheduleLocalNotification(r);
        r->setFireDate(0);  // the store kept its own copy
    }
    std::string dir_;
};

TEST_F(RemindersTest, AReminderThatCameDueWhileClosedSetsTheBadgeAtTheNextLaunch) {
    const double t0 = 1765000000;
    OWLocalNotifications* n = launchAt(t0);
    EXPECT_EQ(n->applicationIconBadgeNumber(), 0);
    scheduleWeekly(n, t0);
    ASSERT_EQ(n->scheduledLocalNotifications().size(), 1u);

    // Six days later: nothing is due yet.
    n = launchAt(t0 + 6 * 86400);
    EXPECT_EQ(n->applicationIconBadgeNumber(), 0);
    ASSERT_EQ(n->scheduledLocalNotifications().size(), 1u);
    // Before its date a reminder keeps its fire date unchanged.
    EXPECT_EQ(n->scheduledLocalNotifications()[0]->fireDate(), t0 + kWeek);

    // Twenty days later: the badge carries the reminder's number and the
    // weekly reminder moved on to its next date after now.
    n = launchAt(t0 + 20 * 86400);
    EXPECT_EQ(n->applicationIconBadgeNumber(), 1);
    ASSERT_EQ(n->scheduledLocalNotifications().size(), 1u);
    const UILocalNotification* r = n->scheduledLocalNotifications()[0];
    // The reminder was due at t0+7 days and steps weekly: t0+14 days, then t0+21 days, the first
    // date after t0+20 days. The extra hour allows for a clock change.
    EXPECT_GT(r->fireDate(), t0 + 20 * 86400);
    EXPECT_LE(r->fireDate(), t0 + 21 * 86400 + 3600);
    EXPECT_EQ(r->alertBody(), "New differences are waiting");
    EXPECT_EQ(r->soundName(), "notification.caf");
    EXPECT_EQ(r->repeatInterval(), NSWeekCalendarUnit);

    // The badge stays until the game clears it, across launches.
    n = launchAt(t0 + 20 * 86400 + 60);
    EXPECT_EQ(n->applicationIconBadgeNumber(), 1);
    scheduleWeekly(n, t0 + 20 * 86400 + 60);
    // scheduleWeekly cleared the badge, and the new reminder is a week away, so a launch a minute
    // later reads 0.
    EXPECT_EQ(launchAt(t0 + 20 * 86400 + 120)->applicationIconBadgeNumber(), 0);
}

TEST_F(RemindersTest, CancelledAndOneShotRemindersDoNotComeBack) {
    const double t0 = 1765000000;
    OWLocalNotifications* n = launchAt(t0);
    // Without a repeat interval this reminder fires once and is then dropped.
    OWRef<UILocalNotification> once = OWRef<UILocalNotification>::adopt(new UILocalNotification);
    once->setFireDate(t0 + 10);
    once->setApplicationIconBadgeNumber(3);
    n->scheduleLocalNotification(once);
    OWRef<UILocalNotification> silent = OWRef<UILocalNotification>::adopt(new UILocalNotification);
    silent->setFireDate(t0 + 20);  // no badge number: leaves the badge alone
    n->scheduleLocalNotification(silent);

    n = launchAt(t0 + 100);
    // Both reminders were due by t0+100, and silent fired after once without resetting the badge,
    // so the badge is 3. Neither repeats, so the list is empty.
    EXPECT_EQ(n->applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(n->scheduledLocalNotifications().empty());

    n->setApplicationIconBadgeNumber(0);
    scheduleWeekly(n, t0 + 100);
    // Cancelling right after scheduling removes the weekly reminder from the file, so thirty days
    // later nothing fires and the badge stays 0.
    n->cancelAllLocalNotifications();
    n = launchAt(t0 + 100 + 30 * 86400);
    EXPECT_EQ(n->applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(n->scheduledLocalNotifications().empty());
}

TEST_F(RemindersTest, AWeeklyReminderKeepsItsTimeOfDayAcrossDaylightSaving) {
    // TZ is saved here and restored at the end, because the test changes the process's time zone
    // for mktime and localtime_r.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // Central European rules, written out so that no time-zone database is needed.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // Saturday 2026-03-28 10:00 local (CET); the clocks go forward the next night.
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0. tm_isdst set to -1 lets mktime decide whether
    // summer time applies.
    tm.tm_year = 126;
    tm.tm_mon = 2;
    tm.tm_mday = 28;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    const double start = static_cast<double>(std::mktime(&tm));
    const double next = owNextCalendarDate(start, NSWeekCalendarUnit);
    // The week spans the night the clocks go forward, so it is one hour short in seconds while the
    // local hour stays 10 and tm_mday becomes 4.
    EXPECT_EQ(next - start, kWeek - 3600);
    std::time_t t = static_cast<std::time_t>(next);
    std::tm after{};
    localtime_r(&t, &after);
    EXPECT_EQ(after.tm_hour, 10);
    EXPECT_EQ(after.tm_mday, 4);
    // An hourly step is plain elapsed time, 3600 s.
    EXPECT_EQ(owNextCalendarDate(start, NSHourCalendarUnit), start + 3600);

    // Reminders long overdue land on their first date after now, not later.
    struct Overdue {
        NSCalendarUnit unit;
        double behind;
        double longest;  // the longest the unit can be
    };
    // Each longest bound is one unit, plus an hour for a clock change, except for minutes.
    const Overdue cases[] = {{NSWeekCalendarUnit, 400 * 86400.0, kWeek + 3600},
                             {NSMonthCalendarUnit, 800 * 86400.0, 31 * 86400.0 + 3600},
                             {NSYearCalendarUnit, 3000 * 86400.0, 366 * 86400.0 + 3600},
                             {NSDayCalendarUnit, 1000 * 86400.0 + 5, 86400 + 3600},
                             {NSMinuteCalendarUnit, 1e6 + 7, 60}};
    for (const Overdue& c : cases) {
        SCOPED_TRACE(c.unit);
        OWLocalNotifications* n = launchAt(start);
        // Clears the reminder left by the previous case, which this launch read back from the
        // file.
        n->cancelAllLocalNotifications();
        OWRef<UILocalNotification> r = OWRef<UILocalNotification>::adopt(new UILocalNotification);
        r->setFireDate(start + 1);
        r->setRepeatInterval(c.unit);
        n->scheduleLocalNotification(r);
        // The reminder must land on the first step after now, no more than one unit ahead, not one
        // step further.
        const double now = start + c.behind;
        n = launchAt(now);
        ASSERT_EQ(n->scheduledLocalNotifications().size(), 1u);
        const double next = n->scheduledLocalNotifications()[0]->fireDate();
        EXPECT_GT(next, now);
        EXPECT_LE(next - now, c.longest);
    }
    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST_F(RemindersTest, AnUnreadableFileIsSetAsideAndTheGameStartsWithoutReminders) {
    // Each case writes this file directly and then launches, as if the file had been left there
    // before.
    const std::string path = OWLocalNotifications::standardFilePath();
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "\x01\x02 not a list"},
        {"a reminder without a date",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>BadgeNumber</key><integer>2</integer>"
         "<key>Scheduled</key><array><dict><key>AlertBody</key><string>x</string></dict></array></dict></plist>"},
        {"an unknown repeat unit",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Scheduled</key><array><dict>"
         "<key>FireDate</key><real>1</real><key>RepeatInterval</key><integer>7</integer></dict></array></dict></plist>"},
        {"a badge that is text",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>BadgeNumber</key><string>9</string></dict></plist>"},
    };
    for (auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // create_directories does nothing when the folder already exists, so every case can call
        // it.
        std::filesystem::create_directories(dir_ + "/dapplegrove");
        ASSERT_TRUE(owtest::writeBytes(path, std::vector<uint8_t>(content.begin(), content.end())));
        OWLocalNotifications* n = launchAt(1765000000);
        EXPECT_EQ(n->applicationIconBadgeNumber(), 0);
        EXPECT_TRUE(n->scheduledLocalNotifications().empty());
        // The refused file is kept byte for byte at setAsidePath. None of it is used in part: the
        // case whose file has a badge of 2 still starts at 0.
        ASSERT_FALSE(n->setAsidePath().empty());
        EXPECT_EQ(owtest::readText(n->setAsidePath()), content);
    }
}

}  // namespace
