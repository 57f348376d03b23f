/*
 * Turns a raw page request into a handler call and carries the answer back. dispatch_message
 * checks the JSON shape, then dispatch looks the name up and either feeds a sync handler's result
 * to the reply or gives an async handler the reply itself. Both end exceptions here as failure
 * answers. The table has no lock, so registration must be finished before another thread
 * dispatches.
 */
#include "bridge/dispatcher.h"

#include <exception>

namespace kelvora::bridge {

std::string Answer::to_envelope() const {
  Json env = ok ? Json{{"ok", true}, {"value", value}} : Json{{"ok", false}, {"error", error}};
  // Replace invalid UTF-8 instead of throwing: a file's bytes must never stop the answer.
  return env.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct Reply::Slot {
  Sink sink;
  bool done = false;
  // Runs when the last copy of the Reply goes. Exceptions from the sink are swallowed because one
  // leaving a destructor would end the program.
  ~Slot() {
    if (!done && sink) {
      try {
        sink(Answer::failure("internal error: the request was dropped without an answer"));
      } catch (...) {
      }
    }
  }
};

Reply::Reply(Sink sink) : slot_(std::make_shared<Slot>()) { slot_->sink = std::move(sink); }

void Reply::operator()(Answer answer) const {
  if (slot_->done) return;
  // Set before the sink runs: if the sink throws, the catch in dispatch calls the reply again, and
  // that call must return without a second answer.
  slot_->done = true;
  slot_->sink(std::move(answer));
}

bool Reply::answered() const { return slot_->done; }

void Dispatcher::add(std::string name, SyncHandler handler) {
  table_[std::move(name)] = Entry{std::move(handler), nullptr};
}

void Dispatcher::add_async(std::string name, AsyncHandler handler) {
  // The empty half of the entry is how dispatch tells the two kinds apart. Adding a name again
  // replaces its earlier handler.
  table_[std::move(name)] = Entry{nullptr, std::move(handler)};
}

bool Dispatcher::has(std::string_view name) const { return table_.contains(std::string(name)); }

void Dispatcher::dispatch_message(std::string_view message, Reply reply) const noexcept {
  try {
    Json request = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    // Malformed JSON also ends here, since parsing without exceptions yields a discarded value,
    // which is not an object.
    if (!request.is_object()) {
      reply(Answer::failure("invalid request: expected an object with a command name"));
      return;
    }
    auto name = request.find("name");
    if (name == request.end() || !name->is_string()) {
      reply(Answer::failure("invalid request: the command name must be a string"));
      return;
    }
    auto args = request.find("args");
    if (args != request.end() && !args->is_null() && !args->is_object()) {
      reply(Answer::failure("invalid request: the arguments of " + name->get<std::string>() +
                            " must be an object"));
      return;
    }
    static const Json kEmpty = Json::object();
    dispatch(name->get<std::string>(), args == request.end() || args->is_null() ? kEmpty : *args,
             std::move(reply));
  } catch (const std::exception& e) {
    reply(Answer::failure(std::string("invalid request: ") + e.what()));
  } catch (...) {
    reply(Answer::failure("invalid request"));
  }
}

void Dispatcher::dispatch(std::string_view name, const Json& args, Reply reply) const noexcept {
  try {
    auto it = table_.find(std::string(name));
    if (it == table_.end()) {
      reply(Answer::failure("Command " + std::string(name) + " not found"));
      return;
    }
    Args decoded(name, args);
    if (it->second.sync) {
      reply(it->second.sync(decoded));
    } else {
      // Passes a copy, so the catch blocks below can still answer when the handler throws before
      // doing so.
      it->second.async(decoded, reply);
    }
  } catch (const std::exception& e) {
    reply(Answer::failure(e.what()));
  } catch (...) {
    reply(Answer::failure("internal error in " + std::string(name)));
  }
}

}  // namespace kelvora::bridge
