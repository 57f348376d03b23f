#include "key_gesture_release.h"

#include <string>

#include "bridge_scripts.h"

namespace kelvora::platform {
namespace {

// The key-down's timer holds its gesture until the same key's key-up has been recorded; released
// without it, that key-up's record would stay behind in a second table.
std::string release_script() {
  return "(() => { 'use strict'; let keys = 0;"
         " window.addEventListener('keydown', (event) => {"
         "  if (!event.isTrusted || ++keys < " +
         std::to_string(kKeysPerRelease) +
         ") return; keys = 0;"
         "  window.open('" +
         std::string(kGestureReleaseUri) +
         "', '_blank', 'noopener');"
         "  setTimeout(() => {}, 1000);"
         " }, true); })();";
}

void enable_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(all);
}

}  // namespace

void install_key_gesture_release(WebKitSettings* settings, WebKitUserContentManager* ucm) {
  const std::string source = release_script();
  // In the bridge's isolated world: page scripts neither see nor stop it.
  auto* script = webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                  kEmbeddedOnly, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // Opening windows is checked against the gestures the UI process recorded; the kiosk opens
  // none, so nothing else changes with it.
  enable_feature(settings, "VerifyWindowOpenUserGestureFromUIProcess");
}

}  // namespace kelvora::platform
