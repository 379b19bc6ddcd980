// Local notifications (reminders) and the application's icon badge.
//
// There is no desktop notification: a reminder is kept in the player's data
// folder ("<data folder>/LocalNotifications.plist", with the badge number),
// and when the game starts after a reminder's date has passed, the badge
// takes the number the reminder carries. A reminder that repeats moves on to
// its next date (in the local time zone, so a weekly one keeps its time of
// day across daylight-saving changes); one that does not is dropped. The
// file is rewritten through a temporary file and a rename after each change;
// an unreadable file is renamed aside and the game starts with no reminder
// and no badge.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OWObject.h"
#include "OWPropertyList.h"

// Calendar units a reminder repeats by (the platform's values).
enum NSCalendarUnit : uint32_t {
    NSCalendarUnitNone = 0,
    NSYearCalendarUnit = 1u << 2,
    NSMonthCalendarUnit = 1u << 3,
    NSDayCalendarUnit = 1u << 4,
    NSHourCalendarUnit = 1u << 5,
    NSMinuteCalendarUnit = 1u << 6,
    NSWeekCalendarUnit = 1u << 8,
};

class UILocalNotification : public OWObject {
public:
    std::string className() const override { return "UILocalNotification"; }

    // Seconds since 1970-01-01 UTC.
    double fireDate() const { return fireDate_; }
    void setFireDate(double seconds) { fireDate_ = seconds; }
    // The time zone's name; empty for the default (local) time zone, the only one honoured.
    const std::string& timeZone() const { return timeZone_; }
    void setTimeZone(const std::string& name) { timeZone_ = name; }
    NSCalendarUnit repeatInterval() const { return repeatInterval_; }
    void setRepeatInterval(NSCalendarUnit unit) { repeatInterval_ = unit; }
    const std::string& alertBody() const { return alertBody_; }
    void setAlertBody(const std::string& s) { alertBody_ = s; }
    const std::string& alertAction() const { return alertAction_; }
    void setAlertAction(const std::string& s) { alertAction_ = s; }
    const std::string& soundName() const { return soundName_; }
    void setSoundName(const std::string& s) { soundName_ = s; }
    int64_t applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int64_t n) { badge_ = n; }

    OWPlistValue toPropertyList() const;
    // A reminder from its stored form; nullptr when the form is not one.
    static UILocalNotification* fromPropertyList(const OWPlistValue& v);

private:
    double fireDate_ = 0;
    std::string timeZone_;
    NSCalendarUnit repeatInterval_ = NSCalendarUnitNone;
    std::string alertBody_, alertAction_, soundName_;
    int64_t badge_ = 0;
};

// The date `count` calendar units after `date`, in local time.
double owNextCalendarDate(double date, NSCalendarUnit unit, int count = 1);

class OWLocalNotifications : public OWObject {
public:
    using Clock = std::function<double()>;  // seconds since 1970

    // The store of this launch: on first use it reads the file and delivers
    // the reminders that came due while the game was closed.
    static OWLocalNotifications* sharedNotifications();
    // Forgets the shared store; the next sharedNotifications() is a new launch.
    static void resetSharedNotifications();
    // The clock the next launches read (the system clock when nullptr).
    static void setClock(Clock clock);
    static std::string standardFilePath();

    std::string className() const override { return "OWLocalNotifications"; }
    bool initWithFile(const std::string& path, double now);
    // Reads a stored form; false (and nothing kept) when it is not one.
    bool loadFromBytes(const void* bytes, std::size_t length, std::string* error = nullptr);
    bool loadFromValue(const OWPlistValue& stored, std::string* error = nullptr);

    void scheduleLocalNotification(UILocalNotification* notification);
    void cancelAllLocalNotifications();
    const std::vector<OWRef<UILocalNotification>>& scheduledLocalNotifications() const { return scheduled_; }

    // The badge; a number below zero clears it (reads back as 0).
    int64_t applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int64_t n);

    // Delivers the reminders due at `now`; answers how many came due.
    int deliverDueNotifications(double now);
    const std::string& setAsidePath() const { return setAside_; }

private:
    void save();

    std::string path_;
    std::string setAside_;
    std::vector<OWRef<UILocalNotification>> scheduled_;
    int64_t badge_ = 0;
};
