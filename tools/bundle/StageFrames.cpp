/*
 * Reads the stage-frames table into one ScreenFrames per row and checks those rows against the
 * bundle manifest. parseStageFrames splits each row's columns into words and expands every frame
 * pattern through expandFramePattern. It stops at the first row it cannot read. checkStageFrames
 * then takes the parsed rows and a Manifest and returns every mismatch as a message, so it needs
 * parseStageFrames' output first. Caps on the text size, line length, names per pattern and names
 * per table bound the work done.
 */
#include "StageFrames.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace dgb {

namespace {

// Splits on whitespace. A column that is exactly "-" means none and gives an empty list, but a "-"
// among other words stays a word.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    if (out.size() == 1 && out[0] == "-") out.clear();
    return out;
}

// Builds a comma-separated list for messages, or "none" for an empty list, so a screen with no
// sheets reads "(none)".
std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s.empty() ? "none" : s;
}

}  // namespace

// The name holds k "%d" and is followed by exactly k back-to-back "[first-last]" groups. Names
// come out in odometer order with the last range moving fastest: "M%d-%d.png[1-2][1-3]" gives
// M1-1.png, M1-2.png, M1-3.png, M2-1.png, M2-2.png, M2-3.png. A pattern with no '[' and no "%d" is
// its own single name. On failure *error, when given, holds the quoted pattern and the reason.
std::optional<std::vector<std::string>> expandFramePattern(const std::string& pattern, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<std::string>> {
        if (error) *error = "\"" + pattern + "\": " + why;
        return std::nullopt;
    };
    std::size_t open = pattern.find('[');
    // The name part is everything before the first '['. With no '[', substr takes the whole
    // pattern.
    const std::string format = pattern.substr(0, open);
    std::vector<std::pair<long, long>> ranges;
    while (open != std::string::npos) {
        // Both searches start at this '[', so a '-' that only appears in a later group lands past
        // close and fails the dash > close test.
        std::size_t dash = pattern.find('-', open), close = pattern.find(']', open);
        if (close == std::string::npos || dash == std::string::npos || dash > close) return fail("a range is [first-last]");
        const std::string a = pattern.substr(open + 1, dash - open - 1), b = pattern.substr(dash + 1, close - dash - 1);
        // At most six digits keeps stol within long and each range under a million values. That
        // keeps the product check below from overflowing. Signs and spaces are not allowed.
        if (a.empty() || b.empty() || a.size() > 6 || b.size() > 6 ||
            a.find_first_not_of("0123456789") != std::string::npos || b.find_first_not_of("0123456789") != std::string::npos)
            return fail("a range is [first-last] of whole numbers");
        long lo = std::stol(a), hi = std::stol(b);
        if (lo > hi) return fail("a range runs upwards");
        ranges.emplace_back(lo, hi);
        // The next group must start right after ']'. Reaching the end of the pattern stops the
        // loop.
        open = close + 1 < pattern.size() ? close + 1 : std::string::npos;
        if (open != std::string::npos && pattern[open] != '[') return fail("nothing may follow the ranges");
    }
    std::vector<std::string> parts;   // the format split at each "%d"
    // Each "%d" splits the format once, so parts holds one more piece than there are "%d":
    // "A%dB%d" gives {"A", "B", ""}.
    for (std::size_t s = 0;;) {
        std::size_t d = format.find("%d", s);
        parts.push_back(format.substr(s, d == std::string::npos ? std::string::npos : d - s));
        if (d == std::string::npos) break;
        s = d + 2;
    }
    // The format's only '%' are its "%d"s, each with its range.
    const auto percents = static_cast<std::size_t>(std::count(format.begin(), format.end(), '%'));
    // Counting every '%' against the pieces rejects a stray '%' or "%%d". A ']' in the name means
    // a range sat inside the name rather than at the end.
    if (format.empty() || format.find(']') != std::string::npos || percents != parts.size() - 1)
        return fail("a name, with \"%d\" for each number and no other '%'");
    if (parts.size() - 1 != ranges.size()) return fail("one [first-last] for each %d");
    // The running product is checked after each factor, so it never passes 1000 times one range
    // before the check stops it. For example, [1-40][1-30] is 1200 and fails.
    std::size_t count = 1;
    for (auto [lo, hi] : ranges) {
        count *= static_cast<std::size_t>(hi - lo + 1);
        if (count > kMaxNamesPerPattern) return fail("stands for too many names");
    }
    std::vector<std::string> names;
    std::vector<long> at;
    // at holds the current number for each range, and every counter starts at its range's first
    // value.
    for (auto [lo, hi] : ranges) at.push_back(lo);
    for (std::size_t n = 0; n < count; ++n) {
        std::string name = parts[0];
        for (std::size_t i = 0; i < ranges.size(); ++i) name += std::to_string(at[i]) + parts[i + 1];
        names.push_back(name);
        // This increments the last counter. When a counter passes its last value it resets to
        // first and the carry moves one range left. After the final name all counters wrap, and
        // the loop ends there.
        for (std::size_t i = ranges.size(); i-- > 0;) {
            if (++at[i] <= ranges[i].second) break;
            at[i] = ranges[i].first;
        }
    }
    return names;
}

