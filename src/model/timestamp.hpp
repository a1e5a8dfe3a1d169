#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::model {

// A point in time together with the UTC offset it was observed or written in, so that a time
// read from a file is shown and written back in the offset it had.
struct Timestamp {
  std::chrono::sys_time<std::chrono::nanoseconds> utc{};
  std::chrono::seconds offset{0};

  bool operator==(const Timestamp&) const = default;
};

// The local clock's current time with the local offset.
Timestamp Now();

// RFC 3339: "2026-03-01T09:30:15.1234567+08:00"; "Z" for a zero offset; the fraction only when
// non-zero, without trailing zeros.
std::string FormatRFC3339(const Timestamp& t);

// Any RFC 3339 date-time, fraction or not, any offset ("Z" and "z" included), in the years 1678
// to 2261 that `utc` can hold.
Result<Timestamp> ParseRFC3339(std::string_view text);

// "01-02 15:04": month-day hour:minute in the timestamp's own offset.
std::string FormatShort(const Timestamp& t);

}  // namespace vesk::model
