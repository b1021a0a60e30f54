/*
 * Checks dates held as a number of days, with the time of day as the fraction: encoding and
 * decoding, display and parsing under regional settings, and RFC 3339 output with its time zone
 * offset. Most cases pass the French settings explicitly, so they do not depend on the machine's
 * locale. Tests whose result depends on the current date or on the zone fix it with a scoped
 * object, which must stay alive while the checked calls run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TimeZone.h"
#include "core/time/DateTime.h"

using namespace zib;

namespace {
const RegionalSettings kFr = RegionalSettings::French();
}

// Day 0 is 30 December 1899, so 1 January 1900 is day 2, the lowest date of the range. The
// highest, 31 December 2999, is a whole number too: it stands for midnight at the start of that
// day.
TEST(DateTime, DayCountOrigin) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), kDateMin);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
    EXPECT_EQ(DateMaxValue(), EncodeDate(2999, 12, 31));
    EXPECT_EQ(DateMaxValue() + 1, EncodeDate(3000, 1, 1));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29));  // not a leap year
    EXPECT_FALSE(TryEncodeDate(2023, 13, 1));
    EXPECT_FALSE(TryEncodeDate(2023, 4, 31));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0));
}

TEST(DateTime, EncodeDecodeRoundTrip) {
    // The first and last values are the two ends of the range, 1 January 1900 and 31 December
    // 2999; 36585 is 29 February 2000.
    for (double day : {2.0, 35000.0, 36585.0, 401768.0}) {
        for (auto [h, m, s] : {std::tuple{0, 0, 0}, {14, 0, 0}, {23, 59, 59}, {9, 5, 7}}) {
            TDateTime v = day + *TryEncodeTime(h, m, s);
            CalendarDateTime c = DecodeDateTime(v);
            // A time such as 9:05:07 has no exact binary fraction, so a decoder that merely
            // truncated could land on the second before. The comparison is exact: encoding the
            // decoded fields must give back the very same number.
            EXPECT_EQ(EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), v);
            EXPECT_EQ(c.hour, h);
            EXPECT_EQ(c.minute, m);
            EXPECT_EQ(c.second, s);
        }
    }
}

TEST(DateTime, FormatsOfTheFrenchReference) {
    TDateTime midnight = EncodeDate(1997, 11, 5);
    TDateTime afternoon = EncodeDateTime(1997, 12, 10, 14, 0, 0);
    EXPECT_EQ(FormatShortDate(midnight, kFr), "05/11/1997");
    EXPECT_EQ(DateTimeToStr(midnight, kFr), "05/11/1997");
    EXPECT_EQ(DateTimeToStr(afternoon, kFr), "10/12/1997 14:00:00");
    EXPECT_EQ(FormatLongTime(EncodeDateTime(2001, 1, 2, 9, 5, 7), kFr), "09:05:07");
    EXPECT_EQ(FormatPageDate(afternoon, kFr), "10/12/1997");
}

// The choice rests on the displayed fields, not on the fraction being zero. The row with 999
// milliseconds also shows that they are cut: rounding would give 00:00:01 and make the time
// appear.
TEST(DateTime, TimeShownOnlyWhenHoursMinutesOrSecondsAreSet) {
    // Milliseconds are not shown, so a time of 00:00:00.xxx shows the date alone.
    const struct {
        int hour, minute, second, millisecond;
        const char* shown;
    } cases[] = {
        {0, 0, 0, 0, "05/11/1997"},
        {0, 0, 0, 1, "05/11/1997"},
        {0, 0, 0, 999, "05/11/1997"},
        {0, 0, 1, 0, "05/11/1997 00:00:01"},
        {0, 1, 0, 500, "05/11/1997 00:01:00"},
        {23, 59, 59, 0, "05/11/1997 23:59:59"},
    };
    for (const auto& c : cases) {
        TDateTime v = EncodeDateTime(1997, 11, 5, c.hour, c.minute, c.second, c.millisecond);
        EXPECT_EQ(DateTimeToStr(v, kFr), c.shown) << c.millisecond;
    }
}

TEST(DateTime, FormatsFollowRegionalSettings) {
    // The "/" in the date pattern stands for the regional separator, the third member here, so
    // "m/d/yyyy" with "-" gives "3-5-1997". Single letters leave out the leading zero.
    RegionalSettings us{"m/d/yyyy", "h:nn:ss", "-", "."};
    TDateTime v = EncodeDateTime(1997, 3, 5, 8, 7, 6);
    EXPECT_EQ(FormatShortDate(v, us), "3-5-1997");
    EXPECT_EQ(DateTimeToStr(v, us), "3-5-1997 8:07:06");
    // The page form is always day, month, four-digit year, with the regional separator.
    EXPECT_EQ(FormatPageDate(v, us), "05-03-1997");
    EXPECT_EQ(FormatFixed2(9.0566, us), "9.06");
}

// A negative value that rounds to zero loses its sign: -0.004 gives "0,00", while -136 / 11025 =
// -0.0123 keeps it and gives "-0,01".
TEST(DateTime, FixedTwoDecimals) {
    EXPECT_EQ(FormatFixed2((100000 - 136) / 11025.0, kFr), "9,06");
    EXPECT_EQ(FormatFixed2((0 - 136) / 11025.0, kFr), "-0,01");
    EXPECT_EQ(FormatFixed2(0.0, kFr), "0,00");
    EXPECT_EQ(FormatFixed2(-0.004, kFr), "0,00");
    EXPECT_EQ(FormatFixed2(12.5, kFr), "12,50");
    // 1234.005 has no exact binary form, so its last decimal depends on the nearest double; only
    // the whole part and the comma are compared.
    EXPECT_EQ(FormatFixed2(1234.005, kFr).substr(0, 5), "1234,");
    // Every two-figure ending, and whole parts of several lengths, as printf gives them.
    for (int cents : {0, 1, 9, 10, 42, 99, 100, 101, 999, 1005, 123456, 98765432}) {
        char expected[32];
        // The expected text is built from integers, so it carries no rounding of its own: 1005
        // gives 10 and 05, hence "10,05".
        std::snprintf(expected, sizeof expected, "%d,%02d", cents / 100, cents % 100);
        EXPECT_EQ(FormatFixed2(cents / 100.0, kFr), expected) << cents;
    }
}

TEST(DateTime, PaddedFieldsKeepTheirZeros) {
    const RegionalSettings twoDigits{"dd/mm/yy", "hh:nn:ss", "/", ","};
    const struct {
        int year, month, day;
        const char* page;   // FormatPageDate: dd/mm/yyyy
        const char* court;  // FormatShortDate in dd/mm/yy
    } cases[] = {
        {1, 1, 1, "01/01/0001", "01/01/01"},      {99, 2, 9, "09/02/0099", "09/02/99"},
        {999, 12, 31, "31/12/0999", "31/12/99"},  {2005, 10, 10, "10/10/2005", "10/10/05"},
        {9999, 12, 31, "31/12/9999", "31/12/99"},
    };
    for (const auto& c : cases) {
        // Years 1 and 9999 lie outside kDateMin and DateMaxValue(): encoding and display accept
        // them, so those two limits are not applied here.
        const TDateTime d = EncodeDate(c.year, c.month, c.day);
        EXPECT_EQ(FormatPageDate(d, kFr), c.page) << c.year;
        EXPECT_EQ(FormatShortDate(d, twoDigits), c.court) << c.year;
    }
}

// Only whole seconds are used, since the displayed text drops the milliseconds and could not give
// them back.
TEST(DateTime, ParsingRoundTripsWhatIsShown) {
    for (TDateTime v : {EncodeDate(1997, 12, 8), EncodeDateTime(1997, 12, 8, 18, 0, 0),
                        EncodeDateTime(2026, 2, 28, 23, 59, 59), EncodeDate(1900, 1, 1),
                        EncodeDate(2999, 12, 31)}) {
        auto back = StrToDateTime(DateTimeToStr(v, kFr), kFr);
        ASSERT_TRUE(back) << DateTimeToStr(v, kFr);
        EXPECT_EQ(*back, v);
    }
}

// Leading zeros, seconds and the time itself may be missing, and blanks around the text are
// ignored. A missing part counts as zero.
TEST(DateTime, ParsingAcceptedForms) {
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"8/12/1997", EncodeDate(1997, 12, 8)},
        {"  08/12/1997  ", EncodeDate(1997, 12, 8)},
        {"08/12/1997 18:30", EncodeDateTime(1997, 12, 8, 18, 30, 0)},
        {"08/12/1997 7:05:09", EncodeDateTime(1997, 12, 8, 7, 5, 9)},
        {"29/02/2000", EncodeDate(2000, 2, 29)},
    };
    for (const Case& c : cases) {
        auto v = StrToDateTime(c.text, kFr);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
}

TEST(DateTime, TwoDigitYearsFallWithinFiftyYearsOfToday) {
    // The fixed date keeps the expected centuries from shifting as years pass. From 2026, "75"
    // reads as 2075, 49 years ahead, because 1975 is 51 years back; "97" reads as 1997, 29 years
    // back, rather than 2097.
    ScopedClock clock(EncodeDate(2026, 12, 15));
    EXPECT_EQ(*StrToDateTime("08/12/97", kFr), EncodeDate(1997, 12, 8));
    EXPECT_EQ(*StrToDateTime("08/12/26", kFr), EncodeDate(2026, 12, 8));
    EXPECT_EQ(*StrToDateTime("08/12/75", kFr), EncodeDate(2075, 12, 8));
}

// A blank text is an error, not today's date. The separator must be the regional one, the day,
// month and year must all be present, and nothing may follow the time.
TEST(DateTime, TextThatIsNotADateIsRefused) {
    for (const char* bad :
         {"", "   ", "demain", "32/01/2000", "29/02/1900", "12/1997", "08-12-1997",
          "08/12/1997 25:00", "08/12/1997 10h", "08/12/1997 10:00 x", "1/2/3/4"}) {
        EXPECT_FALSE(StrToDateTime(bad, kFr)) << "'" << bad << "'";
    }
    EXPECT_EQ(DateConversionError("demain"), "'demain' n'est pas une date et heure correcte");
    EXPECT_EQ(DateConversionError(""), "'' n'est pas une date et heure correcte");
}

TEST(DateTime, ParsingFollowsTheRegionalOrder) {
    // The pattern gives the order of the fields and the third member the separator actually typed,
    // so the French form is refused under these settings.
    RegionalSettings iso{"yyyy/mm/dd", "hh:nn:ss", "-", ","};
    EXPECT_EQ(*StrToDateTime("1997-12-08 10:00", iso), EncodeDateTime(1997, 12, 8, 10, 0, 0));
    EXPECT_FALSE(StrToDateTime("08/12/1997", iso));
}

TEST(DateTime, ScopedClockReplacesNow) {
    {
        // The inner block matters: the real clock returns when this object is destroyed, which the
        // last check relies on.
        ScopedClock clock(EncodeDateTime(1997, 12, 10, 14, 0, 0));
        EXPECT_EQ(Now(), EncodeDateTime(1997, 12, 10, 14, 0, 0));
        EXPECT_EQ(Today(), EncodeDate(1997, 12, 10));
    }
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, RegionalSettingsFromTheCLocaleAreTheFrenchReference) {
    ::setenv("LC_ALL", "C", 1);
    // LC_ALL outranks LANG and the other LC_ variables, so setting it alone fixes the locale. The
    // neutral "C" locale must give the French forms, not the American ones.
    RegionalSettings rs = RegionalSettings::FromEnvironment();
    ::unsetenv("LC_ALL");
    EXPECT_EQ(rs.shortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(rs.dateSeparator, "/");
    EXPECT_EQ(rs.decimalSeparator, ",");
}

// In these POSIX zone names the sign is reversed: "EST5" is five hours behind UTC and "IST-5:30"
// is ahead of it. The skipped 02:30 of 31 March is read with the winter offset, 01:30 UTC, which
// the clocks show as 03:30 in summer time. For the last case, 12:00:00 less 0:09:21 is 11:50:39
// UTC.
TEST(DateTime, Rfc3339TextsCarryTheLocalOffsetOfTheirMoment) {
    struct Case {
        const char* zone;
        TDateTime local;
        const char* text;
    };
    const Case cases[] = {
        // Winter and summer time, and the days the clocks change (the last Sundays of
        // March and October 2002): before and after the change, the hour that does not
        // exist (written as the clocks show that instant) and the hour that comes twice.
        {zibtest::kParisTime, EncodeDateTime(2002, 1, 15, 9, 5, 7), "2002-01-15T09:05:07+01:00"},
        {zibtest::kParisTime, EncodeDateTime(2002, 6, 3, 14, 22, 5), "2002-06-03T14:22:05+02:00"},
        {zibtest::kParisTime, EncodeDateTime(2002, 3, 31, 1, 59, 59), "2002-03-31T01:59:59+01:00"},
        {zibtest::kParisTime, EncodeDateTime(2002, 3, 31, 2, 30, 0), "2002-03-31T03:30:00+02:00"},
        {zibtest::kParisTime, EncodeDateTime(2002, 3, 31, 12, 0, 0), "2002-03-31T12:00:00+02:00"},
        {zibtest::kParisTime, EncodeDateTime(2002, 10, 27, 1, 0, 0), "2002-10-27T01:00:00+02:00"},
        {zibtest::kParisTime, EncodeDateTime(2002, 10, 27, 23, 0, 0), "2002-10-27T23:00:00+01:00"},
        // West of UTC, half hours, UTC itself; milliseconds dropped, not rounded.
        {"EST5", EncodeDateTime(1997, 12, 8, 18, 0, 0, 999), "1997-12-08T18:00:00-05:00"},
        {"IST-5:30", EncodeDate(1997, 12, 8), "1997-12-08T00:00:00+05:30"},
        {"UTC0", EncodeDateTime(2999, 12, 31, 23, 59, 59), "2999-12-31T23:59:59+00:00"},
        {"UTC0", EncodeDate(1, 1, 1), "0001-01-01T00:00:00+00:00"},
        // An offset with seconds (local mean times) cannot be written: the time in UTC.
        {"LMT-0:09:21", EncodeDateTime(1890, 5, 1, 12, 0, 0), "1890-05-01T11:50:39Z"},
    };
    for (const Case& c : cases) {
        zibtest::ScopedTimeZone zone(c.zone);
        Rfc3339Formatter formatter;
        EXPECT_EQ(formatter.Format(c.local), c.text) << c.zone;
        // Day() takes no argument: it gives the date of the text just formatted, so it must come
        // after Format().
        EXPECT_EQ(formatter.Day(), std::string(c.text).substr(0, 10)) << c.text;
    }
    // One formatter over a list in date order, across a change: each time its own offset.
    zibtest::ScopedTimeZone zone(zibtest::kParisTime);
    // A formatter that kept the offset of its first date would fail from the third one on, which
    // falls after the change.
    Rfc3339Formatter formatter;
    std::vector<std::string> texts;
    for (const TDateTime t :
         {EncodeDateTime(2002, 3, 30, 12, 0, 0), EncodeDateTime(2002, 3, 31, 1, 0, 0),
          EncodeDateTime(2002, 3, 31, 4, 0, 0), EncodeDateTime(2002, 4, 1, 0, 0, 0)})
        texts.emplace_back(formatter.Format(t));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"2002-03-30T12:00:00+01:00", "2002-03-31T01:00:00+01:00",
                                        "2002-03-31T04:00:00+02:00", "2002-04-01T00:00:00+02:00"}));
}
