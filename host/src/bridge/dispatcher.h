#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/args.h"
#include "bridge/result.h"

namespace kelvora::bridge {

// One answer to the page: a JSON success value or a bare error text.
struct Answer {
  bool ok = true;
  Json value;         // when ok
  std::string error;  // when not

  static Answer success(Json v) { return Answer{true, std::move(v), {}}; }
  static Answer failure(std::string text) { return Answer{false, nullptr, std::move(text)}; }

  // {"ok":true,"value":…} or {"ok":false,"error":"…"}: the envelope carried back to the page.
  std::string to_envelope() const;
};

// The answering end of one request. Copies share one slot: the first call answers, later calls
// are ignored, and if every copy is dropped unanswered the request is answered with a failure,
// so a request can never be left hanging.
class Reply {
 public:
  using Sink = std::function<void(Answer)>;
  explicit Reply(Sink sink);

  void operator()(Answer answer) const;
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

// Receives every request of the main window, selects the operation by name, decodes its
// arguments and answers exactly once. The one place where failures of any handler are caught.
class Dispatcher {
 public:
  using SyncHandler = std::function<Answer(const Args&)>;
  using AsyncHandler = std::function<void(const Args&, Reply)>;

  void add(std::string name, SyncHandler handler);
  void add_async(std::string name, AsyncHandler handler);
  bool has(std::string_view name) const;

  // A raw request as the page sent it: {"name": "...", "args": {...}}.
  void dispatch_message(std::string_view message, Reply reply) const noexcept;
  void dispatch(std::string_view name, const Json& args, Reply reply) const noexcept;

 private:
  struct Entry {
    SyncHandler sync;
    AsyncHandler async;
  };
  std::unordered_map<std::string, Entry> table_;
};

// Helpers turning typed results into answers.
inline Answer to_answer(const Result<Unit>& r) {
  return r.ok() ? Answer::success(nullptr) : Answer::failure(r.error());
}
template <class T>
Answer to_answer(const Result<T>& r) {
  return r.ok() ? Answer::success(Json(r.value())) : Answer::failure(r.error());
}

}  // namespace kelvora::bridge
