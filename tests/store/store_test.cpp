/*
 * Exercises a Store against real files in a temporary directory. Sample and kSampleText are the
 * same configuration as a value and as text, and serve as the fixed point for saving and loading.
 * LoadConnection and UpdateConnection, which deal with a single entry, are compared with the
 * whole-file Load and Update. The update tests open several handles on one path and expect changes
 * made through one to survive a save through another. The rest covers damaged files and each step
 * at which a save can fail, including what is left on disk and in memory.
 */
#include "store/store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "store/config_json.hpp"
#include "support/system_failure.hpp"
#include "support/temp_home.hpp"

namespace vesk::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Takes the time of day in UTC. The offset changes how the time is written, not the instant: 23h
// with -(3h + 30min) appears as 19:30:00-03:30.
model::Timestamp At(sys_days day, nanoseconds utc_since_midnight, minutes offset) {
  return {day + utc_since_midnight, offset};
}

// Three connections covering Chinese text, escaped characters, empty and omitted members and
// times with and without a fraction.
Config Sample() {
  model::Connection beijing;
  beijing.ID = "0123456789abcdef01234567";
  beijing.Name = "北京 节点";
  beijing.Group = "生产";
  beijing.Host = "10.0.0.5";
  beijing.Port = 22;
  beijing.Username = "root";
  beijing.Auth = {"password", "", "0123456789abcdef01234567", ""};
  beijing.Note = "<b>&";
  // 01:30:15 UTC at 8h is written as 09:30:15, and the fraction of 123456700ns as .1234567,
  // without its trailing zeros.
  beijing.LastConnectedAt = At(2026y / March / 1, 1h + 30min + 15s + 123456700ns, 8h);

  model::Connection web;
  web.ID = "id2";
  web.Name = "web";
  web.Host = "fe80::1";
  web.Port = 2200;
  web.Username = "admin";
  web.Auth = {"key+password", "~/.ssh/id_ed25519", "id2", "id2:key"};
  web.LastConnectedAt = At(2026y / March / 1, 1h + 30min + 15s, 0min);

  model::Connection odd;
  odd.ID = "id3";
  // The name holds the characters themselves. In the file the quotes, the backslash, the tab and
  // the two line separators become escapes, while the Chinese text stays as it is.
  odd.Name = "\"引号\" \\ \u2028\u2029\t";
  odd.Group = "生产";
  odd.Host = "h";
  odd.Port = 65535;
  odd.Username = "a@b";
  odd.Auth.Type = "ldap";
  odd.Note = "第一行\n第二行";
  odd.LastConnectedAt = At(2025y / December / 31, 23h, -(3h + 30min));
  // The version is 7 so that the tests can see Save change it to 1.
  return Config{7, {beijing, web, odd}};
}

constexpr std::string_view kSampleText = R"({
  "version": 1,
  "connections": [
    {
      "id": "0123456789abcdef01234567",
      "name": "北京 节点",
      "group": "生产",
      "host": "10.0.0.5",
      "port": 22,
      "username": "root",
      "auth": {
        "type": "password",
        "passwordRef": "0123456789abcdef01234567"
      },
      "note": "\u003cb\u003e\u0026",
      "lastConnectedAt": "2026-03-01T09:30:15.1234567+08:00"
    },
    {
      "id": "id2",
      "name": "web",
      "group": "",
      "host": "fe80::1",
      "port": 2200,
      "username": "admin",
      "auth": {
        "type": "key+password",
        "keyPath": "~/.ssh/id_ed25519",
        "passwordRef": "id2",
        "keyPassphraseRef": "id2:key"
      },
      "lastConnectedAt": "2026-03-01T01:30:15Z"
    },
    {
      "id": "id3",
      "name": "\"引号\" \\ \u2028\u2029\t",
      "group": "生产",
      "host": "h",
      "port": 65535,
      "username": "a@b",
      "auth": {
        "type": "ldap"
      },
      "note": "第一行\n第二行",
      "lastConnectedAt": "2025-12-31T19:30:00-03:30"
    }
  ]
})";

