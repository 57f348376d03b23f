/*
 * Wraps SQLite so that its failures surface as DbError and its handles are released by
 * destructors. A Stmt is prepared, bound, stepped and read, then reset if it is to run again; a
 * Transaction puts a savepoint around such work on one Db.
 */
#include "db.h"

namespace demo {

// Compiles only the first statement in the text; Db::exec is the one that runs several.
Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        throw DbError(std::string("prepare failed: ") + sqlite3_errmsg(db));
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
    return *this;
}

Stmt& Stmt::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before step.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw DbError(sqlite3_errmsg(db_));
    return *this;
}

Stmt& Stmt::bind_null(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(std::string("step failed: ") + sqlite3_errmsg(db_));
}

void Stmt::run() {
    while (step()) {
    }
}

// A reset alone would keep the old parameter values. Its result repeats the error that step has
// already thrown.
void Stmt::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Stmt::i64(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Stmt::text(int col) const {
    // The text is fetched before its length, so the byte count belongs to the UTF-8 form. NULL
    // becomes "".
    auto p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)) : std::string();
}

std::optional<std::string> Stmt::opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}

std::optional<int64_t> Stmt::opt_i64(int col) const {
    if (is_null(col)) return std::nullopt;
    return i64(col);
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Db::Db(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle; it holds the message, so that is copied before
        // the close.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA foreign_keys = ON");
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(std::string_view sql) {
    char* err = nullptr;
    std::string s(sql);
    if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

Transaction::Transaction(Db& db, std::string name) : db_(db), name_(std::move(name)) {
    db_.exec("SAVEPOINT " + name_);
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it.
            // Nothing may be thrown from a destructor.
            db_.exec("ROLLBACK TO " + name_);
            db_.exec("RELEASE " + name_);
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    // Ends the transaction if this is the outermost savepoint; inside another, an outer rollback
    // still undoes the work. Should it throw, done_ stays false and the destructor rolls back.
    db_.exec("RELEASE " + name_);
    done_ = true;
}

}  // namespace demo
