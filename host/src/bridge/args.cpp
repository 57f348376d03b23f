/*
 * Turns members of a request's JSON argument object into C++ values, or throws ArgError with the
 * text for the page. The required readers fetch through member(), which checks presence, then test
 * the JSON type and, for the narrower numbers, the range; describe() words the value that was
 * refused. The optional readers filter out absent and null members and leave the rest to the
 * required ones.
 */
#include "bridge/args.h"

#include <cmath>
#include <limits>

namespace kelvora::bridge {

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      Json copy = v;
      std::string f = copy.dump();
      // Keeps a float recognisable as one: text without a point or exponent, such as 3, becomes
      // 3.0, while 1e+30 stays as it is.
      if (f.find_first_of(".eE") == std::string::npos) f += ".0";
      return "floating point `" + f + "`";
    }
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unsupported value";
  }
}

// Arguments that are not an object count as a missing key. A member that is present but null is
// returned, so text() then fails with "invalid type: null, expected a string". The reference
// points into the request's object and is valid only as long as that is.
const Json& Args::member(std::string_view name) const {
  if (object_.is_object()) {
    auto it = object_.find(name);
    if (it != object_.end()) return *it;
  }
  throw ArgError("command " + command_ + " missing required key " + std::string(name));
}

void Args::invalid(std::string_view name, const std::string& reason) const {
  throw ArgError("invalid args `" + std::string(name) + "` for command `" + command_ + "`: " + reason);
}

std::string Args::text(std::string_view name) const {
  const Json& v = member(name);
  if (!v.is_string()) invalid(name, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

double Args::f64(std::string_view name) const {
  const Json& v = member(name);
  // Integers pass too, so 5 reads as 5.0; beyond 2^53 they may be rounded.
  if (!v.is_number()) invalid(name, "invalid type: " + describe(v) + ", expected f64");
  return v.get<double>();
}

float Args::f32(std::string_view name) const {
  const Json& v = member(name);
  if (!v.is_number()) invalid(name, "invalid type: " + describe(v) + ", expected f32");
  // A double beyond the float range has no float value: converting it is undefined.
  const double d = v.get<double>();
  // The comparison is negated so that NaN, for which it is false, is refused along with values too
  // large, such as 1e39.
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    invalid(name, "invalid value: " + describe(v) + ", expected f32");
  }
  return static_cast<float>(d);
}

std::uint64_t Args::u64(std::string_view name) const {
  const Json& v = member(name);
  // Unsigned values are taken first because is_number_integer() is true for them as well, and
  // reading a large one as int64 would turn it negative. A float such as 1.0 matches neither test
  // and is an invalid type.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    if (v.get<std::int64_t>() < 0) invalid(name, "invalid value: " + describe(v) + ", expected u64");
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  }
  invalid(name, "invalid type: " + describe(v) + ", expected u64");
}

std::uint32_t Args::u32(std::string_view name) const {
  const Json& v = member(name);
  if (v.is_number_integer() || v.is_number_unsigned()) {
    // The range is tested in the signedness the value is stored in: -1 read as unsigned would wrap
    // to a huge number. 4294967295 passes and 4294967296 is refused as an invalid value, not an
    // invalid type.
    bool in_range = v.is_number_unsigned()
                        ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                        : v.get<std::int64_t>() >= 0 &&
                              v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!in_range) invalid(name, "invalid value: " + describe(v) + ", expected u32");
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  invalid(name, "invalid type: " + describe(v) + ", expected u32");
}

bool Args::boolean(std::string_view name) const {
  const Json& v = member(name);
  if (!v.is_boolean()) invalid(name, "invalid type: " + describe(v) + ", expected a boolean");
  return v.get<bool>();
}

const Json& Args::any(std::string_view name) const { return member(name); }

std::optional<std::string> Args::opt_text(std::string_view name) const {
  // Arguments that are not an object also give nothing here, where text() would report a missing
  // key.
  if (!object_.is_object() || !object_.contains(name) || object_.at(name).is_null()) return std::nullopt;
  return text(name);
}

std::optional<std::uint64_t> Args::opt_u64(std::string_view name) const {
  if (!object_.is_object() || !object_.contains(name) || object_.at(name).is_null()) return std::nullopt;
  return u64(name);
}

}  // namespace kelvora::bridge