// A bastion and a host behind it with every tunnel member set, as the writer lays them out.
constexpr std::string_view kTunnelText = R"({
  "version": 1,
  "connections": [
    {
      "id": "bastion",
      "name": "跳板",
      "group": "",
      "host": "203.0.113.7",
      "port": 22,
      "username": "ops",
      "auth": {
        "type": "agent"
      }
    },
    {
      "id": "db",
      "name": "db",
      "group": "生产",
      "host": "10.0.0.5",
      "port": 22,
      "username": "root",
      "auth": {
        "type": "password",
        "passwordRef": "db"
      },
      "note": "内网",
      "jump": "bastion",
      "forwards": [
        "L 5432:localhost:5432",
        "D [::1]:1080"
      ],
      "forwardOnly": true,
      "agentForward": true,
      "lastConnectedAt": "2026-03-01T01:30:15Z"
    }
  ]
})";

// Members are initialised in the order they are declared, and path_ needs dir_ just as store_
// needs path_, so that order has to stay. GoogleTest builds a new fixture for each test, so no
// test sees another's file, and the .vesk directory doesn't exist until something is written.
class StoreTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = dir_.Path() + "/.vesk/config.json";
  Store store_ = New(path_);
};

TEST_F(StoreTest, SaveWritesTheCanonicalText) {
  Config cfg = Sample();
  ASSERT_TRUE(store_.Save(cfg));
  // Save changes its argument: the version in memory becomes the one written to the file.
  EXPECT_EQ(cfg.Version, 1);
  EXPECT_EQ(ReadFile(path_), kSampleText);
  EXPECT_EQ(store_.Path(), path_);

  // The same path is saved again with fewer entries, which shows that the longer old text is
  // replaced as a whole. An empty list is written as [] on one line.
  cfg.Connections.clear();
  ASSERT_TRUE(store_.Save(cfg));
  EXPECT_EQ(ReadFile(path_), "{\n  \"version\": 1,\n  \"connections\": []\n}");
}

TEST_F(StoreTest, SaveThenLoadGivesTheSameConfig) {
  Config cfg = Sample();
  cfg.Connections[1].Port = -1;
  // The length is needed because the text begins with a NUL, where the constructor without a
  // length would stop and give an empty string.
  cfg.Connections[1].Note = std::string("\0nul", 4);
  ASSERT_TRUE(store_.Save(cfg));
  auto loaded = store_.Load();
  ASSERT_TRUE(loaded) << loaded.error().Text();
  // This can compare whole values, version included, because Save has already set cfg's version to
  // 1.
  EXPECT_EQ(*loaded, cfg);
}

TEST_F(StoreTest, LoadsTheCanonicalText) {
  test::WriteText(path_, std::string(kSampleText));
  Config want = Sample();
  want.Version = 1;
  EXPECT_EQ(store_.Load(), want);
}

// A file without the tunnel members and one with them read and write back byte for byte, and
// another manager's save keeps them.
TEST_F(StoreTest, TunnelMembersAreKeptThroughLoadSaveAndAnotherManagersUpdate) {
  // Loading and saving gives the same bytes because both texts are already in the writer's layout
  // and have version 1.
  for (const std::string_view text : {kSampleText, kTunnelText}) {
    test::WriteText(path_, std::string(text));
    auto cfg = store_.Load();
    ASSERT_TRUE(cfg) << cfg.error().Text();
    ASSERT_TRUE(store_.Save(*cfg));
    EXPECT_EQ(ReadFile(path_), text);
  }
  // The file now holds kTunnelText, the last text of the loop. This copy is taken before the other
  // handle deletes the bastion, so it is out of date when store_ updates with it.
  Config mine = *store_.Load();
  const model::Connection db = mine.Connections[1];
  EXPECT_EQ(db.jump, "bastion");
  EXPECT_EQ(db.forwards, (std::vector<std::string>{"L 5432:localhost:5432", "D [::1]:1080"}));
  EXPECT_TRUE(db.forward_only);
  EXPECT_TRUE(db.agent_forward);
  EXPECT_TRUE(mine.Connections[0].jump.empty());

  const Store other = New(path_);
  Config theirs = *other.Load();
  ASSERT_TRUE(other.Update(theirs, [](Config& cfg) { cfg.Delete("bastion"); }));
  ASSERT_TRUE(store_.Update(mine, [](Config& cfg) {
    model::Connection added;
    added.ID = "new";
    cfg.Upsert(added);
  }));
  auto file = store_.Load();
  ASSERT_TRUE(file);
  ASSERT_EQ(file->Connections.size(), 2u);
  // Once the bastion is deleted, db moves to the front and still equals the earlier copy, so its
  // jump goes on naming the deleted connection.
  EXPECT_EQ(file->Connections[0], db);
}

