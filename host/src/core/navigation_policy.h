#pragma once

#include <string_view>

namespace kelvora {

// True when `uri` is on the shell's embedded origin (kelvora://localhost), compared on the parsed
// scheme and host, never on a string prefix ("kelvora://localhost.evil/" is foreign).
bool is_embedded_origin(std::string_view uri);

// Which documents any frame of the main window may load: the embedded origin and "about:blank".
// WebKitGTK does not tell the policy which frame navigates, so "data:" documents are refused
// everywhere (the UI never frames one).
bool may_navigate(std::string_view uri);

// The opener's link rule: the schemes that are handed to the system's default application.
bool is_external_link(std::string_view uri);

}  // namespace kelvora
