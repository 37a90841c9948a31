/*
 * Turns appended text into dated log lines on disk and prunes old files by the date in their
 * names. Keep masks the text, splits it at line breaks, collects the bytes per file and appends
 * them at the end, while the crash report gets the same masked pieces. Whether a line is open, and
 * in which file, carries over between calls, so the pieces must arrive in order. PruneKeptLogs
 * works from the folder listing alone and shares only the file naming and the day arithmetic with
 * the class.
 */
#include "core/KeptLog.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/CrashReport.h"
#include "platform/Platform.h"

namespace tv {

namespace {

// Pads with zeros to at least width and never cuts: 7 with width 2 gives "07", 2026 with width 2
// stays "2026".
std::string Digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// The date a kept file's name carries ("panel-20261218.log", "report-20261218-...");
// false for other names.
bool DateOfName(const std::string& name, const std::string& prefix, int& year, int& month, int& day) {
    // The length test guarantees eight characters after the prefix, so the indexing and substr
    // calls below stay inside the name.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 8) return false;
    // With digits proven here, std::stoi cannot throw. Month and day ranges are not checked, and
    // what follows the eight digits is left to the caller.
    for (std::size_t i = prefix.size(); i < prefix.size() + 8; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    year = std::stoi(name.substr(prefix.size(), 4));
    month = std::stoi(name.substr(prefix.size() + 4, 2));
    day = std::stoi(name.substr(prefix.size() + 6, 2));
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Counts in years that start in March, so a leap day falls at the end of its year, and in eras of
// 400 years, which always have 146097 days. For 1970-01-01 the year becomes 1969, era 4, yearOfEra
// 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down and
    // keep yearOfEra within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The clock and the secrets are held by reference and must outlive this object; secrets added to
// the list later are masked too.
KeptLog::KeptLog(std::string folder, IClock& clock, const SecretList& secrets,
                 std::function<std::string(const std::string&)> failureNotice)
    : clock_(clock), secrets_(secrets), failureNotice_(std::move(failureNotice)), folder_(std::move(folder)) {}

std::string KeptLog::FileName(const platform::LocalTime& day) {
    return "panel-" + Digits(day.year, 4) + Digits(day.month, 2) + Digits(day.day, 2) + ".log";
}

std::string KeptLog::Keep(const std::string& appended) {
    // Masked before anything else, so the files and the crash report both get only the masked
    // text.
    const std::string text = secrets_.Mask(appended);
    // What goes to which file, in order (a new day's first line ends the
    // line still open in the file of the day before).
    std::vector<std::pair<std::string, std::string>> writes;
    // Joins neighbouring bytes for the same file, so a text of many lines on one day costs a
    // single append.
    auto write = [&writes](const std::string& path, const std::string& bytes) {
        if (!writes.empty() && writes.back().first == path)
            writes.back().second += bytes;
        else
            writes.emplace_back(path, bytes);
    };

    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        if (end > from) {
            const std::string piece = text.substr(from, end - from);
            if (atLineStart_) {
                const platform::LocalTime now = clock_.Now();
                // The break that ends a line is written only when the next one starts, because a
                // later append may still continue it. The newest line on disk therefore has no
                // break yet.
                if (!linePath_.empty()) write(linePath_, kKeptLineBreak);
                linePath_ = folder_ + FileName(now);
                const std::string stamp = TimeText(now) + " ";
                write(linePath_, stamp + piece);
                platform::crash::BeginLine(stamp + piece);
                atLineStart_ = false;
            } else {
                // A continuation gets no time stamp and stays in the file where its line began,
                // even when midnight has passed.
                write(linePath_, piece);
                platform::crash::ContinueLine(piece);
            }
            afterCr_ = false;
        }
        if (end >= text.size()) break;
        // A line break: CR LF, a lone CR or a lone LF (also the LF of a CR
        // that ended the text before). Empty lines are not kept.
        if (text[end] == '\n' && afterCr_ && end == from) {
            afterCr_ = false;
        } else {
            // Only marks that the next piece starts a line, so repeated breaks collapse: "a\n\nb"
            // gives two lines.
            atLineStart_ = true;
            afterCr_ = text[end] == '\r';
        }
        from = end + 1;
        if (afterCr_ && from < text.size() && text[from] == '\n') {
            ++from;
            afterCr_ = false;
        }
    }

    std::string error;
    for (const auto& [path, bytes] : writes) {
        // Each file is tried even when an earlier one failed, and the first error is the one
        // reported.
        try {
            platform::AppendFile(path, bytes);
        } catch (const std::exception& failure) {
            if (error.empty()) error = failure.what();
        }
    }
    // The flag is never reset, so one failure is told per object and later ones return an empty
    // text.
    if (error.empty() || failureTold_) return "";
    failureTold_ = true;
    return failureNotice_ ? failureNotice_(error) : error;
}

std::vector<std::string> PruneKeptLogs(const std::string& folder, const platform::LocalTime& today, int keepDays,
                                       std::uint64_t maxBytes) {
    struct Kept {
        std::string name;
        std::int64_t day;
        std::uint64_t size;
    };
    const std::int64_t todayDays = DaysFromCivil(today.year, today.month, today.day);
    const std::string todayName = KeptLog::FileName(today);
    std::vector<Kept> kept;
    std::vector<std::string> removed;
    std::uint64_t total = 0;
    // True means the file no longer counts towards the total; only files that RemoveFile confirms
    // are listed as removed.
    auto remove = [&](const std::string& name) {
        try {
            if (platform::RemoveFile(folder + name)) removed.push_back(name);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        int year = 0, month = 0, day = 0;
        const bool log = EndsWith(entry.name, ".log") && DateOfName(entry.name, "panel-", year, month, day);
        const bool report = EndsWith(entry.name, ".txt") && DateOfName(entry.name, "report-", year, month, day);
        if (!log && !report) continue;
        const std::int64_t days = DaysFromCivil(year, month, day);
        // With keepDays 30 a log 30 days old stays and one of 31 days goes. A log that cannot be
        // removed falls through, so its size still counts below. Reports are not removed for age.
        if (log && todayDays - days > keepDays && remove(entry.name)) continue;
        kept.push_back({entry.name, days, entry.size});
        total += entry.size;
    }
    // Oldest first; a day's log before its reports.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        // On equal days the name decides, and "panel-" sorts before "report-".
        return a.day != b.day ? a.day < b.day : a.name < b.name;
    });
    for (const Kept& file : kept) {
        if (total <= maxBytes) break;
        // Today's log is skipped although its size counts, so the total can stay above maxBytes;
        // today's reports may go.
        if (file.name == todayName) continue;
        if (remove(file.name)) total -= file.size;
    }
    return removed;
}

std::string TimeText(const platform::LocalTime& time) {
    return Digits(time.year, 4) + "-" + Digits(time.month, 2) + "-" + Digits(time.day, 2) + " " + Digits(time.hour, 2) +
           ":" + Digits(time.minute, 2) + ":" + Digits(time.second, 2);
}

// Fixed widths with the largest unit first make names sort in time order.
std::string StampText(const platform::LocalTime& time) {
    return Digits(time.year, 4) + Digits(time.month, 2) + Digits(time.day, 2) + "-" + Digits(time.hour, 2) +
           Digits(time.minute, 2) + Digits(time.second, 2);
}

}  // namespace tv
