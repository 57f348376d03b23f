// A thin RAII layer over SQLite. Values reach SQL only through bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace demo {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parameters are numbered from 1, result columns from 0, as in SQLite. Copying is barred because
// each object finalizes its own statement.
class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, int64_t value);
    // Without this overload a plain int would be ambiguous between int64_t and bool.
    Stmt& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Stmt& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    Stmt& bind(int index, std::string_view value);
    // Needed for string literals: a pointer converts to bool before it converts to string_view, so
    // "abc" would be bound as 1.
    Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Stmt& bind_null(int index);
    // An empty optional is bound as NULL.
    template <class T>
    Stmt& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // True while a row is available.
    bool step();
    // Runs a statement that yields no rows.
    void run();
    // Call before binding and stepping the same statement again.
    void reset();

    int64_t i64(int col) const;
    // For columns known to fit an int; larger values are cut by the cast.
    int integer(int col) const { return static_cast<int>(i64(col)); }
    bool boolean(int col) const { return i64(col) != 0; }
    std::string text(int col) const;
    std::optional<std::string> opt_text(int col) const;
    std::optional<int64_t> opt_i64(int col) const;
    bool is_null(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(std::string_view sql);
    // The statement must be gone before the Db: sqlite3_close refuses to close while one is still
    // open.
    Stmt prepare(std::string_view sql) { return Stmt(db_, sql); }
    // Belongs to the connection, so read it before another insert runs.
    int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Rolls back unless committed; nests through savepoints.
class Transaction {
public:
    explicit Transaction(Db& db, std::string name = "tx");
    ~Transaction();
    void commit();

private:
    Db& db_;
    // Goes into the SQL text as it is, so it must be a plain identifier. Nested transactions may
    // share a name: SQLite picks the innermost.
    std::string name_;
    bool done_ = false;
};

}  // namespace demo
