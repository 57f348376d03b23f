#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/result.h"
#include "facilities/sql_values.h"

namespace kelvora::facilities {

struct SqlExecuteResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// SQL over SQLite for the page. Databases are addressed by connection name ("sqlite:<file
// name>", a file in `folder`, which is created when missing) and stay open until closed.
//
// Everything runs on a small pool of background threads. All requests for one connection name
// (load, statements, close) run one at a time in the order they were made; different databases
// proceed independently. Each request is answered exactly once through its callback, on a pool
// thread (or on the caller's thread when the name is refused outright).
//
// Files are opened in WAL mode with synchronous=FULL and every statement runs in autocommit
// unless the page opened a transaction itself: once a statement is answered, it is on disk and
// survives the process being killed. SQL failures answer with SQLite's own message; a query
// that holds a NUL character is refused whole, before any of its statements runs.
class SqlEngine {
 public:
  template <class T>
  using Done = std::function<void(Result<T>)>;

  explicit SqlEngine(std::filesystem::path folder, unsigned threads = 2);
  // Runs what was already asked for, closes every database and joins the threads.
  ~SqlEngine();
  SqlEngine(const SqlEngine&) = delete;
  SqlEngine& operator=(const SqlEngine&) = delete;

  // Opens (or creates) the database; answers the connection name. Loading an open one is fine.
  void load(const std::string& db, Done<std::string> done);
  // Runs every statement in `query`; answers the rows its INSERT, UPDATE and DELETE statements
  // changed and the connection's last inserted row id.
  void execute(const std::string& db, std::string query, std::vector<SqlValue> values, Done<SqlExecuteResult> done);
  // Runs the statements in `query` and answers their rows (see row_to_json).
  void select(const std::string& db, std::string query, std::vector<SqlValue> values, Done<nlohmann::json> done);
  // Closes the database; closing one that is not open is fine.
  void close(const std::string& db, Done<Unit> done);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvora::facilities
