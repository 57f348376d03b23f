// Text helpers shared by the demo inventory server: folding for search, scan-code parsing,
// token comparison, identifiers and timestamps.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// Lower case, accents removed (canonical decomposition without the combining marks),
// trimmed, inner white space collapsed to one blank. Used for every name comparison.
std::string fold(std::string_view text);

std::string trim(std::string_view text);
std::string to_lower_ascii(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
std::string digits_only(std::string_view text);

// A label code "QXV:1:<kind>:<uuid>"; separators ":", ";" or "|", any letter case.
struct LabelCode {
    char kind;         // 'i', 'v', 'c' or any other letter (lower case)
    std::string uuid;  // 36 characters, lower case
};
// Removes control characters and a byte-order mark, trims, then matches the label form.
std::optional<LabelCode> parse_label_code(std::string_view raw);
// The scanned text as a plain code: control characters and byte-order mark removed, trimmed.
std::string clean_code(std::string_view raw);

// Compares a presented secret with the expected one in time that depends only on the
// expected secret's length.
bool constant_time_equals(std::string_view presented, std::string_view expected);

std::string new_uuid();

using Clock = std::chrono::system_clock;
// "2026-05-01T10:00:00Z"
std::string iso_utc(Clock::time_point t);
// "2026-05-01T10:00:00.123Z"
std::string iso_utc_millis(Clock::time_point t);

}  // namespace demo
