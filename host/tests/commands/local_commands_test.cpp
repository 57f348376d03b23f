// The commands that need no service: label files and their hand-over to the print view, printer
// listing errors, the provisioning file, and how outside programs are started. Outside programs
// are replaced by small scripts found first in PATH, in a private desktop.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/commands.h"
#include "bridge/dispatcher.h"
#include "commands/label_print.h"
#include "commands/provisioning.h"
#include "native_commands_linux.h"
#include "platform/native_parts.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using kelvora::testing::PrivateDesktop;

// The desktop is built at the first call and lives until the process exits. The reference below
// makes that first call during static initialization, so no test can run ahead of it.
const PrivateDesktop& desktop() {
  static const PrivateDesktop d;
  return d;
}
// Made before main(): GLib reads the XDG variables once, at their first use.
[[maybe_unused]] const PrivateDesktop& g_desktop = desktop();

using kelvora::PrintLabelSilentArgs;
using kelvora::platform::LinuxCommandOptions;
using kelvora::platform::LinuxNativeCommands;
using kelvora::testing::read_text;
using kelvora::testing::ScopedEnv;
using kelvora::testing::TempDir;
using kelvora::testing::write_program;
using kelvora::testing::write_text;

class LocalCommands : public ::testing::Test {
 protected:
  // The old PATH is read while the argument is built, before ScopedEnv replaces it, and stays
  // behind the test's own folder so that sh, cat and printf are still found. The bin folder itself
  // may be created later, in the body, because PATH is searched when a program is started.
  LocalCommands() : path_("PATH", bin().string() + ":" + std::getenv("PATH")) {
    folders_.app_data = root_.path() / "data" / "com.kelvora.kiosk";
    folders_.app_cache = root_.path() / "cache";
    folders_.temp = root_.path() / "tmp" / "user";  // missing, with a missing parent
    fs::create_directories(bin());
    fs::create_directories(program_dir_);
    fs::create_directories(folders_.app_data);
  }

  // Builds the commands over this fixture's folders. Both hooks capture `this` and look at the
  // fixture when they are called, so a change to program_folder_ or print_view_refuses_ also
  // reaches an object made earlier. A test that changes folders_ does so before calling this.
  LinuxNativeCommands commands() {
    LinuxCommandOptions options;
    options.program_folder = [this] { return program_folder_; };
    options.print_page = [this](const fs::path& page) -> kelvora::Result<kelvora::Unit> {
      // Recorded before the refusal is decided, so a refused page counts as handed over too. The
      // text is read now because the next label is written to the same path.
      handed_.push_back({page, read_text(page)});
      if (print_view_refuses_) return kelvora::fail("the print view is gone");
      return kelvora::ok();
    };
    return LinuxNativeCommands(folders_, options);
  }
  fs::path bin() const { return root_.path() / "bin"; }
  fs::path labels() const { return folders_.temp / "kelvora-labels"; }
  // Lists the label images and skips label.html, which shares the folder. With the error_code
  // overload a missing folder yields an empty list instead of an exception, which the tests that
  // expect nothing to be written depend on.
  std::vector<fs::path> images() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(labels(), ec))
      if (e.path().filename().string().starts_with("label_")) found.push_back(e.path());
    return found;
  }
  // A valid request for one copy at 90 by 29 mm, so that a test varies just the image text or the
  // printer name and a refusal can be traced to it.
  static PrintLabelSilentArgs label(std::string base64, std::string printer = "QL") {
    return PrintLabelSilentArgs{std::move(base64), 90.0f, 29.0f, std::move(printer), 1};
  }

  TempDir root_;
  ScopedEnv path_;
  kelvora::KnownFolders folders_;
  fs::path program_dir_ = root_.path() / "program";
  // Empty stands for a program folder that cannot be determined.
  std::optional<fs::path> program_folder_ = program_dir_;
  // The pages handed to the print view, with their text at that moment.
  std::vector<std::pair<fs::path, std::string>> handed_;
  bool print_view_refuses_ = false;
};

