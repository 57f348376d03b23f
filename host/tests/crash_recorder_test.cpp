/*
 * Starts small probe programs that fail in a chosen way, then checks the record they leave in
 * panic.log, the copy on standard error and how the process ended. The failures happen in a child
 * process because most of them end it. Each test has its own temporary folder, handed to the probe
 * as XDG_STATE_HOME, so the user's real log is not touched. Records are appended, so a test that
 * runs several probes and wants one record from each clears the folder in between.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/crash_recorder.h"

namespace fs = std::filesystem;

namespace {

struct ProbeRun {
  // The raw wait status from std::system, to be read with the WIF macros. Only 0 can be compared
  // directly, as a plain success.
  int status = 0;
  std::string err;
};

class CrashRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time apart. Removing the folder
    // first clears leftovers of an earlier process that had the same id.
    tmp_ = fs::temp_directory_path() / ("crash-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
  }
  void TearDown() override { fs::remove_all(tmp_); }

  ProbeRun run_probe(const std::string& mode, const std::string& probe = CRASH_PROBE) {
    const auto err_file = tmp_ / "stderr.txt";
    // The shell turns core files off and sets the state folder for the probe alone. Paths are in
    // single quotes because they may contain spaces; mode is unquoted and has to be a single plain
    // word. Each run overwrites stderr.txt.
    const std::string cmd = "ulimit -c 0; XDG_STATE_HOME='" + (tmp_ / "state").string() + "' '" + probe + "' " + mode + " 2>'" +
                            err_file.string() + "'";
    ProbeRun r;
    r.status = std::system(cmd.c_str());
    r.err = read(err_file);
    return r;
  }
  fs::path folder() const { return tmp_ / "state" / "com.kelvora.kiosk"; }
  std::string log() { return read(folder() / "panic.log"); }
  // A file that can't be opened reads as an empty string, so log() is empty when no record was
  // written.
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path tmp_;
};

TEST_F(CrashRecorderTest, UncaughtExceptionIsRecordedAndTheProgramStillFails) {
  auto run = run_probe("throw-text");
  ASSERT_TRUE(WIFSIGNALED(run.status) || WEXITSTATUS(run.status) != 0) << run.status;
  const std::string text = log();
  // A record starts with an empty line and ends with one. The dot doesn't match a line feed here,
  // so each "(.*\n)" is one line of the backtrace, and at least one is required.
  const std::regex shape(
      "^\n=== Kelvora kiosk panic @ epoch=([0-9]+) ===\nlocation: [^\n]*crash_probe\\.cpp:[0-9]+:[0-9]+\n"
      "payload: boom <b>&</b>\nbacktrace:\n(.*\n)+\n$");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
  // The stack names the function that threw, with its source location.
  EXPECT_NE(text.find("throw_text"), std::string::npos) << text;
  EXPECT_NE(text.find("crash_probe.cpp:"), std::string::npos);
  // The record is copied to standard error.
  EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
  // Skips the six characters of "epoch="; stol then stops at the space after the digits.
  const long epoch = std::stol(text.substr(text.find("epoch=") + 6));
  EXPECT_NEAR(epoch, static_cast<long>(std::time(nullptr)), 60);
}

TEST_F(CrashRecorderTest, PayloadsOfEveryKind) {
  // The thrown int 42 has no text, so a fixed payload stands for it. The "segv" entry is only the
  // beginning of its line, since the signal's name follows in parentheses.
  const std::array<std::pair<const char*, const char*>, 4> cases{{
      {"throw-other", "payload: <non-string panic payload>\n"},
      {"fatal", "payload: expectation violated\n"},
      {"segv", "payload: fatal signal 11"},
      {"thread-throw", "payload: boom <b>&</b>\n"},
  }};
  for (const auto& [mode, payload] : cases) {
    SCOPED_TRACE(mode);
    fs::remove_all(folder());
    auto run = run_probe(mode);
    EXPECT_TRUE(WIFSIGNALED(run.status) || WEXITSTATUS(run.status) != 0);
    const std::string text = log();
    // rfind with position 0 can only match at the very start, so this is a "starts with" check.
    EXPECT_EQ(text.rfind("\n=== Kelvora kiosk panic @ epoch=", 0), 0u) << text;
    EXPECT_NE(text.find(payload), std::string::npos) << text;
    // The location is where the failure happened, not inside the recorder or the C library.
    EXPECT_TRUE(std::regex_search(text, std::regex("location: [^\n]*crash_probe\\.cpp:[0-9]+:[0-9]+\n"))) << text;
    // Exactly one record, even though the abort that follows goes through the signal handler.
    EXPECT_EQ(text.find("=== Kelvora", 10), std::string::npos) << text;
  }
}

// A probe that faults forbids its thread the allocator first and exits with 99 if the handler
// still calls it; a signal that ends the probe shows the handler ran to its end.
bool ended_by_signal(int status, int sig) {
  // The shell may replace itself with the probe, and then the signal is seen directly, or wait for
  // it and report 128 plus the signal: 139 for SIGSEGV, which is 11. The exit code 99 satisfies
  // neither.
  return (WIFSIGNALED(status) && WTERMSIG(status) == sig) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig);
}

TEST_F(CrashRecorderTest, FaultIsRecordedWithoutTheAllocator) {
  auto run = run_probe("segv");
  EXPECT_TRUE(ended_by_signal(run.status, SIGSEGV)) << run.status << "\n" << run.err;
  const std::string text = log();
  // A fault has only an address to be located by, and its record gives column 0, unlike the
  // records of fatal() and note().
  EXPECT_TRUE(std::regex_match(text, std::regex("^\n=== Kelvora kiosk panic @ epoch=[0-9]+ ===\n"
                                                "location: [^\n]*crash_probe\\.cpp:[0-9]+:0\n"
                                                "payload: fatal signal 11 \\(Segmentation fault\\)\n"
                                                "backtrace:\n(.*\n)+\n$")))
      << text;
  // Names are written as the program's symbols have them (demangling allocates).
  EXPECT_NE(text.find("null_write"), std::string::npos) << text;
  EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
}

// The facilities' threads are started by the program: each has its own alternate signal stack,
// so even the overflow of its stack is recorded.
TEST_F(CrashRecorderTest, StackOverflowOnAFacilityThreadIsRecorded) {
  // Both modes belong to the second probe program, which overflows the stack of the thread the
  // mode names.
  for (const char* mode : {"sql", "http"}) {
    SCOPED_TRACE(mode);
    fs::remove_all(folder());
    auto run = run_probe(mode, WORKER_CRASH_PROBE);
    EXPECT_TRUE(ended_by_signal(run.status, SIGSEGV)) << run.status << "\n" << run.err;
    const std::string text = log();
    EXPECT_EQ(text.rfind("\n=== Kelvora kiosk panic @ epoch=", 0), 0u) << run.err;
    EXPECT_NE(text.find("\npayload: fatal signal 11 (Segmentation fault)\n"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("location: [^\n]*worker_crash_probe\\.cpp:[0-9]+:0\n"))) << text;
    EXPECT_NE(text.find("overflow_stack"), std::string::npos) << text;
    // A runaway recursion is cut short rather than written out frame by frame.
    EXPECT_NE(text.find("  <further frames left out>\n\n"), std::string::npos);
    EXPECT_LT(text.size(), 100'000u);
    EXPECT_EQ(text.find("=== Kelvora", 10), std::string::npos) << "more than one record";
  }
}

TEST_F(CrashRecorderTest, FatalRecordsExactSourceLocation) {
  run_probe("fatal");
  // The column must start with a digit from 1 to 9, so the 0 written for a fault would not pass.
  EXPECT_TRUE(std::regex_search(log(), std::regex("location: [^\n]*crash_probe\\.cpp:[0-9]+:[1-9][0-9]*\n")))
      << log();
}

TEST_F(CrashRecorderTest, TwoFailuresAppendTwoRecords) {
  run_probe("throw-text");
  run_probe("fatal");
  const std::string text = log();
  // The empty line closing the first record and the one opening the second give two line feeds
  // before the header. The first record has only one before its own, so this can't match it.
  const auto second = text.find("\n\n=== Kelvora kiosk panic");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("payload: boom"), std::string::npos);
  // Searching from the second header shows that the records are in the order of the runs.
  EXPECT_NE(text.find("payload: expectation violated", second), std::string::npos);
}

TEST_F(CrashRecorderTest, SurvivedEventsAreRecordedAndTheProgramGoesOn) {
  auto run = run_probe("note");
  // The probe returns 0 after its second note, so a note must not end the process.
  EXPECT_EQ(run.status, 0);
  const std::string text = log();
  const auto second = text.find("\n\n=== Kelvora kiosk panic", 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("location: [^\n]*crash_probe\\.cpp:[0-9]+:[1-9][0-9]*\npayload: web process ended\nbacktrace:\n")))
      << text;
  EXPECT_NE(text.find("payload: web process ended again", second), std::string::npos);
}

TEST_F(CrashRecorderTest, TheLogIsPrivateToTheUser) {
  run_probe("fatal");
  // Without a log the permission checks below would have nothing to look at.
  ASSERT_FALSE(log().empty());
  // The folder must be 0700 and the log 0600, with no access for the group or others.
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder() / "panic.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Whatever another local user plants where the log goes, no record lands in another file: the
// record goes to standard error only.
TEST_F(CrashRecorderTest, PlantedLinksAndForeignFoldersAreNotWrittenThrough) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and get both paths as
    // arguments.
    void (*plant)(const fs::path& folder, const fs::path& victim);
  };
  const Case cases[] = {
      {"log is a link", [](const fs::path& folder, const fs::path& victim) {
         fs::create_directories(folder);
         fs::create_symlink(victim, folder / "panic.log");
       }},
      {"folder is a link", [](const fs::path& folder, const fs::path& victim) {
         fs::create_directories(folder.parent_path());
         fs::create_directories(victim.parent_path() / "elsewhere");
         fs::create_symlink(victim.parent_path() / "elsewhere", folder);
       }},
      {"log is a fifo", [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder);
         // Opening a FIFO for writing normally blocks until someone reads it. No one does here, so
         // a recorder that simply opened the log would hang the probe and this test with it.
         ASSERT_EQ(::mkfifo((folder / "panic.log").c_str(), 0666), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole folder is reset, not just the log's, so no link or "elsewhere" folder is left from
    // the case before. remove_all deletes a link itself and doesn't follow it.
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
    const auto victim = tmp_ / "victim.db";
    std::ofstream(victim) << "precious";
    c.plant(folder(), victim);
    auto run = run_probe("fatal");
    EXPECT_EQ(read(victim), "precious");
    // The folder the second case links to. In the other cases it doesn't exist, and the check
    // holds anyway.
    EXPECT_FALSE(fs::exists(tmp_ / "elsewhere" / "panic.log"));
    EXPECT_NE(run.err.find("payload: expectation violated"), std::string::npos) << run.err;
  }
}

TEST_F(CrashRecorderTest, AFolderOfAnotherUserIsNotWrittenInto) {
  fs::create_directories(folder());
  fs::permissions(folder(), fs::perms::all);
  // Past this line the test runs as root, whom permissions would not stop, and the folder is open
  // to everyone besides. Only a check of the owner can keep the recorder out.
  if (::chown(folder().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to give the folder away";
  auto run = run_probe("fatal");
  EXPECT_FALSE(fs::exists(folder() / "panic.log"));
  EXPECT_NE(run.err.find("payload: expectation violated"), std::string::npos) << run.err;
}

TEST_F(CrashRecorderTest, UnwritableFolderStillReportsOnStderr) {
  // A file where the folder should be: the log cannot be opened.
  fs::create_directories(folder().parent_path());
  std::ofstream(folder()) << "not a folder";
  auto run = run_probe("fatal");
  // The probe must still fail when its record can't be filed, so a logging problem doesn't hide
  // the failure.
  EXPECT_TRUE(WIFSIGNALED(run.status) || WEXITSTATUS(run.status) != 0);
  EXPECT_NE(run.err.find("=== Kelvora kiosk panic @ epoch="), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("payload: expectation violated"), std::string::npos);
}

}  // namespace
