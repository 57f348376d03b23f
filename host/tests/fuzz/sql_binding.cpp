// Fuzz target for the SQL facility's parameters, on an in-memory SQLite database. The input
// gives a list of parameter tokens ($N, ?N, :N, @N, a bare ?, or a name that is not numbered),
// which make a statement "SELECT <token> AS c0, …", and the parameter values: the rest of the
// input as JSON text, or, when it is no JSON, values made from its bytes. Inputs whose first byte
// is 0xFF are a connection name for the database-file rule instead.
//
// Properties: the values are refused exactly when they are neither a list nor null; binding
// succeeds exactly when every parameter is numbered and has a value, and otherwise fails with the
// text naming the first parameter at fault; each column then reads back the value its parameter
// stands for, with the type the mapping promises (a list or object as its JSON text), both
// through SQLite and as the row's JSON; a connection name is refused or names a file directly
// inside the folder.

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facilities/sql_values.h"
#include "fuzz_support.h"

namespace {

using kelvora::facilities::bind_parameters;
using kelvora::facilities::row_to_json;
using kelvora::facilities::sql_values_from_json;
using kelvora::fuzz::Bytes;
using kelvora::fuzz::check;
using nlohmann::json;

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

sqlite3* database() {
  static std::unique_ptr<sqlite3, DbClose> db = [] {
    sqlite3* raw = nullptr;
    check(sqlite3_open(":memory:", &raw) == SQLITE_OK, "an in-memory database opens");
    return std::unique_ptr<sqlite3, DbClose>(raw);
  }();
  return db.get();
}

// A parameter token, and the value number it stands for when it is numbered (0 when not, and
// for a bare "?", whose number is its position, known only once the statement is prepared).
struct Token {
  std::string text;
  std::size_t number;
};

Token token(Bytes& in) {
  const std::uint8_t kind = in.byte();
  const std::size_t n = 1 + in.byte() % 6;
  const std::string digits = std::to_string(n);
  switch (kind % 9) {
    case 0: return {"$" + digits, n};
    case 1: return {"?" + digits, n};
    case 2: return {":" + digits, n};
    case 3: return {"@" + digits, n};
    case 4: return {"?", 0};
    case 5: return {"$0" + digits, n};  // leading zeros still name the number
    case 6: return {":" + digits + "x", 0};
    case 7: return {"$" + std::string(1, static_cast<char>('a' + n)), 0};
    default: return {"$99999999999999999999999", 0};  // beyond any count
  }
}

// A text of valid UTF-8 from the input: ASCII (NUL included) and a few longer characters.
std::string text(Bytes& in) {
  static const char* const kWide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"};
  std::string out;
  for (std::uint8_t length = in.byte() % 12; length > 0; --length) {
    const std::uint8_t b = in.byte();
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += kWide[b % 4];
    }
  }
  return out;
}

json value_from(Bytes& in, int depth) {
  switch (in.byte() % (depth > 0 ? 8 : 6)) {
    case 0: return nullptr;
    case 1: return (in.byte() & 1) != 0;
    case 2: return in.raw<std::int64_t>();
    case 3: return in.raw<std::uint64_t>();
    case 4: {
      const double d = in.raw<double>();
      return std::isfinite(d) ? json(d) : json(-0.0);
    }
    case 5: return text(in);
    case 6: {
      json list = json::array();
      for (std::uint8_t n = in.byte() % 4; n > 0; --n) list.push_back(value_from(in, depth - 1));
      return list;
    }
    default: {
      json object = json::object();
      for (std::uint8_t n = in.byte() % 4; n > 0; --n) object[text(in)] = value_from(in, depth - 1);
      return object;
    }
  }
}

// What a value must read back as: its SQLite type and, as the row's JSON, the value (absent for
// NULL).
struct Stored {
  int type;
  json value;
};

Stored stored(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return {SQLITE_NULL, nullptr};
    case json::value_t::boolean: return {SQLITE_INTEGER, v.get<bool>() ? 1 : 0};
    case json::value_t::number_integer: return {SQLITE_INTEGER, v};
    case json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return {SQLITE_INTEGER, static_cast<std::int64_t>(u)};
      }
      return {SQLITE_FLOAT, static_cast<double>(u)};
    }
    case json::value_t::number_float: return {SQLITE_FLOAT, v};
    case json::value_t::string: return {SQLITE_TEXT, v};
    default: return {SQLITE_TEXT, v.dump()};
  }
}

bool same_json(const json& a, const json& b) {
  // Numbers compare by value whatever their JSON number type.
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() != b.is_number_float()) return false;
    return a.is_number_float() ? a.get<double>() == b.get<double>() : a.dump() == b.dump();
  }
  return a == b;
}

