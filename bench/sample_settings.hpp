#pragma once

#include <string>

#include "store/store.hpp"

namespace vesk::bench {

// `count` connections as a large installation might have them: forty groups, key logins, short
// Chinese notes, and a last-connected time on every third.
inline store::Config SampleSettings(int count) {
  store::Config cfg{1, {}};
  cfg.Connections.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    model::Connection c;
    c.ID = model::NewID();
    c.Name = "web-" + std::to_string(i);
    c.Group = "分组 " + std::to_string(i % 40);
    c.Host = "10.0." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250);
    c.Port = 22;
    c.Username = "deploy";
    c.Auth.Type = "key";
    c.Auth.KeyPath = "~/.ssh/id_ed25519";
    c.Note = "机房 " + std::to_string(i % 7);
    if (i % 3 == 0) c.LastConnectedAt = model::Now();
    cfg.Connections.push_back(std::move(c));
  }
  return cfg;
}

}  // namespace vesk::bench
