/*
 * Holds the text form of a Config to three references. EncodeConfig must give the bytes that a
 * JSON tree laid out by WriteJson gives, DecodeConfig must settle repeated members, competing
 * errors and deep nesting in a fixed way, and ConfigPieceReader must agree with DecodeConfig
 * however the text is cut. RandomConnection supplies the entries for the writer and the piece
 * tests, drawing its strings from kTexts. The generators have fixed seeds, so a failing run can be
 * repeated.
 */
#include "store/config_json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "base/json_text.hpp"
#include "support/connection_tree.hpp"

namespace vesk::store {
namespace {

using namespace std::chrono;

// The text the writer produced before it wrote directly: a document tree laid out by WriteJson.
std::string TreeWriterText(const Config& cfg) {
  nlohmann::ordered_json connections = nlohmann::ordered_json::array();
  for (const model::Connection& conn : cfg.Connections) connections.push_back(test::ToJson(conn));
  return WriteJson({{"version", cfg.Version}, {"connections", std::move(connections)}}, 2);
}

// Texts that stress the escapes: markup, quotes, controls, line separators, Chinese, invalid
// UTF-8, empty.
const std::vector<std::string> kTexts = {"",
                                         "web-01",
                                         "北京 节点",
                                         "<b>&amp;</b>",
                                         "\"q\" \\ /",
                                         "a\nb\r\tc\b\f\x01\x1f\x7f",
                                         "\u2028\u2029",
                                         "bad\xff\xfe",
                                         "cut\xE4\xB8",
                                         "😀",
                                         std::string("nul\0byte", 8)};

// Each member takes its draws from rng in turn, so adding, removing or moving one changes all
// connections generated after it for the same seed.
model::Connection RandomConnection(std::mt19937& rng) {
  const auto text = [&] { return kTexts[rng() % kTexts.size()]; };
  model::Connection c;
  c.ID = text();
  c.Name = text();
  c.Group = text();
  c.Host = text();
  // The codec is asked to carry any int64_t, not to judge whether a port is valid, so -1 and both
  // limits belong here.
  const int64_t ports[] = {0, 22, 65535, -1, INT64_MAX, INT64_MIN};
  c.Port = ports[rng() % 6];
  c.Username = text();
  c.Auth = {text(), text(), text(), text()};
  c.Note = text();
  // About half the connections keep the defaults, so the output is compared both with and without
  // the optional tunnel members. The loop adds 0, 1 or 2 forwards.
  if (rng() % 2 == 0) {
    c.jump = text();
    for (size_t n = rng() % 3; n > 0; --n) c.forwards.push_back(text());
    c.forward_only = rng() % 2 == 0;
    c.agent_forward = rng() % 2 == 0;
  }
  if (rng() % 3 != 0) {
    const nanoseconds fraction[] = {0ns, 100ms, 123456789ns, 1ns};
    const minutes offset[] = {0min, 8h, -(3h + 30min), 14h};
    c.LastConnectedAt = model::Timestamp{
        sys_days(2026y / March / 1) + seconds(rng() % 100000000) + fraction[rng() % 4],
        offset[rng() % 4]};
  }
  return c;
}

TEST(EncodeConfig, WritesExactlyTheTreeWritersBytes) {
  std::mt19937 rng(7);
  // Zero covers the empty array. The count doubles as the version, so versions other than 1 have
  // to be written as they are.
  for (size_t count : {0, 1, 2, 50, 500}) {
    Config cfg{static_cast<int64_t>(count), {}};
    for (size_t i = 0; i < count; ++i) cfg.Connections.push_back(RandomConnection(rng));
    const std::string text = EncodeConfig(cfg);
    ASSERT_TRUE(text == TreeWriterText(cfg)) << count;
    // What it reads back as (invalid UTF-8 now U+FFFD) is written alike too.
    auto again = DecodeConfig(text);
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_TRUE(EncodeConfig(*again) == TreeWriterText(*again)) << count;
  }
}

// Repeated objects merge while repeated scalars take the last value: type comes from the first
// auth and keyPath from the second, and port ends as 2. A null leaves the version already read at
// 3.
TEST(DecodeConfig, RepeatedMembersAreReadInTurn) {
  auto cfg = DecodeConfig(R"({"connections":[{"id":"a","auth":{"type":"key"},"port":1,
      "auth":{"keyPath":"p"},"port":2}],"version":3,"version":null})");
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->Version, 3);
  ASSERT_EQ(cfg->Connections.size(), 1u);
  EXPECT_EQ(cfg->Connections[0].Auth, (model::Auth{"key", "p", "", ""}));
  EXPECT_EQ(cfg->Connections[0].Port, 2);

  // A later occurrence merges into the entries the earlier one made, and cuts off the rest.
  cfg = DecodeConfig(R"({"connections":[{"id":"a","name":"n"},{"id":"b"}],
      "connections":[{"id":"c"}]})");
  ASSERT_TRUE(cfg);
  ASSERT_EQ(cfg->Connections.size(), 1u);
  // The second array's only entry is read into entry 0, replacing its id but leaving the name "n"
  // from before. Entry "b" goes because the second array has length 1.
  EXPECT_EQ(cfg->Connections[0].ID, "c");
  EXPECT_EQ(cfg->Connections[0].Name, "n");
}

