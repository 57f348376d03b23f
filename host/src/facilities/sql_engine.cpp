/*
 * Gives each connection name a queue of tasks and lets a small pool of threads drain the queues. A
 * public call packs its arguments and callback into a task and posts it. A worker later runs it
 * without the lock, and the answer goes out from inside the task. A connection sits in the ready
 * list at most once and is held by one worker at a time, which keeps its requests in order and
 * lets its SQLite handle go unlocked. A load has to come first, because the other calls never
 * create a connection.
 */
#include "facilities/sql_engine.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/crash_recorder.h"

namespace kelvora::facilities {
namespace {

// With sqlite3_close_v2 a handle that still has unfinalized statements is released when the last
// of them goes, where sqlite3_close would refuse with SQLITE_BUSY.
struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbClose>;

struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// The message is that of the latest call on `db`, so this must run before any other call on it. In
// run_statements the return value is built before the statement is finalized.
Error sqlite_error(sqlite3* db) { return fail(sqlite3_errmsg(db)); }

// Runs every statement of `sql` in turn; rows of all of them go to `rows` when given.
Result<SqlExecuteResult> run_statements(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& values,
                                        nlohmann::json* rows) {
  // SQLite stops reading at a NUL and would consume nothing from there on; a length beyond
  // int cannot be handed to it.
  if (sql.find('\0') != std::string_view::npos) return fail("the query contains a NUL character");
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("the query is too long");
  SqlExecuteResult result;
  const char* next = sql.data();
  const char* end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Compiles only the first statement and points `tail` behind it. Since each one runs before
    // the next is compiled, "CREATE TABLE t(a); INSERT INTO t VALUES(1)" works. When a later
    // statement fails, the earlier ones are not undone here.
    if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &tail) != SQLITE_OK) return sqlite_error(db);
    StmtPtr statement(raw);
    // Every round must consume text, whatever SQLite makes of it, or the worker never returns.
    if (tail == nullptr || tail <= next) return fail("the query could not be read past offset " +
                                                     std::to_string(next - sql.data()));
    next = tail;
    if (!statement) continue;  // only white space or a comment
    // Every statement gets the whole list, so numbering does not continue from one to the next: $2
    // means the second value in each of them.
    if (auto bound = bind_parameters(statement.get(), values); !bound.ok()) return fail(bound.error());
    const auto changes_before = sqlite3_total_changes64(db);
    for (;;) {
      const int rc = sqlite3_step(statement.get());
      if (rc == SQLITE_ROW) {
        if (rows != nullptr) rows->push_back(row_to_json(statement.get()));
        continue;
      }
      if (rc == SQLITE_DONE) break;
      return sqlite_error(db);
    }
    // sqlite3_changes64 keeps its value until the next INSERT, UPDATE or DELETE, so it is added
    // only when the running total moved. An UPDATE of 3 rows followed by a SELECT gives 3, not 6.
    if (sqlite3_total_changes64(db) != changes_before) result.rows_affected += sqlite3_changes64(db);
  }
  // This is state of the connection, not of the query: without an insert here it is the id of an
  // earlier one, or 0 if there was none.
  result.last_insert_id = sqlite3_last_insert_rowid(db);
  return result;
}

Result<DbPtr> open_database(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("cannot create the folder " + path.parent_path().string() + ": " + ec.message());
  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the handle. That is sound only because one task per
  // connection runs at a time, even if different threads take turns.
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // Owned before `rc` is looked at, because a failed open usually still yields a handle, which
  // carries the message and must be closed. It is null only when SQLite could not allocate one.
  DbPtr db(raw);
  if (rc != SQLITE_OK) return fail(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(db.get(), 1);
  // Waits up to 5 seconds for a lock held by another connection, keeping the pool thread busy
  // meanwhile. Set first so that it also covers the switch to WAL.
  sqlite3_busy_timeout(db.get(), 5000);
  // A statement answered as done must be on disk: write-ahead log, synced at every commit.
  nlohmann::json mode = nlohmann::json::array();
  if (auto r = run_statements(db.get(), "PRAGMA journal_mode=WAL", {}, &mode); !r.ok()) return fail(r.error());
  if (mode.empty() || mode[0].value("journal_mode", "") != "wal") {
    return fail("cannot switch " + path.string() + " to write-ahead logging");
  }
  // Both settings belong to the connection rather than the file, so they are applied on every
  // open.
  if (auto r = run_statements(db.get(), "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", {}, nullptr); !r.ok()) {
    return fail(r.error());
  }
  return db;
}

}  // namespace

struct SqlEngine::Impl {
  struct Connection {
    std::string name;
    std::deque<std::function<void()>> tasks;  // guarded by Impl::mu
    bool queued = false;                      // in `ready` or running; guarded by Impl::mu
    DbPtr db;                                 // used only by this connection's running task
  };

  std::filesystem::path folder;
  std::mutex mu;
  std::condition_variable wake;
  // Entries stay after a close, with `db` empty, so later requests for that name are still queued
  // and find out on the worker.
  std::unordered_map<std::string, std::shared_ptr<Connection>> connections;  // one strand per name
  std::deque<std::shared_ptr<Connection>> ready;
  bool stopping = false;
  // Declared last, so everything the workers use exists before the constructor starts them.
  std::vector<std::thread> threads;

  Impl(std::filesystem::path f, unsigned count) : folder(std::move(f)) {
    for (unsigned i = 0; i < std::max(count, 1u); ++i) {
      threads.emplace_back([this] {
        crash::ThreadSignalStack signal_stack;
        work();
      });
    }
  }

