#pragma once

#include <gtk/gtk.h>

#include "bridge/dispatcher.h"
#include "core/known_folders.h"

namespace kelvora::platform {

// The platform facilities that travel over the bridge besides the eight commands: the HTTP
// client, SQL over SQLite and the main window's operations. `window` outlives the dispatcher's use.
void register_facilities(bridge::Dispatcher& dispatcher, GtkWindow* window, const KnownFolders& folders);

}  // namespace kelvora::platform
