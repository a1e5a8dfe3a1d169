#pragma once

#include <vector>

#include "base/error.hpp"
#include "model/connection.hpp"

namespace vesk::model {

// The most hops a connection may be reached through.
inline constexpr size_t kMaxJumps = 8;

// The saved connections `target` is reached through, following each one's "jump": the first one
// dialled directly first, the one just before the target last; none for a direct connection.
// Fails, naming the connections, on a hop no saved connection has, a loop, or more than
// kMaxJumps hops.
Result<std::vector<Connection>> ResolveJumps(const std::vector<Connection>& saved,
                                             const Connection& target);

}  // namespace vesk::model
