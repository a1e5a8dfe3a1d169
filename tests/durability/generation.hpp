#pragma once

#include <string>

#include "secrets/file_format.hpp"
#include "store/store.hpp"

// What the saver writes in round N, and how a reader tells which round a file is from.
namespace vesk::test::durability {

inline constexpr const char* kMasterPassword = "kill -9 主密码";
inline constexpr int kConnections = 40;
inline constexpr int kFixedSecrets = 20;
inline constexpr const char* kGenerationRef = "generation";

// kConnections connections, every one marked with the generation, with notes long enough that
// a write takes a while.
store::Config ConfigOf(long generation);
// The generation of a configuration the saver wrote; -1 when it is not one of them.
long GenerationOf(const store::Config& cfg);

// The secrets that never change: what the saver puts before its first round.
secrets::SecretTable FixedSecrets();

}  // namespace vesk::test::durability
