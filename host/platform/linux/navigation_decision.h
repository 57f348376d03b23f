#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace kelvora::platform {

// Answers a view's "decide-policy": a navigation goes ahead only to a URI `allowed` accepts, a
// new window never opens, and every other decision is left to WebKit (the return value of the
// signal handler).
gboolean decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           const std::function<bool(std::string_view uri)>& allowed);

}  // namespace kelvora::platform
