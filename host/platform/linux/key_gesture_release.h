#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace kelvora::platform {

// WebKitGTK (2.50) keeps, in the window's own process, one record for every key event it hands to
// the page (the event's user-gesture token), for as long as the web process lives: about 150 bytes
// a key-down or key-up, never given back. A scanner types some fifty key events a scan, all day.
// The only thing that lets WebKit drop those records is a window.open() made during a trusted
// input event while the gesture is checked in the UI process. So a script in the bridge's own
// world asks for a window to a marker address every kKeysPerRelease key-downs, and the view's
// "create" handler, which opens no window ever, answers it with none. At most a few dozen records
// are held at any time.
//
// Call before the view's first load: the script goes into `ucm`, the check into `settings`.
void install_key_gesture_release(WebKitSettings* settings, WebKitUserContentManager* ucm);

// The address the script asks for; nothing is ever opened for it.
inline constexpr std::string_view kGestureReleaseUri = "about:blank#kelvora-gesture-release";
inline constexpr int kKeysPerRelease = 40;

}  // namespace kelvora::platform
