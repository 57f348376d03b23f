#include "printers_cups.h"

#include "commands/text.h"

namespace kelvora::platform {

Result<std::vector<std::string>> CupsPrinterDirectory::printer_names() {
  auto run = run_program({"lpstat", "-e"}, ProgramOutput::capture);
  if (!run.ok()) return fail("lpstat introuvable ou échoué : " + run.error());
  if (!run.value().success) return fail("lpstat erreur : " + commands::utf8_lossy(run.value().err));
  // Standard error is not looked at when lpstat succeeded.
  return commands::printer_names_from_listing(commands::utf8_lossy(run.value().out));
}

}  // namespace kelvora::platform
