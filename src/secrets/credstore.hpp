#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error.hpp"

// The three operations keyringBackend needs of the system's credential store. An entry is
// addressed by a service name and a reference. A missing entry is reported as ErrSecretNotFound
// (kind SecretNotFound) and every other failure with another kind, because the back end's
// migration logic turns on that difference.
namespace vesk::secrets::credstore {

// When set, a call gives up (and fails) once the time has passed instead of waiting on a slow
// or prompting service; the probe uses this to answer quickly.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Refuses a secret over 2560 bytes or a service name of 512 bytes or more with
// "data passed to Set was too big" without calling the system; replaces an existing entry.
Result<void> WriteEntry(const std::string& service, const std::string& ref,
                        const std::string& secret, Deadline deadline = {});
Result<std::string> ReadEntry(const std::string& service, const std::string& ref,
                              Deadline deadline = {});
// Reads the entry first, so a missing one is reported as such before anything is deleted.
Result<void> DeleteEntry(const std::string& service, const std::string& ref,
                         Deadline deadline = {});

// Whether the credential store is running now; never starts a service or a bus to find out.
bool Reachable(Deadline deadline);

}  // namespace vesk::secrets::credstore
