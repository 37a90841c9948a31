/*
 * Keeps the newest log lines in a fixed ring and formats numbers, times and those lines into a
 * fixed text buffer. BeginLine and ContinueLine fill the ring; AddLastLines reads it back for the
 * report. They share gBegun, a running count from which each derives its slot, so old lines are
 * overwritten in turn.
 */
#include "platform/CrashReport.h"

namespace tv::platform::crash {

namespace {

char gLines[kLines][kLineBytes];
std::size_t gLengths[kLines];
// The slot of the newest line, and how many lines were ever begun.
std::atomic<std::size_t> gBegun{0};

// Text past kLineBytes is cut; a line already full returns early, which also keeps the subtraction
// below from wrapping around.
void CopyInto(std::size_t slot, std::size_t from, std::string_view text) {
    std::size_t n = text.size();
    if (from >= kLineBytes) return;
    if (n > kLineBytes - from) n = kLineBytes - from;
    for (std::size_t i = 0; i < n; ++i) gLines[slot][from + i] = text[i];
    gLengths[slot] = from + n;
}

}  // namespace

void BeginLine(std::string_view text) {
    const std::size_t begun = gBegun.load(std::memory_order_relaxed);
    const std::size_t slot = begun % kLines;
    gLengths[slot] = 0;
    CopyInto(slot, 0, text);
    // The release pairs with the acquire in AddLastLines: a reader that sees the new count also
    // sees the line's bytes and length.
    gBegun.store(begun + 1, std::memory_order_release);
}

void ContinueLine(std::string_view text) {
    const std::size_t begun = gBegun.load(std::memory_order_acquire);
    // With nothing begun there is no newest slot, and begun - 1 would wrap.
    if (begun == 0) return BeginLine(text);
    const std::size_t slot = (begun - 1) % kLines;
    CopyInto(slot, gLengths[slot], text);
}

void Text::Add(std::string_view text) {
    for (char c : text) {
        if (size_ + 1 >= sizeof buffer_) return;
        buffer_[size_++] = c;
    }
}

void Text::AddDecimal(std::uint64_t value, int minDigits) {
    char digits[24];
    int n = 0;
    // Digits come lowest first and are added in reverse; the do-while gives zero its one digit. 7
    // with minDigits 2 is stored as "70" and added as "07".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 24);
    while (n < minDigits && n < 24) digits[n++] = '0';
    while (n > 0) Add(std::string_view(&digits[--n], 1));
}

void Text::AddHex(std::uint64_t value, int minDigits) {
    static const char kHex[] = "0123456789ABCDEF";
    char digits[20];
    int n = 0;
    do {
        digits[n++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 20);
    while (n < minDigits && n < 20) digits[n++] = '0';
    Add("0x");
    while (n > 0) Add(std::string_view(&digits[--n], 1));
}

void Text::AddLineBreak() {
#ifdef _WIN32
    Add("\r\n");
#else
    Add("\n");
#endif
}

void Text::AddLastLines() {
    const std::size_t begun = gBegun.load(std::memory_order_acquire);
    const std::size_t count = begun < kLines ? begun : kLines;
    // With 45 lines begun, i runs from 5 to 44: slots 5 to 39, then 0 to 4.
    for (std::size_t i = begun - count; i < begun; ++i) {
        const std::size_t slot = i % kLines;
        std::size_t length = gLengths[slot];
        if (length > kLineBytes) length = kLineBytes;
        Add("    ");
        Add(std::string_view(gLines[slot], length));
        AddLineBreak();
    }
}

void AddStem(Text& text, int year, int month, int day, int hour, int minute, int second) {
    text.Add("crash-");
    text.AddDecimal(static_cast<std::uint64_t>(year), 4);
    text.AddDecimal(static_cast<std::uint64_t>(month), 2);
    text.AddDecimal(static_cast<std::uint64_t>(day), 2);
    text.Add("-");
    text.AddDecimal(static_cast<std::uint64_t>(hour), 2);
    text.AddDecimal(static_cast<std::uint64_t>(minute), 2);
    text.AddDecimal(static_cast<std::uint64_t>(second), 2);
}

void AddTime(Text& text, int year, int month, int day, int hour, int minute, int second) {
    text.AddDecimal(static_cast<std::uint64_t>(year), 4);
    text.Add("-");
    text.AddDecimal(static_cast<std::uint64_t>(month), 2);
    text.Add("-");
    text.AddDecimal(static_cast<std::uint64_t>(day), 2);
    text.Add(" ");
    text.AddDecimal(static_cast<std::uint64_t>(hour), 2);
    text.Add(":");
    text.AddDecimal(static_cast<std::uint64_t>(minute), 2);
    text.Add(":");
    text.AddDecimal(static_cast<std::uint64_t>(second), 2);
}

// Years are counted from 1 March, so a leap day falls last. Day 0 gives era 4, yearOfEra 369,
// dayOfYear 306 and mp 10: 1 January, whose year is raised by one to 1970.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // The proleptic Gregorian calendar in eras of 400 years.
    days += 719468;
    // Division truncates toward zero, so a negative count is shifted first to round down.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace tv::platform::crash
