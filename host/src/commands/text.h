#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora::commands {

// Bytes read as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The lines of a printer listing: split at line feeds (a carriage return before the line feed
// dropped, a last line without a line feed kept), Unicode white space removed at both ends,
// empty lines dropped. `listing` must be valid UTF-8.
std::vector<std::string> printer_names_from_listing(std::string_view listing);

}  // namespace kelvora::commands
