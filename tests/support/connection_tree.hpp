#pragma once

#include <nlohmann/json.hpp>

#include "model/connection.hpp"

namespace vesk::test {

// The connection's object in config.json as a document tree: fixed member order, empty or false
// optional members ("note", the tunnel members, "lastConnectedAt", the auth references) left out.
// Laid out by WriteJson, it is the reference the direct writer's text is compared with.
nlohmann::ordered_json ToJson(const model::Connection& conn);

}  // namespace vesk::test
