#pragma once

// Work of a test run in a child process that is killed with SIGKILL at a chosen step of its
// writes (platform/fso/SaveFaults.h: KillAtSaveStep), so that what a real kill leaves on the disk
// can be looked at: nothing after the step runs, no destructor, no buffer flushed, no clean-up.
//
// The child is this test program started again to run one piece of work registered under a
// name: a test file registers it at namespace scope,
//   const bool kRegistered = RegisterChildWork("name", [](const QStringList& args) { ... });
// which adds the test "KilledChild.name" only in the child started for it; every other run of the
// program does not see it. The work gets its arguments as strings (paths, numbers).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fso/SaveFaults.h"

extern char** environ;

namespace tarvo::test {

namespace killed_child {

inline constexpr const char* kWorkVar = "TARVO_TEST_CHILD_WORK";
inline constexpr const char* kArgsVar = "TARVO_TEST_CHILD_ARGS";
inline constexpr const char* kKillVar = "TARVO_TEST_CHILD_KILL";  // "<step>:<skip>"
inline constexpr char kArgSeparator = '\x1f';

class WorkTest : public ::testing::Test {
 public:
  explicit WorkTest(std::function<void(const QStringList&)> work) : work_(std::move(work)) {}
  void TestBody() override {
    const char* args = std::getenv(kArgsVar);
    QStringList list =
        args ? QString::fromUtf8(args).split(QLatin1Char(kArgSeparator)) : QStringList();
    if (list == QStringList{QString()}) list.clear();
    int step = -1, skip = 0;
    if (const char* kill = std::getenv(kKillVar);
        kill && std::sscanf(kill, "%d:%d", &step, &skip) == 2)
      KillAtSaveStep(static_cast<SaveStep>(step), skip);
    work_(list);
    ClearSaveFault();
  }

 private:
  std::function<void(const QStringList&)> work_;
};

}  // namespace killed_child

inline bool RegisterChildWork(const char* name, std::function<void(const QStringList&)> work) {
  const char* wanted = std::getenv(killed_child::kWorkVar);
  if (!wanted || std::strcmp(wanted, name) != 0) return false;
  ::testing::RegisterTest(
      "KilledChild", name, nullptr, nullptr, __FILE__, __LINE__,
      [work]() -> ::testing::Test* { return new killed_child::WorkTest(work); });
  return true;
}

// How a child run ended.
enum class ChildEnd {
  Killed,     // killed at the step asked for
  Completed,  // the work ran to its end: the step was never reached that often
  Failed,     // anything else (a failed expectation, a crash, a sanitizer's report, a hang)
};

// Starts the work registered as `name` with `args` in a child process, killed with SIGKILL the
// (skip + 1)-th time its saves reach `step` (never killed without `killAt`), and returns its
// process id without waiting for it (-1, the test failed, when it cannot be started). The child
// inherits the test's environment, without the test framework's own settings (an output file,
// sharding), and its standard output is dropped.
inline pid_t StartChildWork(const char* name, const QStringList& args,
                            std::optional<std::pair<SaveStep, int>> killAt = std::nullopt) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("GTEST_", 0) == 0 || entry.rfind("TARVO_TEST_CHILD_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back(std::string(killed_child::kWorkVar) + '=' + name);
  env.push_back(std::string(killed_child::kArgsVar) + '=' +
                args.join(QLatin1Char(killed_child::kArgSeparator)).toStdString());
  if (killAt)
    env.push_back(std::string(killed_child::kKillVar) + '=' +
                  std::to_string(static_cast<int>(killAt->first)) + ':' +
                  std::to_string(killAt->second));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  std::string filter = std::string("--gtest_filter=KilledChild.") + name;
  char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    return -1;
  }
  return child;
}

// Waits for the end of a child started by StartChildWork and returns its wait status; a child
// still running after a minute is killed, and the test fails (nullopt).
inline std::optional<int> WaitForChildEnd(pid_t child, const char* name) {
  int status = 0;
  for (int waited = 0;; ++waited) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 || waited >= 6000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the child running " << name << " did not end";
      return std::nullopt;
    }
    const timespec slice{0, 10'000'000};
    ::nanosleep(&slice, nullptr);
  }
}

// Runs the work registered as `name` with `args` in a child process (StartChildWork) and waits
// for its end. A child still running after a minute is killed and counts as failed.
inline ChildEnd RunChildWork(const char* name, const QStringList& args,
                             std::optional<std::pair<SaveStep, int>> killAt = std::nullopt) {
  const pid_t child = StartChildWork(name, args, killAt);
  if (child < 0) return ChildEnd::Failed;
  const std::optional<int> status = WaitForChildEnd(child, name);
  if (!status) return ChildEnd::Failed;
  if (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) return ChildEnd::Killed;
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return ChildEnd::Completed;
  ADD_FAILURE() << "the child running " << name << " ended with status " << *status;
  return ChildEnd::Failed;
}

}  // namespace tarvo::test
