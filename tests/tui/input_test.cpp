#include "tui/input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "describe.hpp"

namespace vesk::tui {
namespace {

using test::Describe;
using test::DescribeAll;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Case {
  std::string bytes;
  std::vector<std::string> want;
};

// Every sequence decoded in one read, with the tail flushed as when no more bytes come.
std::vector<std::string> DecodeAll(const std::string& bytes) {
  InputDecoder d;
  auto out = d.Feed(bytes);
  for (auto& m : d.Flush()) out.push_back(std::move(m));
  return DescribeAll(out);
}

TEST(InputDecoderTest, KeysHaveTheirPrintableNames) {
  const std::vector<Case> cases = {
      {"\r", {"key:enter"}},
      {"\x1b", {"key:esc"}},
      {"\t", {"key:tab"}},
      {"\x1b[Z", {"key:shift+tab"}},
      {"\x1b[A", {"key:up"}},
      {"\x1b[B", {"key:down"}},
      {"\x1b[C", {"key:right"}},
      {"\x1b[D", {"key:left"}},
      {"\x1bOA", {"key:up"}},
      {"\x1bOD", {"key:left"}},
      {"\x1b[H", {"key:home"}},
      {"\x1b[F", {"key:end"}},
      {"\x1bOH", {"key:home"}},
      {"\x1b[1~", {"key:home"}},
      {"\x1b[4~", {"key:end"}},
      {"\x1b[7~", {"key:home"}},
      {"\x1b[8~", {"key:end"}},
      {"\x1b[5~", {"key:pgup"}},
      {"\x1b[6~", {"key:pgdown"}},
      {"\x1b[3~", {"key:delete"}},
      {"\x1b[2~", {"key:insert"}},
      {"\x7f", {"key:backspace"}},
      {"\x08", {"key:ctrl+h"}},
      {"\x01", {"key:ctrl+a"}},
      {"\x03", {"key:ctrl+c"}},
      {"\x13", {"key:ctrl+s"}},
      {"\x1a", {"key:ctrl+z"}},
      {"\n", {"key:ctrl+j"}},
      {std::string(1, '\0'), {"key:ctrl+@"}},
      {"\x1f", {"key:ctrl+_"}},
      {" ", {"key: "}},
      {"q", {"key:q"}},
      {"Q", {"key:Q"}},
      {"/", {"key:/"}},
      {"中", {"key:中"}},
      {"ab", {"key:a", "key:b"}},
      {"\x1bOP", {"key:f1"}},
      {"\x1b[15~", {"key:f5"}},
      {"\x1b[24~", {"key:f12"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.want) << "bytes: " << c.bytes;
}

TEST(InputDecoderTest, ModifiersAndAlt) {
  const std::vector<Case> cases = {
      {"\x1b[1;5A", {"key:ctrl+up"}},
      {"\x1b[1;2A", {"key:shift+up"}},
      {"\x1b[1;3D", {"key:alt+left"}},
      {"\x1b[1;5C", {"key:ctrl+right"}},
      {"\x1b[1;6B", {"key:ctrl+shift+down"}},
      {"\x1b[1;7D", {"key:alt+ctrl+left"}},
      {"\x1b[3;5~", {"key:ctrl+delete"}},
      {"\x1b[1;5H", {"key:ctrl+home"}},
      {"\x1b\x1b[A", {"key:alt+up"}},
      {"\x1b"
       "b",
       {"key:alt+b"}},
      {"\x1b"
       "f",
       {"key:alt+f"}},
      {"\x1b\x7f", {"key:alt+backspace"}},
      {"\x1b\r", {"key:alt+enter"}},
      {"\x1b中", {"key:alt+中"}},
      {"\x1b\x1b", {"key:alt+esc"}},
      {"\x1b"
       " ",
       {"key:alt+ "}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.want) << "bytes: " << c.bytes;
}

TEST(InputDecoderTest, SgrMouse) {
  const std::vector<Case> cases = {
      {"\x1b[<0;10;5M", {"mouse:press left 9,4"}},
      {"\x1b[<0;10;5m", {"mouse:release left 9,4"}},
      {"\x1b[<2;1;1M", {"mouse:press right 0,0"}},
      {"\x1b[<1;3;4M", {"mouse:press middle 2,3"}},
      {"\x1b[<35;80;24M", {"mouse:motion none 79,23"}},
      {"\x1b[<32;7;3M", {"mouse:motion left 6,2"}},
      {"\x1b[<64;5;5M", {"mouse:press wheelup 4,4"}},
      {"\x1b[<65;5;5M", {"mouse:press wheeldown 4,4"}},
      {"\x1b[<16;2;2M", {"mouse:press left 1,1 ctrl"}},
      {"\x1b[<12;2;2M", {"mouse:press left 1,1 alt shift"}},
      {"\x1b[<128;2;2M", {"mouse:press backward 1,1"}},
      {"\x1b[<0;200;100M", {"mouse:press left 199,99"}},
      // Malformed reports are dropped whole, leaving what follows intact.
      {"\x1b[<0;0;5Mx", {"key:x"}},
      {"\x1b[<0;5Mx", {"key:x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.want) << "bytes: " << c.bytes;
}

TEST(InputDecoderTest, BracketedPasteIsOneKey) {
  EXPECT_THAT(DecodeAll("\x1b[200~hello 中 q\r\nx\x1b[201~z"),
              ElementsAre("paste:hello 中 q\r\nx", "key:z"));
  // A paste split over reads waits for its end, longer than the Esc timeout.
  InputDecoder d;
  EXPECT_THAT(d.Feed("\x1b[200~ab"), IsEmpty());
  EXPECT_GT(d.FlushAfter(), InputDecoder::kEscTimeout);
  EXPECT_THAT(d.Feed("c\x1b[20"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Feed("1~")), ElementsAre("paste:abc"));
  const auto paste = d.Feed("\x1b[200~q\x1b[201~");
  ASSERT_EQ(paste.size(), 1u);
  EXPECT_EQ(As<Key>(paste[0])->Name(), "[q]");  // never reads as the key q
}

// Pasted text past a paste's end is decoded as keys again, a piece at a time when it is long, and
// a paste whose end never comes is given up after a pause, with the keys after it working.
TEST(InputDecoderTest, PastesAreBounded) {
  InputDecoder d;
  EXPECT_THAT(d.Feed("\x1b[200~hello"), IsEmpty());
  EXPECT_EQ(d.FlushAfter(), InputDecoder::kPasteIdle);
  EXPECT_THAT(DescribeAll(d.Flush()), ElementsAre("paste:hello"));
  EXPECT_FALSE(d.FlushAfter());
  EXPECT_THAT(DescribeAll(d.Feed("q\x03")), ElementsAre("key:q", "key:ctrl+c"));

  // Half an end marker at the pause belongs to the abandoned paste.
  EXPECT_THAT(d.Feed("\x1b[200~ab\x1b[20"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Flush()), ElementsAre("paste:ab\x1b[20"));

  // A long paste fed in small reads: pieces of bounded size, no character split, nothing lost.
  const std::string text = std::string(InputDecoder::kPastePiece - 1, 'x') + "中" +
                           std::string(InputDecoder::kPastePiece, 'y');
  const std::string bytes = "\x1b[200~" + text + "\x1b[201~q";
  // The first read ends inside 中, right at the piece's size.
  std::vector<Msg> out = d.Feed(std::string_view(bytes).substr(0, 6 + InputDecoder::kPastePiece));
  for (size_t at = 6 + InputDecoder::kPastePiece; at < bytes.size(); at += 1000) {
    for (auto& m : d.Feed(std::string_view(bytes).substr(at, 1000))) out.push_back(std::move(m));
  }
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(Describe(out.back()), "key:q");
  std::string pasted;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const auto* key = As<Key>(out[i]);
    ASSERT_TRUE(key != nullptr && key->paste);
    EXPECT_LE(key->runes.size(), InputDecoder::kPastePiece);
    pasted += key->Text();
  }
  EXPECT_EQ(pasted, text);
}

// Runs of ESC bytes far longer than any sequence decode one Esc at a time; every byte is
// accounted for and what follows the run is intact.
TEST(InputDecoderTest, LongRunsDecodeAsKeys) {
  for (const size_t run : {size_t{3}, size_t{4}, size_t{200000}}) {
    InputDecoder d;
    auto out = d.Feed(std::string(run, '\x1b') + "[A");
    for (auto& m : d.Flush()) out.push_back(std::move(m));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Describe(out.back()), "key:alt+up") << run;
    size_t escs = 2;  // the two of alt+up
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      const std::string name = Describe(out[i]);
      ASSERT_TRUE(name == "key:esc" || name == "key:alt+esc") << name;
      escs += name == "key:esc" ? 1 : 2;
    }
    EXPECT_EQ(escs, run) << run;
  }
  // An endless parameter run is no sequence: its bytes come out as typed.
  InputDecoder d;
  const auto out = DescribeAll(d.Feed("\x1b[" + std::string(100000, '1') + "A"));
  ASSERT_EQ(out.size(), 100002u);
  EXPECT_EQ(out.front(), "key:alt+[");
  EXPECT_EQ(out.back(), "key:A");
}

// How reads cut the bytes never changes the keys, also at the longest sequence, where a final
// byte right after the limit once ended the sequence only when it came in the same read.
TEST(InputDecoderTest, ReadSizesNeverChangeTheKeys) {
  const auto decode_in_reads = [](const std::string& bytes, size_t read) {
    InputDecoder d;
    std::vector<Msg> out;
    for (size_t at = 0; at < bytes.size(); at += read) {
      for (auto& m : d.Feed(std::string_view(bytes).substr(at, read))) out.push_back(std::move(m));
    }
    for (auto& m : d.Flush()) out.push_back(std::move(m));
    return DescribeAll(out);
  };
  for (size_t params = 58; params <= 66; ++params) {
    for (const std::string final : {"[", "A", "~", "M", "#"}) {
      const std::string bytes = "\x1b[<" + std::string(params, '5') + final + "x";
      const auto whole = DecodeAll(bytes);
      for (const size_t read : {1, 3, 7}) {
        EXPECT_EQ(decode_in_reads(bytes, read), whole) << params << final << " in reads of " << read;
      }
    }
  }
}

TEST(InputDecoderTest, UnknownSequencesAreDropped) {
  EXPECT_EQ(DecodeAll("\x1b[?1;2ca"), std::vector<std::string>{"key:a"});
  EXPECT_EQ(DecodeAll("\x1b[Ib"), std::vector<std::string>{"key:b"});
  EXPECT_EQ(DecodeAll("\x1b[99~c"), std::vector<std::string>{"key:c"});
  EXPECT_EQ(DecodeAll("\x1bOzd"), std::vector<std::string>{"key:d"});
}

TEST(InputDecoderTest, SplitReadsWaitForTheRest) {
  InputDecoder d;
  // A UTF-8 character split over three reads.
  EXPECT_THAT(d.Feed("\xe4"), IsEmpty());
  EXPECT_EQ(d.FlushAfter(), InputDecoder::kEscTimeout);
  EXPECT_THAT(d.Feed("\xb8"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Feed("\xad"
                                 "a")),
              ElementsAre("key:中", "key:a"));
  EXPECT_FALSE(d.FlushAfter());

  // An escape sequence split after ESC and after the CSI introducer.
  EXPECT_THAT(d.Feed("\x1b"), IsEmpty());
  EXPECT_THAT(d.Feed("["), IsEmpty());
  EXPECT_THAT(d.Feed("1;5"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Feed("A")), ElementsAre("key:ctrl+up"));

  // A mouse report split in the middle of its numbers.
  EXPECT_THAT(d.Feed("\x1b[<35;1"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Feed("2;3M")), ElementsAre("mouse:motion none 11,2"));
}

TEST(InputDecoderTest, LoneEscIsReportedOnlyWhenFlushed) {
  InputDecoder d;
  EXPECT_THAT(d.Feed("\x1b"), IsEmpty());
  EXPECT_EQ(d.FlushAfter(), InputDecoder::kEscTimeout);
  EXPECT_THAT(DescribeAll(d.Flush()), ElementsAre("key:esc"));
  EXPECT_FALSE(d.FlushAfter());
  // Esc pressed, then a key after the timeout: two keys, not alt+key.
  EXPECT_THAT(d.Feed("\x1b"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Flush()), ElementsAre("key:esc"));
  EXPECT_THAT(DescribeAll(d.Feed("q")), ElementsAre("key:q"));
  // An unfinished sequence that never completes is taken as typed.
  EXPECT_THAT(d.Feed("\x1b[1;"), IsEmpty());
  EXPECT_THAT(DescribeAll(d.Flush()), ElementsAre("key:alt+[", "key:1", "key:;"));
}

TEST(InputDecoderTest, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(DecodeAll("\xff"
                      "a"),
            (std::vector<std::string>{"key:\uFFFD", "key:a"}));
  EXPECT_EQ(DecodeAll("\xe4"
                      "a"),
            (std::vector<std::string>{"key:\uFFFD", "key:a"}));
  // A cut-off character at the very end is given up on only when flushed.
  EXPECT_EQ(DecodeAll("\xe4\xb8"), (std::vector<std::string>{"key:\uFFFD", "key:\uFFFD"}));
}

}  // namespace
}  // namespace vesk::tui
