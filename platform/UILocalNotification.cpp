/*
 * Keeps the launch's reminders and the badge in a property-list file, and moves reminders on once
 * their dates pass. One shared store is made on first request; its clock is the one given to
 * setClock, or the system clock when none was given. The store reads the file in initWithFile,
 * delivers every reminder dated at or before that time, and rewrites the file when any came due.
 * Scheduling, cancelling and setting the badge each end with save, which writes the whole list and
 * badge. Repeating reminders move on through owNextCalendarDate.
 */
#include "UILocalNotification.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "OWPaths.h"

namespace {

constexpr const char* kFileName = "LocalNotifications.plist";
// After its jump, a repeating reminder long overdue is moved on by at most
// this many single steps; one that is still behind is dropped.
constexpr int kMaxSteps = 64;

// The pointer sits in a function-local static, and callers get a reference to it, so
// resetSharedNotifications can clear it.
OWLocalNotifications*& shared() {
    static OWLocalNotifications* s = nullptr;
    return s;
}
// Empty until setClock is called; sharedNotifications then uses systemNow.
OWLocalNotifications::Clock& launchClock() {
    static OWLocalNotifications::Clock c;
    return c;
}

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Only single units pass, the ones owNextCalendarDate and deliverDueNotifications step by. A mask
// such as day|hour fails, and so does the whole file holding it.
bool knownUnit(uint64_t u) {
    switch (u) {
        case NSCalendarUnitNone:
        case NSYearCalendarUnit:
        case NSMonthCalendarUnit:
        case NSDayCalendarUnit:
        case NSHourCalendarUnit:
        case NSMinuteCalendarUnit:
        case NSWeekCalendarUnit: return true;
        default: return false;
    }
}

// A missing key or a non-string value reads as "", so a reminder stored without "TimeZone" comes
// back with the local zone.
std::string stringOf(const OWPlistValue& dict, const char* key) {
    const OWPlistValue* v = dict.find(key);
    return v && v->isString() ? v->stringValue() : std::string();
}

}  // namespace

// Writes every field under the keys fromPropertyList reads back; scheduleLocalNotification copies
// a reminder through this round trip.
OWPlistValue UILocalNotification::toPropertyList() const {
    OWPlistValue d = OWPlistValue::dict();
    d.set("FireDate", OWPlistValue::real(fireDate_));
    d.set("TimeZone", OWPlistValue::string(timeZone_));
    d.set("RepeatInterval", OWPlistValue::integer(repeatInterval_));
    d.set("AlertBody", OWPlistValue::string(alertBody_));
    d.set("AlertAction", OWPlistValue::string(alertAction_));
    d.set("SoundName", OWPlistValue::string(soundName_));
    d.set("BadgeNumber", OWPlistValue::integer(badge_));
    return d;
}

// Rejects a non-dictionary, a "FireDate" that is missing, not a number or not finite, and a
// "RepeatInterval" that is negative or not a known unit. An absent interval means no repeat, and
// other absent fields keep their defaults.
UILocalNotification* UILocalNotification::fromPropertyList(const OWPlistValue& v) {
    const OWPlistValue* date = v.find("FireDate");
    if (!v.isDict() || !date || !date->isNumber() || !std::isfinite(date->doubleValue())) return nullptr;
    const OWPlistValue* unit = v.find("RepeatInterval");
    const int64_t u = unit ? unit->intValue() : 0;
    if (u < 0 || !knownUnit(static_cast<uint64_t>(u))) return nullptr;
    auto* n = new UILocalNotification;
    n->fireDate_ = date->doubleValue();
    n->repeatInterval_ = static_cast<NSCalendarUnit>(u);
    n->timeZone_ = stringOf(v, "TimeZone");
    n->alertBody_ = stringOf(v, "AlertBody");
    n->alertAction_ = stringOf(v, "AlertAction");
    n->soundName_ = stringOf(v, "SoundName");
    if (const OWPlistValue* b = v.find("BadgeNumber")) n->badge_ = b->intValue();
    n->autorelease();
    return n;
}