TEST_F(LocalCommands, HtmlLabelIsWrittenAndHandedToThePrintView) {
  auto c = commands();
  // The fragment carries a non-ASCII letter and a closing body tag of its own. The expected page
  // comes from label_page_text, so this test fixes how the page is stored and handed over, not its
  // markup.
  auto r = c.print_label_html("<p>Café</p></body>");
  ASSERT_TRUE(r.ok()) << r.error();
  const fs::path page = labels() / "label.html";
  EXPECT_EQ(r.value(), page.string());
  // The temp folder and its parent did not exist, so the command has created the whole path, and
  // the last folder is open to its owner alone (mode 0700).
  EXPECT_EQ(fs::status(labels()).permissions(), fs::perms::owner_all);
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].first, page);
  EXPECT_EQ(handed_[0].second, kelvora::commands::label_page_text("<p>Café</p></body>"));

  // The next page replaces the first.
  ASSERT_TRUE(c.print_label_html("<p>2</p>").ok());
  EXPECT_EQ(read_text(page), kelvora::commands::label_page_text("<p>2</p>"));
  // The path is the same both times, yet each call makes its own hand-over.
  EXPECT_EQ(handed_.size(), 2u);
}

TEST_F(LocalCommands, HtmlLabelThatCannotBeHandedOverIsReported) {
  print_view_refuses_ = true;
  auto r = commands().print_label_html("<p/>");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the print view is gone");
  EXPECT_TRUE(fs::exists(labels() / "label.html"));  // the page stays

  // Options left at their defaults carry no print_page hook. The command then answers with an
  // error rather than reporting a label that nobody prints.
  LinuxCommandOptions without_view;
  EXPECT_EQ(LinuxNativeCommands(folders_, without_view).print_label_html("<p/>").error(),
            "No print view: the label page cannot be printed here");
}

TEST_F(LocalCommands, LabelFolderMustBeAFolderOfThisUser) {
  auto c = commands();
  fs::create_directories(folders_.temp);

  // Planted link: nothing is written where it points.
  const fs::path elsewhere = root_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  // The link leads to a real, writable folder, so a command that merely followed it would succeed.
  // The refusal has to come from looking at the link itself.
  fs::create_directory_symlink(elsewhere, labels());
  const std::string refused = "Refusing to use " + labels().string() + ": it is a link, not a folder";
  EXPECT_EQ(c.print_label_html("<p/>").error(), refused);
  // "Zm9v" is valid Base64 for "foo", so the error can only be about the folder. HTML pages and
  // images go through the same check.
  EXPECT_EQ(c.print_label_silent(label("Zm9v")).error(), refused);
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // fs::remove deletes the link and not the folder it points to, which frees the name for the next
  // case.
  fs::remove(labels());
  write_text(labels(), "not a folder");
  EXPECT_EQ(c.print_label_html("<p/>").error(), "Not a directory");

  // A folder of ours that others could write to is made private.
  fs::remove(labels());
  fs::create_directory(labels());
  // Mode 0777 is set explicitly because the umask would otherwise narrow what create_directory
  // gives.
  fs::permissions(labels(), fs::perms::all);
  ASSERT_TRUE(c.print_label_html("<p/>").ok());
  EXPECT_EQ(fs::status(labels()).permissions(), fs::perms::owner_all);
}

TEST_F(LocalCommands, DirectPrintRefusesBadInputBeforeWritingAnything) {
  auto c = commands();
  struct Case {
    PrintLabelSilentArgs args;
    std::string error;
  };
  // Offsets count from the text that reaches the decoder. The upper-case "DATA:" is not taken as
  // the prefix, so D, A, T, A pass as symbols 0 to 3 and the colon (58) fails at offset 4. With
  // the lower-case prefix removed, "Zg" is left: two characters, not a full group of four. The
  // line feed (10) after "Zm9v" is also at offset 4. The printer name is built with an explicit
  // length because a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {label("DATA:image/png;base64,Zm9v"), "Base64 decode error: Invalid symbol 58, offset 4."},
      {label("data:image/png;base64,Zg"), "Base64 decode error: Invalid input length."},
      {label("Zm9v\n"), "Base64 decode error: Invalid symbol 10, offset 4."},
      {label("Zm9v", std::string("Q\0L", 3)), "Invalid printer name: it contains a NUL character"},
  };
  for (const auto& k : cases) {
    auto r = c.print_label_silent(k.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), k.error);
  }
  // Both the image and the printer name are checked before a file is created, so a refused request
  // leaves no image behind.
  EXPECT_TRUE(images().empty());
}

