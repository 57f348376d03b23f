#pragma once

#include "core/known_folders.h"

namespace kelvora::platform {

struct StartOptions {
  KnownFolders folders;
  // Accept WebDriver automation (end-to-end tests). Off unless the program was started with
  // "--automation".
  bool automation = false;
};

// Builds the application, opens the main window and runs its event loop until the window is
// closed. Returns the process exit code. Failures to create the window are fatal.
int run_kiosk(int& argc, char**& argv, const StartOptions& options);

}  // namespace kelvora::platform
