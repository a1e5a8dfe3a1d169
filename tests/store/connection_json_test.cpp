/*
 * Checks the JSON form of one connection in both directions. Writing goes through
 * AppendConnectionJson or the tree from test::ToJson, and fixes the member order and which empty
 * members are left out. Reading goes through Read, which drives a ConnectionReader with the
 * library's streaming parser, and is lenient about case, nulls, repeats and unknown members but
 * strict about types. Errors name the path to the member, starting from the prefix given to Begin.
 */
#include "store/connection_json.hpp"

#include <gtest/gtest.h>

#include "base/json_text.hpp"
#include "support/connection_tree.hpp"

namespace vesk::store {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono;

Result<model::Connection> Read(std::string_view text) {
  model::Connection conn;
  ConnectionReader reader;
  // Begin comes before parsing: it gives the reader the connection to fill and the prefix for its
  // messages, as in "conn.port".
  reader.Begin(conn, "conn");
  ordered_json::sax_parse(text, &reader);
  // The outcome is taken from the reader rather than from sax_parse's result, because the reader
  // holds the text that says which member was wrong.
  if (reader.Failure()) return Fail(*reader.Failure());
  return conn;
}

// An empty name or group is still written, while an empty note, key path or reference and an unset
// time are left out.
TEST(ConnectionJson, WritesMembersInOrderLeavingEmptyOptionalsOut) {
  model::Connection c;
  c.ID = "id1";
  c.Host = "web01";
  c.Port = 22;
  c.Username = "root";
  c.Auth.Type = "password";
  EXPECT_EQ(WriteJson(test::ToJson(c), 0),
            R"({"id":"id1","name":"","group":"","host":"web01","port":22,"username":"root",)"
            R"("auth":{"type":"password"}})");

  c.Name = "n";
  c.Group = "g";
  c.Auth = {"key+password", "~/.ssh/id", "pw", "kp"};
  c.Note = "x";
  // The first part is the instant in UTC and the second the offset used to show it: 01:00 UTC at
  // 8h is written as 09:00:00+08:00.
  c.LastConnectedAt = model::Timestamp{sys_days(2026y / March / 1) + 1h, 8h};
  EXPECT_EQ(
      WriteJson(test::ToJson(c), 0),
      R"({"id":"id1","name":"n","group":"g","host":"web01","port":22,"username":"root",)"
      R"("auth":{"type":"key+password","keyPath":"~/.ssh/id","passwordRef":"pw",)"
      R"("keyPassphraseRef":"kp"},"note":"x","lastConnectedAt":"2026-03-01T09:00:00+08:00"})");
}

TEST(ConnectionJson, TunnelMembersGoBetweenNoteAndLastConnectedAt) {
  model::Connection c;
  c.ID = "db";
  c.Auth.Type = "agent";
  c.Note = "n";
  c.forwards = {"L 1:h:2"};
  c.agent_forward = true;
  c.LastConnectedAt = model::Timestamp{sys_days(2026y / March / 1), 0min};
  std::string out;
  // The last argument indents the lines after the first. With two spaces the members stand at four
  // and the closing brace at two, while the opening brace gets none, so the text can follow
  // whatever is already in out.
  AppendConnectionJson(out, c, "  ");
  EXPECT_EQ(out, R"({
    "id": "db",
    "name": "",
    "group": "",
    "host": "",
    "port": 0,
    "username": "",
    "auth": {
      "type": "agent"
    },
    "note": "n",
    "forwards": [
      "L 1:h:2"
    ],
    "agentForward": true,
    "lastConnectedAt": "2026-03-01T00:00:00Z"
  })");