std::optional<std::vector<ScreenFrames>> parseStageFrames(const std::string& text, std::string* error) {
    auto fail = [&](int line, const std::string& why) -> std::optional<std::vector<ScreenFrames>> {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    if (text.size() > kMaxStageFramesBytes) return fail(0, "table too large");
    std::vector<ScreenFrames> screens;
    std::set<std::string> seen;
    std::size_t total = 0;
    for (const TableRow& row : tableRows(text)) {
        if (row.length > kMaxLineBytes) return fail(row.line, "line too long");
        // Every row needs all four columns, so an empty column must be written "-".
        if (row.cols.size() != 4) return fail(row.line, "expected 4 tab-separated columns, found " + std::to_string(row.cols.size()));
        ScreenFrames s;
        s.line = row.line;
        s.screen = row.cols[0];
        if (s.screen.empty() || s.screen == "-") return fail(row.line, "no screen");
        // Screen names must be unique; a false from insert marks the repeat.
        if (!seen.insert(s.screen).second) return fail(row.line, "screen \"" + s.screen + "\" is listed twice");
        s.sheets = words(row.cols[1]);
        for (const std::string& sheet : s.sheets)
            if (!isSafeBundlePath(sheet)) return fail(row.line, "bad sheet \"" + sheet + "\"");
        // Patterns are expanded here so the check sees plain names. The pattern's own error
        // already quotes it, so only the line is added.
        for (const std::string& pattern : words(row.cols[2])) {
            std::string why;
            auto names = expandFramePattern(pattern, &why);
            if (!names) return fail(row.line, why);
            // total counts over the whole table, not one row, so many small patterns together are
            // capped at kMaxStageFrameNames.
            total += names->size();
            if (total > kMaxStageFrameNames) return fail(row.line, "too many names");
            s.frames.insert(s.frames.end(), names->begin(), names->end());
        }
        s.files = words(row.cols[3]);
        for (const std::string& file : s.files)
            if (!isSafeBundlePath(file)) return fail(row.line, "bad file \"" + file + "\"");
        screens.push_back(std::move(s));
    }
    return screens;
}

// Builds lookups from the manifest once, then walks the screens in order. It collects a message
// for each sheet the manifest lacks, each frame no loaded sheet holds, and each file the bundle
// does not make. Nothing stops the walk, and an empty result means every screen passed.
std::vector<std::string> checkStageFrames(const std::vector<ScreenFrames>& screens, const Manifest& manifest) {
    std::map<std::string, std::vector<std::string>> sheetsOf;   // frame -> the sheets that hold it
    std::set<std::string> sheets, files;
    for (const Entry& e : manifest.entries) {
        // Frame entries are indexed by name with every sheet holding them, since one frame can sit
        // on several sheets. Sheet entries fill sheets, and every other kind counts as a made
        // file.
        if (e.kind == "frame") sheetsOf[e.name].push_back(e.sheet);
        else if (e.kind == "sheet") sheets.insert(e.name);
        else files.insert(e.name);
    }
    std::vector<std::string> problems;
    for (const ScreenFrames& s : screens) {
        const std::string at = "screen \"" + s.screen + "\" (line " + std::to_string(s.line) + "): ";
        for (const std::string& sheet : s.sheets)
            if (!sheets.count(sheet)) problems.push_back(at + "loads sheet \"" + sheet + "\", which the manifest does not make");
        for (const std::string& frame : s.frames) {
            auto it = sheetsOf.find(frame);
            bool loaded = false;
            // A frame passes when any sheet holding it is among the screen's loaded sheets. A
            // frame the manifest lacks leaves loaded false.
            if (it != sheetsOf.end())
                for (const std::string& sheet : it->second)
                    for (const std::string& have : s.sheets) loaded = loaded || sheet == have;
            // The message lists the screen's loaded sheets and the sheets that do hold the frame,
            // with "none" when the manifest has no such frame.
            if (!loaded)
                problems.push_back(at + "frame \"" + frame + "\" is on no sheet it loads (" + joined(s.sheets) + "); sheets holding it: " +
                                   joined(it == sheetsOf.end() ? std::vector<std::string>{} : it->second));
        }
        for (const std::string& file : s.files) {
            if (files.count(file)) continue;
            // A file name that the manifest knows as a frame gets the sheets holding it added to
            // the message.
            auto it = sheetsOf.find(file);
            problems.push_back(at + "file \"" + file + "\" is not made by the bundle" +
                               (it == sheetsOf.end() ? std::string() : "; it is a frame of " + joined(it->second)));
        }
    }
    return problems;
}

}  // namespace dgb