TEST_F(LocalCommands, ImageThatCannotBeSavedIsReported) {
  auto c = commands();
  // Only one byte may be written: the second write fails with EFBIG.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Just the soft limit is lowered. The hard limit stays as it was, because an unprivileged
  // process could not raise it again afterwards.
  rlimit tiny{1, old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  // The text decodes to the six bytes "foobar": one fits under the limit and the rest cannot be
  // written. The limit is put back before the first assertion, since a failing ASSERT leaves the
  // test at once and would keep it in force for the tests that follow.
  auto r = c.print_label_silent(label("Zm9vYmFy"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to save PNG: File too large");
}

TEST_F(LocalCommands, ImagePathThatIsNotUnicodeIsRefusedAndTheImageStays) {
  // The byte 0xFF cannot occur in UTF-8, yet Linux accepts it in a file name. The image can
  // therefore be saved, and only turning its path into text fails.
  folders_.temp = root_.path() / "t\xff";
  auto c = commands();
  auto r = c.print_label_silent(label("data:image/png;base64,Zm9v"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid path");
  const auto left = images();
  // The refusal comes after the save and does not undo it: one image is left, with the decoded
  // bytes, under a name made of "label_" and at least 13 digits.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(std::regex_match(left[0].filename().string(), std::regex(R"(label_\d{13,}\.png)")));
  EXPECT_EQ(read_text(left[0]), "foo");
}

TEST_F(LocalCommands, PrinterListFromLpstat) {
  auto c = commands();
  const fs::path log = root_.path() / "lpstat.log";
  // The script logs each argument followed by "|", so "-e|" proves that exactly one argument was
  // passed. Its listing has CRLF line ends, blanks around a name and an empty line, all of which
  // must be gone from the result, and what it writes to standard error must not matter when it
  // succeeds.
  write_program(bin() / "lpstat", "printf '%s|' \"$@\" > '" + log.string() +
                                      "'; printf '  QL-800 \\r\\nOffice\\r\\n\\r\\n'; echo 'ignored' >&2");
  auto r = c.list_printers();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), (std::vector<std::string>{"QL-800", "Office"}));
  EXPECT_EQ(read_text(log), "-e|");

  // Octal 377 is the byte 0xFF, which is not UTF-8. It must arrive as U+FFFD (EF BF BD), because
  // the program's error text becomes part of the answer.
  write_program(bin() / "lpstat", "printf 'nothing \\377 here\\n' >&2; exit 2");
  r = c.list_printers();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "lpstat erreur : nothing \xEF\xBF\xBD here\n");

  // Success without output means that there are no printers, which is an empty list and not an
  // error.
  write_program(bin() / "lpstat", "exit 0");
  r = c.list_printers();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().empty());

  fs::remove(bin() / "lpstat");
  // Removing the script is not enough, as the search would go on to an lpstat installed on the
  // machine. PATH is cut down to the test's folder until the end of this test.
  ScopedEnv only_bin("PATH", bin().string());
  r = c.list_printers();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "lpstat introuvable ou échoué : Failed to execute child process “lpstat” (No such file or directory)");
}

TEST_F(LocalCommands, ProvisioningFileBesideTheProgramComesFirst) {
  auto c = commands();
  // The byte order mark must come back untouched: reading checks the text but does not alter it.
  const std::string with_bom = "\xEF\xBB\xBF{\"apiBaseUrl\":\"https://x\"}";
  write_text(program_dir_ / "provisioning.json", with_bom);
  write_text(folders_.app_data / "provisioning.json", "{}");

  auto r = c.provisioning_read();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), with_bom);

  // Consuming deletes the file in both places, not just the one that was read. Otherwise the
  // second file would be applied at the next read.
  ASSERT_TRUE(c.provisioning_consume().ok());
  EXPECT_FALSE(fs::exists(program_dir_ / "provisioning.json"));
  EXPECT_FALSE(fs::exists(folders_.app_data / "provisioning.json"));

  r = c.provisioning_read();
  ASSERT_TRUE(r.ok());
  // No file in either place is a success with an empty value, and consuming nothing succeeds too,
  // so callers need not check first.
  EXPECT_EQ(r.value(), std::nullopt);
  EXPECT_TRUE(c.provisioning_consume().ok());
}

