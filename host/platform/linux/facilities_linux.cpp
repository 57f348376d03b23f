#include "facilities_linux.h"

namespace kelvora::platform {

void register_facilities(bridge::Dispatcher&, GtkWindow*, const KnownFolders&) {}

}  // namespace kelvora::platform
