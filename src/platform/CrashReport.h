// The pieces of a crash report that both systems share. The report is written
// from a crashing process (on POSIX from a signal handler), so everything here
// works on fixed buffers: no allocation, no lock, no locale.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tv::platform::crash {

// The last activity-log lines, kept for the report. One writer at a time
// (the activity log writes under its own lock); the crashing thread reads
// without a lock, so a line written at that very moment may come out torn.
constexpr std::size_t kLines = 40;
constexpr std::size_t kLineBytes = 400;

void BeginLine(std::string_view text);
void ContinueLine(std::string_view text);

// A report's text, built in a fixed buffer (what does not fit is cut).
class Text {
public:
    void Add(std::string_view text);
    void AddDecimal(std::uint64_t value, int minDigits = 1);
    void AddHex(std::uint64_t value, int minDigits = 1);
    void AddLineBreak();
    // The lines noted with BeginLine, oldest first, each indented.
    void AddLastLines();
    const char* data() const { return buffer_; }
    std::size_t size() const { return size_; }
    void Clear() { size_ = 0; }

private:
    char buffer_[kLines * (kLineBytes + 8) + 4096];
    std::size_t size_ = 0;
};

// "crash-yyyymmdd-hhmmss": a report's file stem, so that names sort by time.
void AddStem(Text& text, int year, int month, int day, int hour, int minute, int second);
// "yyyy-mm-dd hh:mm:ss".
void AddTime(Text& text, int year, int month, int day, int hour, int minute, int second);
// The calendar date of a count of days since 1970-01-01.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// The file that tells the next start which report is new: it holds the stem.
constexpr const char* kPendingFile = "pending.txt";

}  // namespace tv::platform::crash
