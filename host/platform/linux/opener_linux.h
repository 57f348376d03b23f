#pragma once

#include <functional>

#include "bridge/dispatcher.h"

namespace kelvora::platform {

// "opener.open_url": hands an http(s), mailto or tel URL to the system's default application
// (xdg-open, started without a shell). Any other URL is refused, and every URL while `locked`
// says the counter is locked down (kiosk mode, the counter session): it starts no program then.
void register_opener(bridge::Dispatcher& dispatcher, std::function<bool()> locked);

}  // namespace kelvora::platform