void database_name(std::string_view name) {
  const std::filesystem::path folder = "/srv/kelvora/app";
  const std::string connection = "sqlite:" + std::string(name);
  auto path = kelvora::facilities::database_path(connection, folder);
  if (!path.ok()) {
    check(path.error() == "invalid database name \"" + std::string(name) +
                              "\": expected a plain file name in the application folder",
          "a refused name is named");
    bool plain = !name.empty() && name.front() != '.';
    for (unsigned char c : name) plain = plain && c != '/' && c != '\\' && c >= 0x20 && c != 0x7f;
    check(!plain, "a plain file name is accepted");
    return;
  }
  check(path.value().parent_path() == folder, "the database file is directly inside the folder");
  check(path.value().filename() == std::filesystem::path(std::string(name)), "the file has the name given");
  check(path.value().lexically_normal() == path.value(), "the file name holds no dot segment");
  check(!kelvora::facilities::database_path(name, folder).ok() || name.rfind("sqlite:", 0) == 0,
        "a name without the sqlite: scheme is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  if (size > 0 && data[0] == 0xFF) {
    in.byte();
    database_name(in.rest());
    return 0;
  }

  std::vector<Token> tokens;
  for (std::uint8_t n = in.byte() % 7; n > 0; --n) tokens.push_back(token(in));
  const std::string_view rest = in.rest();
  json values_json = json::parse(rest, nullptr, false);
  if (values_json.is_discarded()) {
    Bytes made(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    values_json = json::array();
    for (std::uint8_t n = made.byte() % 7; n > 0; --n) values_json.push_back(value_from(made, 2));
  }

  auto values = sql_values_from_json(values_json);
  if (!values_json.is_array() && !values_json.is_null()) {
    check(!values.ok() && values.error() == "the parameter values must be a list", "only a list holds values");
    return 0;
  }
  check(values.ok(), "a list or null is taken");
  const std::size_t given = values_json.is_null() ? 0 : values_json.size();
  check(values.value().size() == given, "one parameter per list element");

  std::string sql = "SELECT ";
  for (std::size_t j = 0; j < tokens.size(); ++j) sql += tokens[j].text + " AS c" + std::to_string(j) + ", ";
  sql += "1 AS done";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(database(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return 0;
  std::unique_ptr<sqlite3_stmt, StmtFinalize> statement(raw);

  // The failure binding must give: the first parameter, in SQLite's order, that is not numbered
  // or has no value (an unnamed one stands for the value at its position).
  std::optional<std::string> want_error;
  const int count = sqlite3_bind_parameter_count(statement.get());
  for (int i = 1; i <= count && !want_error; ++i) {
    const char* name = sqlite3_bind_parameter_name(statement.get(), i);
    std::size_t number = static_cast<std::size_t>(i);
    if (name != nullptr) {
      number = 0;
      for (const Token& t : tokens) {
        if (t.text == name) number = t.number;
      }
    }
    const std::string shown = name != nullptr ? name : "?" + std::to_string(i);
    if (number == 0) {
      want_error = "unsupported parameter " + shown + ": use $1, $2, …";
    } else if (number > given) {
      want_error = "no value for parameter " + shown + " (" + std::to_string(given) + " given)";
    }
  }

  auto bound = bind_parameters(statement.get(), values.value());
  if (want_error) {
    check(!bound.ok() && bound.error() == *want_error, "binding fails naming the first parameter at fault");
    return 0;
  }
  check(bound.ok(), "binding succeeds when every parameter has a value");
  check(sqlite3_step(statement.get()) == SQLITE_ROW, "the statement gives its row");

  // SQLite's positions: a bare "?" takes the one after the highest before it, "?N" is position N
  // (shared with a name first seen there: "SELECT $2, ?1" gives both the second value), a name
  // takes the position where it was first seen.
  std::vector<Stored> columns;
  int highest = 0;
  for (std::size_t j = 0; j < tokens.size(); ++j) {
    const std::string& t = tokens[j].text;
    const int position = t == "?"      ? highest + 1
                         : t[0] == '?' ? static_cast<int>(tokens[j].number)
                                       : sqlite3_bind_parameter_index(statement.get(), t.c_str());
    check(position > 0, "every token is a parameter");
    highest = std::max(highest, position);
    const char* name = sqlite3_bind_parameter_name(statement.get(), position);
    std::size_t number = static_cast<std::size_t>(position);
    for (const Token& other : tokens) {
      if (name != nullptr && other.text == name) number = other.number;
    }
    const json& original = values_json[number - 1];
    const Stored want = stored(original);
    const int column = static_cast<int>(j);
    check(sqlite3_column_type(statement.get(), column) == want.type, "the value keeps the type of its mapping");
    if (want.type == SQLITE_TEXT) {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
      const std::string got(bytes != nullptr ? bytes : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column)));
      check(got == want.value.get<std::string>(), "a text reads back byte for byte");
      if (original.is_structured()) check(json::parse(got, nullptr, false) == original, "a list or object reads back as its JSON");
    }
    columns.push_back(want);
  }

  const json row = row_to_json(statement.get());
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const std::string key = "c" + std::to_string(j);
    if (columns[j].type == SQLITE_NULL) {
      check(!row.contains(key), "a NULL column is left out of the row");
    } else {
      check(row.contains(key) && same_json(row[key], columns[j].value), "the row holds the value bound");
    }
  }
  check(row.value("done", 0) == 1, "the row holds every column");
  check(sqlite3_step(statement.get()) == SQLITE_DONE, "one row only");
  return 0;
}
