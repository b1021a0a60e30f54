/*
 * Converts between calendar dates and a double counting days, and builds the text forms of both on
 * that base. Encoding goes through TryEncodeDate and TryEncodeTime, which refuse impossible
 * figures; every formatter goes through DecodeDateTime, which holds any double within years 1 to
 * 9999. RegionalSettings carries the formats and separators used by the formatters and by
 * StrToDateTime. The one piece of shared state is the current clock pointer: Now, Today and the
 * reading of two-digit years depend on it, and ScopedClock swaps it for a while. Rfc3339Formatter
 * keeps its own cache of one day's offset from UTC.
 */
#include "core/time/DateTime.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zib {

namespace {

constexpr double kMsPerDay = 86400000.0;

constexpr bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1..12, since it indexes the table; TryEncodeDate tests it
// before calling here.
constexpr int DaysInMonth(int y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian).
constexpr long DaysFromCivilBase(int y, int m, int d) {
    long yy = y - 1;
    // One leap day for each fourth year, less the centuries, plus each fourth century, over the
    // complete years before y. For 1 January 1900, yy is 1899 and the sum is 693135 + 474 - 18 + 4
    // = 693595; less kEpochOffset (693593) that is day 2.
    long days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
    for (int k = 1; k < m; ++k) days += DaysInMonth(y, k);
    return days + d - 1;
}

// Known at compile time, so that dates encoded while other constants are set up are right.
constexpr long kEpochOffset = DaysFromCivilBase(1899, 12, 30);

// The inverse of DaysFromCivilBase, without a loop over years or months. Years are taken to begin
// on 1 March, so that the leap day comes last and does not move the months after it. Day 0 gives z
// = 306, yoe = 0, doy = 306, mp = 10, and so 1 January of year 1.
void CivilFromDays(long n, int& y, int& m, int& d) {
    // n: days since 0001-01-01.
    long z = n + 306;  // shift to a year starting 1 March of year 0
    // Eras are blocks of 400 years, 146097 days each. Integer division rounds toward zero, so a
    // negative z is moved down first to get the floor.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // The corrections take out the leap days counted so far, so that the division by 365 gives a
    // year of the era from 0 to 399, even on the last day of a leap year.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yr = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, the month lengths repeat every five months, 153 days in all, which lets this
    // line find the month and the next one the days before it. mp is 0 for March and 11 for
    // February.
    long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year begun in March, so they belong to the next calendar year.
    y = static_cast<int>(yr + (m <= 2 ? 1 : 0));
}

// The width is a minimum: Pad(7, 2) gives "07" and Pad(123, 2) gives "123", with no digit cut.
std::string Pad(int v, int width) {
    if (v >= 0) {  // as "%0*d" gives it, without the formatted output: pages ask for many
        char digits[16];
        const char* const end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        const auto n = static_cast<std::size_t>(end - digits);
        const auto w = static_cast<std::size_t>(std::max(width, 0));
        std::string out(w > n ? w - n : 0, '0');
        out.append(digits, n);
        return out;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// Expands a date or time format with the letters described in the header.
std::string Expand(const std::string& fmt, const CalendarDateTime& c, const RegionalSettings& rs) {
    std::string out;
    size_t i = 0;
    // Length of the run of one letter from position i, in either case; i itself does not move, so
    // each caller must add the result.
    auto run = [&](char ch) {
        size_t n = 0;
        while (i + n < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[i + n])) == ch)
            ++n;
        return n;
    };
    while (i < fmt.size()) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
        int value;
        switch (ch) {
            case 'd':
                value = c.day;
                break;
            case 'm':
                value = c.month;
                break;
            case 'h':
                value = c.hour;
                break;
            case 'n':
                value = c.minute;
                break;
            case 's':
                value = c.second;
                break;
            case 'y': {
                const size_t n = run('y');
                // One or two letters give the last two digits of the year, three or more give
                // four: 2002 is "02" for "yy" and "2002" for "yyyy".
                out += n <= 2 ? Pad(c.year % 100, 2) : Pad(c.year, 4);
                i += n;
                continue;
            }
            case '/':
                out += rs.dateSeparator;
                ++i;
                continue;
            default:
                // Copies the character from the format and not ch, which is in lower case. The ":"
                // of a time format passes through here.
                out.push_back(fmt[i]);
                ++i;
                continue;
        }
        // One letter: the number as it is; two or more: at least two digits.
        const size_t n = run(ch);
        out += n >= 2 ? Pad(value, 2) : std::to_string(value);
        i += n;
    }
    return out;
}

