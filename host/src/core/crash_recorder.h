#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace kelvora::crash {

// Installs the recorder in front of the platform's failure reports: std::terminate (uncaught
// exceptions included) and the fatal signals. The previous handlers are kept and run after the
// record is written, so the failure proceeds as it would have. Call first thing in main().
void install();

// Ends the program through the recorder: a violated internal expectation.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Pieces of one record; exposed so the format can be tested without dying.
struct Record {
  std::int64_t epoch_seconds = 0;
  std::string location;   // file:line:column
  std::string payload;    // the failure's message, or "<non-string panic payload>"
  std::string backtrace;  // one frame per line
};
std::string format_record(const Record& record);

inline constexpr std::string_view kNonStringPayload = "<non-string panic payload>";

}  // namespace kelvora::crash
