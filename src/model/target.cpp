/*
 * Turns what a user types as a destination into a connection. ParseTarget trims the text, cuts off
 * the user at the last "@", and lets SplitHostPort separate host and port; where that refuses, it
 * falls back to looser rules. ParseDecimal then reads the port, and the connection is filled in
 * only after port and host have passed their checks.
 */
#include "model/target.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/utf8.hpp"
#include "model/connection.hpp"

namespace vesk::model {
namespace {

// An optional sign and one or more decimal digits fitting in 64 bits, nothing else.
std::optional<int64_t> ParseDecimal(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Magnitudes are read unsigned so that the most negative value still fits.
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  // A negative number may be one larger in magnitude: 9223372036854775808 is accepted only with a
  // minus sign.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<int64_t>(magnitude);
  // That one magnitude has no positive int64_t counterpart to negate, so it is mapped directly.
  return magnitude == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> SplitHostPort(std::string_view t) {
  const size_t colon = t.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host;
  size_t open_from = 0;   // no "[" may appear from here on
  size_t close_from = 0;  // no "]" may appear from here on
  if (t.front() == '[') {
    const size_t end = t.find(']');
    // The closing bracket must stand right before the last colon. "[::1]:22" gives "::1" and "22",
    // while "[::1]" has its last colon inside the brackets and is not split.
    if (end == std::string_view::npos || end + 1 != colon) return std::nullopt;
    host = t.substr(1, end - 1);
    open_from = 1;
    close_from = end + 1;
  } else {
    host = t.substr(0, colon);
    // A second colon means a bare IPv6 address such as "::1", where no colon can be taken as the
    // port's.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (t.find('[', open_from) != std::string_view::npos) return std::nullopt;
  if (t.find(']', close_from) != std::string_view::npos) return std::nullopt;
  return std::pair{std::string(host), std::string(t.substr(colon + 1))};
}

Result<Connection> ParseTarget(std::string_view target) {
  const std::string_view s = TrimUnicodeSpace(target);
  if (s.empty()) return Fail("目标不能为空");

  std::string user;
  std::string_view rest = s;
  // The last "@" separates, so "a@b@host" has the user "a@b".
  if (const size_t at = s.rfind('@'); at != std::string_view::npos) {
    user = s.substr(0, at);
    rest = s.substr(at + 1);
  }
  // Also covers "@host", where the user part is present but empty.
  if (user.empty()) user = defaultUsername();

  std::string_view host = rest;
  std::string port_text = "22";
  const auto split = SplitHostPort(rest);
  if (split) {
    host = std::string_view(split->first);
    port_text = split->second;
  } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
    // One colon but stray brackets: "[host:22" gives "[host" and "22", and the bracket is stripped
    // below. Text with no colon or several stays whole as the host, with port 22.
    const size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    port_text = rest.substr(colon + 1);
  }
  // "host:" fails here, since an empty port is not replaced by the default.
  const std::optional<int64_t> port = ParseDecimal(port_text);
  if (!port) return Fail(Format("端口无效: %s", port_text));

  // Strips brackets from both ends, so "[::1]" without a port becomes "::1".
  const size_t first = host.find_first_not_of("[]");
  host = first == std::string_view::npos
             ? std::string_view()
             : host.substr(first, host.find_last_not_of("[]") - first + 1);
  if (host.empty()) return Fail("主机不能为空");
  // The parser accepts signs and large numbers, so "-1" and "70000" are caught only here.
  if (*port < 1 || *port > 65535) return Fail("端口必须是 1-65535 的数字");

  Connection conn;
  conn.ID = NewID();
  conn.Name = s;
  conn.Host = host;
  conn.Port = *port;
  conn.Username = std::move(user);
  conn.Auth.Type = kAuthPassword;
  return conn;
}

}  // namespace vesk::model
