#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.hpp"
#include "model/connection.hpp"

namespace vesk::model {

// The connection's object in the settings file: fixed member order, empty optional members
// ("note", "lastConnectedAt", the auth references) left out.
nlohmann::ordered_json ToJson(const Connection& conn);

// Reads a connection object into `into`: members present overwrite fields, others keep their
// value (so a repeated member merges, as it always has). `where` names the object in errors.
Result<void> ReadConnection(const nlohmann::ordered_json& value, std::string_view where,
                            Connection& into);

}  // namespace vesk::model
