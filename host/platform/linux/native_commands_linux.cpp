/*
 * Carries out the native commands by way of the printer directory, the credential vault, an
 * outside print tool and plain files. Both label commands write into the same private folder
 * before handing the path on; the page waits there for the print view, while the image is removed
 * once the print tool has run. Reading and consuming the provisioning file walk the same ordered
 * list of places, but treat a failure differently.
 */
#include "native_commands_linux.h"

#include <utility>

#include "commands/base64.h"
#include "commands/label_print.h"
#include "commands/provisioning.h"
#include "commands/text.h"
#include "core/app_identity.h"

namespace kelvora::platform {

// The credential service name of every vault entry: the application identifier.
LinuxNativeCommands::LinuxNativeCommands(KnownFolders folders, LinuxCommandOptions options)
    : folders_(std::move(folders)),
      options_(std::move(options)),
      vault_(std::string(kAppId), options_.secret_timeout) {}

std::filesystem::path LinuxNativeCommands::label_folder() const { return folders_.temp / commands::kLabelFolderName; }

// An unset program_folder function and one that finds no folder both come out as nullopt, so an
// empty std::function is never called. The order of the result matters: provisioning_read takes
// the first place that has the file.
std::vector<std::filesystem::path> LinuxNativeCommands::provisioning_places() const {
  return commands::provisioning_places(options_.program_folder ? options_.program_folder() : std::nullopt,
                                       folders_.app_data);
}

Result<std::vector<std::string>> LinuxNativeCommands::list_printers() { return printers_.printer_names(); }

// The page is not deleted here, because print_page returns at once and the view still has to read
// it. Each call uses the same file name in the label folder. The returned path tells the caller
// where the page was written.
Result<std::string> LinuxNativeCommands::print_label_html(const std::string& html) {
  const auto folder = label_folder();
  if (auto made = make_private_folder(folder); !made.ok()) return fail(made.error());
  const auto page = folder / commands::kLabelPageName;
  if (auto written = write_file(page, commands::label_page_text(html)); !written.ok()) return fail(written.error());
  if (!options_.print_page) return fail("No print view: the label page cannot be printed here");
  if (auto handed = options_.print_page(page); !handed.ok()) return fail(handed.error());
  return page.string();
}

Result<Unit> LinuxNativeCommands::print_label_silent(const PrintLabelSilentArgs& args) {
  // An argument vector ends each text at a NUL: the tool would be given another name.
  if (args.printer_name.find('\0') != std::string::npos) return fail("Invalid printer name: it contains a NUL character");

  // The data prefix has to go first, as only the part after it is base64. Decoding comes before
  // any file work, so bad input leaves nothing on disk.
  auto png = commands::decode_base64(commands::without_png_data_prefix(args.label_png_base64));
  if (!png.ok()) return fail("Base64 decode error: " + png.error());

  const auto folder = label_folder();
  if (auto made = make_private_folder(folder); !made.ok()) return fail(made.error());
  const auto image = folder / commands::label_image_name(std::chrono::system_clock::now());
  if (auto written = write_file(image, png.value()); !written.ok()) return fail("Failed to save PNG: " + written.error());

  const std::string path = image.string();
  if (!commands::is_valid_utf8(path)) return fail("Invalid path");
  // The tool comes first and each argument is an element of its own, so a printer name with spaces
  // needs no quoting.
  std::vector<std::string> argv{std::string(commands::kPrintTool)};
  for (auto& a : commands::print_tool_arguments(args.printer_name, args.copies,
                                                commands::media_size_text(args.width_mm, args.height_mm), path))
    argv.push_back(std::move(a));

  // Returns only after the tool has ended, which is why the image can be removed right after it.
  // Output is captured because both streams go into the failure text.
  auto run = run_program(argv, ProgramOutput::capture);
  if (!run.ok()) return fail("lp failed: " + run.error());
  (void)remove_file(image);  // a file that cannot be deleted does not change the answer
  const ProgramRun& r = run.value();
  // Here the tool did run: an exit code of 1 gives "Print failed (1): ...". A tool that could not
  // be started or ran past the time limit was already answered as "lp failed" above.
  if (r.success) return ok();
  return fail("Print failed (" + r.status + "): " + commands::utf8_lossy(r.err) + " " + commands::utf8_lossy(r.out));
}

Result<Unit> LinuxNativeCommands::secret_set(const std::string& key, const std::string& value) {
  return vault_.store(key, value);
}

Result<std::optional<std::string>> LinuxNativeCommands::secret_get(const std::string& key) { return vault_.lookup(key); }

Result<Unit> LinuxNativeCommands::secret_delete(const std::string& key) { return vault_.remove(key); }

Result<std::optional<std::string>> LinuxNativeCommands::provisioning_read() {
  for (const auto& place : provisioning_places()) {
    // The first place that has one decides, even when it cannot be read or looked at.
    auto present = is_present(place);
    if (!present.ok()) return fail("read " + place.string() + " failed: " + present.error());
    if (!present.value()) continue;
    auto text = read_file(place);
    if (!text.ok()) return fail("read " + place.string() + " failed: " + text.error());
    if (!commands::is_valid_utf8(text.value())) return fail("read " + place.string() + " failed: the file is not valid UTF-8 text");
    return std::optional<std::string>(std::move(text.value()));
  }
  // No place has the file. This is a success with an empty optional, so callers can tell it from a
  // failed read.
  return std::optional<std::string>{};
}

// Unlike reading, this goes on after a failure, so that each copy that can be deleted is. If the
// first place fails and the second succeeds, the second file is gone and the first failure is
// returned; of several failures only the last is kept. With no file present the answer is ok, so a
// repeated call does no harm.
Result<Unit> LinuxNativeCommands::provisioning_consume() {
  std::optional<std::string> last_failure;
  for (const auto& place : provisioning_places()) {
    auto present = is_present(place);
    if (!present.ok()) {
      last_failure = "delete " + place.string() + " failed: " + present.error();
      continue;
    }
    if (!present.value()) continue;
    if (auto removed = remove_file(place); !removed.ok())
      last_failure = "delete " + place.string() + " failed: " + removed.error();
  }
  if (last_failure) return fail(*last_failure);
  return ok();
}

}  // namespace kelvora::platform
