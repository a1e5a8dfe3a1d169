// Saves of config.json and secrets.enc killed with SIGKILL at random moments: afterwards each
// file is the old or the new one, never a mix or a torn write, and a left-over ".tmp" does not
// stop the next load or save.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "generation.hpp"
#include "secrets/file_backend.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace vesk::test::durability {
namespace {

constexpr int kRounds = 200;
// Kills land up to this many rounds of saves after a worker's start.
constexpr int kRoundsPerKill = 2;

// The saver, talked to over pipes one line at a time.
class Saver {
 public:
  explicit Saver(const std::string& dir) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string exe = VESK_DURABILITY_SAVER;
    char* args[] = {exe.data(), const_cast<char*>(dir.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("spawn " + exe);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;
  ~Saver() {
    fclose(to_);
    fclose(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // Sends a command and returns its one-line answer as a number; -1 when the saver is gone.
  long Ask(const char* command) {
    std::fprintf(to_, "%s\n", command);
    std::fflush(to_);
    long answer = -1;
    return std::fscanf(from_, "%ld", &answer) == 1 ? answer : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// The generations found in the two files; -1 for a file that is not one the saver wrote.
struct Found {
  long config = -1;
  long secrets = -1;
};

class KillFixture : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string config_path_ = JoinPath(dir_.Path(), "config.json");
  std::string secrets_path_ = JoinPath(dir_.Path(), "secrets.enc");
  secrets::Key key_;

  // Reads both files the way the program does, with the key derived once for the store's salt.
  Found Read() {
    Found found;
    if (auto cfg = store::New(config_path_).Load()) found.config = GenerationOf(*cfg);
    const auto text = ReadFile(secrets_path_);
    if (!text) return found;
    const auto file = secrets::ParseFileOnDisk(*text);
    if (!file) return found;
    const auto verifier = secrets::open(key_, file->Verifier);
    const auto plain = secrets::open(key_, file->Data);
    if (!verifier || *verifier != secrets::kVerifierText || !plain) return found;
    auto table = secrets::ParseTable(*plain);
    if (!table) return found;
    const std::string generation = (*table)[kGenerationRef];
    table->erase(kGenerationRef);
    if (*table != FixedSecrets()) return found;
    found.secrets = std::stol(generation);
    return found;
  }
};

TEST_F(KillFixture, EveryKilledSaveLeavesTheOldOrTheNewFile) {
  Saver saver(dir_.Path());
  // The saver answers its first command only once the store is set up.
  const long first_pid = saver.Ask("start");
  ASSERT_GT(first_pid, 0);
  kill(static_cast<pid_t>(first_pid), SIGKILL);
  ASSERT_EQ(saver.Ask("reap"), SIGKILL);  // a raw wait status: killed by the signal, no core
  const auto file = secrets::ParseFileOnDisk(*ReadFile(secrets_path_));
  ASSERT_TRUE(file);
  key_ = *secrets::deriveKey(kMasterPassword, *Base64Decode(file->Salt));

  Found last = Read();
  ASSERT_GE(last.config, 0);
  ASSERT_GE(last.secrets, 0);

  // How long a round of saves takes in this build on this machine, from an undisturbed worker.
  const long calibrating = saver.Ask("start");
  ASSERT_GT(calibrating, 0);
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + std::chrono::seconds(20);
  while (Read().config < last.config + 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto per_round = (std::chrono::steady_clock::now() - began) / 5;
  kill(static_cast<pid_t>(calibrating), SIGKILL);
  ASSERT_EQ(saver.Ask("reap"), SIGKILL);
  last = Read();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(per_round * kRoundsPerKill).count());
  int torn_candidates = 0;  // kills that left a ".tmp" behind: they hit a write in progress
  for (int round = 0; round < kRounds; ++round) {
    const long pid = saver.Ask("start");
    ASSERT_GT(pid, 0) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(static_cast<pid_t>(pid), SIGKILL);
    const long status = saver.Ask("reap");
    // Anything but the kill means a worker could not load or save after the previous kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the worker ended by itself, status " << status;

    const Found now = Read();
    ASSERT_GE(now.config, last.config) << "round " << round << ": config.json broken or older";
    ASSERT_GE(now.secrets, last.secrets) << "round " << round << ": secrets.enc broken or older";
    if (std::filesystem::exists(config_path_ + ".tmp") ||
        std::filesystem::exists(secrets_path_ + ".tmp")) {
      ++torn_candidates;
    }
    last = now;
  }
  std::printf("%d kills, %d left a .tmp behind; last generations: config %ld, secrets %ld\n",
              kRounds, torn_candidates, last.config, last.secrets);
  // The saves went on between the kills, so the kills landed among real writes.
  EXPECT_GE(last.config, 10);

  // The real load path opens what the kills left.
  auto reopened = secrets::newFileBackend(secrets_path_);
  ASSERT_TRUE(reopened->Unlock(kMasterPassword));
  EXPECT_EQ(reopened->Get(kGenerationRef).value_or("?"), std::to_string(last.secrets));
}

}  // namespace
}  // namespace vesk::test::durability
