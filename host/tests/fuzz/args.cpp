// Fuzz target for argument decoding: one member, read by each of the typed readers. The first
// byte picks the reader and whether the value is the member "k" of the argument object or the
// argument object itself (so that the member is missing); the rest is the value, as JSON text,
// or, when it is no JSON, as a number made from its bytes (to reach the ends of each range).
//
// Properties: a reader gives a value exactly when the member has its type and range, the value
// is the member's own (judged on the number's JSON text); otherwise it throws the argument error
// and nothing else, with the missing-key text or the invalid-args text that describes the member
// so that the description reads back to it.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "bridge/args.h"
#include "fuzz_support.h"

namespace {

using kelvora::bridge::ArgError;
using kelvora::bridge::Args;
using kelvora::bridge::Json;
using kelvora::fuzz::Bytes;
using kelvora::fuzz::check;

constexpr const char* kCommand = "print_label_silent";

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A whole number in plain decimals (the JSON text of an integer), within [0, limit].
bool whole_within(const Json& v, const std::string& limit) {
  if (!v.is_number()) return false;
  const std::string digits = v.dump();
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

// How a failure describes the member: it must say what the member is, so that it reads back.
void check_description(const std::string& d, const Json& v) {
  auto quoted = [&](const std::string& prefix) -> std::optional<std::string> {
    if (!starts_with(d, prefix + "`") || !ends_with(d, "`")) return std::nullopt;
    return d.substr(prefix.size() + 1, d.size() - prefix.size() - 2);
  };
  switch (v.type()) {
    case Json::value_t::null: check(d == "null", "null is described as null"); break;
    case Json::value_t::boolean: check(d == (v.get<bool>() ? "boolean `true`" : "boolean `false`"), "a boolean is named"); break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      auto text = quoted("integer ");
      check(text && *text == v.dump(), "an integer is shown in decimals");
      break;
    }
    case Json::value_t::number_float: {
      auto text = quoted("floating point ");
      check(text && text->find_first_of(".eE") != std::string::npos, "a floating-point number looks like one");
      check(text && Json::parse(*text, nullptr, false) == v, "a floating-point number reads back to its value");
      break;
    }
    case Json::value_t::string:
      check(starts_with(d, "string ") && Json::parse(d.substr(7), nullptr, false) == v, "a string reads back");
      break;
    case Json::value_t::array: check(d == "sequence", "an array is a sequence"); break;
    case Json::value_t::object: check(d == "map", "an object is a map"); break;
    default: check(false, "only JSON values are described"); break;
  }
}

enum class Reader { Text, F32, F64, U32, U64, Boolean, OptText, OptU64, Any, Count };

const char* expected_type(Reader r) {
  switch (r) {
    case Reader::Text: case Reader::OptText: return "a string";
    case Reader::F32: return "f32";
    case Reader::F64: return "f64";
    case Reader::U32: return "u32";
    case Reader::U64: case Reader::OptU64: return "u64";
    case Reader::Boolean: return "a boolean";
    default: return "";
  }
}

// Whether the reader accepts `v`, and the value it must give, as JSON.
std::optional<Json> accepted(Reader r, const Json& v) {
  switch (r) {
    case Reader::Text: case Reader::OptText:
      return v.is_string() ? std::optional<Json>(v) : std::nullopt;
    case Reader::F32:
      if (!v.is_number() || !(std::fabs(v.get<double>()) <= std::numeric_limits<float>::max())) return std::nullopt;
      return Json(static_cast<float>(v.get<double>()));
    case Reader::F64:
      return v.is_number() ? std::optional<Json>(v.get<double>()) : std::nullopt;
    case Reader::U32:
      return whole_within(v, "4294967295") ? std::optional<Json>(std::stoull(v.dump())) : std::nullopt;
    case Reader::U64: case Reader::OptU64:
      return whole_within(v, "18446744073709551615") ? std::optional<Json>(std::stoull(v.dump())) : std::nullopt;
    case Reader::Boolean:
      return v.is_boolean() ? std::optional<Json>(v) : std::nullopt;
    default:
      return v;
  }
}

Json read(Reader r, const Args& a) {
  switch (r) {
    case Reader::Text: return a.text("k");
    case Reader::F32: {
      const float f = a.f32("k");
      check(std::isfinite(f), "an f32 value is finite");
      return f;
    }
    case Reader::F64: return a.f64("k");
    case Reader::U32: return a.u32("k");
    case Reader::U64: return a.u64("k");
    case Reader::Boolean: return a.boolean("k");
    case Reader::OptText: {
      auto t = a.opt_text("k");
      return t ? Json(*t) : Json("<absent>");
    }
    case Reader::OptU64: {
      auto n = a.opt_u64("k");
      return n ? Json(*n) : Json("<absent>");
    }
    default: return a.any("k");
  }
}

// A JSON number from raw bytes: a signed or unsigned integer or a finite double.
Json number_from(Bytes& in) {
  switch (in.byte() % 3) {
    case 0: return in.raw<std::int64_t>();
    case 1: return in.raw<std::uint64_t>();
    default: {
      const double d = in.raw<double>();
      return std::isfinite(d) ? Json(d) : Json(0.5);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t pick = in.byte();
  const auto reader = static_cast<Reader>(pick % static_cast<int>(Reader::Count));
  const bool as_member = (pick / static_cast<int>(Reader::Count)) % 4 != 0;
  const std::string_view text = in.rest();
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    Bytes number(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    value = number_from(number);
  }
  const Json object = as_member ? Json{{"k", value}} : value;
  const Args args(kCommand, object);
  const bool present = object.is_object() && object.contains("k");
  const Json* member = present ? &object["k"] : nullptr;
  const bool optional = reader == Reader::OptText || reader == Reader::OptU64;

  std::optional<Json> got;
  std::optional<std::string> error;
  try {
    got = read(reader, args);
  } catch (const ArgError& e) {
    error = e.what();
  } catch (...) {
    check(false, "decoding throws the argument error and nothing else");
  }

  if (optional && (!present || member->is_null())) {
    check(got && *got == "<absent>", "an absent or null optional member is nothing");
    return 0;
  }
  if (!present) {
    check(error && *error == std::string("command ") + kCommand + " missing required key k",
          "a missing member is named");
    return 0;
  }
  const std::optional<Json> want = accepted(reader, *member);
  if (want) {
    check(got && *got == *want, "an accepted member gives its own value");
    return 0;
  }
  check(error.has_value(), "a member of the wrong type or range is refused");
  const std::string head = std::string("invalid args `k` for command `") + kCommand + "`: ";
  const std::string tail = std::string(", expected ") + expected_type(reader);
  check(starts_with(*error, head) && ends_with(*error, tail), "the refusal has the invalid-args form");
  std::string reason = error->substr(head.size(), error->size() - head.size() - tail.size());
  if (starts_with(reason, "invalid type: ")) {
    reason.erase(0, 14);
  } else {
    check(starts_with(reason, "invalid value: ") && member->is_number(), "only numbers are refused for their value");
    reason.erase(0, 15);
  }
  check_description(reason, *member);
  return 0;
}
