#pragma once

#include <string>
#include <string_view>

#include "bridge/result.h"

namespace kelvora::commands {

// Decodes standard Base64 (alphabet A–Z, a–z, 0–9, "+", "/") strictly: "=" padding exactly as
// an encoder writes it, unused bits of the last symbol zero, no white space or other characters.
// The error is the reason, e.g. "Invalid symbol 58, offset 4.".
Result<std::string> decode_base64(std::string_view text);

}  // namespace kelvora::commands