  // With jump and forwardOnly set as well, all four tunnel members appear, which fixes their order
  // among themselves. Before this, the empty jump and the false flag were left out.
  c.jump = "bastion";
  c.forwards.push_back("D 1080");
  c.forward_only = true;
  EXPECT_EQ(WriteJson(test::ToJson(c), 0),
            R"({"id":"db","name":"","group":"","host":"","port":0,"username":"",)"
            R"("auth":{"type":"agent"},"note":"n","jump":"bastion",)"
            R"("forwards":["L 1:h:2","D 1080"],"forwardOnly":true,"agentForward":true,)"
            R"("lastConnectedAt":"2026-03-01T00:00:00Z"})");
  // The function appends, so the earlier text has to go or Read would be given two documents in a
  // row.
  out.clear();
  AppendConnectionJson(out, c, "");
  auto back = Read(out);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(*back, c);
}

// A repeated forwards array replaces the earlier one instead of adding to it, so ["a","b"]
// followed by ["c"] leaves just "c", and a later null empties the list. A member called forwards
// inside an unknown object is not taken for the connection's own.
TEST(ConnectionJson, ReadsTunnelMembersLenientlyAboutNamesAndNulls) {
  struct Case {
    std::string text;
    std::string jump;
    std::vector<std::string> forwards;
    bool forward_only, agent_forward;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"JUMP":"b","Forwards":["L 1:h:2"],"FORWARDONLY":true,"agentforward":true})",
            "b",
            {"L 1:h:2"},
            true,
            true},
           {R"({"forwards":["a","b"],"forwards":["c"]})", "", {"c"}, false, false},
           {R"({"forwards":["a"],"forwards":null,"jump":null})", "", {}, false, false},
           {R"({"forwards":[],"forwardOnly":true,"forwardOnly":false,"agentForward":null})",
            "",
            {},
            false,
            false},
           {R"({"forwards":["x"],"extra":{"forwards":[1]}})", "", {"x"}, false, false},
       }) {
    auto conn = Read(c.text);
    ASSERT_TRUE(conn) << c.text << ": " << conn.error().Text();
    EXPECT_EQ(conn->jump, c.jump) << c.text;
    EXPECT_EQ(conn->forwards, c.forwards) << c.text;
    EXPECT_EQ(conn->forward_only, c.forward_only) << c.text;
    EXPECT_EQ(conn->agent_forward, c.agent_forward) << c.text;
  }
}

TEST(ConnectionJson, ReadsNamesRegardlessOfCase) {
  auto c = Read(R"({"ID":"a","NAME":"n","Group":"g","hOsT":"h","PORT":2200,"userName":"u",
      "Auth":{"TYPE":"key","KEYPATH":"p","passwordREF":"r","KeyPassPhraseRef":"k"},
      "NOTE":"x","LASTCONNECTEDAT":"2026-03-01T09:00:00+08:00"})");
  ASSERT_TRUE(c) << c.error().Text();
  model::Connection want;
  want.ID = "a";
  want.Name = "n";
  want.Group = "g";
  want.Host = "h";
  want.Port = 2200;
  want.Username = "u";
  want.Auth = {"key", "p", "r", "k"};
  want.Note = "x";
  want.LastConnectedAt = model::Timestamp{sys_days(2026y / March / 1) + 1h, 8h};
  EXPECT_EQ(*c, want);

  // U+017F and U+212A fold onto "s" and "k" like the letters they stand for.
  auto folded = Read(
      "{\"u\xC5\xBF"
      "ername\":\"long-s\",\"auth\":{\"type\":\"x\",\"\xE2\x84\xAA"
      "eyPath\":\"kelvin\"}}");
  // In the text above, each literal is split after its hex escape because the next letter, e, is a
  // hex digit and would be read as part of the escape.
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->Username, "long-s");
  EXPECT_EQ(folded->Auth.KeyPath, "kelvin");
}

