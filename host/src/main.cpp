#include <cstring>

#include "core/crash_recorder.h"
#include "core/known_folders.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Before anything else, so that every later failure is recorded.
  kelvora::crash::install();

  kelvora::platform::StartOptions options{kelvora::KnownFolders::from_environment(), false};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return kelvora::platform::run_kiosk(argc, argv, options);
}