// Loading creates nothing, not even the directory. A missing file counts as version 1, whereas a
// file without a version loads as 0.
TEST_F(StoreTest, MissingFileLoadsAsEmptyVersionOne) {
  EXPECT_EQ(store_.Load(), (Config{1, {}}));
  EXPECT_FALSE(fs::exists(dir_.Path() + "/.vesk"));
}

TEST_F(StoreTest, LoadsLenientlyAboutNamesNullsAndVersion) {
  struct Case {
    std::string text;
    int64_t version;
    size_t connections;
  };
  // A null entry in the list still counts as a connection. Of two connections arrays the later one
  // sets the length, so two entries followed by one leave one.
  for (const Case& c : std::initializer_list<Case>{
           {"{}", 0, 0},
           {"null", 0, 0},
           {R"({"version":7})", 7, 0},
           {R"({"VERSION":2,"Connections":[{"ID":"a"},{}],"other":[1]})", 2, 2},
           {R"({"version":null,"connections":null})", 0, 0},
           {R"({"connections":[null]})", 0, 1},
           {R"({"connections":[{"id":"a"},{"id":"b"}],"connections":[{"id":"c"}]})", 0, 1},
           {" \n{\"version\": 1}\n ", 1, 0},
       }) {
    test::WriteText(path_, c.text);
    auto cfg = store_.Load();
    ASSERT_TRUE(cfg) << c.text << ": " << cfg.error().Text();
    EXPECT_EQ(cfg->Version, c.version) << c.text;
    EXPECT_EQ(cfg->Connections.size(), c.connections) << c.text;
  }
}

TEST_F(StoreTest, BadFilesFailToLoadAndStayUntouched) {
  struct Case {
    std::string text, error;  // the error after "解析配置失败(PATH): "; "…" ends a prefix
  };
  // The columns are those where the parser gives up: in {"version":1} x the stray x is the 15th
  // character. An integer too large for 64 bits is reported in floating-point form, so
  // 99999999999999999999 appears as 1e+20.
  for (const Case& c : std::initializer_list<Case>{
           {"", "第 1 行第 1 列: …"},
           {"not json", "第 1 行第 2 列: …"},
           {R"({"version":1} x)", "第 1 行第 15 列: …"},
           {"{\"version\":1,}", "第 1 行第 14 列: …"},
           {"[]", "config 应为对象,而不是数组"},
           {R"({"version":"1"})", "version 应为整数,而不是字符串"},
           {R"({"Version":1.5})", "Version 应为整数,而不是数字 1.5"},
           {R"({"connections":{}})", "connections 应为数组,而不是对象"},
           {R"({"connections":[5]})", "connections[0] 应为对象,而不是数字 5"},
           {R"({"connections":[{},{"port":22.5}]})",
            "connections[1].port 应为整数,而不是数字 22.5"},
           {R"({"connections":[{"port":99999999999999999999}]})",
            "connections[0].port 应为整数,而不是数字 1e+20"},
           {R"({"connections":[{"port":-9223372036854775809}]})",
            "connections[0].port 应为整数,而不是数字 -9.223372036854776e+18"},
       }) {
    test::WriteText(path_, c.text);
    auto cfg = store_.Load();
    ASSERT_FALSE(cfg) << c.text;
    const std::string want = "解析配置失败(" + path_ + "): " + c.error;
    if (want.ends_with("…")) {
      // The marker takes up several bytes, so its length is measured instead of cutting off a
      // single char.
      const std::string prefix = want.substr(0, want.size() - std::string("…").size());
      EXPECT_TRUE(cfg.error().Text().starts_with(prefix)) << cfg.error().Text();
    } else {
      EXPECT_EQ(cfg.error().Text(), want);
    }
    EXPECT_EQ(ReadFile(path_), c.text);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
  }
}