TEST_F(LocalCommands, ProvisioningFileInTheApplicationFolder) {
  write_text(folders_.app_data / "provisioning.json", "{\"b\":2}");
  EXPECT_EQ(commands().provisioning_read().value(), "{\"b\":2}");
  // The program's folder cannot be determined: that place is left out.
  program_folder_.reset();
  EXPECT_EQ(commands().provisioning_read().value(), "{\"b\":2}");
  // A link to nothing is no file.
  fs::create_symlink(root_.path() / "missing", program_dir_ / "provisioning.json");
  // The folder is known again and holds a dangling link. Following it finds nothing, so the search
  // goes on to the application folder.
  program_folder_ = program_dir_;
  EXPECT_EQ(commands().provisioning_read().value(), "{\"b\":2}");
}

TEST_F(LocalCommands, ProvisioningFileThatCannotBeReadOrDeleted) {
  auto c = commands();
  const fs::path beside = program_dir_ / "provisioning.json";
  const fs::path user = folders_.app_data / "provisioning.json";
  fs::create_directory(beside);  // a folder counts as present and cannot be read as a file
  write_text(user, "{}");

  // The readable file in the second place is not used instead: a file that is present but
  // unreadable ends the search with an error.
  auto r = c.provisioning_read();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "read " + beside.string() + " failed: Is a directory");

  // The other place is still cleaned up; the failure is reported at the end.
  auto consumed = c.provisioning_consume();
  ASSERT_FALSE(consumed.ok());
  EXPECT_EQ(consumed.error(), "delete " + beside.string() + " failed: Is a directory");
  EXPECT_FALSE(fs::exists(user));

  // Two failures: the last one is reported.
  fs::create_directory(user);
  // The place beside the program is tried first and the application folder second, so the second
  // error replaces the first.
  EXPECT_EQ(c.provisioning_consume().error(), "delete " + user.string() + " failed: Is a directory");

  fs::remove(beside);
  fs::remove(user);
  // The byte 0xFF makes the content invalid as UTF-8. It is refused as a whole, while the printer
  // listing repairs such bytes.
  write_text(user, "{\"a\":\"\xff\"}");
  EXPECT_EQ(c.provisioning_read().error(), "read " + user.string() + " failed: the file is not valid UTF-8 text");

  // A loop of links hides whatever is there: it is told, not taken for no file.
  fs::create_symlink(beside.filename(), beside);
  // The link's target is its own name, relative to its own folder, so resolving it never ends and
  // the system gives up with ELOOP.
  EXPECT_EQ(c.provisioning_read().error(), "read " + beside.string() + " failed: Too many levels of symbolic links");
}