// A count below 1 and an unknown unit leave the date as it is. Minutes and hours add fixed
// seconds, while the other units step the local calendar.
double owNextCalendarDate(double date, NSCalendarUnit unit, int count) {
    if (count < 1) return date;
    switch (unit) {
        case NSMinuteCalendarUnit: return date + 60.0 * count;
        case NSHourCalendarUnit: return date + 3600.0 * count;
        case NSDayCalendarUnit:
        case NSWeekCalendarUnit:
        case NSMonthCalendarUnit:
        case NSYearCalendarUnit: {
            // Calendar arithmetic on the local wall-clock time; mktime folds
            // the overflowing field into the others.
            const double whole = std::floor(date);
            std::time_t t = static_cast<std::time_t>(whole);
            std::tm tm{};
            // One day per count, used when localtime_r fails, a field would leave int range, or
            // mktime fails or gives a time that is not later.
            const double fallback = date + 86400.0 * count;
            if (!localtime_r(&t, &tm)) return fallback;
            const long long add = count;
            // The sum is taken in long long, so a large count fails the range check instead of
            // overflowing the tm field.
            auto bump = [&](int& field, long long by) {
                const long long v = field + by;
                if (v > INT32_MAX || v < INT32_MIN) return false;
                field = static_cast<int>(v);
                return true;
            };
            bool ok = true;
            if (unit == NSDayCalendarUnit) ok = bump(tm.tm_mday, add);
            if (unit == NSWeekCalendarUnit) ok = bump(tm.tm_mday, 7 * add);
            // mktime folds an overflowing day: 31 January plus one month becomes 31 February,
            // which lands on 3 March in a year without 29 February.
            if (unit == NSMonthCalendarUnit) ok = bump(tm.tm_mon, add);
            if (unit == NSYearCalendarUnit) ok = bump(tm.tm_year, add);
            if (!ok) return fallback;
            // Lets mktime decide whether daylight saving applies on the new date, so a 09:00
            // weekly reminder stays at 09:00 across a change.
            tm.tm_isdst = -1;
            std::time_t next = std::mktime(&tm);
            if (next == static_cast<std::time_t>(-1) || static_cast<double>(next) <= whole) return fallback;
            return static_cast<double>(next) + (date - whole);
        }
        default: return date;
    }
}

std::string OWLocalNotifications::standardFilePath() { return owDataDirectory() + "/" + kFileName; }

// The clock is read once, when the store is made; later setClock calls affect only stores made
// after resetSharedNotifications.
OWLocalNotifications* OWLocalNotifications::sharedNotifications() {
    OWLocalNotifications*& s = shared();
    if (!s) {
        s = new OWLocalNotifications;
        s->initWithFile(standardFilePath(), launchClock() ? launchClock()() : systemNow());
    }
    return s;
}

void OWLocalNotifications::resetSharedNotifications() {
    OWLocalNotifications*& s = shared();
    if (s) s->release();
    s = nullptr;
}

void OWLocalNotifications::setClock(Clock c) { launchClock() = std::move(c); }

// Clears the old state first, so a second call does not merge two files. The file is read when it
// exists, or when stat fails for any reason but absence. A missing file is a fresh start; an
// unreadable or malformed one is moved aside, its new path is kept in setAside_, and the store
// stays empty.
bool OWLocalNotifications::initWithFile(const std::string& path, double now) {
    path_ = path;
    scheduled_.clear();
    badge_ = 0;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
        std::string error;
        std::optional<OWPlistValue> read = OWPlistReadFile(path, &error);
        if (!read || !loadFromValue(*read, &error)) setAside_ = owSetFileAside(path, error);
    }
    // The file is written only when something came due, so a launch with nothing due leaves it, or
    // its absence, as it was.
    if (deliverDueNotifications(now) > 0) save();
    return true;
}

bool OWLocalNotifications::loadFromBytes(const void* bytes, std::size_t length, std::string* error) {
    std::optional<OWPlistValue> root = OWPlistParse(bytes, length, error);
    return root && loadFromValue(*root, error);
}

