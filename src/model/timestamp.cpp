/*
 * Converts between RFC 3339 text and a UTC moment paired with its offset. Formatting adds the
 * offset to get local time, which Split breaks into date and time of day; parsing goes the other
 * way and subtracts it. The parser moves one shared position through the text with Digits and
 * Expect, each of which advances it only on success. The clock's own offset comes from
 * LocalOffset.
 */
#include "model/timestamp.hpp"

#include <cstdio>

#include "model/local_offset.hpp"

namespace vesk::model {
namespace {

using namespace std::chrono;

constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

struct LocalParts {
  year_month_day date;
  hh_mm_ss<nanoseconds> time;
};

LocalParts Split(const Timestamp& t) {
  const sys_time<nanoseconds> local = t.utc + t.offset;
  // Flooring rounds towards the past, so the time of day is not negative before 1970 either: one
  // second before the epoch is 23:59:59 on 1969-12-31.
  const sys_days day = floor<days>(local);
  return {year_month_day(day), hh_mm_ss<nanoseconds>(local - day)};
}

// Reads exactly `width` digits at `pos`, advancing it.
bool Digits(std::string_view s, size_t& pos, size_t width, int& out) {
  // A failure leaves `pos` where it was, though `out` may already be overwritten.
  if (pos + width > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < width; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += width;
  return true;
}

// Takes one character if it is among those in `one_of`; "Tt" means either letter, not the
// sequence.
bool Expect(std::string_view s, size_t& pos, std::string_view one_of) {
  if (pos >= s.size() || one_of.find(s[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

}  // namespace

Timestamp Now() {
  const auto now = time_point_cast<nanoseconds>(system_clock::now());
  // The file format has no room for an offset's seconds; no zone in use today has any.
  return {now, floor<minutes>(LocalOffset(floor<seconds>(now)))};
}

std::string FormatRFC3339(const Timestamp& t) {
  const LocalParts p = Split(t);
  char buf[80];
  int n =
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(p.date.year()),
                    unsigned(p.date.month()), unsigned(p.date.day()), int(p.time.hours().count()),
                    int(p.time.minutes().count()), int(p.time.seconds().count()));
  std::string out(buf, static_cast<size_t>(n));
  if (const auto ns = p.time.subseconds().count(); ns != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(ns));
    std::string fraction(buf);
    // 123456700 ns is printed as ".123456700" and cut to ".1234567". The value is not zero here,
    // so a digit remains after the point.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += fraction;
  }
  const auto off = duration_cast<minutes>(t.offset).count();
  if (off == 0) {
    out += 'Z';
  } else {
    // The sign is printed apart from the magnitude, because "-00:30" would lose it in an hour
    // count of zero. An offset of -330 minutes gives "-05:30".
    const long long mag = off < 0 ? -off : off;
    n = std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", off < 0 ? '-' : '+', mag / 60, mag % 60);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Result<Timestamp> ParseRFC3339(std::string_view text) {
  const auto invalid = [&] {
    return Fail(Format("parsing time \"%s\": not an RFC 3339 date-time", text));
  };
  size_t pos = 0;
  int y, mo, d, h, mi, sec;
  // The chain stops at the first mismatch, so the numbers are used below only when all six were
  // read.
  if (!Digits(text, pos, 4, y) || !Expect(text, pos, "-") || !Digits(text, pos, 2, mo) ||
      !Expect(text, pos, "-") || !Digits(text, pos, 2, d) || !Expect(text, pos, "Tt") ||
      !Digits(text, pos, 2, h) || !Expect(text, pos, ":") || !Digits(text, pos, 2, mi) ||
      !Expect(text, pos, ":") || !Digits(text, pos, 2, sec)) {
    return invalid();
  }
  const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
  // Digits limits only the width; this refuses dates such as February 30, and also second 60, so
  // leap seconds are not accepted.
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return invalid();
  // Nanoseconds in 64 bits reach from 1677 to 2262; these years stay inside whatever the offset.
  if (y < kFirstYear || y > kLastYear) {
    return Fail(Format("parsing time \"%s\": year outside %d-%d", text, kFirstYear, kLastYear));
  }

  nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const size_t start = pos;
    long long ns = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      // Digits beyond nanoseconds are dropped, not rounded.
      if (pos - start < 9) ns = ns * 10 + (text[pos] - '0');
    }
    // A point needs at least one digit after it.
    if (pos == start) return invalid();
    // Scales short fractions up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500000000.
    for (size_t digits = pos - start; digits < 9; ++digits) ns *= 10;
    fraction = nanoseconds(ns);
  }

  seconds offset{0};
  if (!Expect(text, pos, "Zz")) {
    // The sign has to be looked at before Expect moves past it.
    const bool negative = pos < text.size() && text[pos] == '-';
    int oh, om;
    if (!Expect(text, pos, "+-") || !Digits(text, pos, 2, oh) || !Expect(text, pos, ":") ||
        !Digits(text, pos, 2, om) || oh > 23 || om > 59) {
      return invalid();
    }
    offset = hours(oh) + minutes(om);
    if (negative) offset = -offset;
  }
  // Anything left after the offset, even a space, makes the text invalid.
  if (pos != text.size()) return invalid();

  // The written clock time is local, so the offset is taken off to get UTC: 09:30 at +08:00 is
  // stored as 01:30.
  const sys_time<nanoseconds> local =
      sys_days(date) + hours(h) + minutes(mi) + seconds(sec) + fraction;
  return Timestamp{local - offset, offset};
}

std::string FormatShort(const Timestamp& t) {
  const LocalParts p = Split(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%02u %02d:%02d", unsigned(p.date.month()),
                unsigned(p.date.day()), int(p.time.hours().count()), int(p.time.minutes().count()));
  return buf;
}

}  // namespace vesk::model
