#include "store/quick_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vesk::store {
namespace {

// Writes down every call a streaming parser makes, so that two parsers can be compared.
struct Recorder {
  std::vector<std::string> events;
  bool failed = false;

  bool Add(std::string event) {
    events.push_back(std::move(event));
    return true;
  }
  bool null() { return Add("null"); }
  bool boolean(bool v) { return Add(v ? "true" : "false"); }
  bool number_integer(int64_t v) { return Add("int " + std::to_string(v)); }
  bool number_unsigned(uint64_t v) { return Add("unsigned " + std::to_string(v)); }
  bool number_float(double v, const std::string&) { return Add("float " + std::to_string(v)); }
  bool string(std::string& v) { return Add("string " + v); }
  bool binary(nlohmann::json::binary_t&) { return Add("binary"); }
  bool start_object(size_t n) { return Add("{ " + std::to_string(n)); }
  bool end_object() { return Add("}"); }
  bool start_array(size_t n) { return Add("[ " + std::to_string(n)); }
  bool end_array() { return Add("]"); }
  bool key(std::string& v) { return Add("key " + v); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
    failed = true;
    return false;
  }
};

std::vector<std::string> LibraryEvents(std::string_view text) {
  Recorder rec;
  const bool ok = nlohmann::json::sax_parse(text, &rec);
  EXPECT_TRUE(ok && !rec.failed) << "the library rejects: " << text;
  return rec.events;
}

// What the quick reader takes must reach the handler exactly as the library's parser gives it.
TEST(QuickSaxParse, ReadsPlainJsonAsTheLibraryDoes) {
  const std::vector<std::string> texts = {
      "{}",
      " [ ] ",
      "null",
      "\t\r\n{\"version\": 1, \"connections\": []}\n",
      R"({"a": [1, -2, 0, -0, 9223372036854775807, -9223372036854775808, true, false, null]})",
      "[18446744073709551615, 10000000000000000000, -1000000000000000000]",
      R"({"s": "plain", "e": "\" \\ \/ \b \f \n \r \t", "u": "\u0041\u00e9\u4e2d\u2028"})",
      R"({"pair": "\ud83d\ude00", "upper": "\uD83D\uDE00", "nul": "a\u0000b"})",
      "{\"中文\": \"北京 节点 😀\", \"del\": \"\x7f\"}",
      R"([[[{"x": [{}, [], {"y": {"z": []}}]}]]])",
      R"({"dup": 1, "dup": "two", "DUP": {"k": null}})",
  };
  for (const std::string& text : texts) {
    Recorder rec;
    EXPECT_TRUE(QuickSaxParse(text, rec)) << text;
    EXPECT_EQ(rec.events, LibraryEvents(text)) << text;
  }
}

// Everything else is left to the library: errors, so that its messages stand, and the forms the
// quick reader does not read itself. Each must stop it, never be read differently.
TEST(QuickSaxParse, StopsAtWhatItLeavesToTheLibrary) {
  const std::vector<std::string> texts = {
      "",
      "   ",
      "{",
      "{\"a\": 1",
      "{\"a\" 1}",
      "{\"a\": 1,}",
      "[1,]",
      "[1 2]",
      "{1: 2}",
      "[1]]",
      "[1] x",
      "{} {}",
      "tru",
      "nul",
      "[01]",
      "[-]",
      "[1.5]",
      "[1e3]",
      "[2E-1]",
      "[18446744073709551616]",
      "[-9223372036854775809]",
      "[\"cut",
      "[\"bad \\x escape\"]",
      "[\"\\u12\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"tab\there\"]",
      "[\"bad \xff byte\"]",
      "[\"cut \xe4\xb8\"]",
      "[\"overlong \xc0\xaf\"]",
      "[\"surrogate \xed\xa0\x80\"]",
      "\xef\xbb\xbf{}",
      "// comment\n{}",
  };
  for (const std::string& text : texts) {
    Recorder rec;
    EXPECT_FALSE(QuickSaxParse(text, rec)) << text;
  }
}

// A handler that says stop is obeyed at once.
TEST(QuickSaxParse, StopsWhenTheHandlerDoes) {
  struct StopAtKey : Recorder {
    bool key(std::string&) { return false; }
  } rec;
  EXPECT_FALSE(QuickSaxParse(R"({"a": 1})", rec));
  EXPECT_EQ(rec.events, std::vector<std::string>{"{ 18446744073709551615"});
}

}  // namespace
}  // namespace vesk::store