TEST_F(LocalCommands, BadArgumentsAreAnsweredAndTheBridgeGoesOn) {
  auto c = commands();
  kelvora::bridge::Dispatcher d;
  kelvora::bridge::register_commands(d, c);
  using kelvora::bridge::Json;
  // Sends one command through the dispatcher and returns its answer. The initial value shows up as
  // "<no answer>" if no reply is made. The reply writes to a local variable, so this helper suits
  // only commands that answer before dispatch returns.
  auto call = [&](const std::string& name, const Json& args) {
    kelvora::bridge::Answer got = kelvora::bridge::Answer::failure("<no answer>");
    d.dispatch(name, args, kelvora::bridge::Reply([&](kelvora::bridge::Answer a) { got = std::move(a); }));
    return got;
  };
  // Starts from arguments that are all valid and replaces those in the patch, so each case has one
  // thing wrong.
  auto label_with = [](const Json& patch) {
    Json args = {{"labelPngBase64", "Zm9v"}, {"widthMm", 90}, {"heightMm", 29}, {"printerName", "QL"}, {"copies", 1}};
    args.update(patch);
    return args;
  };
  struct Case {
    std::string name;
    Json args;
    std::string error;
  };
  // The refusals come from two stages. A negative copy count and a number in place of the HTML
  // fail while the arguments are converted, and the error names the argument and the command. The
  // Base64 and NUL cases convert well and are refused by the command. The keys with a NUL are
  // refused for their text, so no secret store has to be running.
  const std::vector<Case> cases = {
      {"print_label_silent", label_with({{"labelPngBase64", "Zg"}}),
       "Base64 decode error: Invalid input length."},
      {"print_label_silent", label_with({{"printerName", std::string("a\0b", 3)}}),
       "Invalid printer name: it contains a NUL character"},
      {"print_label_silent", label_with({{"copies", -1}}),
       "invalid args `copies` for command `print_label_silent`: invalid value: integer `-1`, expected u32"},
      {"secret_set", {{"key", std::string("a\0b", 3)}, {"value", "v"}}, "Invalid key: it contains a NUL character"},
      {"secret_get", {{"key", std::string("\0", 1)}}, "Invalid key: it contains a NUL character"},
      {"secret_delete", {{"key", std::string("k\0", 2)}}, "Invalid key: it contains a NUL character"},
      {"print_label_html", {{"html", 5}},
       "invalid args `html` for command `print_label_html`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& k : cases) {
    auto a = call(k.name, k.args);
    EXPECT_FALSE(a.ok) << k.name;
    EXPECT_EQ(a.error, k.error) << k.name;
  }
  // The same dispatcher still answers after all the refusals. No provisioning file exists here,
  // and the empty value reaches the page as JSON null.
  auto after = call("provisioning_read", Json::object());
  EXPECT_TRUE(after.ok) << after.error;
  EXPECT_TRUE(after.value.is_null());
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  auto folder = kelvora::platform::program_folder();
  ASSERT_TRUE(folder);
  // Both sides are made canonical, so a link in the build path does not make equal folders look
  // different.
  EXPECT_EQ(fs::canonical(*folder), fs::canonical(TEST_BINARY_DIR));
}

TEST(RunProgram, NoShellAndNoInput) {
  using kelvora::platform::ProgramOutput;
  using kelvora::platform::run_program;
  // Arguments arrive as they are: nothing is expanded or split.
  auto r = run_program({"printf", "%s|%s", "$(echo x); touch y", "a b"}, ProgramOutput::capture);
  // ok() tells that the program was started and waited for; `success` tells whether it exited with
  // 0. The cases below with exit code 7 and with a signal are therefore ok() without success.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().success);
  EXPECT_EQ(r.value().status, "0");
  EXPECT_EQ(r.value().out, "$(echo x); touch y|a b");

  // Standard input is empty: cat ends at once.
  r = run_program({"cat"}, ProgramOutput::capture);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().out, "");

  // The shell's printf turns \0 into a NUL byte. The captured output must keep what follows it,
  // and standard error must arrive separately.
  r = run_program({"sh", "-c", "printf 'o\\0x'; printf e >&2; exit 7"}, ProgramOutput::capture);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value().success);
  EXPECT_EQ(r.value().status, "7");
  EXPECT_EQ(r.value().out, std::string("o\0x", 3));
  EXPECT_EQ(r.value().err, "e");

  // The shell kills itself, so there is no exit code and the status names the signal instead.
  r = run_program({"sh", "-c", "kill -KILL $$"}, ProgramOutput::capture);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value().success);
  EXPECT_EQ(r.value().status, "signal 9");
}

// A program that never ends is given up at the limit, together with what it started: here the
// shell's child holds the output pipe open after the shell itself is gone.
TEST(RunProgram, StopsAProgramAndItsChildrenAtTheTimeLimit) {
  using kelvora::platform::ProgramOutput;
  using kelvora::platform::run_program;
  TempDir dir;
  const auto pid_file = dir.path() / "child.pid";
  // The argument after the script becomes $0, which passes the file name without quoting it into
  // the script. The shell starts sleep in the background, stores its process id ($!) and waits, so
  // both processes are alive when the 300 ms run out.
  auto r = run_program({"sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pid_file.string()}, ProgramOutput::capture,
                       std::chrono::milliseconds(300));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "sh did not finish within 300 ms and was stopped");

  const pid_t child = static_cast<pid_t>(std::stol(read_text(pid_file)));
  // Killed means gone, or a zombie left to a parent that does not reap (as in some containers).
  auto ended = [child] {
    // The stat line reads "pid (name) state ...". The name may itself contain a parenthesis, so
    // the last one is searched for, and the state letter stands two characters after it: ") Z" is
    // a zombie. An empty text is taken to mean that the process is gone.
    const std::string stat = read_text("/proc/" + std::to_string(child) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0);
  };
  bool gone = false;
  // A killed process may take a moment to disappear, so it is polled up to 100 times at 20 ms,
  // about two seconds in all. That is far below the 60 seconds after which sleep would end by
  // itself.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ended();
    if (!gone) usleep(20000);
  }
  EXPECT_TRUE(gone) << "the shell's child " << child << " still runs";

  // Well within the limit, nothing changes.
  r = run_program({"sh", "-c", "echo done"}, ProgramOutput::capture, std::chrono::milliseconds(5000));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().out, "done\n");
}

}  // namespace

