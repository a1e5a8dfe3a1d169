// config.json may be edited by hand: reading it must never crash, and whatever reads must be
// written back to a text that reads as the same configuration and writes as the same text, the
// text a document tree laid out by WriteJson gives.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_text.hpp"
#include "model/connection_json.hpp"
#include "store/config_json.hpp"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk::store;
  auto cfg = DecodeConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!cfg) {
    Check(!cfg.error().Text().empty());
    return 0;
  }
  const std::string text = EncodeConfig(*cfg);
  nlohmann::ordered_json connections = nlohmann::ordered_json::array();
  for (const auto& conn : cfg->Connections) connections.push_back(vesk::model::ToJson(conn));
  Check(text == vesk::WriteJson({{"version", cfg->Version}, {"connections", connections}}, 2));
  auto again = DecodeConfig(text);
  Check(again.has_value());
  Check(*again == *cfg);
  Check(EncodeConfig(*again) == text);
  return 0;
}
