#include "store/config_json.hpp"

#include <algorithm>

#include "base/json_text.hpp"
#include "base/memory.hpp"
#include "store/connection_json.hpp"
#include "store/json_fields.hpp"
#include "store/quick_json.hpp"

namespace vesk::store {
namespace {

// Reads config.json from the streaming parser's events straight into a Config: no document tree
// is built, each connection is read in place by a ConnectionReader. As with the connections, a
// value of the wrong type is the error unless a syntax error follows, and a repeated member is
// read again over what the earlier one left.
//
// Given a sink, it hands each connection to it once read instead of keeping it; another
// "connections" member after the array, which would be read over the entries the array left,
// makes it stop.
class ConfigReader : public JsonEvents<ConfigReader> {
 public:
  explicit ConfigReader(Config& into, ConnectionSink sink = {})
      : into_(into), sink_(std::move(sink)) {}

  bool Value(const JsonValue& value) {
    const int level = depth_;
    if (value.kind == JsonValue::Kind::kObject || value.kind == JsonValue::Kind::kArray) {
      if (++depth_ > kMaxJsonDepth) {
        error_ = JsonTooDeep();
        return false;
      }
    }
    if (reading_connection_) {
      conn_.Value(value);
      return FinishConnection();
    }
    if (error_) return true;
    if (level == 0) {
      top_is_object_ = value.kind == JsonValue::Kind::kObject;
      if (!top_is_object_ && value.kind != JsonValue::Kind::kNull) {
        error_ = WrongType(value, "config", "object");
      }
    } else if (level == 1 && top_is_object_) {
      return MemberValue(value);
    } else if (level == 2 && in_connections_) {
      model::Connection* target = &scratch_;
      if (sink_) {
        scratch_ = model::Connection();
      } else {
        if (count_ == into_.Connections.size()) into_.Connections.emplace_back();
        target = &into_.Connections[count_];
      }
      conn_.Begin(*target, "connections", count_);
      reading_connection_ = true;
      conn_.Value(value);
      return FinishConnection();
    }
    return true;
  }

  bool Key(std::string& name) {
    if (reading_connection_) return conn_.Key(name);
    if (error_ || depth_ != 1) return true;
    member_.swap(name);
    const std::string key = FoldName(member_);
    field_ = key == "version"       ? Field::kVersion
             : key == "connections" ? Field::kConnections
                                    : Field::kNone;
    return true;
  }

  bool End() {
    --depth_;
    if (reading_connection_) {
      conn_.End();
      return FinishConnection();
    }
    if (depth_ == 1 && in_connections_) {
      in_connections_ = false;
      if (!error_ && !sink_) into_.Connections.resize(count_);
    }
    return true;
  }

  bool SyntaxError(std::string text) {
    error_ = Error(std::move(text));
    return false;
  }

  const std::optional<Error>& Failure() const { return error_; }

 private:
  enum class Field { kNone, kVersion, kConnections };

  // After an event for the connection being read: takes its outcome once it has ended.
  bool FinishConnection() {
    if (!conn_.Done()) return true;
    reading_connection_ = false;
    if (!error_ && conn_.Failure()) error_ = conn_.Failure();
    if (sink_ && !error_) sink_(std::move(scratch_));
    ++count_;
    return true;
  }

  // False to stop reading.
  bool MemberValue(const JsonValue& value) {
    switch (field_) {
      case Field::kNone:
        return true;
      case Field::kVersion:
        if (!ReadInt64(value, into_.Version)) {
          error_ = WrongType(value, member_, "int64");
        }
        return true;
      case Field::kConnections:
        if (sink_ && seen_connections_) return false;
        if (value.kind == JsonValue::Kind::kNull) {
          into_.Connections.clear();
        } else if (value.kind == JsonValue::Kind::kArray) {
          // Elements are read into the entries already there, so that a repeated member merges
          // like objects do; the array's end cuts off what it did not reach.
          seen_connections_ = true;
          in_connections_ = true;
          count_ = 0;
        } else {
          error_ = WrongType(value, member_, "array");
        }
        return true;
    }
    return true;
  }

