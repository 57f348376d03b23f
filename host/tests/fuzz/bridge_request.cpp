// Fuzz target for the bridge's request decoding: the bytes are the message the page posts, fed
// to the dispatcher with the eight commands registered over bodies that record what reached
// them, plus an operation that answers later and one that never answers.
//
// Properties: every message is answered exactly once; the answer is either a success or a
// failure with a text, never both; its envelope is JSON that reads back to the same answer; a
// body runs exactly when the message is a well-formed call with well-typed arguments, with the
// values of the message, and otherwise the failure names the first argument at fault.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/commands.h"
#include "bridge/dispatcher.h"
#include "fuzz_support.h"

namespace {

using kelvora::Error;
using kelvora::Result;
using kelvora::Unit;
using kelvora::bridge::Answer;
using kelvora::bridge::Dispatcher;
using kelvora::bridge::Json;
using kelvora::bridge::Reply;
using kelvora::fuzz::check;

// The arguments a body was called with, as JSON, to compare with the message.
struct Recorder final : kelvora::NativeCommands {
  std::vector<std::pair<std::string, Json>> calls;

  Result<std::vector<std::string>> list_printers() override {
    calls.emplace_back("list_printers", Json::object());
    return std::vector<std::string>{"QL-800"};
  }
  Result<std::string> print_label_html(const std::string& html) override {
    calls.emplace_back("print_label_html", Json{{"html", html}});
    return std::string("/tmp/label.html");
  }
  Result<Unit> print_label_silent(const kelvora::PrintLabelSilentArgs& a) override {
    calls.emplace_back("print_label_silent", Json{{"labelPngBase64", a.label_png_base64},
                                                  {"widthMm", a.width_mm},
                                                  {"heightMm", a.height_mm},
                                                  {"printerName", a.printer_name},
                                                  {"copies", a.copies}});
    return Unit{};
  }
  Result<Unit> secret_set(const std::string& key, const std::string& value) override {
    calls.emplace_back("secret_set", Json{{"key", key}, {"value", value}});
    return Unit{};
  }
  Result<std::optional<std::string>> secret_get(const std::string& key) override {
    calls.emplace_back("secret_get", Json{{"key", key}});
    return std::optional<std::string>{};
  }
  Result<Unit> secret_delete(const std::string& key) override {
    calls.emplace_back("secret_delete", Json{{"key", key}});
    return Error{"vault locked"};
  }
  Result<std::optional<std::string>> provisioning_read() override {
    calls.emplace_back("provisioning_read", Json::object());
    return std::optional<std::string>("{}");
  }
  Result<Unit> provisioning_consume() override {
    calls.emplace_back("provisioning_consume", Json::object());
    return Unit{};
  }
};

enum class Kind { Text, F32, U32 };
struct Arg {
  const char* name;
  Kind kind;
};
struct Command {
  const char* name;
  std::vector<Arg> args;
  Answer answer;  // what the recording body answers
};

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"list_printers", {}, Answer::success(Json::array({"QL-800"}))},
      {"print_label_html", {{"html", Kind::Text}}, Answer::success("/tmp/label.html")},
      {"print_label_silent",
       {{"labelPngBase64", Kind::Text}, {"widthMm", Kind::F32}, {"heightMm", Kind::F32},
        {"printerName", Kind::Text}, {"copies", Kind::U32}},
       Answer::success(nullptr)},
      {"secret_set", {{"key", Kind::Text}, {"value", Kind::Text}}, Answer::success(nullptr)},
      {"secret_get", {{"key", Kind::Text}}, Answer::success(nullptr)},
      {"secret_delete", {{"key", Kind::Text}}, Answer::failure("vault locked")},
      {"provisioning_read", {}, Answer::success("{}")},
      {"provisioning_consume", {}, Answer::success(nullptr)},
  };
  return table;
}

// Whether `v` decodes to `kind`, judged on the JSON text of the number rather than on the
// library's number types.
bool decodes(const Json& v, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return v.is_string();
    case Kind::F32:
      return v.is_number() && std::fabs(v.get<double>()) <= std::numeric_limits<float>::max();
    case Kind::U32: {
      if (!v.is_number()) return false;
      const std::string digits = v.dump();
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
      return digits.size() < 10 || (digits.size() == 10 && digits <= "4294967295");
    }
  }
  return false;
}