// Builds the list in a local vector and assigns it only at the end, so any failure leaves the
// store unchanged. One malformed reminder rejects the whole file. An absent badge or list counts
// as 0 or empty, and a negative badge becomes 0.
bool OWLocalNotifications::loadFromValue(const OWPlistValue& stored, std::string* error) {
    const OWPlistValue* root = &stored;
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!root->isDict()) return fail("the top level is not a dictionary");
    const OWPlistValue* badge = root->find("BadgeNumber");
    const OWPlistValue* list = root->find("Scheduled");
    if (badge && !badge->isNumber()) return fail("the badge number is not a number");
    if (list && !list->isArray()) return fail("the reminders are not a list");
    std::vector<OWRef<UILocalNotification>> scheduled;
    if (list) {
        for (const OWPlistValue& v : list->elements()) {
            UILocalNotification* n = UILocalNotification::fromPropertyList(v);
            if (!n) return fail("a reminder is not in the expected form");
            scheduled.emplace_back(n);
        }
    }
    scheduled_ = std::move(scheduled);
    badge_ = badge ? std::max<int64_t>(0, badge->intValue()) : 0;
    return true;
}

// A reminder's badge number, when above 0, replaces the store's badge, so among several due
// reminders the last in list order wins. This does not save: callers do.
int OWLocalNotifications::deliverDueNotifications(double now) {
    int due = 0;
    std::vector<OWRef<UILocalNotification>> keep;
    for (OWRef<UILocalNotification>& n : scheduled_) {
        if (n->fireDate() > now) {
            keep.push_back(n);
            continue;
        }
        ++due;
        if (n->applicationIconBadgeNumber() > 0) badge_ = n->applicationIconBadgeNumber();
        const NSCalendarUnit unit = n->repeatInterval();
        if (unit == NSCalendarUnitNone) continue;
        // Jump close to now in one step, then move on one unit at a time.
        double next = n->fireDate();
        // A month of 31 days and a year of 366 are at least as long as any real one, and one unit
        // is held back. A daily reminder 10.5 days late jumps 9 days, then steps past day 10 to
        // day 11.
        const double unitSeconds = unit == NSMinuteCalendarUnit ? 60
                                   : unit == NSHourCalendarUnit ? 3600
                                   : unit == NSDayCalendarUnit  ? 86400
                                   : unit == NSWeekCalendarUnit ? 604800
                                   : unit == NSMonthCalendarUnit ? 31 * 86400.0
                                                                 : 366 * 86400.0;
        const double behind = std::floor((now - next) / unitSeconds) - 1;
        // The jump runs only when at least two units behind; the 1e9 bound keeps the cast to int
        // in range.
        if (behind >= 1 && behind < 1e9) next = owNextCalendarDate(next, unit, static_cast<int>(behind));
        // Each step gives a later date, because the calendar branch returns either a later mktime
        // result or the one-day fallback.
        for (int steps = 0; next <= now && steps < kMaxSteps; ++steps) next = owNextCalendarDate(next, unit);
        if (next <= now) continue;  // a date that cannot be moved past today is dropped
        n->setFireDate(next);
        keep.push_back(n);
    }
    scheduled_ = std::move(keep);
    return due;
}

// A reminder that fails fromPropertyList, for instance one with a non-finite date, is dropped
// without notice. One already due stays scheduled until deliverDueNotifications runs.
void OWLocalNotifications::scheduleLocalNotification(UILocalNotification* notification) {
    if (!notification) return;
    // The store keeps its own copy: later changes to the caller's object do not move it.
    OWRef<UILocalNotification> copy(UILocalNotification::fromPropertyList(notification->toPropertyList()));
    if (!copy) return;
    scheduled_.push_back(copy);
    save();
}

void OWLocalNotifications::cancelAllLocalNotifications() {
    scheduled_.clear();
    save();
}

// Saves even when the value is unchanged.
void OWLocalNotifications::setApplicationIconBadgeNumber(int64_t n) {
    badge_ = std::max<int64_t>(0, n);
    save();
}

void OWLocalNotifications::save() {
    OWPlistValue root = OWPlistValue::dict();
    root.set("BadgeNumber", OWPlistValue::integer(badge_));
    OWPlistValue list = OWPlistValue::array();
    for (auto& n : scheduled_) list.append(n->toPropertyList());
    root.set("Scheduled", std::move(list));
    const std::string folder = path_.substr(0, path_.rfind('/'));
    std::string error;
    // A failed write is only logged; the list and badge in memory stay as they are.
    if (!owMakeDirectories(folder) || !OWPlistWriteFile(root, path_, false, &error))
        std::fprintf(stderr, "reminders: cannot write %s: %s\n", path_.c_str(), error.c_str());
}
