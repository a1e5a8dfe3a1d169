/*
 * Checks the two-way conversion between timestamps, held as a UTC instant plus an offset in
 * minutes, and their text forms. Each long-format case is also parsed back, so one table serves
 * both directions; a second table covers accepted spellings that the formatter does not produce.
 * Rejected input is compared by its whole error text, which separates malformed text from a
 * well-formed date whose year is out of range. The clock test changes the process-wide time zone
 * for one case at a time.
 */
#include "model/timestamp.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "support/env.hpp"

namespace vesk::model {
namespace {

using namespace std::chrono;

// The time of day is in UTC and the offset only affects how it is shown: 1h 30min 15s with an
// offset of 8h reads 09:30:15+08:00.
Timestamp At(sys_days day, nanoseconds since_midnight_utc, minutes offset) {
  return {day + since_midnight_utc, offset};
}

TEST(FormatRFC3339, LocalTimeWithItsOffset) {
  constexpr sys_days kDay = 2026y / March / 1;
  struct Case {
    Timestamp t;
    std::string text;
  };
  // Trailing zeros of the fraction are dropped, so 123456700ns gives .1234567 and a zero fraction
  // loses its point too. The offset can move the date: 01:00 UTC on March 1 at -05:30 is 19:30 on
  // February 28.
  for (const Case& c : std::initializer_list<Case>{
           {At(kDay, 1h + 30min + 15s + 123456700ns, 8h), "2026-03-01T09:30:15.1234567+08:00"},
           {At(kDay, 1h + 30min + 15s, 8h), "2026-03-01T09:30:15+08:00"},
           {At(kDay, 1h + 30min + 15s, 0h), "2026-03-01T01:30:15Z"},
           {At(kDay, 1h + 30min + 15s + 500ms, 0h), "2026-03-01T01:30:15.5Z"},
           {At(kDay, 1ns, 0h), "2026-03-01T00:00:00.000000001Z"},
           {At(kDay, 999999999ns, 0h), "2026-03-01T00:00:00.999999999Z"},
           {At(kDay, 1h, -(5h + 30min)), "2026-02-28T19:30:00-05:30"},
           {At(kDay, 23h, 5h + 45min), "2026-03-02T04:45:00+05:45"},
           {At(kDay, 0ns, -1min), "2026-02-28T23:59:00-00:01"},
       }) {
    EXPECT_EQ(FormatRFC3339(c.t), c.text);
    // Parses the expected text, not the formatter's output, so a formatting failure does not spill
    // over into this check.
    auto back = ParseRFC3339(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.t) << c.text;
  }
}

TEST(ParseRFC3339, AcceptsAnyValidDateTime) {
  constexpr sys_days kDay = 2026y / March / 1;
  struct Case {
    std::string text;
    Timestamp t;
  };
  // Digits after the ninth are dropped without an error. The last two rows sit at the year limits:
  // the written year is 1678 or 2261, while the UTC instant falls in 1677 or 2262.
  for (const Case& c : std::initializer_list<Case>{
           {"2026-03-01T09:30:15+08:00", At(kDay, 1h + 30min + 15s, 8h)},
           {"2026-03-01t01:30:15z", At(kDay, 1h + 30min + 15s, 0h)},
           {"2026-03-01T01:30:15+00:00", At(kDay, 1h + 30min + 15s, 0h)},
           {"2026-03-01T01:30:15-00:00", At(kDay, 1h + 30min + 15s, 0h)},
           {"2026-03-01T01:30:15.10Z", At(kDay, 1h + 30min + 15s + 100ms, 0h)},
           {"2026-03-01T00:00:00.1234567891234Z", At(kDay, 123456789ns, 0h)},
           {"2024-02-29T23:59:59-23:59", At(2024y / March / 1, 23h + 58min + 59s, -(23h + 59min))},
           {"1678-01-01T00:00:00+23:59", At(1677y / December / 31, 1min, 23h + 59min)},
           {"2261-12-31T23:59:59.999999999-23:59",
            At(2262y / January / 1, 23h + 58min + 59s + 999999999ns, -(23h + 59min))},
       }) {
    auto t = ParseRFC3339(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().Text();
    EXPECT_EQ(*t, c.t) << c.text;
  }
}

TEST(ParseRFC3339, RejectsAnythingElse) {
  // Covers both shape and calendar: 2026 is no leap year, so February 29 fails, and second 60 is
  // refused as well.
  for (const char* text : {
           "",
           "2026-03-01",
           "2026-03-01T09:30:15",
           "2026-03-01 09:30:15Z",
           "2026-3-01T09:30:15Z",
           "26-03-01T09:30:15Z",
           "2026-03-01T9:30:15Z",
           "2026-03-01T09:30Z",
           "2026-13-01T00:00:00Z",
           "2026-00-01T00:00:00Z",
           "2026-02-29T00:00:00Z",
           "2026-04-31T00:00:00Z",
           "2026-03-01T24:00:00Z",
           "2026-03-01T00:60:00Z",
           "2026-03-01T00:00:60Z",
           "2026-03-01T00:00:00.Z",
           "2026-03-01T00:00:00,5Z",
           "2026-03-01T00:00:00+0800",
           "2026-03-01T00:00:00+08",
           "2026-03-01T00:00:00+24:00",
           "2026-03-01T00:00:00+08:60",
           "2026-03-01T00:00:00ZZ",
           "2026-03-01T00:00:00Z ",
           " 2026-03-01T00:00:00Z",
           "+2026-03-01T00:00:00Z",
           "2026-03-01T00:00:00UTC",
           "２０２６-03-01T00:00:00Z",
       }) {
    auto t = ParseRFC3339(text);
    ASSERT_FALSE(t) << text;
    // The message is the same whatever the defect, and it quotes the input unchanged.
    EXPECT_EQ(t.error().Text(),
              std::string("parsing time \"") + text + "\": not an RFC 3339 date-time");
  }
}

TEST(ParseRFC3339, RejectsYearsItCannotHold) {
  // The limit applies to the year as written, not to the instant: 1677-12-31T23:59:59-23:59 is
  // 23:58:59 UTC on 1678-01-01, yet it is refused.
  for (const char* text :
       {"0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "1677-12-31T23:59:59-23:59",
        "2262-01-01T00:00:00+23:59", "9999-12-31T23:59:59Z"}) {
    auto t = ParseRFC3339(text);
    ASSERT_FALSE(t) << text;
    EXPECT_EQ(t.error().Text(),
              std::string("parsing time \"") + text + "\": year outside 1678-2261");
  }
}

TEST(FormatShort, MonthDayHourMinuteInTheStoredOffset) {
  constexpr sys_days kDay = 2026y / March / 1;
  EXPECT_EQ(FormatShort(At(kDay, 1h + 30min + 15s + 999ms, 8h)), "03-01 09:30");
  // 01:04 UTC less two hours is 23:04 on the day before, so the date must be taken after the
  // offset is applied.
  EXPECT_EQ(FormatShort(At(kDay, 1h + 4min, -2h)), "02-28 23:04");
  EXPECT_EQ(FormatShort(At(2026y / December / 31, 23h + 59min, 0h)), "12-31 23:59");
}

// Sets TZ for the lifetime of the object.
class ZoneOverride {
 public:
  // The C library keeps its own copy of the zone, so tzset must follow the change to TZ.
  explicit ZoneOverride(const char* zone) : zone_(std::in_place, "TZ", zone) { tzset(); }
  ~ZoneOverride() {
    // Members are destroyed only after the destructor body, so the override is ended by hand here;
    // otherwise tzset would read the overriding value again.
    zone_.reset();
    tzset();
  }

 private:
  std::optional<test::ScopedEnv> zone_;
};

TEST(Now, CarriesTheLocalOffset) {
  struct Case {
    const char* zone;
    seconds offset;
    const char* suffix;
  };
  // POSIX zone strings count hours west of UTC as positive, hence CST-8 is ahead of UTC and
  // NST+3:30 is behind it.
  for (const Case& c : std::initializer_list<Case>{
           {"UTC0", 0s, "Z"}, {"CST-8", 8h, "+08:00"}, {"NST+3:30", -(3h + 30min), "-03:30"}}) {
    ZoneOverride zone(c.zone);
    const auto before = system_clock::now();
    const Timestamp t = Now();
    const auto after = system_clock::now();
    EXPECT_EQ(t.offset, c.offset) << c.zone;
    EXPECT_LE(before, t.utc);
    EXPECT_GE(after, t.utc);
    const std::string text = FormatRFC3339(t);
    EXPECT_TRUE(text.ends_with(c.suffix)) << text;
    EXPECT_EQ(ParseRFC3339(text), t) << text;
  }
}

}  // namespace
}  // namespace vesk::model