// The decoded value as the recorder writes it.
Json decoded(const Json& v, Kind kind) {
  switch (kind) {
    case Kind::Text: return v;
    case Kind::F32: return static_cast<float>(v.get<double>());
    case Kind::U32: return static_cast<std::uint32_t>(std::stoull(v.dump()));
  }
  return nullptr;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void check_envelope(const Answer& a) {
  const Json envelope = Json::parse(a.to_envelope(), nullptr, false);
  check(envelope.is_object() && envelope.size() == 2 && envelope.contains("ok") && envelope["ok"].is_boolean(),
        "the envelope is {ok, value} or {ok, error}");
  if (a.ok) {
    check(envelope["ok"] == true && envelope.contains("value") && envelope["value"] == a.value,
          "a success envelope carries the value");
  } else {
    check(envelope["ok"] == false && envelope.contains("error") && envelope["error"] == a.error,
          "a failure envelope carries the text");
  }
}

// What the message should come to, worked out apart from the dispatcher.
struct Expected {
  std::optional<std::string> body;  // the command whose body must run
  Json body_args;                   // with these values
  std::optional<Answer> answer;     // the exact answer, when it is known
  std::string error_prefix;         // otherwise a failure starting with this
};

Expected expect(std::string_view message) {
  Expected e;
  const Json request = Json::parse(message, nullptr, false);
  if (!request.is_object()) {
    e.answer = Answer::failure("invalid request: expected an object with a command name");
    return e;
  }
  if (!request.contains("name") || !request["name"].is_string()) {
    e.answer = Answer::failure("invalid request: the command name must be a string");
    return e;
  }
  const std::string name = request["name"].get<std::string>();
  const Json args = request.contains("args") && !request["args"].is_null() ? request["args"] : Json::object();
  if (!args.is_object()) {
    e.answer = Answer::failure("invalid request: the arguments of " + name + " must be an object");
    return e;
  }
  if (name == "later") {
    e.answer = Answer::success("later");
    return e;
  }
  if (name == "dropped") {
    e.error_prefix = "internal error";
    return e;
  }
  for (const Command& c : command_table()) {
    if (name != c.name) continue;
    Json values = Json::object();
    for (const Arg& arg : c.args) {
      if (!args.contains(arg.name)) {
        e.answer = Answer::failure("command " + name + " missing required key " + arg.name);
        return e;
      }
      if (!decodes(args[arg.name], arg.kind)) {
        e.error_prefix = std::string("invalid args `") + arg.name + "` for command `" + name + "`: invalid ";
        return e;
      }
      values[arg.name] = decoded(args[arg.name], arg.kind);
    }
    e.body = name;
    e.body_args = values;
    e.answer = c.answer;
    return e;
  }
  e.answer = Answer::failure("Command " + name + " not found");
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  static Recorder recorder;
  static Dispatcher* dispatcher = [] {
    auto* d = new Dispatcher;
    kelvora::bridge::register_commands(*d, recorder);
    return d;
  }();
  static std::optional<Reply> parked;
  static const bool extra = [] {
    dispatcher->add_async("later", [](const kelvora::bridge::Args&, Reply r) { parked = r; });
    dispatcher->add_async("dropped", [](const kelvora::bridge::Args&, Reply) {});
    return true;
  }();
  (void)extra;

  recorder.calls.clear();
  std::vector<Answer> answers;
  dispatcher->dispatch_message(message, Reply([&](Answer a) { answers.push_back(std::move(a)); }));
  if (parked) {
    check(answers.empty(), "an operation that answers later is not answered for it");
    (*parked)(Answer::success("later"));
    (*parked)(Answer::success("twice"));
    parked.reset();
  }

  check(answers.size() == 1, "every message is answered exactly once");
  const Answer& got = answers.front();
  check(got.ok ? got.error.empty() : got.value.is_null() && !got.error.empty(),
        "an answer is a success or a failure with a text, never both");
  check_envelope(got);

  const Expected want = expect(message);
  if (want.answer) {
    check(got.ok == want.answer->ok && got.value == want.answer->value && got.error == want.answer->error,
          "the answer is the one the message calls for");
  } else {
    check(!got.ok && starts_with(got.error, want.error_prefix), "the failure names what is wrong");
  }
  if (want.body) {
    check(recorder.calls.size() == 1 && recorder.calls[0].first == *want.body,
          "a well-formed call runs its body once");
    check(recorder.calls[0].second == want.body_args, "the body gets the values of the message");
  } else {
    check(recorder.calls.empty(), "no body runs for a request that fails to decode");
  }
  return 0;
}