// Converts a C library (strftime) date or time format to our letters; empty when it uses
// something we cannot show.
std::string FromStrftime(const std::string& f, bool date, std::string& sep) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            if (date && (f[i] == '/' || f[i] == '.' || f[i] == '-')) {
                if (sep.empty()) sep = std::string(1, f[i]);
                out += '/';
            } else {
                out.push_back(f[i]);
            }
            continue;
        }
        if (++i >= f.size()) return {};
        char c = f[i];
        // E and O only ask for the locale's alternative figures; the letter after them decides the
        // field, so "%Od" is read as "%d".
        if (c == 'E' || c == 'O') {
            if (++i >= f.size()) return {};
            c = f[i];
        }
        switch (c) {
            case 'd':
            case 'e':
                out += "dd";
                break;
            case 'm':
                out += "mm";
                break;
            case 'Y':
                out += "yyyy";
                break;
            case 'y':
                out += "yy";
                break;
            case 'H':
            case 'k':
                out += "hh";
                break;
            case 'M':
                out += "nn";
                break;
            case 'S':
                out += "ss";
                break;
            case 'D':
                if (sep.empty()) sep = "/";
                out += "mm/dd/yy";
                break;
            case 'F':
                if (sep.empty()) sep = "-";
                out += "yyyy/mm/dd";
                break;
            case 'T':
                out += "hh:nn:ss";
                break;
            case 'R':
                out += "hh:nn";
                break;
            default:
                return {};  // 12-hour clocks, month names...: not supported
        }
    }
    return out;
}

class SystemClockImpl : public Clock {
public:
    TDateTime Now() const override {
        using namespace std::chrono;
        // Seconds and milliseconds both come from this single reading; two readings could fall on
        // either side of a second.
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&t, &tm);
        int ms =
            static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
        return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                              tm.tm_sec < 60 ? tm.tm_sec : 59, ms);
    }
};

const SystemClockImpl kSystemClock;
// Points to the clock in use without owning it; ScopedClock changes it and puts it back.
const Clock* gClock = &kSystemClock;

}  // namespace

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
    // The month is tested before DaysInMonth uses it as an index. 29 February 1900 is refused, 29
    // February 2000 is accepted.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return std::nullopt;
    return static_cast<double>(DaysFromCivilBase(year, month, day) - kEpochOffset);
}

std::optional<double> TryEncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return std::nullopt;
    // Noon is 43200000 / 86400000 = 0.5. The result stays below 1, so adding it to a day count
    // cannot reach the next day's number.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
    // A date that does not exist silently becomes 0.0, which is 30 December 1899; input that may
    // be wrong belongs in TryEncodeDate.
    return TryEncodeDate(year, month, day).value_or(0.0);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // 29 December 1899 at 06:00 is day -1 and a quarter of a day, stored as -1.25 and not -0.75. A
    // time out of range counts as midnight.
    double d = EncodeDate(year, month, day);
    double t = TryEncodeTime(hour, minute, second, millisecond).value_or(0.0);
    // Before 30 December 1899 the time of day counts away from zero, as the day count does.
    return d < 0 ? d - t : d + t;
}

CalendarDateTime DecodeDateTime(TDateTime value) {
    CalendarDateTime c;
    // A value read from a file may be anything: outside years 1 to 9999 it is held at the
    // nearest end (NaN at 0), so that no conversion below leaves its range.
    if (std::isnan(value)) value = 0.0;
    // The bounds are 1 January of year 1 and the last millisecond of 31 December 9999. NaN has to
    // be replaced before this, as clamp would let it through to the integer conversions below.
    value = std::clamp(value, -693593.0, 2958465.0 + 86399999.0 / kMsPerDay);
    // Truncating toward zero and taking the absolute fraction undoes the encoding on both sides of
    // day 0: -1.25 gives day -1 and 0.25, that is 29 December 1899 at 06:00.
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    // Rounding hides the small errors of the fraction, but can give a full 86400000: 2.9999999999
    // does, and becomes day 3 at 00:00.
    long ms = std::lround(frac * kMsPerDay);
    long days = static_cast<long>(whole);
    if (ms >= static_cast<long>(kMsPerDay)) {  // rounding reached the next day
        ms -= static_cast<long>(kMsPerDay);
        days += value < 0 ? -1 : 1;
    }
    CivilFromDays(days + kEpochOffset, c.year, c.month, c.day);
    c.hour = static_cast<int>(ms / 3600000);
    c.minute = static_cast<int>(ms / 60000 % 60);
    c.second = static_cast<int>(ms / 1000 % 60);
    c.millisecond = static_cast<int>(ms % 1000);
    return c;
}

