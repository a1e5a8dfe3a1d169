// config.json may be edited by hand: reading it must never crash, and whatever reads must be
// written back to a text that reads as the same configuration and writes as the same text, the
// text a document tree laid out by WriteJson gives. Read in pieces, it reads the same; read a
// connection at a time, it gives the same connections or the same error.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/json_text.hpp"
#include "store/config_json.hpp"
#include "support/connection_tree.hpp"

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
  // Read a connection at a time, the text gives the same connections: the one with the last
  // connection's ID (an earlier one with that ID must win) and, written out again, the same text.
  const std::string id = cfg && !cfg->Connections.empty() ? cfg->Connections.back().ID : "";
  std::optional<vesk::model::Connection> found;
  ConfigEncoder encoder(1);
  ConfigPieceReader one_at_a_time([&](vesk::model::Connection&& conn) {
    encoder.Add(conn);
    if (!found && conn.ID == id) found = std::move(conn);
  });
  if (auto got = read_in_pieces(one_at_a_time)) {
    Check(got->has_value() == cfg.has_value());
    if (!cfg) {
      Check(got->error().Text() == cfg.error().Text());
    } else {
      Check((*got)->Connections.empty() && (*got)->Version == cfg->Version);
      const int at = cfg->Find(id);
      Check(at < 0 ? !found : found && *found == cfg->Connections[static_cast<size_t>(at)]);
      encoder.Finish();
      Config written = *cfg;
      written.Version = 1;
      Check(encoder.Text() == EncodeConfig(written));
    }
  }
  if (!cfg) {
    Check(!cfg.error().Text().empty());
    return 0;
  }
  const std::string text = EncodeConfig(*cfg);
  nlohmann::ordered_json connections = nlohmann::ordered_json::array();
  for (const auto& conn : cfg->Connections) connections.push_back(vesk::test::ToJson(conn));
  Check(text == vesk::WriteJson({{"version", cfg->Version}, {"connections", connections}}, 2));
  auto again = DecodeConfig(text);
  Check(again.has_value());
  Check(*again == *cfg);
  Check(EncodeConfig(*again) == text);
  return 0;
}
