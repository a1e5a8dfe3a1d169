// config.json may be edited by hand: reading it must never crash, and whatever reads must be
// written back to a text that reads as the same configuration and writes as the same text, the
// text a document tree laid out by WriteJson gives. Read in pieces, it reads the same; read for one
// connection, it gives that connection or the same error.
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
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto cfg = DecodeConfig(input);
  // Read in pieces cut anywhere, the text gives the same, or is left to be read whole.
  const size_t step = size == 0 ? 1 : data[size - 1] % 16 + 1;
  const auto read_in_pieces = [&](ConfigPieceReader& pieces) {
    for (size_t at = 0; at < size; at += step) pieces.Take(input.substr(at, step), size);
    return pieces.Finish();
  };
  ConfigPieceReader pieces;
  if (auto got = read_in_pieces(pieces)) {
    Check(got->has_value() == cfg.has_value());
    Check(cfg ? **got == *cfg : got->error().Text() == cfg.error().Text());
  }
  // The last connection's ID, so that an earlier one with the same ID must win.
  const std::string id = cfg && !cfg->Connections.empty() ? cfg->Connections.back().ID : "";
  ConfigPieceReader one_piece_reader(id);
  if (auto got = read_in_pieces(one_piece_reader)) {
    Check(got->has_value() == cfg.has_value());
    if (!cfg) {
      Check(got->error().Text() == cfg.error().Text());
    } else if (const int at = cfg->Find(id); at < 0) {
      Check((*got)->Connections.empty());
    } else {
      Check((*got)->Connections.size() == 1);
      Check((*got)->Connections[0] == cfg->Connections[static_cast<size_t>(at)]);
    }
    Check(!cfg || (*got)->Version == cfg->Version);
  }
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