// The version and the port both have a wrong type before the parser meets the stray x in column
// 45. The type error therefore can't be returned until the rest of the text has proved to be valid
// JSON.
TEST(DecodeConfig, ASyntaxErrorWinsOverAnEarlierWrongType) {
  auto cfg = DecodeConfig(R"({"version":"1","connections":[{"port":"x"}] x)");
  ASSERT_FALSE(cfg);
  EXPECT_TRUE(
      cfg.error().Text().starts_with("第 1 行第 45 列: "))
      << cfg.error().Text();
}

TEST(DecodeConfig, NestingIsLimited) {
  const auto nested = [](int depth) {
    return R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') +
           R"(,"connections":[{"id":"a","extra":{"deep":[[1]]}}]})";
  };
  // The top object counts as one level.
  auto within = DecodeConfig(nested(kMaxJsonDepth - 1));
  ASSERT_TRUE(within) << within.error().Text();
  EXPECT_EQ(within->Connections.size(), 1u);

  // One array more than the passing text is enough to fail. The last text puts its 200 arrays in
  // an unknown member of a connection, so skipped values count towards the limit as well.
  for (const std::string& text :
       {nested(kMaxJsonDepth), nested(60000),
        R"({"connections":[{"x":)" + std::string(200, '[') + std::string(200, ']') + "}]}"}) {
    auto deep = DecodeConfig(text);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().Text(), "JSON 嵌套超过 128 层");
  }
}

// Read piece by piece, a text gives what DecodeConfig gives for it whole, wherever the pieces are
// cut; what only the library reads (numbers with fractions, syntax errors) is left to it.
TEST(ConfigPieceReader, AgreesWithTheWholeTextWhereverItIsCut) {
  std::mt19937 rng(11);
  Config many{1, {}};
  for (int i = 0; i < 20; ++i) many.Connections.push_back(RandomConnection(rng));
  struct Case {
    std::string text;
    bool read_in_pieces;
  };
  const std::vector<Case> cases = {
      {EncodeConfig(many), true},
      {R"({"version":12345,"connections":[{"id":"a","port":2222,"x":[-17,true,null,{"k":"v"}]}]})",
       true},
      {R"({"connections":[{"id":"\u4e2d\ud83d\ude00\"\\","port":"22"}]})", true},
      {R"({"connections":[{"id":"a","weight":1.5}]})", false},
      {R"({"connections":[{"id":"a"}]} x)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto whole = DecodeConfig(c.text);
    // Pieces of one byte split multi-byte characters, escapes and numbers at each possible place,
    // while size + 1 hands over the text in one call. The empty text never reaches Take, so Finish
    // must cope with that too.
    for (size_t size :
         {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, c.text.size() + 1}) {
      ConfigPieceReader reader;
      for (size_t at = 0; at < c.text.size(); at += size) {
        reader.Take(std::string_view(c.text).substr(at, size), c.text.size());
      }
      // Two layers come back: no value means the text is left to the library, while a value holds
      // either the Config or an error. A port of "22" is such an error, found in pieces and worded
      // as DecodeConfig words it.
      const auto got = reader.Finish();
      ASSERT_EQ(got.has_value(), c.read_in_pieces) << c.text << " cut every " << size;
      if (!got) continue;
      ASSERT_EQ(got->has_value(), whole.has_value()) << c.text;
      if (whole) {
        EXPECT_TRUE(**got == *whole) << c.text << " cut every " << size;
      } else {
        EXPECT_EQ(got->error().Text(), whole.error().Text());
      }
    }
  }
}

}  // namespace
}  // namespace vesk::store
