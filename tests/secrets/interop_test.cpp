// Files written by an independent implementation of the format (interop/secrets_file.py) open in
// vesk, and files written by vesk open there.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "command.hpp"
#include "secrets/file_backend.hpp"
#include "support/temp_home.hpp"

namespace vesk::secrets {
namespace {

const std::string kInterop = VESK_INTEROP_DIR;
const std::string kScript = kInterop + "/secrets_file.py";

// The table that interop/secrets.enc holds under the password in interop/password.txt.
SecretTable ExpectedTable() {
  const auto json = nlohmann::json::parse(*ReadFile(kInterop + "/table.json"));
  return json.get<SecretTable>();
}

TEST(Interop, VeskOpensTheFileOfTheOtherImplementation) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/secrets.enc";
  std::filesystem::copy_file(kInterop + "/secrets.enc", path);
  const std::string password = *ReadFile(kInterop + "/password.txt");

  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->HasStore());
  const auto wrong = backend->Unlock(password + "x");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Text(), "主密码不正确");
  ASSERT_TRUE(backend->Unlock(password));
  const SecretTable table = ExpectedTable();
  ASSERT_EQ(table.size(), 4u);
  for (const auto& [ref, secret] : table) EXPECT_EQ(backend->Get(ref).value_or("?"), secret) << ref;

  // Rewritten by vesk, it still opens there, and with the same salt.
  ASSERT_TRUE(backend->Put("added", "新"));
  const auto read =
      test::RunCommand({VESK_PYTHON3, kScript, "read", path, kInterop + "/password.txt"});
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(nlohmann::json::parse(read.output).size(), 5u);
  EXPECT_EQ(nlohmann::json::parse(*ReadFile(path))["salt"],
            nlohmann::json::parse(*ReadFile(kInterop + "/secrets.enc"))["salt"]);
}

TEST(Interop, TheOtherImplementationOpensAFileOfVesk) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/secrets.enc";
  const std::string password_file = dir.Path() + "/password";
  test::WriteText(password_file, "主密码 ");
  {
    auto backend = newFileBackend(path);
    ASSERT_TRUE(backend->Unlock("主密码 "));
    for (const auto& [ref, secret] : ExpectedTable()) ASSERT_TRUE(backend->Put(ref, secret));
  }
  // The script checks the layout, the salt and verifier, and that the table is compact, sorted
  // and escaped as it would write it; the text must also be exactly the expected one.
  const auto read = test::RunCommand({VESK_PYTHON3, kScript, "read", path, password_file});
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(read.output, R"({"":"empty ref","db\"quote":"line\nbreak\ttab\u2028sep",)"
                         R"("web-1":"p@ss\u003cw\u003e\u0026rd","web-1#keypass":"口令🔑"})");

  test::WriteText(password_file, "主密码");
  EXPECT_NE(test::RunCommand({VESK_PYTHON3, kScript, "read", path, password_file}).status, 0);
}

}  // namespace
}  // namespace vesk::secrets
