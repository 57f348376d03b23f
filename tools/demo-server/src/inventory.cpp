/*
 * Opens the SQLite file, decides whether to rebuild it, and turns rows into the JSON records the
 * API answers with. The constructor reads the schema version and then either keeps the data or
 * calls reseed, which drops, creates and fills the tables in one transaction. The record builders
 * take a row id, refuse an unknown one with a 404, and nest: a movement carries its renter and its
 * lines. Answers to earlier writes are kept under their idempotency key. Everything runs on one
 * shared connection and takes no lock here, so callers must already hold lock().
 */
#include "inventory.h"

#include "inventory_fields.h"
#include "text.h"

namespace demo {

// ---- set-up ----------------------------------------------------------------------------------

Inventory::Inventory(const std::string& path, bool reset) : db_(path) {
    // SQLite cannot switch to WAL inside a transaction, so this runs before reseed opens one.
    db_.exec("PRAGMA journal_mode = WAL");
    // The probes are finished before any re-seeding: open statements would lock the tables.
    int v = 0;
    {
        // SQLite reports 0 for a database that never set user_version, so a newly created file
        // arrives here with v = 0 and is seeded below.
        auto version = db_.prepare("PRAGMA user_version");
        version.step();
        v = version.integer(0);
    }
    // Tested before the version check, so that a file with a different schema version can still be
    // rebuilt, as the error message below suggests.
    if (reset) {
        reseed();
        return;
    }
    // A version that is neither 0 nor the current one stops the start instead of dropping data the
    // user may want to keep.
    if (v != 0 && v != kSchemaVersion)
        throw DbError("database " + path + " has schema version " + std::to_string(v) + "; start with --reset");
    bool empty = true;
    // The renters table is only sure to exist at the current version; preparing this query on a
    // new file would fail. Renters stand for the whole data set here: a database without any is
    // seeded again, whatever its other tables hold.
    if (v == kSchemaVersion) {
        auto count = db_.prepare("SELECT count(*) FROM renters");
        count.step();
        empty = count.i64(0) == 0;
    }
    if (v == 0 || empty) reseed();
}

// Schema changes and user_version are transactional in SQLite, so the drop, the new tables, the
// seed rows and the version number take effect together at the commit. An exception on the way
// skips the commit.
void Inventory::reseed() {
    Transaction tx(db_, "reseed");
    // Tables that refer to others go first: movement_lines before movements, variants and items,
    // and items before categories. With foreign keys enforced, dropping a parent whose rows are
    // still referenced fails. IF EXISTS lets the same script run on a new file.
    db_.exec(
        "DROP TABLE IF EXISTS idempotency_keys;"
        "DROP TABLE IF EXISTS movement_lines;"
        "DROP TABLE IF EXISTS movements;"
        "DROP TABLE IF EXISTS variants;"
        "DROP TABLE IF EXISTS items;"
        "DROP TABLE IF EXISTS renters;"
        "DROP TABLE IF EXISTS categories;");
    create_schema();
    seed();
    tx.commit();
}

void Inventory::create_schema() {
    // Codes compare without regard to ASCII case, and are unique within items and within variants,
    // but not across the two tables; create_item checks that itself. A line may not settle more
    // than it holds: with quantity 5, returned 3, lost 1 and sold 1 is the limit. Damaged units
    // stay outside that sum, so they do not settle a line by themselves.
    db_.exec(R"sql(
CREATE TABLE categories (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE renters (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  phone TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  code TEXT NOT NULL UNIQUE COLLATE NOCASE,
  category_id INTEGER REFERENCES categories(id),
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  available_quantity INTEGER NOT NULL CHECK (available_quantity >= 0),
  is_consumable INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE variants (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  item_id INTEGER NOT NULL REFERENCES items(id),
  code TEXT NOT NULL UNIQUE COLLATE NOCASE,
  serial_number TEXT,
  is_available INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE movements (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  status TEXT NOT NULL,
  renter_id INTEGER REFERENCES renters(id),
  note TEXT,
  expected_return_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE movement_lines (
  id INTEGER PRIMARY KEY,
  movement_id INTEGER NOT NULL REFERENCES movements(id),
  position INTEGER NOT NULL,
  item_id INTEGER NOT NULL REFERENCES items(id),
  item_variant_id INTEGER REFERENCES variants(id),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  returned_quantity INTEGER NOT NULL DEFAULT 0,
  lost_quantity INTEGER NOT NULL DEFAULT 0,
  damaged_quantity INTEGER NOT NULL DEFAULT 0,
  sold_quantity INTEGER NOT NULL DEFAULT 0,
  note TEXT,
  CHECK (returned_quantity + lost_quantity + sold_quantity <= quantity)
);
CREATE INDEX movement_lines_item ON movement_lines(item_id);
CREATE INDEX movement_lines_movement ON movement_lines(movement_id);
CREATE TABLE idempotency_keys (
  key TEXT PRIMARY KEY,
  fingerprint TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql");
    db_.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// ---- records ---------------------------------------------------------------------------------

json Inventory::item_json(int64_t id) {
    // The left join keeps items without a category. The columns are read by position below, so a
    // new one belongs at the end, or the indexes must move with it.
    auto s = db_.prepare(
        "SELECT i.id, i.uuid, i.name, i.code, i.category_id, c.name, i.quantity, i.available_quantity, i.is_consumable,"
        " EXISTS (SELECT 1 FROM variants v WHERE v.item_id = i.id)"
        " FROM items i LEFT JOIN categories c ON c.id = i.category_id WHERE i.id = ?");
    s.bind(1, id);
    if (!s.step()) throw ApiError(404, "Item " + std::to_string(id) + " not found");
    json j;
    j["id"] = s.i64(0);
    j["uuid"] = s.text(1);
    j["name"] = s.text(2);
    j["code"] = s.text(3);
    j["category_id"] = s.is_null(4) ? json(nullptr) : json(s.i64(4));
    j["category"] = s.is_null(5) ? json(nullptr) : json(s.text(5));
    j["quantity"] = s.i64(6);
    j["available_quantity"] = s.i64(7);
    j["is_consumable"] = s.boolean(8);
    j["has_variants"] = s.boolean(9);
    return j;
}

json Inventory::variant_json(int64_t id) {
    auto s = db_.prepare("SELECT id, uuid, item_id, code, serial_number, is_available FROM variants WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) throw ApiError(404, "Variant " + std::to_string(id) + " not found");
    json j;
    j["id"] = s.i64(0);
    j["uuid"] = s.text(1);
    j["item_id"] = s.i64(2);
    j["code"] = s.text(3);
    // A missing serial number stays null rather than becoming an empty string; search relies on
    // telling the two apart by type.
    j["serial_number"] = s.is_null(4) ? json(nullptr) : json(s.text(4));
    j["is_available"] = s.boolean(5);
    return j;
}

json Inventory::renter_json(int64_t id) {
    auto s = db_.prepare("SELECT id, uuid, name, phone FROM renters WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) throw ApiError(404, "Renter " + std::to_string(id) + " not found");
    json j;
    j["id"] = s.i64(0);
    j["uuid"] = s.text(1);
    j["name"] = s.text(2);
    j["phone"] = s.is_null(3) ? json(nullptr) : json(s.text(3));
    return j;
}

// Reads the movement first, then its lines with a second query, and returns both as one record.
json Inventory::movement_json(int64_t id) {
    auto s = db_.prepare(
        "SELECT id, uuid, kind, status, renter_id, note, expected_return_at, created_at, updated_at"
        " FROM movements WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) throw ApiError(404, "Movement " + std::to_string(id) + " not found");
    json m;
    m["id"] = s.i64(0);
    m["uuid"] = s.text(1);
    m["kind"] = s.text(2);
    m["status"] = s.text(3);
    m["renter_id"] = s.is_null(4) ? json(nullptr) : json(s.i64(4));
    // The null test matters: looking up a renter for a movement without one would end in a 404 for
    // the whole movement.
    m["renter"] = s.is_null(4) ? json(nullptr) : renter_json(s.i64(4));
    m["note"] = s.is_null(5) ? json(nullptr) : json(s.text(5));
    m["expected_return_at"] = s.is_null(6) ? json(nullptr) : json(s.text(6));
    m["created_at"] = s.text(7);
    m["updated_at"] = s.text(8);

    // Each line has an item, but only lines for a serialised unit have a variant, hence the left
    // join. Position gives the order, and the id settles ties.
    auto l = db_.prepare(
        "SELECT l.id, l.item_id, l.item_variant_id, l.quantity, l.returned_quantity, l.lost_quantity,"
        " l.damaged_quantity, l.sold_quantity, l.note, i.uuid, i.name, i.code, i.is_consumable,"
        " v.uuid, v.code, v.serial_number"
        " FROM movement_lines l JOIN items i ON i.id = l.item_id LEFT JOIN variants v ON v.id = l.item_variant_id"
        " WHERE l.movement_id = ? ORDER BY l.position, l.id");
    l.bind(1, id);
    json lines = json::array();
    while (l.step()) {
        json line;
        line["id"] = l.i64(0);
        line["item_id"] = l.i64(1);
        line["item_variant_id"] = l.is_null(2) ? json(nullptr) : json(l.i64(2));
        line["quantity"] = l.i64(3);
        line["returned_quantity"] = l.i64(4);
        line["lost_quantity"] = l.i64(5);
        line["damaged_quantity"] = l.i64(6);
        line["sold_quantity"] = l.i64(7);
        // What is still out: quantity 5 with 2 returned, 1 lost and 1 sold leaves 1. Damaged units
        // are not subtracted. The SQL in open_holdings and scan uses the same formula, so change
        // them together.
        line["remaining_quantity"] = l.i64(3) - l.i64(4) - l.i64(5) - l.i64(7);
        line["note"] = l.is_null(8) ? json(nullptr) : json(l.text(8));
        line["name"] = l.text(10);
        line["code"] = l.text(11);
        line["is_consumable"] = l.boolean(12);
        // Name, code and the consumable flag appear both on the line and in this nested item; keep
        // the two in step.
        json item;
        item["id"] = l.i64(1);
        item["uuid"] = l.text(9);
        item["name"] = l.text(10);
        item["code"] = l.text(11);
        item["is_consumable"] = l.boolean(12);
        line["item"] = item;
        if (l.is_null(2)) {
            line["variant"] = nullptr;
        } else {
            json v;
            v["id"] = l.i64(2);
            v["uuid"] = l.text(13);
            v["code"] = l.text(14);
            v["serial_number"] = l.is_null(15) ? json(nullptr) : json(l.text(15));
            line["variant"] = v;
        }
        lines.push_back(line);
    }
    m["lines"] = lines;
    return m;
}

// Tries the key as a uuid first and as a numeric id second, so callers can pass either. Text
// comparison in the query is case-sensitive, hence the lowering. No match gives an empty result,
// not an error.
std::optional<int64_t> Inventory::movement_id_by_key(const std::string& key) {
    auto s = db_.prepare("SELECT id FROM movements WHERE uuid = ?");
    s.bind(1, to_lower_ascii(key));
    if (s.step()) return s.i64(0);
    if (all_digits(key)) {
        auto n = db_.prepare("SELECT id FROM movements WHERE id = ?");
        n.bind(1, static_cast<int64_t>(std::stoll(key)));
        if (n.step()) return n.i64(0);
    }
    return std::nullopt;
}

// Settled lines are filtered out before grouping, and the rest are summed per movement: two lines
// of one rental with 2 and 1 left give one entry with 3. Consumables give an empty array. Scan
// takes the first entry as the oldest rental, so the order must stay.
json Inventory::open_holdings(int64_t item_id) {
    // kOpenStatuses follows IN directly, so it has to be a complete SQL list with its parentheses.
    auto s = db_.prepare(std::string(
        "SELECT m.id, m.uuid, m.status, m.created_at, m.expected_return_at, m.renter_id,"
        " sum(l.quantity - l.returned_quantity - l.lost_quantity - l.sold_quantity)"
        " FROM movement_lines l JOIN movements m ON m.id = l.movement_id JOIN items i ON i.id = l.item_id"
        " WHERE l.item_id = ? AND m.kind = 'rental' AND i.is_consumable = 0 AND m.status IN ") + kOpenStatuses +
        " AND l.quantity - l.returned_quantity - l.lost_quantity - l.sold_quantity > 0"
        " GROUP BY m.id ORDER BY m.created_at, m.id");
    s.bind(1, item_id);
    json out = json::array();
    while (s.step()) {
        json h;
        h["id"] = s.i64(0);
        h["uuid"] = s.text(1);
        h["status"] = s.text(2);
        h["created_at"] = s.text(3);
        h["expected_return_at"] = s.is_null(4) ? json(nullptr) : json(s.text(4));
        h["renter"] = s.is_null(5) ? json(nullptr) : renter_json(s.i64(5));
        h["remaining_quantity"] = s.i64(6);
        out.push_back(h);
    }
    return out;
}

// ---- idempotency -----------------------------------------------------------------------------

std::optional<StoredAnswer> Inventory::find_answer(const std::string& key) {
    // The fingerprint is only handed back, not compared; deciding whether the repeated request is
    // the same one is left to the caller.
    auto s = db_.prepare("SELECT fingerprint, status, body FROM idempotency_keys WHERE key = ?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return StoredAnswer{s.text(0), s.integer(1), s.text(2)};
}

// A plain INSERT on a primary key: SQLite rejects a second answer for the same key rather than
// replacing the first, so look the key up with find_answer before storing.
void Inventory::store_answer(const std::string& key, const StoredAnswer& answer) {
    auto s = db_.prepare(
        "INSERT INTO idempotency_keys (key, fingerprint, status, body, created_at) VALUES (?, ?, ?, ?, ?)");
    s.bind(1, key).bind(2, answer.fingerprint).bind(3, answer.status).bind(4, answer.body).bind(5, now_iso());
    s.run();
}


}  // namespace demo
