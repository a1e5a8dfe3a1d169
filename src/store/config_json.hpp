#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"

namespace vesk::store {

// The exact text of config.json for the configuration.
std::string EncodeConfig(const Config& cfg);

// Writes that text a connection at a time, so that it can go out in pieces as it is made.
class ConfigEncoder {
 public:
  explicit ConfigEncoder(int64_t version);
  void Add(const model::Connection& conn);
  // After the last connection.
  void Finish();
  // The text made so far; the caller may take it away (and clear it) between connections.
  std::string& Text() { return text_; }

 private:
  std::string text_;
  bool empty_ = true;
};

// Takes each connection as it is read, in place of the list.
using ConnectionSink = std::function<void(model::Connection&& conn)>;

// Parses the text of config.json; the error is the parser's own message.
Result<Config> DecodeConfig(std::string_view text);

// Reads config.json as its pieces arrive, building the connections as it goes, so that the whole
// text is never held at once. It reads the plain JSON vesk writes; for anything else, errors
// included, Finish gives nothing, and the caller decodes the whole text with DecodeConfig.
//
// Given a sink, the connections go to it as they are read, each checked as for the list, and
// Finish's configuration has none: finding or rewriting one costs no memory per connection. The
// sink sees only connections read before any error; Finish still tells of the error.
class ConfigPieceReader {
 public:
  explicit ConfigPieceReader(ConnectionSink sink = {});
  ~ConfigPieceReader();
  ConfigPieceReader(const ConfigPieceReader&) = delete;
  ConfigPieceReader& operator=(const ConfigPieceReader&) = delete;

  // The next piece of the text; `file_size` is the whole file's size as opened.
  void Take(std::string_view piece, uint64_t file_size);
  // After the last piece.
  std::optional<Result<Config>> Finish();

 private:
  struct State;
  bool keeps_connections_;
  std::unique_ptr<State> state_;
};

}  // namespace vesk::store
