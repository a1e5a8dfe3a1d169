/*
 * Starts real child processes and compares what they received with what was sent. RoundTrip copies
 * the test child into a temporary folder, runs it through RunOnConsole and decodes the file it
 * wrote, giving the arguments as two different parsers split them. Other tests check the exact
 * command line text, how exit codes become errors, and a program that cannot start.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/wide_windows.hpp"
#include "platform/command_line_windows.hpp"
#include "temp_dir.hpp"

namespace vesk::platform {
namespace {

// A copy of the test child in `dir`, whose name has a blank and non-ASCII text in it.
std::string ChildIn(const test::TempDir& dir) {
  auto self = ExecutablePath();
  EXPECT_TRUE(self.has_value());
  // The child is expected beside the running test program, so the two must be built into the same
  // folder.
  const auto built = std::filesystem::path(Widen(*self)).parent_path() / PRINT_ARGS_EXE;
  const auto copy = std::filesystem::path(Widen(dir.Path())) / L"print args 子.exe";
  std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing);
  return Narrow(copy.wstring());
}

// Reads one list in the child's format, where "3:a b0:" and a line feed stand for "a b" and an
// empty argument. The length decides where an argument ends, so a line feed inside one is taken as
// data; only one found where a length should start ends the list.
std::vector<std::string> Decode(std::istream& in) {
  std::vector<std::string> args;
  while (in.peek() != '\n' && in.good()) {
    size_t length = 0;
    char colon = 0;
    in >> length >> colon;
    std::string arg(length, '\0');
    in.read(arg.data(), static_cast<std::streamsize>(length));
    args.push_back(arg);
  }
  // Consumes the closing line feed, so the next call starts at the second list.
  in.get();
  return args;
}

struct Received {
  std::vector<std::string> runtime;  // the C runtime's argv
  std::vector<std::string> shell;    // CommandLineToArgvW's
};

// Runs the child with `args` and reads back what it received.
Received RoundTrip(const std::vector<std::string>& args) {
  test::TempDir dir;
  const std::string out = dir.Path() + "\\received.txt";
  // The child takes its first argument as the output file and reports only those after it, so the
  // result compares directly with `args`.
  std::vector<std::string> argv{ChildIn(dir), out};
  argv.insert(argv.end(), args.begin(), args.end());
  auto end = RunOnConsole(argv);
  EXPECT_TRUE(end.has_value()) << end.error().Text();
  if (end) {
    EXPECT_EQ(end->exit_code, 0);
  }
  std::ifstream file(std::filesystem::path(Widen(out)), std::ios::binary);
  Received got;
  // The order matters: the child writes the runtime's list first.
  got.runtime = Decode(file);
  got.shell = Decode(file);
  return got;
}

TEST(CommandLine, EveryArgumentArrivesUnchanged) {
  const std::vector<std::string> args{
      "plain",
      "two words",
      "",
      "tab\there",
      "new\nline",
      "say \"hi\"",
      "\"",
      "\"\"",
      "back\\slash",
      "trailing\\",
      "trailing two\\\\",
      "trailing blank \\",
      "\\\"escaped quote\\\"",
      "\\\\\"",
      "C:\\Program Files\\vesk\\",
      "中文 参数",
      "emoji 😀",
      "%PATH% ^&|<> 'single'",
      "",
  };
  const Received got = RoundTrip(args);
  EXPECT_EQ(got.runtime, args);
  EXPECT_EQ(got.shell, args);
}

TEST(CommandLine, SingleArgumentsOfEveryKind) {
  // Here each argument is also the last on the line, where an empty text or a trailing backslash
  // has nothing after it to show a wrong split.
  for (const std::string& arg : {std::string(), std::string("\\"), std::string("a\\\\b c\\")}) {
    const Received got = RoundTrip({arg});
    EXPECT_EQ(got.runtime, std::vector<std::string>{arg});
    EXPECT_EQ(got.shell, std::vector<std::string>{arg});
  }
}

TEST(CommandLine, Text) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  // The program is always quoted, other arguments only when they need it. Backslashes are doubled
  // only before a quote: a\"b has one, which becomes two, plus one to escape the quote, making
  // three. In "a b\" the last backslash is doubled because the closing quote follows it.
  const Case cases[] = {
      {{"C:\\vesk.exe", "connect", "abc"}, "\"C:\\vesk.exe\" connect abc"},
      {{"C:\\vesk.exe", "quick", "root@host:22"}, "\"C:\\vesk.exe\" quick root@host:22"},
      {{"C:\\a b\\vesk.exe", ""}, "\"C:\\a b\\vesk.exe\" \"\""},
      {{"p", "a\\\"b"}, "\"p\" \"a\\\\\\\"b\""},
      {{"p", "a b\\"}, "\"p\" \"a b\\\\\""},
  };
  for (const auto& c : cases) {
    auto line = CommandLine(c.argv);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, c.line);
  }
  // A quote cannot be escaped within the program name, so it is refused, as is a list without a
  // program.
  EXPECT_FALSE(CommandLine({"C:\\a\"b.exe"}).has_value());
  EXPECT_FALSE(CommandLine({}).has_value());
}

class ExitCode : public ::testing::Test {
 protected:
  // Children inherit this variable, so it is removed to let those of later tests exit with 0
  // again.
  ~ExitCode() override { ::SetEnvironmentVariableW(L"PRINT_ARGS_EXIT", nullptr); }
};

TEST_F(ExitCode, ReportedAsTheLauncherShowsIt) {
  struct Case {
    const wchar_t* code;
    int64_t exit_code;
    std::string error;  // empty: none
  };
  // Codes up to 65535 are shown in decimal and larger ones in hexadecimal. 0xC000013A exceeds a
  // signed 32-bit value, so it also shows that the code is not turned negative on the way.
  const Case cases[] = {
      {L"0", 0, ""},
      {L"1", 1, "退出码 1"},
      {L"3", 3, "退出码 3"},
      {L"65535", 65535, "退出码 65535"},
      {L"65536", 65536, "退出码 0x10000"},
      {L"0xC000013A", 0xC000013A, "退出码 0xc000013a"},
  };
  test::TempDir dir;
  const std::string child = ChildIn(dir);
  for (const auto& c : cases) {
    ::SetEnvironmentVariableW(L"PRINT_ARGS_EXIT", c.code);
    // The output file must be named even though nobody reads it; without it the child exits with
    // 100 instead of the requested code.
    auto end = RunOnConsole({child, dir.Path() + "\\received.txt"});
    ASSERT_TRUE(end.has_value()) << end.error().Text();
    EXPECT_EQ(end->exit_code, c.exit_code);
    const auto err = ProcessEndError(*end);
    EXPECT_EQ(err ? err->Text() : "", c.error);
    if (err) {
      EXPECT_TRUE(err->Is(ErrorKind::kExitError));
    }
  }
}

TEST(RunOnConsole, MissingProgramFailsToStart) {
  test::TempDir dir;
  const std::string missing = dir.Path() + "\\missing.exe";
  auto end = RunOnConsole({missing, "connect", "x"});
  ASSERT_FALSE(end.has_value());
  // Finding the text at position 0 makes this a prefix check; the system's reason after it varies
  // with the language.
  EXPECT_EQ(end.error().Text().rfind("启动 " + missing + ": ", 0), 0u) << end.error().Text();
}

TEST(ExecutablePath, NamesThisProgram) {
  auto self = ExecutablePath();
  ASSERT_TRUE(self.has_value()) << self.error().Text();
  const std::filesystem::path path(Widen(*self));
  EXPECT_EQ(path.filename().wstring(), Widen(THIS_EXE));
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace vesk::platform
