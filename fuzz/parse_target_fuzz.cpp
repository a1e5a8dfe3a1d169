// Typed targets come straight from the user: parsing must never crash, and what it accepts must
// be a usable destination.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/connection.hpp"
#include "model/target.hpp"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsLowerHex(std::string_view s) {
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace vesk::model;

  if (const auto split = SplitHostPort(text)) {
    // Joining the parts the standard way must split back into the same parts.
    const auto& [host, port] = *split;
    const std::string joined =
        host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
    Check(SplitHostPort(joined) == split);
  }

  auto conn = ParseTarget(text);
  if (!conn) {
    Check(!conn.error().Text().empty());
    return 0;
  }
  Check(!conn->Host.empty());
  Check(conn->Host.front() != '[' && conn->Host.front() != ']');
  Check(conn->Host.back() != '[' && conn->Host.back() != ']');
  Check(conn->Port >= 1 && conn->Port <= 65535);
  Check(!conn->Username.empty());
  Check(!conn->Name.empty() && text.find(conn->Name) != std::string_view::npos);
  Check(conn->ID.size() == 24 && IsLowerHex(conn->ID));
  Check(conn->Auth.Type == kAuthPassword && !conn->LastConnectedAt);
  Check(!conn->Address().empty());
  return 0;
}
