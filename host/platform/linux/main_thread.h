#pragma once

#include <functional>

namespace kelvora::platform {

// Runs `task` on the main (event-loop) thread, later. Safe to call from any thread; this is how
// background work hands its answer back to the bridge.
void post_to_main(std::function<void()> task);

}  // namespace kelvora::platform