namespace {

// The offset from UTC (seconds east) that the time zone gives at instant `t`, and the local
// time there. Through localtime_r, which reads the time zone once: mktime asks the system
// about the zone's file at every call.
long OffsetAt(std::time_t t, std::tm* local = nullptr) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    if (local) *local = tm;
    return tm.tm_gmtoff;
}

// The instant of a local time: the instant its figures would give in UTC, less the offset
// at that moment (a time that does not exist, skipped when the clocks go forward, gives an
// instant after the change).
std::time_t LocalInstant(int year, int month, int day, int hour, int minute, int second) {
    const std::time_t wall = static_cast<std::time_t>(DaysFromCivilBase(year, month, day) -
                                                      DaysFromCivilBase(1970, 1, 1)) *
                                 86400 +
                             hour * 3600 + minute * 60 + second;
    // The first offset is looked up at the wrong instant, off by the offset itself, so the second
    // look-up corrects it near a change. In Paris on 31 March 2002, 02:30 is skipped: the offsets
    // found are 7200 then 3600, and the result is 01:30 UTC, which the clocks show as 03:30.
    const long first = OffsetAt(wall);
    const std::time_t t = wall - first;
    const long second_ = OffsetAt(t);
    return second_ == first ? t : wall - second_;
}

// "YYYY-MM-DDThh:mm:ss" into `out` (19 characters).
char* PutRfc3339Time(char* out, int year, int month, int day, int hour, int minute, int second) {
    // Writes exactly two digits, so each value must be within 0..99; the year goes in two halves.
    // No terminating zero is written, and the returned pointer marks the end.
    auto two = [&](int v) {
        *out++ = static_cast<char>('0' + v / 10);
        *out++ = static_cast<char>('0' + v % 10);
    };
    two(year / 100);
    two(year % 100);
    *out++ = '-';
    two(month);
    *out++ = '-';
    two(day);
    *out++ = 'T';
    two(hour);
    *out++ = ':';
    two(minute);
    *out++ = ':';
    two(second);
    return out;
}

// "+hh:mm" or "-hh:mm" into `out` (6 characters), for an offset of whole minutes.
char* PutOffset(char* out, long offset) {
    *out++ = offset < 0 ? '-' : '+';
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    const long hours = minutes / 60, rest = minutes % 60;
    *out++ = static_cast<char>('0' + hours / 10 % 10);
    *out++ = static_cast<char>('0' + hours % 10);
    *out++ = ':';
    *out++ = static_cast<char>('0' + rest / 10);
    *out++ = static_cast<char>('0' + rest % 10);
    return out;
}

}  // namespace

std::string_view Rfc3339Formatter::Format(TDateTime local) {
    // localtime_r is not required to read the TZ setting itself, so tzset is called once for each
    // formatter.
    if (!zoneRead_) {
        ::tzset();
        zoneRead_ = true;
    }
    const CalendarDateTime c = DecodeDateTime(local);
    // Decoded years start at 1, so the initial year_ of 0 never matches and the first call always
    // fills the cache.
    if (c.year != year_ || c.month != month_ || c.day != day_) {
        year_ = c.year;
        month_ = c.month;
        day_ = c.day;
        // text_ serves as a scratch buffer here, for the ten characters of the date that Day
        // returns; the result proper is written over it below.
        PutRfc3339Time(text_, c.year, c.month, c.day, 0, 0, 0);
        std::copy(text_, text_ + 10, dayText_);
        // The offset holds for the whole day when the day starts at its midnight and the
        // offset of its last second is that of its first.
        std::tm start{};
        const std::time_t midnight = LocalInstant(c.year, c.month, c.day, 0, 0, 0);
        offset_ = OffsetAt(midnight, &start);
        const std::time_t last = midnight + 86399;
        // In Paris, 31 March 2002 starts at +01:00 and ends at +02:00, so each time of that day
        // takes the slower path below. An offset with odd seconds does too, since "+hh:mm" cannot
        // show it.
        wholeDay_ = start.tm_hour == 0 && start.tm_min == 0 && start.tm_mday == c.day &&
                    OffsetAt(last) == offset_ && offset_ % 60 == 0;
    }
    char* end = text_;
    if (wholeDay_) {
        end = PutRfc3339Time(end, c.year, c.month, c.day, c.hour, c.minute, c.second);
        end = PutOffset(end, offset_);
        return {text_, static_cast<std::size_t>(end - text_)};
    }
    // A day of a change of offset: this time's own.
    std::tm tm{};
    const std::time_t t = LocalInstant(c.year, c.month, c.day, c.hour, c.minute, c.second);
    const long offset = OffsetAt(t, &tm);
    if (offset % 60 == 0) {
        // The figures come from tm and not from c, because for a skipped time the clocks show
        // something else: 02:30 comes out as 03:30 with its own offset. Day still returns the day
        // asked for.
        end = PutRfc3339Time(end, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                             tm.tm_min, std::min(tm.tm_sec, 59));
        end = PutOffset(end, offset);
    } else {
        std::tm utc{};
        ::gmtime_r(&t, &utc);
        end = PutRfc3339Time(end, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                             utc.tm_min, std::min(utc.tm_sec, 59));
        *end++ = 'Z';
    }
    return {text_, static_cast<std::size_t>(end - text_)};
}

