/*
 * Drives the command bridge from request to answer, with a fake in place of the native commands. A
 * request is a JSON text with a name and arguments; the dispatcher finds the command, its
 * arguments are decoded, the body runs on the fake, and the result or failure comes back through a
 * Reply. The fixture tests register the commands without a runner and so expect the answer before
 * the dispatch returns. The later tests use their own dispatcher to cover bodies that throw,
 * forget to answer, answer twice or answer late, and a runner that holds bodies back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bridge/commands.h"
#include "bridge/dispatcher.h"

namespace {

using kelvora::Error;
using kelvora::Result;
using kelvora::Unit;
using kelvora::bridge::Answer;
using kelvora::bridge::Dispatcher;
using kelvora::bridge::Json;
using kelvora::bridge::Reply;

// Records what reached each body, and answers what the test asks for.
struct FakeCommands final : kelvora::NativeCommands {
  // Filled by the listing, both print commands and secret_set; the other bodies leave no trace
  // here, so an empty list says nothing about them.
  std::vector<std::string> calls;
  std::optional<kelvora::PrintLabelSilentArgs> printed;
  // One slot shared by all keys: secret_set overwrites it and secret_get returns it whatever key
  // is asked. It starts empty, which stands for a secret that was not stored.
  std::optional<std::string> stored;

  Result<std::vector<std::string>> list_printers() override {
    calls.push_back("list_printers");
    return std::vector<std::string>{"QL-800", "Office"};
  }
  Result<std::string> print_label_html(const std::string& html) override {
    calls.push_back("print_label_html:" + html);
    return std::string("/tmp/kelvora-labels/label.html");
  }
  Result<Unit> print_label_silent(const kelvora::PrintLabelSilentArgs& a) override {
    calls.push_back("print_label_silent");
    printed = a;
    return Unit{};
  }
  Result<Unit> secret_set(const std::string& key, const std::string& value) override {
    // The key is recorded but the value is not; tests read the value from stored.
    calls.push_back("secret_set:" + key);
    stored = value;
    return Unit{};
  }
  Result<std::optional<std::string>> secret_get(const std::string&) override { return stored; }
  // Fails on purpose, so that a test can follow a body's error text to the answer.
  Result<Unit> secret_delete(const std::string&) override { return Error{"vault locked"}; }
  Result<std::optional<std::string>> provisioning_read() override { return std::optional<std::string>{}; }
  Result<Unit> provisioning_consume() override { return Unit{}; }
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() { kelvora::bridge::register_commands(dispatcher, commands); }

  // Sends one request text and returns its answer. The callback writes to locals of this method,
  // so the answer has to arrive before dispatch_message returns. The counter catches both a
  // missing and a repeated answer, and the placeholder failure keeps the test going when none
  // came.
  Answer call(const std::string& message) {
    std::optional<Answer> got;
    int count = 0;
    dispatcher.dispatch_message(message, Reply([&](Answer a) {
                                  got = std::move(a);
                                  ++count;
                                }));
    EXPECT_EQ(count, 1) << message;
    return got.value_or(Answer::failure("<no answer>"));
  }
  // Goes through text as well, so the arguments are serialized and parsed again just like those of
  // a real request.
  Answer call(const std::string& name, const Json& args) {
    return call(Json{{"name", name}, {"args", args}}.dump());
  }

  // Declared before the dispatcher, so it is built first and destroyed last: the bodies registered
  // in the constructor run on this object.
  FakeCommands commands;
  Dispatcher dispatcher;
};

// A complete, valid set of print arguments with some replaced or added. For example,
// label({{"copies", -1}}) keeps the other four valid, so the copies value is the one thing that
// can be refused.
Json label(const Json& overrides) {
  Json a = {{"labelPngBase64", "AAAA"}, {"widthMm", 90.0}, {"heightMm", 29.0}, {"printerName", "QL"}, {"copies", 1}};
  a.update(overrides);
  return a;
}

TEST_F(BridgeTest, ArgumentDecodingFailures) {
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // The texts separate two kinds of failure. A value of the wrong kind is an "invalid type", such
  // as 1.5 or "2" for a u32; a number of the right kind outside the range is an "invalid value",
  // such as -1 or 4294967296, which is one more than a u32 can hold. For an f32 the limit is about
  // 3.4028e38 on either side of zero, so 1e39 and -3.5e38 are both refused rather than turned into
  // infinity.
  const std::vector<Case> cases = {
      {"secret_set", {{"key", "api_token"}}, "command secret_set missing required key value"},
      {"secret_get", Json::object(), "command secret_get missing required key key"},
      {"secret_get", {{"key", 5}}, "invalid args `key` for command `secret_get`: invalid type: integer `5`, expected a string"},
      {"print_label_silent", label({{"copies", -1}}),
       "invalid args `copies` for command `print_label_silent`: invalid value: integer `-1`, expected u32"},
      {"print_label_silent", label({{"copies", 1.5}}),
       "invalid args `copies` for command `print_label_silent`: invalid type: floating point `1.5`, expected u32"},
      {"print_label_silent", label({{"copies", "2"}}),
       "invalid args `copies` for command `print_label_silent`: invalid type: string \"2\", expected u32"},
      {"print_label_silent", label({{"copies", 4294967296ULL}}),
       "invalid args `copies` for command `print_label_silent`: invalid value: integer `4294967296`, expected u32"},
      {"print_label_silent", label({{"widthMm", "90"}}),
       "invalid args `widthMm` for command `print_label_silent`: invalid type: string \"90\", expected f32"},
      {"print_label_silent", label({{"widthMm", 1e39}}),
       "invalid args `widthMm` for command `print_label_silent`: invalid value: floating point `1e+39`, expected f32"},
      {"print_label_silent", label({{"heightMm", -3.5e38}}),
       "invalid args `heightMm` for command `print_label_silent`: invalid value: floating point `-3.5e+38`, expected f32"},
      {"print_label_silent", label({{"heightMm", 1.7976931348623157e308}}),
       "invalid args `heightMm` for command `print_label_silent`: invalid value: floating point `1.7976931348623157e+308`, "
       "expected f32"},
      {"print_label_html", {{"html", nullptr}},
       "invalid args `html` for command `print_label_html`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    // Names the failing case by its arguments in the expectations below and in those inside
    // call().
    SCOPED_TRACE(c.args.dump());
    Answer a = call(c.name, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
  // A failing argument stops the request before the body runs.
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(BridgeTest, ArgumentsAreDecodedInTableOrder) {
  // Both widthMm and copies are wrong: the first in table order is reported.
  Answer a = call("print_label_silent", label({{"widthMm", "x"}, {"copies", -1}}));
  // rfind with position 0 can match just at the start, so this is a prefix test: the message must
  // begin with the widthMm error.
  EXPECT_EQ(a.error.rfind("invalid args `widthMm`", 0), 0u) << a.error;
  // With four keys missing, the one reported is labelPngBase64, so it comes before the others in
  // the table.
  a = call("print_label_silent", Json{{"copies", 1}});
  EXPECT_EQ(a.error, "command print_label_silent missing required key labelPngBase64");
}

TEST_F(BridgeTest, AcceptedValuesReachTheBody) {
  // Covers what the decoder lets through: an integer for a float, zero copies, and a key the
  // command does not know, which is ignored. Zero is within u32, so refusing it is left to the
  // body.
  Answer a = call("print_label_silent", label({{"widthMm", 90}, {"heightMm", 29.5}, {"copies", 0}, {"extra", true}}));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  // Stops the test here if the body did not run, because the lines below dereference printed.
  ASSERT_TRUE(commands.printed);
  EXPECT_FLOAT_EQ(commands.printed->width_mm, 90.0f);
  EXPECT_FLOAT_EQ(commands.printed->height_mm, 29.5f);
  EXPECT_EQ(commands.printed->copies, 0u);

  // The ends of the float range, and a value too small for a float, which becomes 0.
  a = call("print_label_silent", label({{"widthMm", 3.4028234663852886e38}, {"heightMm", -3.4028234663852886e38}}));
  ASSERT_TRUE(a.ok) << a.error;
  // Exact comparison is right here, as the literal is the largest float written as a double and
  // converts without rounding.
  EXPECT_EQ(commands.printed->width_mm, std::numeric_limits<float>::max());
  EXPECT_EQ(commands.printed->height_mm, -std::numeric_limits<float>::max());
  a = call("print_label_silent", label({{"widthMm", 1e-50}}));
  ASSERT_TRUE(a.ok) << a.error;
  // 1e-50 lies far below the smallest float above zero, about 1.4e-45. Underflow is accepted,
  // while overflow is refused.
  EXPECT_EQ(commands.printed->width_mm, 0.0f);

  // The largest u32, one below the value refused in the decoding test.
  a = call("print_label_silent", label({{"copies", 4294967295ULL}}));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(commands.printed->copies, 4294967295u);
}

TEST_F(BridgeTest, ResultsAreEncoded) {
  EXPECT_EQ(call("list_printers", Json::object()).value, Json::array({"QL-800", "Office"}));
  EXPECT_EQ(call("print_label_html", {{"html", "<p>x</p>"}}).value, "/tmp/kelvora-labels/label.html");
  // Never stored: null.
  Answer missing = call("secret_get", {{"key", "pin"}});
  // A secret that does not exist is a success with a null value, which the page can tell apart
  // from a vault that failed.
  EXPECT_TRUE(missing.ok);
  EXPECT_TRUE(missing.value.is_null());
  ASSERT_TRUE(call("secret_set", {{"key", "pin"}, {"value", "1234"}}).ok);
  EXPECT_EQ(call("secret_get", {{"key", "pin"}}).value, "1234");
  // A body's failure text is passed unchanged.
  Answer failed = call("secret_delete", {{"key", "pin"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "vault locked");
  // Compared as text, so the order of the keys and the absence of spaces count too.
  EXPECT_EQ(failed.to_envelope(), R"({"error":"vault locked","ok":false})");
}

TEST_F(BridgeTest, MalformedRequestsAreAnswered) {
  struct Case {
    std::string message;
    std::string error;
  };
  // The checks go from the outside in: text that is not a JSON object, then a name that is absent
  // or no string, then a name nobody registered, then arguments that are not an object. Names are
  // case-sensitive, so List_Printers is unknown although list_printers exists.
  const std::vector<Case> cases = {
      {R"({"name":"x","args":{}})", "Command x not found"},
      {R"({"name":"List_Printers"})", "Command List_Printers not found"},
      {"not json", "invalid request: expected an object with a command name"},
      {"[1,2]", "invalid request: expected an object with a command name"},
      {"", "invalid request: expected an object with a command name"},
      {R"({"args":{}})", "invalid request: the command name must be a string"},
      {R"({"name":7})", "invalid request: the command name must be a string"},
      {R"({"name":"secret_get","args":[1]})", "invalid request: the arguments of secret_get must be an object"},
      {R"({"name":"secret_get","args":"key"})", "invalid request: the arguments of secret_get must be an object"},
  };
  for (const auto& c : cases) {
    Answer a = call(c.message);
    EXPECT_FALSE(a.ok) << c.message;
    EXPECT_EQ(a.error, c.error) << c.message;
  }
  // No arguments at all is an empty object.
  EXPECT_TRUE(call(R"({"name":"list_printers"})").ok);
}

TEST(Dispatcher, EveryRequestIsAnsweredExactlyOnce) {
  Dispatcher d;
  // The exception must not leave dispatch; its what() text becomes the error of the answer.
  d.add("throws", [](const kelvora::bridge::Args&) -> Answer { throw std::runtime_error("disk on fire"); });
  // Lets its Reply go without calling it. The request still has to be answered, with a failure.
  d.add_async("forgets", [](const kelvora::bridge::Args&, Reply) {});
  d.add_async("twice", [](const kelvora::bridge::Args&, Reply r) {
    r(Answer::success(1));
    r(Answer::success(2));
  });
  // Keeps a copy of the Reply past the end of the handler, which holds the request open until the
  // test answers it.
  std::optional<Reply> parked;
  d.add_async("later", [&](const kelvora::bridge::Args&, Reply r) { parked = r; });

  // Collects the answers given during one dispatch. The callback refers to the local vector, so
  // this helper suits handlers that are finished with their Reply when dispatch returns; "later"
  // is therefore dispatched by hand below.
  auto run = [&](const char* name) {
    std::vector<Answer> got;
    d.dispatch(name, Json::object(), Reply([&](Answer a) { got.push_back(std::move(a)); }));
    return got;
  };
  auto thrown = run("throws");
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0].error, "disk on fire");

  auto forgotten = run("forgets");
  ASSERT_EQ(forgotten.size(), 1u);
  EXPECT_FALSE(forgotten[0].ok);

  auto twice = run("twice");
  ASSERT_EQ(twice.size(), 1u);
  // The first answer, 1, stands and the second is dropped.
  EXPECT_EQ(twice[0].value, 1);

  std::vector<Answer> got;
  d.dispatch("later", Json::object(), Reply([&](Answer a) { got.push_back(std::move(a)); }));
  // Unlike "forgets", a copy of the Reply is still alive, so no failure is sent in its place.
  EXPECT_TRUE(got.empty());
  (*parked)(Answer::success("done"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, "done");
}

// With a runner, decoding stays on the dispatcher's side and the body runs where the runner
// puts it; the request is answered when the body has run, and not before.
TEST(CommandRunner, BodiesRunWhereTheRunnerPutsThem) {
  // One body the runner was given, kept with its name and its Reply so that the test decides when
  // it runs and when it is answered.
  struct Held {
    std::string name;
    std::function<Answer()> body;
    std::optional<Reply> reply;
  };
  std::vector<Held> held;
  FakeCommands commands;
  Dispatcher dispatcher;
  // This runner just stores what it gets. Nothing is executed during the dispatch, which makes any
  // body run too early visible in commands.calls.
  kelvora::bridge::register_commands(dispatcher, commands, [&](std::string_view name, std::function<Answer()> body, Reply reply) {
    held.push_back({std::string(name), std::move(body), std::move(reply)});
  });
  std::vector<Answer> answers;
  // Takes the whole request rather than name and arguments, so that list_printers can be sent
  // without any arguments.
  auto send = [&](const Json& request) {
    dispatcher.dispatch_message(request.dump(), Reply([&](Answer a) { answers.push_back(std::move(a)); }));
  };

  // A bad argument is answered at once; nothing reaches the runner.
  send({{"name", "secret_set"}, {"args", {{"key", "api_token"}}}});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error, "command secret_set missing required key value");
  EXPECT_TRUE(held.empty());

  send({{"name", "secret_set"}, {"args", {{"key", "api_token"}, {"value", "s3cret"}}}});
  send({{"name", "list_printers"}});
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].name, "secret_set");
  EXPECT_EQ(held[1].name, "list_printers");
  // Still the one answer from the bad request: the two held commands have not been answered.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(commands.calls.empty());

  // The decoded arguments travel with the body.
  (*held[0].reply)(held[0].body());
  // The first body alone has run. The JSON request it came from is gone by now, so its key and
  // value must be held by the body itself.
  EXPECT_EQ(commands.calls, std::vector<std::string>{"secret_set:api_token"});
  EXPECT_EQ(commands.stored, "s3cret");
  (*held[1].reply)(held[1].body());
  // One refusal and two results, in the order in which they were answered.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[1].ok);
  EXPECT_EQ(answers[2].value, Json::array({"QL-800", "Office"}));
}

}  // namespace
