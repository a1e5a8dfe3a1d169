#pragma once

#include <string>

#include "model/connection.hpp"

namespace vesk::test {

// A saved connection with the fields the screens show; everything else stays empty.
inline model::Connection MakeConnection(std::string id, std::string name, std::string group,
                                        std::string host, int port, std::string user,
                                        std::string auth, std::string note = "") {
  model::Connection c;
  c.ID = std::move(id);
  c.Name = std::move(name);
  c.Group = std::move(group);
  c.Host = std::move(host);
  c.Port = port;
  c.Username = std::move(user);
  c.Auth.Type = std::move(auth);
  c.Note = std::move(note);
  return c;
}

}  // namespace vesk::test
