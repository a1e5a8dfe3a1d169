#pragma once

#include <string>

#include "model/forward.hpp"

namespace vesk::tunnel {

// What the runner says of a forward once it is set up: "本地转发 127.0.0.1:5432 → db:5432",
// "远程转发 服务器 9000 → localhost:3000", "SOCKS 代理 127.0.0.1:1080".
std::string ForwardText(const model::Forward& forward);

}  // namespace vesk::tunnel