// --- a provisioning file dropped once for every user of the PC ---------------------------------

namespace system_provisioning {

using kelvora::commands::Adoption;
using kelvora::commands::FileSteps;
using kelvora::commands::kSystemProvisioningMarker;
using kelvora::commands::system_provisioning_places;
namespace fs = std::filesystem;

// The same four platform functions that main() passes, so these tests work on real files with real
// permissions.
const FileSteps kFiles{&kelvora::platform::is_present, &kelvora::platform::make_private_folder,
                       &kelvora::platform::read_file, &kelvora::platform::write_file};

kelvora::Result<Adoption> adopt_system_provisioning(const std::vector<fs::path>& places, const fs::path& app_folder) {
  return kelvora::commands::adopt_system_provisioning(kFiles, places, app_folder);
}

// Creates the missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of the statement, so the text is on disk when this returns.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(SystemProvisioning, PlacesFollowTheConfigurationFolders) {
  // The order of the folders is kept, because adoption takes the first file it finds.
  EXPECT_EQ(system_provisioning_places({"/etc/xdg", "/opt/site"}, "com.kelvora.kiosk"),
            (std::vector<fs::path>{"/etc/xdg/com.kelvora.kiosk/provisioning.json",
                                   "/opt/site/com.kelvora.kiosk/provisioning.json"}));
}

TEST(SystemProvisioning, FirstStartCopiesTheFirstSystemFileOnceAndPrivately) {
  kelvora::testing::TempDir dir;
  const auto site = dir.path() / "site" / "provisioning.json";
  const auto vendor = dir.path() / "vendor" / "provisioning.json";
  const auto user = dir.path() / "home" / "app";
  put(site, R"({"version":1,"apiBaseUrl":"https://site"})");
  put(vendor, R"({"version":1,"apiBaseUrl":"https://vendor"})");
  // The first place has no file and is passed over; of the two that exist, the earlier one is
  // taken.
  const std::vector<fs::path> places{dir.path() / "missing" / "provisioning.json", site, vendor};

  auto first = adopt_system_provisioning(places, user);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), Adoption::copied);
  EXPECT_EQ(kelvora::testing::read_text(user / "provisioning.json"), R"({"version":1,"apiBaseUrl":"https://site"})");
  // It holds the API token: only the kiosk user may read it.
  EXPECT_EQ(fs::status(user / "provisioning.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(user).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  // The kiosk applies and deletes its copy; later starts must not bring it back.
  fs::remove(user / "provisioning.json");
  // Both system files are still there and the user's copy is gone, just as at a first start. Only
  // what the first adoption remembered can give nothing_to_do here.
  auto again = adopt_system_provisioning(places, user);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), Adoption::nothing_to_do);
  EXPECT_FALSE(fs::exists(user / "provisioning.json"));
  EXPECT_TRUE(fs::exists(site)) << "the system file stays for the PC's other users";
}

TEST(SystemProvisioning, WaitsForAFileAndKeepsOneDroppedForTheUser) {
  kelvora::testing::TempDir dir;
  const auto site = dir.path() / "site" / "provisioning.json";
  const auto user = dir.path() / "app";

  auto none = adopt_system_provisioning({site}, user);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), Adoption::nothing_to_do);
  // The marker stops later adoptions, so it must not be written while there was nothing to copy.
  EXPECT_FALSE(fs::exists(user / kSystemProvisioningMarker)) << "a file dropped later must still be taken";

  put(site, "fleet");
  put(user / "provisioning.json", "this counter's own");
  // A system file and the user's own are both present: the user's file wins and its content is
  // left alone.
  auto kept = adopt_system_provisioning({site}, user);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value(), Adoption::user_file_kept);
  EXPECT_EQ(kelvora::testing::read_text(user / "provisioning.json"), "this counter's own");
}