bool IsMidnight(TDateTime value) {
    CalendarDateTime c = DecodeDateTime(value);
    return c.hour == 0 && c.minute == 0 && c.second == 0;
}

TDateTime DateMaxValue() { return EncodeDate(2999, 12, 31); }

RegionalSettings RegionalSettings::French() { return RegionalSettings{}; }

RegionalSettings RegionalSettings::FromEnvironment() {
    RegionalSettings rs = French();
    // Builds a separate locale object from the environment, leaving the locale of the process as
    // it is. It must be freed on each way out, after the texts of nl_langinfo_l have been copied
    // into strings.
    locale_t loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return rs;
    std::string timeName;
    // The C library's own order of precedence: LC_ALL, then LC_TIME, then LANG, an empty variable
    // counting as unset.
    if (const char* v = std::getenv("LC_ALL"); v && *v)
        timeName = v;
    else if (const char* t = std::getenv("LC_TIME"); t && *t)
        timeName = t;
    else if (const char* l = std::getenv("LANG"); l && *l)
        timeName = l;
    if (timeName.empty() || timeName == "C" || timeName == "POSIX" ||
        timeName.rfind("C.", 0) == 0) {
        freelocale(loc);
        return rs;
    }
    std::string sep;
    std::string date = FromStrftime(nl_langinfo_l(D_FMT, loc), true, sep);
    std::string time = FromStrftime(nl_langinfo_l(T_FMT, loc), false, sep);
    std::string radix = nl_langinfo_l(RADIXCHAR, loc);
    // Format and separator are replaced together or not at all, since the format holds only "/"
    // marks that need their separator. An unsupported date format still lets the time format and
    // the decimal separator be taken.
    if (!date.empty() && !sep.empty()) {
        rs.shortDateFormat = date;
        rs.dateSeparator = sep;
    }
    if (!time.empty()) rs.longTimeFormat = time;
    if (!radix.empty()) rs.decimalSeparator = radix;
    freelocale(loc);
    return rs;
}

std::string FormatShortDate(TDateTime value, const RegionalSettings& rs) {
    return Expand(rs.shortDateFormat, DecodeDateTime(value), rs);
}

std::string FormatLongTime(TDateTime value, const RegionalSettings& rs) {
    return Expand(rs.longTimeFormat, DecodeDateTime(value), rs);
}

std::string DateTimeToStr(TDateTime value, const RegionalSettings& rs) {
    std::string s = FormatShortDate(value, rs);
    if (!IsMidnight(value)) s += " " + FormatLongTime(value, rs);
    return s;
}

std::string FormatPageDate(TDateTime value, const RegionalSettings& rs) {
    CalendarDateTime c = DecodeDateTime(value);
    return Pad(c.day, 2) + rs.dateSeparator + Pad(c.month, 2) + rs.dateSeparator + Pad(c.year, 4);
}

std::string FormatFixed2(double value, const RegionalSettings& rs) {
    // Rounded half away from zero; a value that rounds to zero shows no sign.
    const long long scaled = std::llround(value * 100.0);
    const long long cents = scaled < 0 ? -scaled : scaled;
    // The sign is written apart because the whole part may be 0 and lose it: -0.5 is scaled to -50
    // and gives "-0,50", while -0.004 is scaled to 0 and gives "0,00".
    return (scaled < 0 ? "-" : "") + std::to_string(cents / 100) + rs.decimalSeparator +
           Pad(static_cast<int>(cents % 100), 2);
}

