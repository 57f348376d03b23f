/*
 * Runs the SQL engine against real SQLite files in a temporary folder and checks values, error
 * texts, ordering and durability. The engine answers through callbacks, so a small front pairs a
 * promise with a future to turn a request into a blocking call with a time limit. A connection is
 * known by its name and has to be loaded before it takes statements. The ordering test bypasses
 * that front to queue many inserts at once, and the durability test lets a child process do the
 * writing, then reopens its file here.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "facilities/sql_engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kelvora::Result;
using kelvora::Unit;
using kelvora::facilities::SqlEngine;
using kelvora::facilities::SqlExecuteResult;
using kelvora::facilities::sql_values_from_json;

// Bounds the wait, so an answer that never comes fails the test instead of hanging the run.
constexpr auto kNoAnswer = std::chrono::seconds(60);

// Consumes the future, since get() may be called only once. A timeout comes back as a failed
// Result, so callers check ok() in one way for both kinds of failure.
template <class T>
Result<T> wait(std::future<Result<T>> f) {
  if (f.wait_for(kNoAnswer) != std::future_status::ready) return kelvora::fail("no answer");
  return f.get();
}

// Makes the two ends of one answer. The promise is shared because std::function needs a copyable
// target and a promise can only be moved; sharing also keeps it alive for an answer that arrives
// after wait() has given up. The callback may run once: a second set_value would throw.
template <class T>
std::pair<std::function<void(Result<T>)>, std::future<Result<T>>> answer_slot() {
  auto p = std::make_shared<std::promise<Result<T>>>();
  auto f = p->get_future();
  return {[p](Result<T> r) { p->set_value(std::move(r)); }, std::move(f)};
}

// Synchronous front for the tests.
struct Db {
  // Not owned: the engine must outlive this front. Several fronts may share one engine under
  // different names.
  SqlEngine& engine;
  std::string name;

  Result<std::string> load() {
    auto [done, f] = answer_slot<std::string>();
    engine.load(name, done);
    return wait(std::move(f));
  }
  Result<SqlExecuteResult> execute(const std::string& q, const json& values = json::array()) {
    auto [done, f] = answer_slot<SqlExecuteResult>();
    engine.execute(name, q, sql_values_from_json(values).value(), done);
    return wait(std::move(f));
  }
  Result<json> select(const std::string& q, const json& values = json::array()) {
    auto [done, f] = answer_slot<json>();
    engine.select(name, q, sql_values_from_json(values).value(), done);
    return wait(std::move(f));
  }
  Result<Unit> close() {
    auto [done, f] = answer_slot<Unit>();
    engine.close(name, done);
    return wait(std::move(f));
  }
};

class SqlEngineTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the engine already exists when leftovers are
  // removed. Loading must therefore cope with a folder that is not there.
  SqlEngineTest() {
    fs::remove_all(root);
  }
  // Runs before the members are destroyed, so files are unlinked while connections may still be
  // open, which POSIX permits.
  ~SqlEngineTest() override { fs::remove_all(root); }

  // The process id keeps test processes running side by side out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("kelvora-sql-" + std::to_string(::getpid()));
  const fs::path folder = root / "com.kelvora.kiosk";  // missing at first: the engine creates it
  // Declaration order matters here: folder is built from root, the engine from folder, and db
  // refers to the engine.
  SqlEngine engine{folder};
  Db db{engine, "sqlite:offline_queue.db"};
};

TEST_F(SqlEngineTest, BindsEveryTypeAndLeavesNullColumnsOut) {
  ASSERT_TRUE(db.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE v (i INTEGER, r REAL, s TEXT, n TEXT, b INTEGER, j TEXT, big INTEGER)").ok());
  // The last value is 2^53 + 1, which a double cannot hold: passing through one would give
  // 9007199254740992. The boolean is stored as 1 and the object as its JSON text.
  auto inserted = db.execute("INSERT INTO v VALUES ($1, $2, $3, $4, $5, $6, $7)",
                             json::array({-42, 2.5, "Café — bénévole", nullptr, true, {{"a", 1}}, 9007199254740993LL}));
  ASSERT_TRUE(inserted.ok()) << inserted.error();
  auto rows = db.select("SELECT * FROM v");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(rows.value(), json::parse(R"([{"i":-42,"r":2.5,"s":"Café — bénévole","b":1,"j":"{\"a\":1}",
                                          "big":9007199254740993}])"));
  EXPECT_FALSE(rows.value()[0].contains("n"));

  // Numbers name the values, whatever the order or repetition in the text.
  auto numbered = db.select("SELECT $2 AS second, $1 AS first, $2 || $1 AS both", json::array({"a", "b"}));
  ASSERT_TRUE(numbered.ok()) << numbered.error();
  EXPECT_EQ(numbered.value(), json::parse(R"([{"second":"b","first":"a","both":"ba"}])"));
  // A NULL parameter compares as NULL, and a row of NULLs is an empty object.
  auto nulls = db.select("SELECT $1 AS x, NULL AS y", json::array({nullptr}));
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_EQ(nulls.value(), json::parse("[{}]"));
}

TEST_F(SqlEngineTest, ServesTheOfflineQueueStatements) {
  ASSERT_TRUE(db.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                         "description TEXT NOT NULL, applied_at INTEGER NOT NULL)")
                  .ok());
  auto version = db.select("SELECT MAX(version) AS version FROM schema_migrations");
  ASSERT_TRUE(version.ok());
  // An aggregate over an empty table still yields one row, so the result is one empty object and
  // not an empty array.
  EXPECT_EQ(version.value(), json::parse("[{}]"));  // NULL: the reader takes 0
  auto created = db.execute(R"(CREATE TABLE IF NOT EXISTS request_queue (
      id TEXT PRIMARY KEY, url TEXT NOT NULL, method TEXT NOT NULL, data TEXT, headers TEXT,
      timestamp INTEGER NOT NULL, retry_count INTEGER DEFAULT 0, max_retries INTEGER DEFAULT 3,
      status TEXT DEFAULT 'pending', error TEXT, conflict_data TEXT))");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value().rows_affected, 0);
  auto migrated = db.execute("INSERT INTO schema_migrations (version, description, applied_at) VALUES ($1, $2, $3)",
                             json::array({1, "create initial request_queue table", 1765900000000LL}));
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  EXPECT_EQ(migrated.value().rows_affected, 1);

  const char* enqueue =
      "INSERT INTO request_queue (id, url, method, data, headers, timestamp, retry_count, max_retries, status) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
  // "b" goes in first but carries the later timestamp (…002 against …001), so the sorted select
  // below has to reverse the insertion order.
  ASSERT_TRUE(db.execute(enqueue, json::array({"b", "/kiosk/movements", "POST", R"({"n":2})", "{}", 1765900000002LL, 0,
                                               3, "pending"}))
                  .ok());
  ASSERT_TRUE(db.execute(enqueue, json::array({"a", "/kiosk/movements", "POST", nullptr, "{}", 1765900000001LL, 0, 3,
                                               "pending"}))
                  .ok());
  // Binding null to error keeps the column NULL, so it stays out of the row read back below, as
  // data and conflict_data do.
  auto retry = db.execute("UPDATE request_queue SET status = $1, error = $2 WHERE id = $3",
                          json::array({"retrying", nullptr, "a"}));
  ASSERT_TRUE(retry.ok()) << retry.error();
  EXPECT_EQ(retry.value().rows_affected, 1);

  auto pending = db.select(
      "SELECT * FROM request_queue WHERE status IN ('pending', 'retrying') ORDER BY timestamp ASC");
  ASSERT_TRUE(pending.ok()) << pending.error();
  ASSERT_EQ(pending.value().size(), 2u);
  EXPECT_EQ(pending.value()[0], json::parse(R"({"id":"a","url":"/kiosk/movements","method":"POST","headers":"{}",
      "timestamp":1765900000001,"retry_count":0,"max_retries":3,"status":"retrying"})"));
  // JSON kept in a TEXT column comes back as a string, not as a parsed object.
  EXPECT_EQ(pending.value()[1]["data"], R"({"n":2})");

  // "a" is retrying and "b" is pending, so both count as pending: 1 + 1 = 2. With no rows at all,
  // the sums would be NULL rather than 0.
  auto stats = db.select(
      "SELECT SUM(CASE WHEN status IN ('pending','retrying') THEN 1 ELSE 0 END) AS pending, "
      "SUM(CASE WHEN status = 'failed' THEN 1 ELSE 0 END) AS failed, COUNT(*) AS total FROM request_queue");
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats.value(), json::parse(R"([{"pending":2,"failed":0,"total":2}])"));

  // Matching no row is a success with a count of 0, not an error.
  auto removed = db.execute("DELETE FROM request_queue WHERE id = $1", json::array({"zzz"}));
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value().rows_affected, 0);
}

TEST_F(SqlEngineTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  ASSERT_TRUE(db.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)").ok());
  auto first = db.execute("INSERT INTO t (v) VALUES ($1), ($2), ($3)", json::array({"x", "y", "z"}));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().rows_affected, 3);
  // The keys are assigned as 1, 2 and 3; the id reported is that of the last row inserted.
  EXPECT_EQ(first.value().last_insert_id, 3);
  auto updated = db.execute("UPDATE t SET v = 'w' WHERE k >= $1", json::array({2}));
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated.value().rows_affected, 2);
  // A statement that changes no rows reports none, whatever came before it.
  auto ddl = db.execute("CREATE INDEX t_v ON t (v)");
  ASSERT_TRUE(ddl.ok());
  // SQLite's own change counter keeps the figure of the latest INSERT, UPDATE or DELETE, here 2,
  // so passing it on unchanged would fail this check.
  EXPECT_EQ(ddl.value().rows_affected, 0);
}

TEST_F(SqlEngineTest, FailuresAreSQLiteMessages) {
  ASSERT_TRUE(db.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE t (id TEXT PRIMARY KEY)").ok());
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES ($1)", json::array({"a"})).ok());
  // Texts are compared exactly. The first three come from SQLite; the last two are the engine's
  // own, as SQLite by itself would treat an unbound parameter as NULL.
  struct Case {
    const char* query;
    json values;
    const char* error;
  } cases[] = {
      {"SELECT * FROM nope", json::array(), "no such table: nope"},
      {"SELEC 1", json::array(), "near \"SELEC\": syntax error"},
      {"INSERT INTO t VALUES ($1)", json::array({"a"}), "UNIQUE constraint failed: t.id"},
      {"INSERT INTO t VALUES ($2)", json::array({"b"}), "no value for parameter $2 (1 given)"},
      {"SELECT :name", json::array({"b"}), "unsupported parameter :name: use $1, $2, …"},
  };
  for (const auto& c : cases) {
    auto r = db.execute(c.query, c.values);
    ASSERT_FALSE(r.ok()) << c.query;
    EXPECT_EQ(r.error(), c.error) << c.query;
  }
  // Still the one row from the setup: the refused inserts left nothing behind, and the connection
  // goes on working after errors.
  auto count = db.select("SELECT COUNT(*) AS n FROM t");
  EXPECT_EQ(count.value(), json::parse(R"([{"n":1}])"));
}

// SQLite reads no further than a NUL: such a query is refused whole, before any statement of
// it runs, and the connection goes on answering.
TEST_F(SqlEngineTest, QueryWithANulCharacterIsRefusedWhole) {
  ASSERT_TRUE(db.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE t (v TEXT)").ok());
  using namespace std::string_literals;
  // The s suffix keeps the characters after a NUL; a string built from a plain literal would end
  // at the first one. The NUL stands alone, at the end, between statements, inside a literal and
  // after a comment.
  const std::string queries[] = {
      "\0"s,
      "INSERT INTO t VALUES ('a');\0"s,
      "INSERT INTO t VALUES ('a');\0INSERT INTO t VALUES ('b')"s,
      "INSERT INTO t VALUES ('a\0b')"s,
      "-- comment\0"s,
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(::testing::PrintToString(q));
    auto executed = db.execute(q);
    ASSERT_FALSE(executed.ok());
    EXPECT_EQ(executed.error(), "the query contains a NUL character");
    auto selected = db.select(q);
    ASSERT_FALSE(selected.ok());
    EXPECT_EQ(selected.error(), "the query contains a NUL character");
  }
  // A count above 0 would mean that the INSERT ahead of a NUL had run before the refusal.
  EXPECT_EQ(db.select("SELECT COUNT(*) AS n FROM t").value(), json::parse(R"([{"n":0}])"));
}

TEST_F(SqlEngineTest, RefusesConnectionNamesThatLeaveTheFolder) {
  const char* refused[] = {"sqlite:../escape.db", "sqlite:/tmp/escape.db", "sqlite:sub/escape.db",
                           "sqlite:..", "sqlite:.", "sqlite:", "sqlite:.cookies", "sqlite:a\\b.db",
                           "sqlite:line\nbreak.db", "offline_queue.db", "postgres://localhost/db"};
  for (const char* name : refused) {
    Db other{engine, name};
    auto r = other.load();
    EXPECT_FALSE(r.ok()) << name;
  }
  // The database folder lies directly under root, so this is where "../escape.db" would have
  // landed.
  EXPECT_FALSE(fs::exists(root / "escape.db"));
  EXPECT_FALSE(fs::exists("/tmp/escape.db"));

  auto r = db.load();
  ASSERT_TRUE(r.ok()) << r.error();
  // The answer is the connection name as it was asked for, prefix included, while the file name on
  // disk is without the prefix.
  EXPECT_EQ(r.value(), "sqlite:offline_queue.db");
  EXPECT_TRUE(fs::exists(folder / "offline_queue.db"));
}

TEST_F(SqlEngineTest, DataOutlivesCloseAndANewEngine) {
  ASSERT_TRUE(db.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE t (v TEXT)").ok());
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES ($1)", json::array({"kept"})).ok());
  ASSERT_TRUE(db.close().ok());
  auto closed = db.select("SELECT * FROM t");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "database sqlite:offline_queue.db is not loaded");

  // A second engine on the same folder has no state from the first, so the row it finds must come
  // from the file.
  SqlEngine later(folder);
  Db again{later, db.name};
  ASSERT_TRUE(again.load().ok());
  EXPECT_EQ(again.select("SELECT v FROM t").value(), json::parse(R"([{"v":"kept"}])"));
  auto mode = again.select("PRAGMA journal_mode");
  // WAL mode is recorded in the database file, but synchronous belongs to the connection, so this
  // reads what the new engine's connection uses. In WAL mode, FULL syncs the log at each commit.
  auto sync = again.select("PRAGMA synchronous");
  EXPECT_EQ(mode.value(), json::parse(R"([{"journal_mode":"wal"}])"));
  EXPECT_EQ(sync.value(), json::parse(R"([{"synchronous":2}])"));  // FULL
}

TEST_F(SqlEngineTest, StatementsOfOneConnectionRunInTheOrderAsked) {
  ASSERT_TRUE(db.load().ok());
  Db other{engine, "sqlite:other.db"};
  ASSERT_TRUE(other.load().ok());
  ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)").ok());
  ASSERT_TRUE(other.execute("CREATE TABLE t (v INTEGER)").ok());

  // Everything is asked at once, without waiting; answers also come in order.
  constexpr int kCount = 200;
  std::mutex mu;
  std::vector<int> answered;
  std::vector<std::future<Result<SqlExecuteResult>>> pending;
  for (int i = 0; i < kCount; ++i) {
    for (Db* target : {&db, &other}) {
      auto p = std::make_shared<std::promise<Result<SqlExecuteResult>>>();
      pending.push_back(p->get_future());
      // Only the answers of db are recorded: the order is promised within a connection, not
      // between the two.
      const bool record = target == &db;
      engine.execute(target->name, "INSERT INTO t VALUES ($1)", {std::int64_t{i}},
                     [p, i, record, &mu, &answered](Result<SqlExecuteResult> r) {
                       if (record) {
                         std::lock_guard lock(mu);
                         answered.push_back(i);
                       }
                       // Set after the entry is recorded, so once the futures are ready the list
                       // is complete and can be read without the lock.
                       p->set_value(std::move(r));
                     });
    }
  }
  auto rows = db.select("SELECT v FROM t ORDER BY rowid");  // queued behind every insert
  for (auto& f : pending) ASSERT_TRUE(wait(std::move(f)).ok());
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value().size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(rows.value()[i]["v"], i);
    EXPECT_EQ(answered[i], i);
  }
}

// Kills a child right after it reported a row as written: the row must be in the file.
TEST(SqlDurability, AnsweredInsertsSurviveKillNine) {
  const fs::path folder = fs::temp_directory_path() / ("kelvora-sql-kill-" + std::to_string(::getpid()));
  fs::remove_all(folder);

  int to_child[2], from_child[2];
  // Close-on-exec keeps the parent's pipe ends out of the child, which could otherwise hold its
  // own input open. The copies made by dup2 onto 0 and 1 do not inherit the flag.
  ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);  // its own process group: the whole tree is killed
  // Without this flag the process group set above is ignored, and the kill aimed at group -pid
  // would not find the child.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  const std::string probe = SQL_PROBE, dir = folder.string();
  char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, probe.c_str(), &actions, &attr, argv, environ), 0);
  // The parent also closes the child's pipe ends below: while it held a write end of from_child
  // itself, reading after the child's death would block instead of reaching end of file.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(to_child[0]);
  ::close(from_child[1]);
  FILE* in = ::fdopen(from_child[0], "r");
  FILE* out = ::fdopen(to_child[1], "w");

  // End of file becomes a visible text, so a child that died early shows up as a failed
  // comparison.
  auto read_line = [&] {
    char buf[64] = {};
    return std::fgets(buf, sizeof buf, in) != nullptr ? std::string(buf) : std::string("<closed>");
  };
  ASSERT_EQ(read_line(), "ready\n");
  constexpr int kRows = 25;
  // All the numbers are sent in one go, and the flush is needed because stdio would keep them back
  // while the child waits for input.
  for (int n = 1; n <= kRows; ++n) std::fprintf(out, "%d\n", n);
  std::fflush(out);
  std::vector<std::string> answers;
  // Answers are only collected here and compared after the kill, so that no checking delays the
  // signal.
  for (int n = 1; n <= kRows; ++n) answers.push_back(read_line());
  ::kill(-pid, SIGKILL);  // the instant the last one was answered
  // Waiting also makes sure that the child is gone, and its file locks with it, before the
  // database is opened again.
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(in);
  std::fclose(out);
  // A child that gave up by itself would have exited with a code instead of dying from a signal.
  EXPECT_TRUE(WIFSIGNALED(status));
  for (int n = 1; n <= kRows; ++n) EXPECT_EQ(answers[n - 1], "done " + std::to_string(n) + "\n");

  SqlEngine engine(folder);
  Db db{engine, "sqlite:probe.db"};
  ASSERT_TRUE(db.load().ok());
  auto rows = db.select("SELECT COUNT(*) AS n, MIN(v) AS lo, MAX(v) AS hi FROM t");
  ASSERT_TRUE(rows.ok()) << rows.error();
  // SIGKILL destroys what the process still held in memory, but not what it had handed to the
  // kernel. A row answered before it was written would be missing here; a power failure is not
  // simulated.
  EXPECT_EQ(rows.value(), json::parse(R"([{"n":25,"lo":1,"hi":25}])"));
  fs::remove_all(folder);
}

}  // namespace