TEST(SystemProvisioning, AFailedCopyIsTriedAgainAtTheNextStart) {
  kelvora::testing::TempDir dir;
  const auto site = dir.path() / "site" / "provisioning.json";
  const auto user = dir.path() / "app";
  fs::create_directories(site);  // unreadable as a file

  auto failed = adopt_system_provisioning({site}, user);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find(site.string()), std::string::npos) << failed.error();
  EXPECT_FALSE(fs::exists(user / "provisioning.json"));
  // A marker left by a failed copy would make the next start skip the file for good.
  EXPECT_FALSE(fs::exists(user / kSystemProvisioningMarker));

  // fs::remove also deletes an empty folder, so a real file can now take the same path.
  fs::remove(site);
  put(site, "fleet");
  auto copied = adopt_system_provisioning({site}, user);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(copied.value(), Adoption::copied);
  EXPECT_EQ(kelvora::testing::read_text(user / "provisioning.json"), "fleet");
}

// Runs the rest of a scope as the user "nobody" when the test runs as root, whom no folder
// permission stops; the effective user is back at the scope's end.
class AsNobodyWhenRoot {
 public:
  AsNobodyWhenRoot() : root_(::geteuid() == 0) {
    // Only the effective user changes. The real user remains root, which is what allows the
    // destructor to switch back.
    if (root_ && ::seteuid(65534) != 0) throw std::runtime_error("seteuid(nobody) failed");
  }
  ~AsNobodyWhenRoot() {
    // A destructor must not throw, and going on as "nobody" would make later tests fail for
    // unrelated reasons, so the process ends here.
    if (root_ && ::seteuid(0) != 0) std::abort();
  }
  // A copy would switch the user back at its own end, in the middle of the original's scope.
  AsNobodyWhenRoot(const AsNobodyWhenRoot&) = delete;
  AsNobodyWhenRoot& operator=(const AsNobodyWhenRoot&) = delete;

 private:
  bool root_;
};

TEST(SystemProvisioning, AFileOutOfReachIsReportedNotTakenForNone) {
  // The first place holds a file this user cannot get at; a readable one comes after it.
  struct Case {
    const char* what;
    void (*make)(const fs::path& file);
    const char* reason;
  };
  const Case cases[] = {
      {"in a folder only its owner root may open (made under umask 077)",
       [](const fs::path& file) {
         put(file, "fleet");
         // All permissions are removed, the owner's included, so the case also holds when the test
         // runs as an ordinary user who owns the folder.
         fs::permissions(file.parent_path(), fs::perms::none);
       },
       "Permission denied"},
      {"behind a loop of links",
       [](const fs::path& file) {
         fs::create_directories(file.parent_path());
         fs::create_symlink(file.filename(), file);
       },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kelvora::testing::TempDir dir;
    // Others may pass through the test's root folder without listing it. Otherwise "nobody" would
    // be stopped there, and both cases would report a denied permission whatever lies further
    // down.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto site = dir.path() / "site" / "provisioning.json";
    const auto vendor = dir.path() / "vendor" / "provisioning.json";
    const auto user = dir.path() / "app";
    put(vendor, "vendor");
    c.make(site);

    // The lambda limits the switch of user to this one call. The effective user is back before the
    // permissions are restored and the results are checked.
    auto r = [&] {
      AsNobodyWhenRoot as_kiosk_user;
      return adopt_system_provisioning({site, vendor}, user);
    }();
    // Opens the folder again before the first assertion, so that the temporary tree can be removed
    // even when an assertion ends the test early.
    fs::permissions(site.parent_path(), fs::perms::owner_all);
    ASSERT_FALSE(r.ok()) << "taken for no file, or the later one taken";
    // The error names the first place and the system's reason. The readable vendor file must not
    // be copied instead, as that would silently apply the wrong settings.
    EXPECT_EQ(r.error(), "cannot read " + site.string() + ": " + c.reason);
    EXPECT_FALSE(fs::exists(user / kSystemProvisioningMarker));
    EXPECT_FALSE(fs::exists(user / "provisioning.json"));
  }
}

}  // namespace system_provisioning
