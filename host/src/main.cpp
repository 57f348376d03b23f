#include <cstring>
#include <iostream>

#include "commands/provisioning.h"
#include "core/app_identity.h"
#include "core/crash_recorder.h"
#include "core/known_folders.h"
#include "platform/native_parts.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Before anything else, so that every later failure is recorded.
  kelvora::crash::install();

  kelvora::platform::StartOptions options{kelvora::KnownFolders::from_environment(), false};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }

  // Before the page starts, so that a PC-wide provisioning file is applied at this first start.
  const auto& folders = options.folders;
  namespace platform = kelvora::platform;
  const kelvora::commands::FileSteps files{&platform::is_present, &platform::make_private_folder, &platform::read_file,
                                           &platform::write_file};
  auto adopted = kelvora::commands::adopt_system_provisioning(
      files, kelvora::commands::system_provisioning_places(folders.system_config, kelvora::kAppId), folders.app_data);
  if (!adopted.ok()) std::cerr << "provisioning: " << adopted.error() << '\n';

  return kelvora::platform::run_kiosk(argc, argv, options);
}
