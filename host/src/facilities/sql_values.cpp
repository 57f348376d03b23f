/*
 * Converts values between the page's JSON and SQLite in both directions, and turns a connection
 * name into a file path. Incoming JSON becomes a list of SqlValue, the type that bind_parameters
 * attaches to a compiled statement; after each step that yields a row, row_to_json reads it back.
 * The functions share no state and report bad input as failures.
 */
#include "facilities/sql_values.h"

#include <charconv>
#include <limits>

namespace kelvora::facilities {

using nlohmann::json;

Result<std::vector<SqlValue>> sql_values_from_json(const json& values) {
  std::vector<SqlValue> out;
  if (values.is_null()) return out;
  if (!values.is_array()) return fail("the parameter values must be a list");
  out.reserve(values.size());
  for (const json& v : values) {
    switch (v.type()) {
      case json::value_t::null: out.emplace_back(std::monostate{}); break;
      case json::value_t::boolean: out.emplace_back(std::int64_t{v.get<bool>() ? 1 : 0}); break;
      case json::value_t::number_integer: out.emplace_back(v.get<std::int64_t>()); break;
      case json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        // The JSON parser stores non-negative integers as unsigned, so an ordinary 5 comes through
        // here and stays an integer. 9223372036854775808, one above the signed maximum, becomes a
        // double, and values that large may lose their last digits.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          out.emplace_back(static_cast<std::int64_t>(u));
        } else {
          out.emplace_back(static_cast<double>(u));
        }
        break;
      }
      case json::value_t::number_float: out.emplace_back(v.get<double>()); break;
      case json::value_t::string: out.emplace_back(v.get<std::string>()); break;
      // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
      // throw.
      default: out.emplace_back(v.dump(-1, ' ', false, json::error_handler_t::replace)); break;
    }
  }
  return out;
}

namespace {

// "$12" → 12; 0 when the name is not a numbered parameter.
std::size_t parameter_number(std::string_view name) {
  if (name.size() < 2 || std::string_view("$?:@").find(name.front()) == std::string_view::npos) return 0;
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  // The digits must fill the rest of the name: "$1a" stops early and gives 0, as does a number too
  // large for size_t. "$0" gives 0 as well, so it is refused like a name.
  return ec == std::errc() && end == name.data() + name.size() ? n : 0;
}

}  // namespace

Result<Unit> bind_parameters(sqlite3_stmt* statement, const std::vector<SqlValue>& values) {
  const int count = sqlite3_bind_parameter_count(statement);
  // `i` is SQLite's position and `n` the number written in the query. In "SELECT $2, $1" position
  // 1 is named "$2" and takes values[1]. Positions without a name count as their own number,
  // including the gaps before a lone "?3", so that query needs three values. Surplus values are
  // ignored.
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(statement, i);
    std::string name = raw != nullptr ? raw : "?";
    const std::size_t n = raw != nullptr ? parameter_number(name) : static_cast<std::size_t>(i);
    if (n == 0) return fail("unsupported parameter " + name + ": use $1, $2, …");
    if (n > values.size()) {
      // Gives a bare "?" its position for the message: two of them with one value report "?2 (1
      // given)".
      if (raw == nullptr) name = "?" + std::to_string(i);
      return fail("no value for parameter " + name + " (" + std::to_string(values.size()) + " given)");
    }
    const SqlValue& value = values[n - 1];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
      rc = sqlite3_bind_null(statement, i);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement, i, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement, i, *real);
    } else {
      const auto& text = std::get<std::string>(value);
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on how
      // long `values` lives. The explicit length keeps NUL characters inside the text.
      rc = sqlite3_bind_text64(statement, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return fail(sqlite3_errmsg(sqlite3_db_handle(statement)));
  }
  return ok();
}

json row_to_json(sqlite3_stmt* statement) {
  json row = json::object();
  const int columns = sqlite3_column_count(statement);
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(statement, c);
    // Columns of the same name share one key and the later one wins: "SELECT 1 AS a, 2 AS a" gives
    // 2. A later NULL leaves the earlier value in place.
    const std::string key = name != nullptr ? name : std::to_string(c);
    switch (sqlite3_column_type(statement, c)) {
      case SQLITE_INTEGER: row[key] = static_cast<std::int64_t>(sqlite3_column_int64(statement, c)); break;
      case SQLITE_FLOAT: row[key] = sqlite3_column_double(statement, c); break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        // The length is asked for after the text was fetched, so it counts the UTF-8 bytes of that
        // form, embedded NULs included.
        row[key] = std::string(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
        break;
      }
      case SQLITE_BLOB: {
        // An empty blob comes back as a null pointer with size 0; the loop then reads nothing and
        // the answer is an empty list, distinct from an absent NULL.
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, c));
        const int size = sqlite3_column_bytes(statement, c);
        json list = json::array();
        for (int b = 0; b < size; ++b) list.push_back(bytes[b]);
        row[key] = std::move(list);
        break;
      }
      default: break;  // NULL: absent
    }
  }
  return row;
}

Result<std::filesystem::path> database_path(std::string_view connection, const std::filesystem::path& folder) {
  constexpr std::string_view kScheme = "sqlite:";
  if (!connection.starts_with(kScheme)) {
    return fail("unsupported database \"" + std::string(connection) + "\": use sqlite:<file name>");
  }
  const std::string_view name = connection.substr(kScheme.size());
  auto refuse = [&] {
    return fail("invalid database name \"" + std::string(name) +
                "\": expected a plain file name in the application folder");
  };
  if (name.empty() || name.front() == '.') return refuse();
  // Unsigned, so the bytes of non-ASCII UTF-8 letters are 0x80 and up and pass; as negative chars
  // they would count as control characters.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return refuse();
  }
  // With separators refused the name cannot be an absolute path, which would replace `folder` in
  // this join. "sqlite:app.db" becomes app.db inside it.
  return folder / std::filesystem::path(std::string(name));
}

}  // namespace kelvora::facilities
