// The activity log kept on disk: every line the window shows goes, with its
// date and time, into a daily file panel-<yyyymmdd>.log of a folder (UTF-8,
// the system's line breaks), secrets masked. A line that is continued by a
// later append (a progress line that gets its outcome) stays one line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ActivityLog.h"
#include "core/Seams.h"

namespace tv {

class KeptLog : public ILogKeeper {
public:
    // folder ends with a separator. failureNotice makes the window's one
    // notice of a file that could not be written, from the system's error.
    KeptLog(std::string folder, IClock& clock, const SecretList& secrets,
            std::function<std::string(const std::string& error)> failureNotice);

    std::string Keep(const std::string& text) override;

    // "panel-<yyyymmdd>.log" of a day.
    static std::string FileName(const platform::LocalTime& day);

private:
    IClock& clock_;
    const SecretList& secrets_;
    std::function<std::string(const std::string&)> failureNotice_;
    std::string folder_;
    std::string linePath_;  // the file of the line still open (no line break written yet)
    bool atLineStart_ = true;
    bool afterCr_ = false;  // the last text ended with CR: an LF that follows belongs to it
    bool failureTold_ = false;
};

// The kept files of a folder that are too old or too many: panel logs older
// than keepDays days before today go, then the oldest panel logs and reports
// (report-*.txt) while the folder's files take more than maxBytes; today's
// log stays. Returns the files removed; a file that cannot be removed stays.
std::vector<std::string> PruneKeptLogs(const std::string& folder, const platform::LocalTime& today, int keepDays,
                                       std::uint64_t maxBytes);

// Days since 1970-01-01 of a date.
std::int64_t DaysFromCivil(int year, int month, int day);

// The line break of the text files the panel keeps for the user (the system's own).
#ifdef _WIN32
inline constexpr const char* kKeptLineBreak = "\r\n";
#else
inline constexpr const char* kKeptLineBreak = "\n";
#endif

// "2026-05-17 10:30:00", as the kept files show a time.
std::string TimeText(const platform::LocalTime& time);
// "20260517-103000", as the kept files' names carry a time.
std::string StampText(const platform::LocalTime& time);

}  // namespace tv