// Finding one connection keeps only that one, yet must answer exactly as loading everything and
// searching would: the same connection, the same errors from any other connection.
TEST_F(StoreTest, LoadConnectionAgreesWithLoadAndFind) {
  const std::string sample(kSampleText);
  // The texts include cases where an early match must not settle the answer. With "a" in entry 0
  // and a second connections array starting with "b", entry 0 ends up as "b" and "a" is gone. With
  // a wrong port in "b", looking for "a" has to fail too.
  for (const std::string& text : std::initializer_list<std::string>{
           sample,
           R"({"connections":[{"id":"a","name":"first"},{"id":"b"},{"id":"a","name":"second"}]})",
           R"({"connections":[{"id":"a","port":22},{"id":"b","port":"x"}]})",
           R"({"connections":[{"id":"a"},{"id":"b"}],"connections":[{"id":"b","name":"n"}]})",
           R"({"connections":null,"connections":[{"id":"b"}]})",
           R"({"connections":[{"id":"a"}],"connections":null})",
           R"({"connections":[null,{"ID":"b","Name":"upper"},5]})",
           R"({"connections":[{"id":"a","name":"x","name":"y","port":1.5e1}]})",
           "{\"connections\":[{\"id\":\"b\",\"note\":\"bad\xff\"}]}",
           R"({"connections":[{"id":"a"}]} trailing)",
           "[]",
       }) {
    test::WriteText(path_, text);
    const Result<Config> all = New(path_).Load();
    for (const std::string id : {"a", "b", "id3", "0123456789abcdef01234567", "missing"}) {
      const auto one = New(path_).LoadConnection(id);
      // When the whole file fails to load, each id gets that same error, including one that isn't
      // in the file.
      if (!all) {
        ASSERT_FALSE(one) << text;
        EXPECT_EQ(one.error().Text(), all.error().Text()) << text;
        continue;
      }
      // The outer result says whether the file could be read, the inner value whether the id was
      // found. An unknown id is therefore a success without a connection.
      ASSERT_TRUE(one) << text << ": " << one.error().Text();
      const int at = all->Find(id);
      if (at < 0) {
        EXPECT_FALSE(*one) << text << " " << id;
      } else {
        ASSERT_TRUE(*one) << text << " " << id;
        EXPECT_EQ(**one, all->Connections[static_cast<size_t>(at)]) << text << " " << id;
      }
    }
  }
  // With no file there is nothing to find, which is also a success and not a read error.
  fs::remove(path_);
  const auto none = store_.LoadConnection("a");
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_FALSE(*none);
}

