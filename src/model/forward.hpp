#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::model {

// One entry of a connection's "forwards", in OpenSSH's syntax after a letter:
// "L [bind:]port:host:hostport", "R [bind:]port:host:hostport" or "D [bind:]port".
struct Forward {
  enum class Kind { kLocal, kRemote, kDynamic };
  Kind kind = Kind::kLocal;
  std::string bind_host;  // empty: not given; "*" also for an empty one written out
  int bind_port = 0;
  std::string host;  // the far end's host, without brackets; empty for a dynamic one
  int host_port = 0;

  bool operator==(const Forward&) const = default;
};

// Reads one entry; a malformed one is a Chinese error quoting it.
Result<Forward> ParseForward(std::string_view entry);

}  // namespace vesk::model
