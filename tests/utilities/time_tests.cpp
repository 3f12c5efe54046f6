/*
 * Checks that UTC timestamps come out as fixed-width text with three millisecond digits and a
 * trailing Z, both for given instants and for the clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <QRegularExpression>

#include "utilities/time.hpp"

namespace {

using namespace std::chrono;

TEST(UtcTime, NowHasFixedWidthShape)
{
    const QString now = tsvo::utc_now();
    static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)"));
    EXPECT_TRUE(shape.match(now).hasMatch()) << now.toStdString();
}

TEST(UtcTime, FormatsExactSecondsAndTruncatesMilliseconds)
{
    const sys_seconds base = sys_days{2026y / March / 1} + 9h + 5min + 7s;
    struct Case {
        system_clock::time_point instant;
        const char* expected;
    };
    // Truncation goes towards the earlier instant, not towards zero: one microsecond before the
    // epoch belongs to 23:59:59.999 of the day before.
    const Case cases[] = {
        {base, "2026-03-01T09:05:07.000Z"},
        {base + 42ms, "2026-03-01T09:05:07.042Z"},
        {base + 999900us, "2026-03-01T09:05:07.999Z"},  // never rounds up into the next second
        {base + 1500us, "2026-03-01T09:05:07.001Z"},
        {sys_days{1999y / December / 31} + 23h + 59min + 59s + 999999us, "1999-12-31T23:59:59.999Z"},
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {system_clock::time_point{} - 1us, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::format_utc(c.instant).toStdString(), c.expected);
    }
}

TEST(UtcTime, NowIsCurrentTime)
{
    const auto before = tsvo::format_utc(floor<milliseconds>(system_clock::now()));
    const auto now = tsvo::utc_now();
    const auto after = tsvo::format_utc(system_clock::now());
    // Zero-padded fields of fixed width make string order the same as time order. Equality is
    // allowed because all three calls may fall within one millisecond.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace
