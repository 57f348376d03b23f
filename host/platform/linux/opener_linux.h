#pragma once

#include "bridge/dispatcher.h"

namespace kelvora::platform {

// "opener.open_url": hands an http(s), mailto or tel URL to the system's default application
// (xdg-open, started without a shell). Any other URL is refused.
void register_opener(bridge::Dispatcher& dispatcher);

}  // namespace kelvora::platform
