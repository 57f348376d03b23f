#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/result.h"

namespace kelvora::facilities {

// One statement parameter: NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// JSON → parameters: null → NULL, true/false → 1/0, integers → INTEGER (beyond 64-bit signed
// range → REAL), other numbers → REAL, texts → TEXT, arrays and objects → TEXT holding their
// JSON. Anything but an array (or null, read as no parameters) fails.
Result<std::vector<SqlValue>> sql_values_from_json(const nlohmann::json& values);

// Binds the statement's numbered parameters ($1, ?1, :1, @1 or a bare ?) to values[N-1].
// Use one form per statement: SQLite makes "?N" the N-th parameter position, which is shared
// with a name first seen at that position ("SELECT $2, ?1" binds the second value to both).
// Fails with "no value for parameter $N (M given)" or, for a parameter that is not numbered,
// "unsupported parameter <name>: use $1, $2, …".
Result<Unit> bind_parameters(sqlite3_stmt* statement, const std::vector<SqlValue>& values);

// The current row as an object keyed by column name: INTEGER and REAL as numbers, TEXT as
// text, BLOB as an array of byte values; NULL columns are left out.
nlohmann::json row_to_json(sqlite3_stmt* statement);

// The file that a connection name "sqlite:<file name>" stands for, inside `folder`. Refused:
// another scheme, and any name that is not a plain file name of that folder (empty, "." or "..",
// hidden names starting with ".", path separators, control characters).
Result<std::filesystem::path> database_path(std::string_view connection, const std::filesystem::path& folder);

}  // namespace kelvora::facilities