  Config& into_;
  const ConnectionSink sink_;
  model::Connection scratch_;  // the connection being read, when each goes to the sink
  bool seen_connections_ = false;
  int depth_ = 0;
  bool top_is_object_ = false;
  bool in_connections_ = false;
  bool reading_connection_ = false;
  size_t count_ = 0;
  Field field_ = Field::kNone;
  std::string member_;
  ConnectionReader conn_;
  std::optional<Error> error_;
};

}  // namespace

ConfigEncoder::ConfigEncoder(int64_t version) {
  text_ += "{\n  \"version\": ";
  text_ += std::to_string(version);
  text_ += ",\n  \"connections\": ";
}

void ConfigEncoder::Add(const model::Connection& conn) {
  text_ += empty_ ? "[\n    " : ",\n    ";
  empty_ = false;
  AppendConnectionJson(text_, conn, "    ");
}

void ConfigEncoder::Finish() {
  text_ += empty_ ? "[]\n}" : "\n  ]\n}";
}

std::string EncodeConfig(const Config& cfg) {
  ConfigEncoder encoder(cfg.Version);
  // About the size of a typical connection's text, so that the buffer rarely grows.
  encoder.Text().reserve(64 + cfg.Connections.size() * 320);
  for (const model::Connection& conn : cfg.Connections) encoder.Add(conn);
  encoder.Finish();
  return std::move(encoder.Text());
}

namespace {

// Room for every connection a text of this size can hold at about the size vesk writes one, so
// that the list never grows by doubling (which would hold it twice over at its peak); a text of
// little else but short objects is bounded by its size.
size_t ExpectedConnections(size_t braces, uint64_t size) {
  return static_cast<size_t>(std::min<uint64_t>(braces / 2, size / 128));
}

}  // namespace

Result<Config> DecodeConfig(std::string_view text) {
  // Each written connection holds two objects (its own and "auth"), so the braces tell.
  const size_t expected = ExpectedConnections(
      static_cast<size_t>(std::count(text.begin(), text.end(), '{')), text.size());
  const auto read = [&](const auto& parse) -> std::optional<Result<Config>> {
    Config cfg;
    cfg.Connections.reserve(expected);
    ConfigReader reader(cfg);
    if (!parse(reader)) return std::nullopt;
    if (reader.Failure()) return Fail(*reader.Failure());
    return cfg;
  };
  if (auto quick = read([&](ConfigReader& reader) { return QuickSaxParse(text, reader); })) {
    return std::move(*quick);
  }
  // Whatever the quick reader stops at is read again by the library, whose messages stand. A
  // hand-edited file may hold bytes that are not UTF-8; they read as U+FFFD instead of making
  // every connection unreachable. The parser sees the cleaned bytes as it goes, in one pass.
  return *read([&](ConfigReader& reader) {
    nlohmann::json::sax_parse(Utf8Cleaned::Begin(text), Utf8Cleaned::End(text), &reader);
    return true;
  });
}

struct ConfigPieceReader::State {
  explicit State(ConnectionSink sink) : reader(cfg, std::move(sink)) {}
  Config cfg;
  ConfigReader reader;
  QuickJsonParser<ConfigReader> parser{reader};
  std::string pending;  // the start of a value cut off at the end of a piece
  bool started = false;
  bool stopped = false;
};

ConfigPieceReader::ConfigPieceReader(ConnectionSink sink)
    : keeps_connections_(!sink), state_(std::make_unique<State>(std::move(sink))) {}

ConfigPieceReader::~ConfigPieceReader() = default;

void ConfigPieceReader::Take(std::string_view piece, uint64_t file_size) {
  // A single value longer than this is no file vesk wrote; the library reads it instead.
  constexpr size_t kLongestValue = size_t{1} << 20;
  State& s = *state_;
  if (s.stopped) return;
  if (!s.started) {
    s.started = true;
    // The size alone bounds it: the list's untouched room costs address space, not memory.
    if (keeps_connections_) {
      s.cfg.Connections.reserve(ExpectedConnections(SIZE_MAX, file_size));
      AskForLargePages(s.cfg.Connections.data(),
                       s.cfg.Connections.capacity() * sizeof(model::Connection));
    }
  }
  using Status = QuickJsonParser<ConfigReader>::Status;
  size_t consumed = 0;
  Status status;
  if (s.pending.empty()) {
    status = s.parser.Parse(piece, false, consumed);
    s.pending.assign(piece.substr(consumed));
  } else {
    s.pending.append(piece);
    status = s.parser.Parse(s.pending, false, consumed);
    s.pending.erase(0, consumed);
  }
  if (status == Status::kStopped || s.pending.size() > kLongestValue) {
    s.stopped = true;
    s.cfg = Config();
    s.pending = std::string();
  }
}

std::optional<Result<Config>> ConfigPieceReader::Finish() {
  State& s = *state_;
  if (s.stopped) return std::nullopt;
  size_t consumed = 0;
  if (s.parser.Parse(s.pending, true, consumed) != QuickJsonParser<ConfigReader>::Status::kDone) {
    return std::nullopt;
  }
  if (s.reader.Failure()) return Fail(*s.reader.Failure());
  return std::move(s.cfg);
}

}  // namespace vesk::store
