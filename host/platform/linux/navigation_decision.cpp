/*
 * Settles navigations and new windows at once, using the caller's predicate for the former, and
 * tells WebKit through the return value whether a decision was made.
 */
#include "navigation_decision.h"

namespace kelvora::platform {

gboolean decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           const std::function<bool(std::string_view uri)>& allowed) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A missing URI is refused before `allowed` is asked, since a string_view must not be built
      // from null.
      if (uri != nullptr && allowed(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      // Response decisions, for example, come here and get WebKit's default.
      return FALSE;
  }
}

}  // namespace kelvora::platform