// Rewriting the file a connection at a time must leave exactly the bytes a whole load, change
// and save leave, fail as they fail, and touch nothing when there is nothing to change.
TEST_F(StoreTest, UpdateConnectionWritesWhatUpdateWrites) {
  Config many;
  for (int i = 0; i < 3000; ++i) {
    many.Connections.push_back(Sample().Connections[static_cast<size_t>(i % 3)]);
    // The entries repeat the three samples, so each gets its own id from m0 to m2999. Looking for
    // m1500 then puts the change in the middle of the file.
    many.Connections.back().ID = "m" + std::to_string(i);
  }
  const std::string sample(kSampleText);
  const auto at = At(2026y / December / 15, 18h + 30min, 8h);
  const auto change = [&](model::Connection& conn) { conn.LastConnectedAt = at; };
  // The reference result gets a directory of its own, so the two updates share neither the file
  // nor the temporary file beside it.
  const std::string other = dir_.Path() + "/other/config.json";
  for (const std::string& text : std::initializer_list<std::string>{
           sample,
           std::string(kTunnelText),
           EncodeConfig(many),  // far larger than one piece of the rewrite
           R"({"connections":[{"id":"a","name":"first"},{"id":"b"},{"id":"a","name":"second"}]})",
           R"({"version":7,"other":{"x":[1]},"connections":[{"ID":"a","Port":22,"extra":1}]})",
           R"({"connections":[{"id":"a"},{"id":"b"}],"connections":[{"id":"b","name":"n"}]})",
           R"({"connections":[{"id":"a"}],"connections":null})",
           R"({"connections":[{"id":"a","port":22},{"id":"b","port":"x"}]})",
           "{\"connections\":[{\"id\":\"b\",\"note\":\"bad\xff\"},{\"id\":\"a\"}]}",
           R"({"connections":[]})",
       }) {
    for (const std::string id : {"a", "id2", "db", "m1500", "missing"}) {
      // Both files are written anew for each id, since the round before may have changed them.
      test::WriteText(path_, text);
      test::WriteText(other, text);
      Config whole;
      // whole starts empty and has to come back with the file's connections, because the branches
      // below ask it whether the id was there.
      const Result<void> want = New(other).Update(whole, [&](Config& cfg) {
        if (const int i = cfg.Find(id); i >= 0) change(cfg.Connections[static_cast<size_t>(i)]);
      });
      const Result<void> got = New(path_).UpdateConnection(id, change);
      const std::string label = text.substr(0, 60) + " " + id;
      if (!want) {
        ASSERT_FALSE(got) << label;
        // Some messages contain the file's path, and the two calls work on different files.
        // Putting path_ in place of the other path lets the rest of the text be compared exactly.
        std::string want_text = want.error().Text();
        if (const size_t p = want_text.find(other); p != std::string::npos) {
          want_text.replace(p, other.size(), path_);
        }
        EXPECT_EQ(got.error().Text(), want_text) << label;
        EXPECT_EQ(ReadFile(path_), text) << label;
      } else if (whole.Find(id) < 0) {
        ASSERT_TRUE(got) << label << ": " << got.error().Text();
        // The comparison is with the original text and not with the other file, so a one-line file
        // must not even be laid out afresh when the id is missing.
        EXPECT_EQ(ReadFile(path_), text) << label;  // nothing to change: left as it was
      } else {
        ASSERT_TRUE(got) << label << ": " << got.error().Text();
        EXPECT_EQ(ReadFile(path_).value(), ReadFile(other).value()) << label;
      }
      EXPECT_FALSE(fs::exists(path_ + ".tmp")) << label;
    }
  }
  // A missing file or directory is a success that creates nothing.
  fs::remove(path_);
  EXPECT_TRUE(New(path_).UpdateConnection("a", change));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
  const std::string nowhere = dir_.Path() + "/none/config.json";
  EXPECT_TRUE(New(nowhere).UpdateConnection("a", change));
  EXPECT_FALSE(fs::exists(dir_.Path() + "/none"));
}

TEST_F(StoreTest, InvalidUtf8ReadsAsReplacementCharacters) {
  test::WriteText(path_, "{\"connections\":[{\"id\":\"a\",\"note\":\"bad\xff\xE4\xB8\"}]}");
  auto cfg = store_.Load();
  ASSERT_TRUE(cfg) << cfg.error().Text();
  ASSERT_EQ(cfg->Connections.size(), 1u);
  // Each bad byte becomes one replacement character: FF gives one, and the cut sequence E4 B8
  // gives two rather than one for the pair.
  EXPECT_EQ(cfg->Connections[0].Note, "bad\uFFFD\uFFFD\uFFFD");

  // Outside strings such bytes are still a syntax error.
  test::WriteText(path_, "{\"version\":1\xff}");
  auto bad = store_.Load();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("解析配置失败(" + path_ + "): 第 1 行第 "))
      << bad.error().Text();
}

