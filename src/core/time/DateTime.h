#pragma once
// The date-time of the catalogue: a double counting days since 30 December 1899 at 00:00,
// the fraction being the time of day (1 January 1900 is 2.0). Dates are local dates.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zib {

using TDateTime = double;

struct CalendarDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A calendar date (proleptic Gregorian, years 1..9999) to its day count; nullopt when
// the date does not exist.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
// A time of day to its fraction of a day; nullopt outside 00:00:00.000..23:59:59.999.
std::optional<double> TryEncodeTime(int hour, int minute, int second, int millisecond = 0);
// For dates known to exist (fixed dates of the program, tests).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond = 0);
// The calendar date and time of a day count, the time rounded to the millisecond.
CalendarDateTime DecodeDateTime(TDateTime value);

// True when the time of day reads 00:00:00: hours, minutes and seconds all zero, whatever
// the milliseconds (a date-time shown with such a time shows its date alone).
bool IsMidnight(TDateTime value);

// 1 January 1900 and 31 December 2999, both at midnight.
inline constexpr TDateTime kDateMin = 2.0;
TDateTime DateMaxValue();

// Regional settings: how dates and numbers are shown to the user and written into pages.
//
// Date format letters: d (day), dd (two-digit day), m (month), mm (two-digit month),
// yy (two-digit year), yyyy (four-digit year); a "/" in the date format stands for the
// date separator. Time format letters: h, hh (hour, 24-hour clock), n, nn (minutes),
// s, ss (seconds); a ":" stands for ":". Any other character is copied.
struct RegionalSettings {
    std::string shortDateFormat = "dd/mm/yyyy";
    std::string longTimeFormat = "hh:nn:ss";
    std::string dateSeparator = "/";
    std::string decimalSeparator = ",";

    // The French reference: dd/mm/yyyy, hh:nn:ss, "/", ",".
    static RegionalSettings French();
    // From the C library's locale (LC_TIME and LC_NUMERIC as set in the environment);
    // the French reference when the locale is C or POSIX or cannot be read.
    static RegionalSettings FromEnvironment();
};

// Short date format (date only).
std::string FormatShortDate(TDateTime value, const RegionalSettings& rs);
// Long time format (time only).
std::string FormatLongTime(TDateTime value, const RegionalSettings& rs);
// Short date, then a blank and the long time when the time of day is not midnight.
std::string DateTimeToStr(TDateTime value, const RegionalSettings& rs);
// Fixed form of the pages: two-digit day, two-digit month, four-digit year, separated by
// the regional date separator, whatever the short date format.
std::string FormatPageDate(TDateTime value, const RegionalSettings& rs);
// A real number in fixed notation with exactly two decimals and the regional decimal
// separator, rounded half away from zero: 9.0575... gives "9,06", -0.0123 gives "-0,01".
std::string FormatFixed2(double value, const RegionalSettings& rs);

// Local date-times as RFC 3339 texts with the offset from UTC that the system's time zone
// gives at that moment: "2002-06-03T14:22:05+02:00" (whole seconds; the milliseconds are
// dropped). A local time that does not exist (skipped when the clocks go forward) is
// written as the time the clocks show at that instant; where the offset is not a whole
// number of minutes (the local mean times of old dates), the time is given in UTC
// ("...Z"). The offset of the last day asked for is kept: a long list of times in date
// order asks the time zone about twice a day, not once a time.
class Rfc3339Formatter {
public:
    // The text, valid until the next call.
    std::string_view Format(TDateTime local);
    // The local day of the last time given to Format: "YYYY-MM-DD".
    std::string_view Day() const { return {dayText_, 10}; }

private:
    bool zoneRead_ = false;               // the time zone was read (tzset)
    int year_ = 0, month_ = 0, day_ = 0;  // the day whose offset is kept (0: none)
    bool wholeDay_ = false;               // the offset holds from midnight to midnight
    long offset_ = 0;                     // seconds east of UTC
    char text_[32] = {};
    char dayText_[16] = {};
};

// Reads back a date in the regional order of day, month and year with the regional date
// separator, optionally followed by a time (h:n, h:n:s). Blanks around the text are
// allowed. nullopt when the text is not a date and time.
std::optional<TDateTime> StrToDateTime(std::string_view text, const RegionalSettings& rs);
// The conversion error for a text that is not a date: "'<text>' n'est pas une date et
// heure correcte" (UTF-8; the text as typed).
std::string DateConversionError(std::string_view text);
// The forms a date may be typed in, for the message after a refused one: the regional short
// date ("jj/mm/aaaa" in French), and the ISO form where the command line takes it too;
// "formes attendues : jj/mm/aaaa ou aaaa-mm-jj, suivie ou non de hh:mm ou hh:mm:ss".
std::string AcceptedDateForms(const RegionalSettings& rs, bool withIsoForm);

// The clock. Tests replace it with ScopedClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;  // local date and time
};
const Clock& CurrentClock();
TDateTime Now();
TDateTime Today();  // Now() at midnight
// The local date and time of a system time (seconds since 1970, UTC), in whole seconds;
// nullopt outside the years 1 to 9999.
std::optional<TDateTime> LocalDateTimeOf(std::time_t t);

// Replaces the clock for the lifetime of the object (tests).
class ScopedClock {
public:
    explicit ScopedClock(TDateTime fixed);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
    void Set(TDateTime value);

private:
    class Fixed;
    Fixed* clock_;
    const Clock* previous_;
};

}  // namespace zib
