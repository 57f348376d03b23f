#pragma once

#include "platform/native_parts.h"

namespace kelvora::platform {

// The CUPS destinations as `lpstat -e` lists them (printers, classes and their instances), one
// name per line. `lpstat` is looked up in PATH; CUPS_SERVER and the user's lpoptions apply.
class CupsPrinterDirectory final : public PrinterDirectory {
 public:
  Result<std::vector<std::string>> printer_names() override;
};

}  // namespace kelvora::platform
