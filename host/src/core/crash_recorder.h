#pragma once

#include <source_location>
#include <string_view>

namespace kelvora::crash {

// Installs the recorder in front of the platform's failure reports: std::terminate (uncaught
// exceptions included) and the fatal signals. The previous handlers are kept and run after the
// record is written, so the failure proceeds as it would have. Call first thing in main().
//
// A record is, in this order: an empty line; "=== Kelvora kiosk panic @ epoch=<seconds> ===";
// "location: <file>:<line>:<column>"; "payload: <message>"; "backtrace:" and one frame per
// line; an empty line. It is appended to "panic.log" in the application's private state folder
// (state_folder(), kept across reboots) and copied to standard error. The folder is made 0700;
// a folder or log that is a link, or that belongs to another user, is not written to.
//
// Everything the signal handler needs is prepared here: the log folder is created, its paths
// are kept, the stack reader starts loading the debugging information (beside the start-up)
// and the calling thread gets an alternate signal stack. The handler itself then only calls
// async-signal-safe functions (it writes symbol names as they are, without demangling), so a
// fault inside the allocator still leaves its record.
void install();

// An alternate signal stack for the calling thread, so that a stack overflow on it can still be
// recorded (a handler cannot run on the stack that overflowed). Every thread the program starts
// holds one for its whole life, as the first object of its body; install() gives the main
// thread its own.
class ThreadSignalStack {
 public:
  ThreadSignalStack();
  ~ThreadSignalStack();
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

 private:
  void* memory_ = nullptr;  // mapped here, unmapped after the thread stops using it
};

// Ends the program through the recorder: a violated internal expectation.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Records an event the program survives (a web process that ended, say) in the same log and
// layout, without a call stack (the caller's stack says nothing about the event, and reading the
// debugging information for it would hold its memory for the rest of the run). Main thread.
void note(std::string_view message, std::source_location where = std::source_location::current());

// The payload of a failure whose message is not text.
inline constexpr std::string_view kNonStringPayload = "<non-string panic payload>";

}  // namespace kelvora::crash