TEST_F(StoreTest, SaveWritesInvalidUtf8AsReplacementCharacters) {
  Config cfg = Sample();
  cfg.Connections[0].Note = "bad\xff<";
  ASSERT_TRUE(store_.Save(cfg));
  EXPECT_NE(ReadFile(path_)->find(R"("note": "bad\ufffd\u003c",)"), std::string::npos);
  auto loaded = store_.Load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Connections[0].Note, "bad\uFFFD<");
}

TEST_F(StoreTest, UnreadableFileIsAReadError) {
  // Makes config.json itself a directory. Reading that fails for root as well, which a file
  // without read permission would not.
  ASSERT_TRUE(MakeDirs(path_));
  auto cfg = store_.Load();
  ASSERT_FALSE(cfg);
  test::ExpectSystemFailure(
      cfg.error().Text(),
      std::string("读取配置失败: ") + test::kReadingADirectoryFails + " " + path_ + ": ",
      std::errc::is_a_directory);
}

// Two handles on one file stand for two vesk processes, each with the copy it loaded.
TEST_F(StoreTest, UpdatesFromTwoHandlesKeepEachOthersChanges) {
  Config seed = Sample();
  ASSERT_TRUE(store_.Save(seed));
  const Store other = New(path_);
  // Both copies are loaded before either handle writes, so the second update starts from a copy
  // that lacks the first one's change.
  Config mine = *store_.Load();
  Config theirs = *other.Load();
  const auto ids = [](const Config& cfg) {
    std::vector<std::string> out;
    for (const auto& c : cfg.Connections) out.push_back(c.ID);
    return out;
  };
  const auto upsert = [](std::string id) {
    // The id is captured by value because the returned function outlives the parameter.
    return [id](Config& cfg) {
      model::Connection c;
      c.ID = id;
      cfg.Upsert(c);
    };
  };

  ASSERT_TRUE(store_.Update(mine, upsert("new1")));
  ASSERT_TRUE(other.Update(theirs, upsert("new2")));
  // new1 comes before new2 because the second update applies its change to what the first one
  // saved, not to its own older copy.
  const std::vector<std::string> both = {"0123456789abcdef01234567", "id2", "id3", "new1", "new2"};
  EXPECT_EQ(ids(*store_.Load()), both);
  // The copy passed to Update catches up as well: theirs now contains new1, which was added
  // through the other handle.
  EXPECT_EQ(ids(theirs), both);

  // A delete here, then a new time there: the deleted entry does not come back.
  ASSERT_TRUE(store_.Update(mine, [](Config& cfg) { cfg.Delete("new2"); }));
  const model::Timestamp at = At(2026y / May / 1, 8h, 0min);
  ASSERT_TRUE(other.Update(theirs, [&](Config& cfg) {
    // The position is looked up inside the callback, as the update may have replaced the list with
    // the file's. Find would give -1 for a missing id, so id3 has to be in the file here.
    cfg.Connections[static_cast<size_t>(cfg.Find("id3"))].LastConnectedAt = at;
  }));
  auto file = store_.Load();
  ASSERT_TRUE(file);
  // Leaves out the last id, new2, which the first handle has just deleted.
  EXPECT_EQ(ids(*file), (std::vector<std::string>{both.begin(), both.end() - 1}));
  EXPECT_EQ(file->Connections[2].LastConnectedAt, at);
  EXPECT_EQ(*file, theirs);
}

// Handles updating at the same moment stand for managers saving at once: each change lands.
TEST_F(StoreTest, SimultaneousUpdatesLoseNothing) {
  // The ids combine writer and round, such as "2-17", and don't repeat, so no Upsert replaces an
  // entry. A lost update therefore shows as fewer than 4 * 25 = 100 connections.
  constexpr int kWriters = 4;
  constexpr int kChangesEach = 25;
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop goes on changing it while the threads run. What is
    // captured by reference lives until after the join.
    writers.emplace_back([&, w] {
      const Store mine = New(path_);
      Config cfg = *mine.Load();
      for (int i = 0; i < kChangesEach; ++i) {
        const auto saved = mine.Update(cfg, [&](Config& c) {
          model::Connection conn;
          conn.ID = std::to_string(w) + "-" + std::to_string(i);
          c.Upsert(conn);
        });
        if (!saved) {
          ++failures;
          ADD_FAILURE() << saved.error().Text();
        }
      }
    });
  }
  // The file and the failure count are final once all writers have been joined.
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  const auto file = store_.Load();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Connections.size(), size_t{kWriters * kChangesEach});
}