  ~Impl() {
    {
      // Set under the lock so that a worker about to sleep cannot miss it. The destructor must run
      // outside the pool, since a worker cannot join itself.
      std::lock_guard lock(mu);
      stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads) t.join();
  }

  // Queues `task` behind everything already asked of connection `name`. Only a load makes a
  // new connection; for a name never loaded nothing is queued and false is returned.
  bool post(const std::string& name, std::function<void(Connection&)> task, bool create = false) {
    std::lock_guard lock(mu);
    auto found = connections.find(name);
    if (found == connections.end()) {
      if (!create) return false;
      found = connections.emplace(name, std::make_shared<Connection>()).first;
      found->second->name = name;
    }
    auto& slot = found->second;
    Connection* c = slot.get();
    // Captures the plain pointer: a shared_ptr inside the connection's own queue would keep the
    // connection alive in a cycle. The worker holds a reference while the task runs.
    c->tasks.push_back([c, task = std::move(task)] { task(*c); });
    // A connection already waiting or running is not listed again, or two workers could use its
    // handle at once. The worker running it puts it back itself.
    if (!c->queued) {
      c->queued = true;
      ready.push_back(slot);
      wake.notify_one();
    }
    return true;
  }

  void work() {
    std::unique_lock lock(mu);
    for (;;) {
      wake.wait(lock, [&] { return !ready.empty() || stopping; });
      // Another worker may still be running a connection with tasks left, but it requeues and
      // drains that one before it gets here.
      if (ready.empty()) return;  // stopping, and nothing left to run
      std::shared_ptr<Connection> c = std::move(ready.front());
      ready.pop_front();
      std::function<void()> task = std::move(c->tasks.front());
      c->tasks.pop_front();
      // Unlocked while the task runs, so other workers proceed and a callback may post new
      // requests without deadlock.
      lock.unlock();
      task();
      lock.lock();
      if (c->tasks.empty()) {
        c->queued = false;
      } else {
        // One task per turn, then to the back of the list, so a long queue does not hold up other
        // databases.
        ready.push_back(std::move(c));
        wake.notify_one();
      }
    }
  }
};

namespace {

Error not_loaded(const std::string& db) { return fail("database " + db + " is not loaded"); }

// Turns an exception from `body` into a failure answer. `done` is called outside the try block, so
// an exception of its own cannot lead to a second answer.
template <class T, class F>
void answer(const SqlEngine::Done<T>& done, F&& body) {
  Result<T> result = fail("internal error");
  try {
    result = body();
  } catch (const std::exception& e) {
    result = fail(e.what());
  }
  done(std::move(result));
}

}  // namespace

SqlEngine::SqlEngine(std::filesystem::path folder, unsigned threads)
    : impl_(std::make_unique<Impl>(std::move(folder), threads)) {}

SqlEngine::~SqlEngine() = default;

void SqlEngine::load(const std::string& db, Done<std::string> done) {
  auto path = database_path(db, impl_->folder);
  if (!path.ok()) {
    done(fail(path.error()));
    return;
  }
  impl_->post(db, [db, path = path.value(), done = std::move(done)](Impl::Connection& c) {
    answer<std::string>(done, [&]() -> Result<std::string> {
      // A failed open leaves `db` empty: statements then answer "not loaded", and the next load
      // tries again.
      if (!c.db) {
        auto opened = open_database(path);
        if (!opened.ok()) return fail(opened.error());
        c.db = std::move(opened.value());
      }
      return db;
    });
  }, /*create=*/true);
}

void SqlEngine::execute(const std::string& db, std::string query, std::vector<SqlValue> values,
                        Done<SqlExecuteResult> done) {
  // Shared because the callback is needed in two places: in the task, and below when post refuses
  // and drops the task unrun.
  auto shared = std::make_shared<Done<SqlExecuteResult>>(std::move(done));
  const bool queued = impl_->post(db, [db, query = std::move(query), values = std::move(values), shared](Impl::Connection& c) {
    answer<SqlExecuteResult>(*shared, [&]() -> Result<SqlExecuteResult> {
      if (!c.db) return not_loaded(db);
      return run_statements(c.db.get(), query, values, nullptr);
    });
  });
  if (!queued) (*shared)(not_loaded(db));
}

void SqlEngine::select(const std::string& db, std::string query, std::vector<SqlValue> values,
                       Done<nlohmann::json> done) {
  auto shared = std::make_shared<Done<nlohmann::json>>(std::move(done));
  const bool queued = impl_->post(db, [db, query = std::move(query), values = std::move(values), shared](Impl::Connection& c) {
    answer<nlohmann::json>(*shared, [&]() -> Result<nlohmann::json> {
      if (!c.db) return not_loaded(db);
      nlohmann::json rows = nlohmann::json::array();
      auto r = run_statements(c.db.get(), query, values, &rows);
      // Rows gathered before the failing statement are dropped.
      if (!r.ok()) return fail(r.error());
      return rows;
    });
  });
  if (!queued) (*shared)(not_loaded(db));
}

void SqlEngine::close(const std::string& db, Done<Unit> done) {
  auto shared = std::make_shared<Done<Unit>>(std::move(done));
  const bool queued = impl_->post(db, [shared](Impl::Connection& c) {
    // Runs behind the statements already queued, so none of them loses its handle midway.
    c.db.reset();
    (*shared)(ok());
  });
  if (!queued) (*shared)(ok());
}

}  // namespace kelvora::facilities
