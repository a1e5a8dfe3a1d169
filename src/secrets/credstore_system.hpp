#pragma once

#include <string>

#include "secrets/credstore.hpp"

// One implementation per platform (credstore_libsecret.cpp, credstore_windows.cpp). The checks
// that do not depend on the platform live in credstore.cpp.
namespace vesk::secrets::credstore::system {

Result<void> Write(const std::string& service, const std::string& ref, const std::string& secret,
                   Deadline deadline);
Result<std::string> Read(const std::string& service, const std::string& ref, Deadline deadline);
// Removes an entry known to exist.
Result<void> Remove(const std::string& service, const std::string& ref, Deadline deadline);
bool Reachable(Deadline deadline);

}  // namespace vesk::secrets::credstore::system