TEST_F(StoreTest, UpdateOfAnUnchangedFileKeepsTheCopyInMemory) {
  Config cfg = Sample();
  ASSERT_TRUE(store_.Save(cfg));
  // Not saved, yet not lost: nobody else wrote the file, so the copy in memory is the base.
  cfg.Connections.pop_back();
  ASSERT_TRUE(store_.Update(cfg, [](Config& c) { c.Delete("id2"); }));
  // Sample has three entries: pop_back takes id3 and the update id2, which leaves one. Had the
  // file been read again as the base, id3 would have come back and there would be two.
  EXPECT_EQ(store_.Load()->Connections.size(), 1u);
}

TEST_F(StoreTest, UpdateOverAFileThatNoLongerReadsWritesNothing) {
  Config cfg = Sample();
  ASSERT_TRUE(store_.Save(cfg));
  test::WriteText(path_, "{broken");
  auto updated = store_.Update(cfg, [](Config& c) { c.Delete("id2"); });
  ASSERT_FALSE(updated);
  EXPECT_TRUE(updated.error().Text().starts_with("解析配置失败(" + path_ + "): 第 1 行第 "))
      << updated.error().Text();
  EXPECT_EQ(ReadFile(path_), "{broken");
  // The change stays in memory although the update fails: cfg goes from three connections to two
  // while the broken file is left alone. A caller can't take an error to mean that its copy is as
  // before.
  EXPECT_EQ(cfg.Connections.size(), 2u);
}

// A save makes the directory, writes a .tmp file and renames it over the target. Each path here
// blocks one of these steps, so the error text shows which step was reached.
TEST(StoreSave, EachFailingStepHasItsOwnText) {
  test::TempDir dir;
  test::WriteText(dir.Path() + "/file", "x");
  // "file" is a regular file, so no directory can be made below it.
  const std::string in_file = dir.Path() + "/file/sub/config.json";
  const std::string tmp_is_dir = dir.Path() + "/a/config.json";
  // A directory takes the name of the temporary file, so opening that file for writing fails.
  ASSERT_TRUE(MakeDirs(tmp_is_dir + ".tmp"));
  const std::string target_is_dir = dir.Path() + "/b/config.json";
  // The target is itself a directory with a file in it, so the temporary file can be written but
  // not renamed into place.
  test::WriteText(target_is_dir + "/keep", "x");

  struct Case {
    std::string path, context;
    std::errc reason;
  };
  for (const Case& c : std::initializer_list<Case>{
           {in_file,
            "创建配置目录失败: 创建目录 " + dir.Path() + "/file/sub: ", std::errc::not_a_directory},
           {tmp_is_dir, "写入配置失败: 打开 " + tmp_is_dir + ".tmp: ", std::errc::is_a_directory},
           {target_is_dir,
            "替换配置失败: 重命名 " + target_is_dir + ".tmp 为 " + target_is_dir + ": ",
            std::errc::is_a_directory},
       }) {
    Config cfg = Sample();
    auto saved = New(c.path).Save(cfg);
    ASSERT_FALSE(saved) << c.path;
    test::ExpectSystemFailure(saved.error().Text(), c.context, c.reason);
    // The version is set to 1 even when the save fails, whichever step it was.
    EXPECT_EQ(cfg.Version, 1);
  }
  // The new text survives beside the directory that blocked it.
  EXPECT_EQ(ReadFile(target_is_dir + ".tmp"), kSampleText);
  // The failed rename must not have removed or emptied the directory standing at the target.
  EXPECT_EQ(ReadFile(target_is_dir + "/keep"), "x");
}

}  // namespace
}  // namespace vesk::store