std::optional<TDateTime> StrToDateTime(std::string_view text, const RegionalSettings& rs) {
    // Order of day, month and year, as the short date format gives it.
    std::string order;
    // Only the first appearance of each letter counts: "mm/dd/yy" gives "mdy". A format that lacks
    // one of the three falls back to day, month, year.
    for (char ch : rs.shortDateFormat) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos)
            order.push_back(c);
    }
    if (order.size() != 3) order = "dmy";

    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    // Stops at nine digits, the most that surely fit an int; a tenth stays in the text and makes
    // the next step fail.
    auto number = [&](int& v, int& digits) {
        v = 0;
        digits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9) {
            v = v * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        return digits > 0;
    };
    // Moves past the text only when it matches, so a failed attempt can be used to test for an
    // optional part. An empty separator never matches.
    auto literal = [&](std::string_view lit) {
        if (lit.empty() || text.substr(i, lit.size()) != lit) return false;
        i += lit.size();
        return true;
    };

    skipBlanks();
    int parts[3], digits[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            skipBlanks();
            if (!literal(rs.dateSeparator)) return std::nullopt;
            skipBlanks();
        }
        if (!number(parts[k], digits[k])) return std::nullopt;
    }
    int day = 0, month = 0, year = 0, yearDigits = 0;
    for (int k = 0; k < 3; ++k) {
        switch (order[k]) {
            case 'd':
                day = parts[k];
                break;
            case 'm':
                month = parts[k];
                break;
            default:
                year = parts[k];
                yearDigits = digits[k];
        }
    }
    // With 2024 as the current year the window is 1975 to 2074: "74" stays 2074, and "75" gives
    // 2075, then 1975. Years typed with three or more digits are taken as they are.
    if (yearDigits <= 2) {
        // Two-digit years fall within the fifty years either side of the current year.
        int thisYear = DecodeDateTime(Now()).year;
        int century = thisYear / 100 * 100;
        year += century;
        if (year > thisYear + 50)
            year -= 100;
        else if (year <= thisYear - 50)
            year += 100;
    }
    auto date = TryEncodeDate(year, month, day);
    if (!date) return std::nullopt;

    double time = 0;
    skipBlanks();
    if (i < text.size()) {
        int h, n, s = 0, dh, dn, ds;
        if (!number(h, dh) || !literal(":") || !number(n, dn)) return std::nullopt;
        // Seconds may be left out, but a second ":" must be followed by digits.
        if (literal(":") && !number(s, ds)) return std::nullopt;
        auto t = TryEncodeTime(h, n, s);
        if (!t) return std::nullopt;
        time = *t;
        skipBlanks();
        // Anything left after the time refuses the whole text, so that a typing error is not half
        // read.
        if (i < text.size()) return std::nullopt;
    }
    // Same sign rule as in EncodeDateTime, so that DecodeDateTime gives back the time typed for
    // dates before the epoch.
    return *date < 0 ? *date - time : *date + time;
}

std::string DateConversionError(std::string_view text) {
    return "'" + std::string(text) + "' n'est pas une date et heure correcte";
}

// Translates the format letter by letter into the French initials (jour, mois, année), keeping
// their number: "yyyy" becomes "aaaa".
std::string AcceptedDateForms(const RegionalSettings& rs, bool withIsoForm) {
    std::string shortDate;
    for (char c : rs.shortDateFormat) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'd':
                shortDate += 'j';
                break;
            case 'm':
                shortDate += 'm';
                break;
            case 'y':
                shortDate += 'a';
                break;
            case '/':
                shortDate += rs.dateSeparator;
                break;
            default:
                shortDate += c;
        }
    }
    return withIsoForm ? "formes attendues : " + shortDate +
                             " ou aaaa-mm-jj, suivie ou non de hh:mm ou hh:mm:ss"
                       : "forme attendue : " + shortDate + ", suivie ou non de hh:mm ou hh:mm:ss";
}

const Clock& CurrentClock() { return *gClock; }
TDateTime Now() { return gClock->Now(); }
// Truncation toward zero drops the time for negative values too, since their time counts away from
// zero.
TDateTime Today() { return std::trunc(Now()); }

std::optional<TDateTime> LocalDateTimeOf(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    // Widened before the addition, as tm_year may be close to the limit of an int. The range is
    // tested here because EncodeDateTime would turn a year it cannot take into 30 December 1899.
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    if (year < 1 || year > 9999) return std::nullopt;
    return EncodeDateTime(static_cast<int>(year), tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec < 60 ? tm.tm_sec : 59, 0);
}

class ScopedClock::Fixed : public Clock {
public:
    explicit Fixed(TDateTime v) : value(v) {}
    TDateTime Now() const override { return value; }
    TDateTime value;
};

// Remembers the clock in place, so scopes may be nested, provided they end in the reverse order of
// their creation.
ScopedClock::ScopedClock(TDateTime fixed) : clock_(new Fixed(fixed)), previous_(gClock) {
    gClock = clock_;
}
ScopedClock::~ScopedClock() {
    // The pointer is put back before the delete, so that it never refers to a destroyed clock.
    gClock = previous_;
    delete clock_;
}
void ScopedClock::Set(TDateTime value) { clock_->value = value; }

}  // namespace zib
