/*
 * Checks the JSON text helpers: how strings are quoted, how documents are laid out, how invalid
 * UTF-8 is replaced, and how deep a text nests. The quoting rules serve twice, since the
 * cleaned-text test takes its expected values from QuoteJson.
 */
#include "base/json_text.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(QuoteJson, EscapesAsTheFilesRequire) {
  struct Case {
    std::string in, out;
  };
  // Each invalid byte becomes its own replacement character, so the three bytes of an encoded
  // surrogate give three. The characters <, >, & and the line separators U+2028 and U+2029 are
  // escaped, while 0x7F and valid non-ASCII text stay as they are.
  for (const Case& c : std::initializer_list<Case>{
           {"<b>&", R"("\u003cb\u003e\u0026")"},
           {"北京 节点", "\"北京 节点\""},
           {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
           {"a\"b\\c\n\r\t\b\f\x01\x1f", R"("a\"b\\c\n\r\t\b\f\u0001\u001f")"},
           {"bad\xff\xfe!", R"("bad\ufffd\ufffd!")"},
           {"cut\xE4\xB8", R"("cut\ufffd\ufffd")"},
           {"overlong\xC0\xAF", R"("overlong\ufffd\ufffd")"},
           {"surrogate\xED\xA0\x80", R"("surrogate\ufffd\ufffd\ufffd")"},
           {"emoji\xF0\x9F\x98\x80", "\"emoji\xF0\x9F\x98\x80\""},
           {"\x7f", "\"\x7f\""},
       }) {
    EXPECT_EQ(QuoteJson(c.in), c.out) << c.in;
  }
}

TEST(WriteJson, IndentedAndCompactLayouts) {
  nlohmann::ordered_json doc;
  doc["version"] = 1;
  doc["connections"] = nlohmann::ordered_json::array();
  // nlohmann turns a list of pairs that each begin with a string into an object, and the plain
  // list {1, 2} into an array.
  doc["nested"] = {{"a", nlohmann::ordered_json::object()}, {"b", {1, 2}}};
  // Empty containers stay on one line even when indented, and an indent of 0 means no line breaks
  // or spaces at all.
  EXPECT_EQ(WriteJson(doc, 2),
            "{\n  \"version\": 1,\n  \"connections\": [],\n  \"nested\": {\n    \"a\": {},\n"
            "    \"b\": [\n      1,\n      2\n    ]\n  }\n}");
  EXPECT_EQ(WriteJson(doc, 0), R"({"version":1,"connections":[],"nested":{"a":{},"b":[1,2]}})");
  EXPECT_EQ(WriteJson(nlohmann::ordered_json::object(), 0), "{}");
}

// The cleaned bytes are those of the text the writer's escapes read back to.
TEST(Utf8Cleaned, ReplacesEachInvalidByteAsTheWriterDoes) {
  for (const std::string text :
       {"", "plain", "北京\xff", "\xff\xfe", "cut\xE4\xB8", "overlong\xC0\xAF!",
        "surrogate\xED\xA0\x80", "emoji\xF0\x9F\x98\x80\xF0\x9F", "\x80x\xBF"}) {
    const std::string cleaned(Utf8Cleaned::Begin(text), Utf8Cleaned::End(text));
    EXPECT_EQ(cleaned, nlohmann::json::parse(QuoteJson(text)).get<std::string>()) << text;
  }
}

TEST(JsonDepthWithin, CountsContainersOutsideStrings) {
  struct Case {
    std::string text;
    bool within_two;
  };
  // The object, array and inner object in {"a":[1,{}]} make three levels. An escaped quote keeps
  // its string open, an escaped backslash does not, and surplus closing brackets must not upset
  // the count for the openers after them.
  for (const Case& c : std::initializer_list<Case>{
           {"{}", true},
           {R"({"a":[1,2],"b":{}})", true},
           {R"({"a":[1,{}]})", false},
           {R"({"a":[[1]]})", false},
           {R"({"a":"[[[{{{"})", true},
           {R"({"a":"\"[[[["})", true},
           {R"({"a":"\\","b":[[[]]]})", false},
           {"]]]][[", true},
       }) {
    EXPECT_EQ(JsonDepthWithin(c.text, 2), c.within_two) << c.text;
  }
}

}  // namespace
}  // namespace vesk
