#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"

namespace vesk::store {

// The exact text of config.json for the configuration.
std::string EncodeConfig(const Config& cfg);

// Parses the text of config.json; the error is the parser's own message.
Result<Config> DecodeConfig(std::string_view text);

// Reads config.json as its pieces arrive, building the connections as it goes, so that the whole
// text is never held at once. It reads the plain JSON vesk writes; for anything else, errors
// included, Finish gives nothing, and the caller decodes the whole text with DecodeConfig.
//
// Given an ID, Finish's configuration holds only the first connection with that ID, if any: the
// others are read and checked, then dropped, so that finding one costs no memory per connection.
class ConfigPieceReader {
 public:
  explicit ConfigPieceReader(std::optional<std::string_view> only_id = {});
  ~ConfigPieceReader();
  ConfigPieceReader(const ConfigPieceReader&) = delete;
  ConfigPieceReader& operator=(const ConfigPieceReader&) = delete;

  // The next piece of the text; `file_size` is the whole file's size as opened.
  void Take(std::string_view piece, uint64_t file_size);
  // After the last piece.
  std::optional<Result<Config>> Finish();

 private:
  struct State;
  bool only_id_;
  std::unique_ptr<State> state_;
};

}  // namespace vesk::store
