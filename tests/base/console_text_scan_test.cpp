// Every line the program prints goes through PrintOut and PrintErr: stdio and iostreams bypass
// the console writer, and on Windows their bytes come out in the console's code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace vesk {
namespace {

TEST(ConsoleText, NoSourceFilePrintsPastTheConsoleWriter) {
  const std::regex stdio_print(
      R"((^|[^A-Za-z0-9_])(printf|fprintf|vfprintf|puts|fputs|putchar|perror|fwrite)\s*\(|std::(cout|cerr|clog|wcout|wcerr|print|println)\b)");
  std::string found;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(VESK_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = line.substr(0, line.find("//"));
      if (std::regex_search(code, stdio_print)) {
        found += entry.path().string() + ":" + std::to_string(number) + ": " + line + "\n";
      }
    }
  }
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace vesk