TEST(ConnectionJson, MissingUnknownNullAndRepeatedMembers) {
  auto c = Read(R"({"id":"a","extra":{"deep":[1,2]},"port":null,"note":null,"name":"first",
      "Name":"second","lastConnectedAt":null,"auth":{"type":"key"},"AUTH":{"keyPath":"p"}})");
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->ID, "a");
  // Null is accepted where a wrong type would be refused, and leaves the port at its default of 0.
  EXPECT_EQ(c->Port, 0);
  EXPECT_EQ(c->Note, "");
  EXPECT_EQ(c->Name, "second");
  EXPECT_FALSE(c->LastConnectedAt);
  // "auth" and "AUTH" are the same member, and the second object adds to the first instead of
  // replacing it.
  EXPECT_EQ(c->Auth, (model::Auth{"key", "p", "", ""}));

  // For the time, a later null takes back a value already read.
  auto cleared = Read(R"({"lastConnectedAt":"2026-03-01T09:00:00Z","lastconnectedat":null})");
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->LastConnectedAt);
}

// The path keeps the member's spelling from the text, so "Port" is reported as conn.Port, and list
// entries get an index counted from 0. A port of 1e3 is refused although its value is whole,
// because it is written as a floating-point number, and is reported as 1000.0. Null is fine for
// the forwards member itself but not for an entry in it.
TEST(ConnectionJson, WrongTypesAreErrorsNamingTheMember) {
  struct Case {
    std::string text, error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"port":22.5})", "conn.port 应为整数,而不是数字 22.5"},
           {R"({"port":"22"})", "conn.port 应为整数,而不是字符串"},
           {R"({"port":1e3})", "conn.port 应为整数,而不是数字 1000.0"},
           {R"({"Port":9223372036854775808})", "conn.Port 应为整数,而不是数字 9223372036854775808"},
           {R"({"port":true})", "conn.port 应为整数,而不是布尔值"},
           {R"({"name":5})", "conn.name 应为字符串,而不是数字 5"},
           {R"({"host":["h"]})", "conn.host 应为字符串,而不是数组"},
           {R"({"auth":"password"})", "conn.auth 应为对象,而不是字符串"},
           {R"({"auth":{"type":{}}})", "conn.auth.type 应为字符串,而不是对象"},
           {R"({"jump":1})", "conn.jump 应为字符串,而不是数字 1"},
           {R"({"forwards":"L 1:h:2"})", "conn.forwards 应为数组,而不是字符串"},
           {R"({"Forwards":["L 1:h:2",5]})", "conn.Forwards[1] 应为字符串,而不是数字 5"},
           {R"({"forwards":[null]})", "conn.forwards[0] 应为字符串,而不是null"},
           {R"({"forwards":[["x"]]})", "conn.forwards[0] 应为字符串,而不是数组"},
           {R"({"forwardOnly":"true"})", "conn.forwardOnly 应为布尔值,而不是字符串"},
           {R"({"agentForward":1})", "conn.agentForward 应为布尔值,而不是数字 1"},
           {R"({"lastConnectedAt":0})",
            "conn.lastConnectedAt 应为时间(RFC 3339 文本),而不是数字 0"},
           {R"({"lastConnectedAt":"yesterday"})",
            "conn.lastConnectedAt: parsing time \"yesterday\": not an RFC 3339 date-time"},
       }) {
    auto conn = Read(c.text);
    ASSERT_FALSE(conn) << c.text;
    EXPECT_EQ(conn.error().Text(), c.error);
  }
}

// The full int64_t range is accepted. One step above it is covered by the wrong-type cases, one
// step below it and 2^64 by the two lines at the end.
TEST(ConnectionJson, IntegerPortsAtTheLimits) {
  struct Case {
    std::string text;
    int64_t port;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"port":9223372036854775807})", INT64_MAX},
           {R"({"port":-9223372036854775808})", INT64_MIN},
           {R"({"port":-0})", 0},
       }) {
    auto conn = Read(c.text);
    ASSERT_TRUE(conn) << c.text;
    EXPECT_EQ(conn->Port, c.port);
  }
  // Integers that fit no 64-bit type reach the reader as floating-point numbers, so they must be
  // refused, not rounded to the nearest limit.
  EXPECT_FALSE(Read(R"({"port":-9223372036854775809})"));
  EXPECT_FALSE(Read(R"({"port":18446744073709551616})"));
}

}  // namespace
}  // namespace vesk::store
