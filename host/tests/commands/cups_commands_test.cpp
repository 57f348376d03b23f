// Printer listing and direct printing against a real CUPS scheduler. Run through with_cups.sh,
// which starts a private scheduler with the stopped queues "TestQL" and "Backup": jobs stay
// there, so what arrived can be read back over IPP.

#include <cups/cups.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "native_commands_linux.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using kelvora::PrintLabelSilentArgs;
using kelvora::platform::LinuxNativeCommands;
using kelvora::testing::read_text;
using kelvora::testing::TempDir;

// A 1×1 PNG.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Lets a unique_ptr own an IPP message, which has to be released by the CUPS library.
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// What the tests read back about a job. An attribute the scheduler does not send leaves its field
// at zero or empty.
struct Job {
  int id = 0;
  int copies = 0;
  std::string media;
  std::string name;
};

// Every job the scheduler holds for `printer`, oldest first.
std::vector<Job> jobs(const char* printer) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  char uri[HTTP_MAX_URI];
  // Escapes the queue name while building the URI, so a name with special characters still
  // addresses the right queue.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // By default the scheduler lists just the jobs that are not completed.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  // These have to be asked for by name, because the default reply to this operation leaves out
  // copies, media and the job name. The count passed below must match the array.
  static const char* const kWanted[] = {"job-id", "copies", "media", "job-name"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
  // cupsDoRequest frees the request itself, so the response is all there is to own here.
  std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  EXPECT_TRUE(response) << cupsLastErrorString();

  std::vector<Job> found;
  if (!response) return found;
  // Each job is a run of job attributes, in any order; runs are separated by an unnamed one.
  bool in_job = false;
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a != nullptr; a = ippNextAttribute(response.get())) {
    if (ippGetGroupTag(a) != IPP_TAG_JOB || ippGetName(a) == nullptr) {
      in_job = false;
      continue;
    }
    // The first attribute after a gap opens a new job. With job-id 7, copies 3, separator, job-id
    // 8, the list becomes two jobs: 7 with 3 copies, and 8.
    if (!in_job) found.emplace_back();
    in_job = true;
    const std::string name = ippGetName(a);
    Job& job = found.back();
    if (name == "job-id") job.id = ippGetInteger(a, 0);
    if (name == "copies") job.copies = ippGetInteger(a, 0);
    if (name == "media") job.media = ippGetString(a, 0, nullptr);
    if (name == "job-name") job.name = ippGetString(a, 0, nullptr);
  }
  // The scheduler numbers jobs upwards, so sorting by id gives the order of arrival that the tests
  // index from the end.
  std::sort(found.begin(), found.end(), [](const Job& x, const Job& y) { return x.id < y.id; });
  return found;
}

class CupsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here skips the test body, so spooled() can rely on the variable being
    // set.
    ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "run through with_cups.sh";
    folders_.app_data = root_.path() / "data";
    folders_.app_cache = root_.path() / "cache";
    folders_.temp = root_.path() / "tmp";
  }
  // Looks for label images that a print left behind. If the directory does not exist, the error
  // code makes the loop empty and the answer is false.
  bool images_left() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folders_.temp / "kelvora-labels", ec))
      if (e.path().filename().string().starts_with("label_")) return true;
    return false;
  }
  // The document the scheduler keeps for a job.
  static std::string spooled(int job_id) {
    // Spool files carry the job id padded to five digits and the document number: job 42 has
    // d00042-001.
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-001", job_id);
    return read_text(fs::path(std::getenv("CUPS_SERVER")).parent_path() / "spool" / name);
  }

  TempDir root_;
  kelvora::KnownFolders folders_;
};

TEST_F(CupsCommands, ListsTheQueues) {
  LinuxNativeCommands c(folders_);
  auto r = c.list_printers();
  ASSERT_TRUE(r.ok()) << r.error();
  auto names = r.value();
  // The order in which the queues are listed is not part of the check.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Backup", "TestQL"}));
}

TEST_F(CupsCommands, DirectPrintArrivesWithTheCopiesAndMediaAsked) {
  LinuxNativeCommands c(folders_);
  // The queue is stopped and keeps its jobs, so earlier ones may still be there; the test counts
  // from this number and looks at the last two.
  const auto before = jobs("TestQL").size();

  auto r = c.print_label_silent(
      PrintLabelSilentArgs{std::string("data:image/png;base64,") + kPngBase64, 90.0f, 29.0f, "TestQL", 3});
  ASSERT_TRUE(r.ok()) << r.error();
  // Bare Base64 this time, where the first call used a data URL: both forms are accepted.
  r = c.print_label_silent(PrintLabelSilentArgs{kPngBase64, 62.9f, 100.0f, "TestQL", 1});
  ASSERT_TRUE(r.ok()) << r.error();

  const auto all = jobs("TestQL");
  ASSERT_EQ(all.size(), before + 2);
  const Job& first = all[all.size() - 2];
  const Job& second = all.back();
  EXPECT_EQ(first.copies, 3);
  // The shorter side comes first: 90 wide by 29 high gives 29x90mm. Fractions are cut off, not
  // rounded, so 62.9 by 100 gives 62x100mm below.
  EXPECT_EQ(first.media, "29x90mm");
  EXPECT_TRUE(std::regex_match(first.name, std::regex(R"(label_\d+\.png)"))) << "job-name: " << first.name;
  EXPECT_EQ(second.copies, 1);
  EXPECT_EQ(second.media, "62x100mm");
  // The decoded bytes reached the scheduler unchanged, and the image file is gone.
  gsize size = 0;
  // GLib allocates the decoded bytes, hence g_free. The size is needed for the comparison, since a
  // PNG contains NUL bytes that would end a C string.
  std::unique_ptr<guchar, decltype(&g_free)> png(g_base64_decode(kPngBase64, &size), &g_free);
  EXPECT_EQ(spooled(first.id), std::string(reinterpret_cast<const char*>(png.get()), size));
  EXPECT_FALSE(images_left());
  // The jobs went to the queue that was named, not to the other one.
  EXPECT_TRUE(jobs("Backup").empty());
}

TEST_F(CupsCommands, PrintToolRefusalsAreReported) {
  LinuxNativeCommands c(folders_);
  struct Case {
    std::string printer;
    std::uint32_t copies;
    std::string error;
  };
  // The text is compared whole: the exit code in brackets, then the tool's own message with its
  // line break and a trailing space. An empty printer name is refused like an unknown one instead
  // of falling back to a default queue, and zero copies gets as far as the tool, which refuses it.
  const std::vector<Case> cases = {
      {"NoSuchQueue", 1, "Print failed (1): /usr/bin/lp: Error - The printer or class does not exist.\n "},
      {"", 1, "Print failed (1): /usr/bin/lp: Error - The printer or class does not exist.\n "},
      {"TestQL", 0, "Print failed (1): /usr/bin/lp: Error - copies must be 1 or more.\n "},
  };
  for (const auto& k : cases) {
    auto r = c.print_label_silent(PrintLabelSilentArgs{kPngBase64, 90.0f, 29.0f, k.printer, k.copies});
    // Ends the test if the print went through, since there would be no error text to read.
    ASSERT_FALSE(r.ok()) << k.printer;
    EXPECT_EQ(r.error(), k.error);
    EXPECT_FALSE(images_left());  // deleted after the tool ran, whatever its answer
  }
}

}  // namespace
