/*
 * Keeps rental stock in a SQLite database and answers questions and changes about it as JSON.
 * Writers check a JSON body with the small field helpers, throw ApiError on bad input, change the
 * tables and hand back a fresh record from the *_json readers. Free stock is held twice, as a
 * count on the item and, for items with units, as a flag on each unit, so taking and returning
 * stock must change both together. A return first books quantities with apply_return and then lets
 * close_if_settled decide the status. Timestamps are stored as text, and the sort orders rely on
 * comparing that text.
 */
#include "inventory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "text.h"

namespace demo {
namespace {

constexpr int kSchemaVersion = 1;
// Upper bound for one quantity in a movement, return or bulk entry. It is far below the limit of
// int, so the casts to int after in_range lose nothing and adding two such values cannot overflow.
constexpr int64_t kMaxQuantity = 1000000;

// Open rentals: anything not yet settled. Sales and consumptions are settled when recorded.
constexpr const char* kOpenStatuses = "('draft','ongoing','overdue')";

std::string now_iso() { return iso_utc(Clock::now()); }

// ---- body fields -----------------------------------------------------------------------------

std::optional<int64_t> opt_int(const json& obj, const char* field, const std::string& label) {
    auto it = obj.find(field);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    // This test has to come before is_number_integer, which is also true for unsigned values.
    // Reading a number above the int64_t maximum as signed would wrap it to a negative one.
    if (it->is_number_unsigned()) {
        if (it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw ApiError(422, "The " + label + " field is out of range.");
        return static_cast<int64_t>(it->get<uint64_t>());
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds each whole
        // number exactly. It also keeps the cast within int64_t, and isfinite keeps out infinity
        // and NaN.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15) return static_cast<int64_t>(d);
    }
    throw ApiError(422, "The " + label + " field must be an integer.");
}

// Builds on opt_int, so null counts as missing here and gives the "is required" answer, while a
// value of the wrong type gives the "must be an integer" one.
int64_t req_int(const json& obj, const char* field, const std::string& label) {
    auto v = opt_int(obj, field, label);
    if (!v) throw ApiError(422, "The " + label + " field is required.");
    return *v;
}

// Both ends are allowed. The value is passed through so that the check can wrap a read in one
// expression, as in in_range(req_int(...), 1, kMaxQuantity, ...).
int64_t in_range(int64_t v, int64_t lo, int64_t hi, const std::string& label) {
    if (v < lo || v > hi)
        throw ApiError(422, "The " + label + " field must be between " + std::to_string(lo) + " and " +
                                std::to_string(hi) + ".");
    return v;
}

std::optional<std::string> opt_string(const json& obj, const char* field, const std::string& label) {
    auto it = obj.find(field);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ApiError(422, "The " + label + " field must be a text.");
    return it->get<std::string>();
}

std::optional<bool> opt_bool(const json& obj, const char* field, const std::string& label) {
    auto it = obj.find(field);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    // Besides true and false the numbers 1 and 0 are taken, which suits clients that send flags as
    // integers. Any other number, such as 2, falls through to the 422.
    if (it->is_number_integer() && (it->get<int64_t>() == 0 || it->get<int64_t>() == 1)) return it->get<int64_t>() == 1;
    throw ApiError(422, "The " + label + " field must be true or false.");
}

// Returns a reference into the array, so the request body must outlive it. The index is not
// checked here; callers loop up to arr.size().
const json& object_at(const json& arr, size_t i, const std::string& label) {
    const json& e = arr[i];
    if (!e.is_object()) throw ApiError(422, "Each entry of " + label + " must be an object.");
    return e;
}

// Cuts one page out of the complete result, so total and last_page describe all rows. It takes the
// rows by value because the ones on the page are moved out. page.per_page must be at least 1,
// since it is a divisor, and pages count from 1.
json envelope(std::vector<json> rows, Page page) {
    int total = static_cast<int>(rows.size());
    // Rounds up, with at least one page even for an empty list. For 13 rows at 5 per page this is
    // (13 + 4) / 5 = 3. Page 2 then starts at index 5 and reports from 6 to 10, and page 4 has no
    // data and reports null for both.
    int last_page = std::max(1, (total + page.per_page - 1) / page.per_page);
    int first = (page.page - 1) * page.per_page;
    json data = json::array();
    for (int i = first; i < total && i < first + page.per_page; ++i) data.push_back(std::move(rows[i]));
    json env;
    env["data"] = data;
    env["current_page"] = page.page;
    env["per_page"] = page.per_page;
    env["total"] = total;
    env["last_page"] = last_page;
    if (data.empty()) {
        env["from"] = nullptr;
        env["to"] = nullptr;
    } else {
        env["from"] = first + 1;
        env["to"] = first + static_cast<int>(data.size());
    }
    return env;
}

// Guards the std::stoll calls on ids from the outside. At most 17 digits pass, which fits int64_t,
// so stoll can neither fail nor go out of range. Signs, spaces and the empty string are refused.
bool all_digits(const std::string& s) {
    return !s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- set-up ----------------------------------------------------------------------------------

Inventory::Inventory(const std::string& path, bool reset) : db_(path) {
    db_.exec("PRAGMA journal_mode = WAL");
    // The probes are finished before any re-seeding: open statements would lock the tables.
    int v = 0;
    {
        auto version = db_.prepare("PRAGMA user_version");
        version.step();
        v = version.integer(0);
    }
    // Comes before the version check, so that a reset can also replace a database whose schema
    // version this code does not accept.
    if (reset) {
        reseed();
        return;
    }
    if (v != 0 && v != kSchemaVersion)
        throw DbError("database " + path + " has schema version " + std::to_string(v) + "; start with --reset");
    // The renters table is queried only when the version matches, because in a new database it
    // does not exist yet. A database with the right version but no renters counts as unseeded.
    bool empty = true;
    if (v == kSchemaVersion) {
        auto count = db_.prepare("SELECT count(*) FROM renters");
        count.step();
        empty = count.i64(0) == 0;
    }
    if (v == 0 || empty) reseed();
}

// Dropping, creating and filling are one transaction, committed as the last step. The schema
// version is written within it too, so the number and the tables it describes change together.
void Inventory::reseed() {
    Transaction tx(db_, "reseed");
    // Tables that refer to others are dropped before the ones they point to, so no reference is
    // left dangling on the way. The stored idempotent answers go as well, since they describe
    // movements and renters that will no longer exist.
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

// Expects that none of the tables exist. Codes are unique without regard to ASCII case, but
// separately for items and variants; a clash between the two tables is checked in create_item. The
// line check leaves out damaged_quantity because damaged pieces are counted among the returned
// ones.
void Inventory::create_schema() {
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

// Writes the rows directly instead of calling create_movement, so the stock figures must be kept
// in step with the seeded movements by hand. Parents are inserted before the rows that refer to
// them: categories, renters, items, variants, movements, lines.
void Inventory::seed() {
    auto t0 = Clock::now();
    // Times are offsets in minutes from one shared start, which keeps them consistent with each
    // other however long seeding takes. For example -30 * 24 * 60 is 43200 minutes ago, that is 30
    // days.
    auto at = [&](int minutes_from_now) { return iso_utc(t0 + std::chrono::minutes(minutes_from_now)); };
    const std::string seeded = at(-30 * 24 * 60);

    // Fixed identifiers, readable by kind: 1… items, 2… units, 3… renters, 4… movements, 5… item types.
    auto category = db_.prepare("INSERT INTO categories (id, uuid, name) VALUES (?, ?, ?)");
    for (auto [id, name] : std::vector<std::pair<int, const char*>>{
             {1, "Logistique"}, {2, "Communication"}, {3, "Outillage"}}) {
        // The id completes the last group of the uuid, which needs 12 characters, so the fixed
        // prefix fits ids of one digit here. Items and units use three digits and movements four,
        // with prefixes shortened to match.
        category.bind(1, id).bind(2, "50000000-0000-4000-8000-00000000000" + std::to_string(id)).bind(3, name);
        category.run();
        category.reset();
    }

    struct RenterSeed {
        int id;
        const char* name;
        const char* phone;
    };
    auto renter = db_.prepare("INSERT INTO renters (id, uuid, name, phone, created_at) VALUES (?, ?, ?, ?, ?)");
    for (const auto& r : std::vector<RenterSeed>{{1, "Magasin Festival", nullptr},
                                                 {2, "Equipe Cuisine", nullptr},
                                                 {3, "Equipe Scene", nullptr},
                                                 {4, "Zoé Müller-Lefèvre", "+41 79 555 12 34"},
                                                 {5, "Jérôme Dubois", "079 123 45 67"},
                                                 {6, "Léa Rochat", "076 222 33 44"}}) {
        renter.bind(1, r.id).bind(2, "30000000-0000-4000-8000-00000000000" + std::to_string(r.id)).bind(3, r.name);
        // Null is bound explicitly because the statement is reused for each renter and SQLite
        // keeps bound values across a reset. Skipping the bind could give this renter the phone of
        // the previous one.
        if (r.phone)
            renter.bind(4, r.phone);
        else
            renter.bind_null(4);
        renter.bind(5, seeded);
        renter.run();
        renter.reset();
    }

    // available must equal quantity minus what the movements below still hold. Item 106 has 8
    // pieces, one on movement 5002 and two on 5004, which leaves 5. The two on draft 5006 count as
    // well, so item 107 has 18 of 20.
    struct ItemSeed {
        int id;
        const char* name;
        const char* code;
        int category;
        int quantity;
        int available;
        bool consumable;
    };
    auto item = db_.prepare(
        "INSERT INTO items (id, uuid, name, code, category_id, quantity, available_quantity, is_consumable, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& i : std::vector<ItemSeed>{{101, "Caisse magasin", "ITM-MAG-001", 1, 4, 3, false},
                                               {102, "Talkie festival", "ITM-TLK-002", 2, 12, 12, false},
                                               {103, "Rouleau gaffer", "ITM-GAF-003", 1, 30, 30, true},
                                               {104, "Radio Motorola DP1400", "RAD-DP1400", 2, 5, 2, false},
                                               {105, "Perceuse Bosch", "PER-001", 3, 1, 0, false},
                                               {106, "Rallonge 25 m", "RAL-025", 1, 8, 5, false},
                                               {107, "Gilet fluo", "GIL-001", 1, 20, 18, false}}) {
        item.bind(1, i.id)
            .bind(2, "10000000-0000-4000-8000-000000000" + std::to_string(i.id))
            .bind(3, i.name)
            .bind(4, i.code)
            .bind(5, i.category)
            .bind(6, i.quantity)
            .bind(7, i.available)
            .bind(8, i.consumable)
            .bind(9, seeded);
        item.run();
        item.reset();
    }

    auto variant = db_.prepare(
        "INSERT INTO variants (id, uuid, item_id, code, serial_number, is_available) VALUES (?, ?, 104, ?, ?, ?)");
    // Five units match the quantity of item 104, and the two left available match its available
    // count. Units 401, 402 and 403 are the ones named on movements 5002, 5003 and 5004.
    for (int n = 1; n <= 5; ++n) {
        int id = 400 + n;
        variant.bind(1, id)
            .bind(2, "20000000-0000-4000-8000-000000000" + std::to_string(id))
            .bind(3, "RAD-00" + std::to_string(n))
            .bind(4, "DP-24-000" + std::to_string(n))
            .bind(5, n >= 4);  // units 1 to 3 are out
        variant.run();
        variant.reset();
    }

    struct LineSeed {
        int item;
        std::optional<int> variant;
        int quantity;
    };
    struct MovementSeed {
        int id;
        const char* status;
        int renter;
        int created;  // minutes from now
        std::optional<int> expected;
        const char* note;
        std::vector<LineSeed> lines;
    };
    auto movement = db_.prepare(
        "INSERT INTO movements (id, uuid, kind, status, renter_id, note, expected_return_at, created_at, updated_at)"
        " VALUES (?, ?, 'rental', ?, ?, ?, ?, ?, ?)");
    auto line = db_.prepare(
        "INSERT INTO movement_lines (movement_id, position, item_id, item_variant_id, quantity) VALUES (?, ?, ?, ?, ?)");
    for (const auto& m : std::vector<MovementSeed>{
             {5001, "ongoing", 1, -120, std::nullopt, nullptr, {{101, std::nullopt, 1}}},
             {5002, "ongoing", 2, -24 * 60, 24 * 60, nullptr, {{104, 401, 1}, {106, std::nullopt, 1}}},
             {5003, "ongoing", 3, -5 * 60, std::nullopt, nullptr, {{104, 402, 1}}},
             {5004, "ongoing", 4, -3 * 60, std::nullopt, nullptr, {{104, 403, 1}, {106, std::nullopt, 2}}},
             {5005, "overdue", 3, -4 * 24 * 60, -2 * 24 * 60, "Rappel envoyé", {{105, std::nullopt, 1}}},
             {5006, "draft", 5, -30, std::nullopt, nullptr, {{107, std::nullopt, 2}}}}) {
        movement.bind(1, m.id)
            .bind(2, "40000000-0000-4000-8000-00000000" + std::to_string(m.id))
            .bind(3, m.status)
            .bind(4, m.renter);
        if (m.note)
            movement.bind(5, m.note);
        else
            movement.bind_null(5);
        if (m.expected)
            movement.bind(6, at(*m.expected));
        else
            movement.bind_null(6);
        movement.bind(7, at(m.created)).bind(8, at(m.created));
        movement.run();
        movement.reset();
        // Positions start at 0 for each movement and fix the order in which movement_json lists
        // its lines and apply_return fills them.
        int position = 0;
        for (const auto& l : m.lines) {
            line.bind(1, m.id).bind(2, position++).bind(3, l.item);
            if (l.variant)
                line.bind(4, *l.variant);
            else
                line.bind_null(4);
            line.bind(5, l.quantity);
            line.run();
            line.reset();
        }
    }
}

// ---- records ---------------------------------------------------------------------------------

json Inventory::item_json(int64_t id) {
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

// Throws 404 for an unknown unit, which create_movement relies on. is_available is false while the
// unit is out, and it stays false for a unit that was lost or sold, since apply_return sets it
// back only for returned ones.
json Inventory::variant_json(int64_t id) {
    auto s = db_.prepare("SELECT id, uuid, item_id, code, serial_number, is_available FROM variants WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) throw ApiError(404, "Variant " + std::to_string(id) + " not found");
    json j;
    j["id"] = s.i64(0);
    j["uuid"] = s.text(1);
    j["item_id"] = s.i64(2);
    j["code"] = s.text(3);
    j["serial_number"] = s.is_null(4) ? json(nullptr) : json(s.text(4));
    j["is_available"] = s.boolean(5);
    return j;
}

// Used both to embed the renter in other records and, with the result thrown away, to check that a
// renter exists.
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

// Builds the full picture of a movement: its own columns, the renter as an object, and the lines
// with item and unit details. It is the common answer after creating, returning and listing, so a
// new field added here shows up in each of those.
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
    m["renter"] = s.is_null(4) ? json(nullptr) : renter_json(s.i64(4));
    m["note"] = s.is_null(5) ? json(nullptr) : json(s.text(5));
    m["expected_return_at"] = s.is_null(6) ? json(nullptr) : json(s.text(6));
    m["created_at"] = s.text(7);
    m["updated_at"] = s.text(8);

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
        // Damaged pieces are not subtracted, because they are part of the returned ones. Of 5
        // pieces with 3 returned, 1 of them damaged, and 1 lost, 5 - 3 - 1 - 0 = 1 remains.
        line["remaining_quantity"] = l.i64(3) - l.i64(4) - l.i64(5) - l.i64(7);
        line["note"] = l.is_null(8) ? json(nullptr) : json(l.text(8));
        line["name"] = l.text(10);
        line["code"] = l.text(11);
        line["is_consumable"] = l.boolean(12);
        json item;
        item["id"] = l.i64(1);
        item["uuid"] = l.text(9);
        item["name"] = l.text(10);
        item["code"] = l.text(11);
        item["is_consumable"] = l.boolean(12);
        line["item"] = item;
        // A line without a unit gets a null variant. The unit columns of the left join are null in
        // that case and must not be read as text.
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

// Accepts either a uuid or a plain numeric id. The uuid is tried first and in lower case, since
// the column compares case-sensitively. "5001" matches no seeded uuid and is then looked up as id
// 5001; anything else unknown gives nullopt, and callers choose the error.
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

// Lists the open rentals that still hold the item, one row per rental with its outstanding pieces
// added up: two lines with one unit each give one row with 2. Oldest first is part of the
// contract, since scan takes the first row. Drafts count as open, and consumables give an empty
// list because they are not expected back.
json Inventory::open_holdings(int64_t item_id) {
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

// ---- renters and item types ------------------------------------------------------------------

json Inventory::list_renters(const std::string& search, Page page) {
    // Without a search the most recently active renters come first (last movement or creation).
    auto s = db_.prepare(
        "SELECT r.id, r.name, coalesce(r.phone, ''),"
        " max(r.created_at, coalesce((SELECT max(m.created_at) FROM movements m WHERE m.renter_id = r.id), ''))"
        " AS active FROM renters r ORDER BY active DESC, r.id DESC");
    std::string needle = fold(search);
    std::string needle_digits = digits_only(search);
    // A search counts as a phone number when it has at least three digits and otherwise nothing
    // but phone punctuation. Digits are then compared without the spacing, so "79-555" finds "+41
    // 79 555 12 34". The minimum also keeps an empty digit string, which is contained in
    // everything, from matching all renters.
    bool phone_like = needle_digits.size() >= 3 &&
                      std::all_of(search.begin(), search.end(), [](char c) {
                          return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '.' ||
                                 c == '/' || c == '(' || c == ')';
                      });
    struct Row {
        int64_t id;
        std::string key;
    };
    std::vector<Row> rows;
    while (s.step()) {
        std::string name = s.text(1), phone = s.text(2);
        bool keep = needle.empty() || fold(name + " " + phone).find(needle) != std::string::npos ||
                    (phone_like && digits_only(phone).find(needle_digits) != std::string::npos);
        if (keep) rows.push_back({s.i64(0), fold(name)});
    }
    // Only a real search is sorted by name; otherwise the order by activity from the query stands.
    // The sort is stable, so renters with the same folded name stay in order of activity.
    if (!needle.empty())
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    std::vector<json> out;
    for (const auto& r : rows) out.push_back(renter_json(r.id));
    return envelope(std::move(out), page);
}

// The name is trimmed before the checks, so a name of blanks is refused as missing. Two renters
// may share a name, since nothing here or in the schema forbids it.
json Inventory::create_renter(const json& body) {
    std::string name = trim(opt_string(body, "name", "name").value_or(""));
    if (name.empty()) throw ApiError(422, "The name field is required.");
    if (name.size() > 200) throw ApiError(422, "The name field must not be longer than 200 characters.");
    auto phone = opt_string(body, "phone", "phone");
    if (phone) {
        phone = trim(*phone);
        // A blank phone is stored as null, so the column holds either null or some text and
        // readers need not handle an empty number separately.
        if (phone->empty()) phone.reset();
        else if (phone->size() > 50) throw ApiError(422, "The phone field must not be longer than 50 characters.");
    }
    auto s = db_.prepare("INSERT INTO renters (uuid, name, phone, created_at) VALUES (?, ?, ?, ?)");
    s.bind(1, new_uuid()).bind(2, name).bind(3, phone).bind(4, now_iso());
    s.run();
    // The new id must be read before any other insert on this connection, because SQLite remembers
    // just the latest one.
    return json{{"data", renter_json(db_.last_insert_id())}};
}

json Inventory::list_item_types(Page page) {
    auto s = db_.prepare("SELECT id, uuid, name FROM categories ORDER BY id");
    std::vector<json> rows;
    while (s.step()) rows.push_back(json{{"id", s.i64(0)}, {"uuid", s.text(1)}, {"name", s.text(2)}});
    return envelope(std::move(rows), page);
}

// ---- items -----------------------------------------------------------------------------------

std::optional<int64_t> Inventory::find_item_by_code(const std::string& code) {
    auto s = db_.prepare("SELECT id FROM items WHERE code = ? COLLATE NOCASE");
    s.bind(1, code);
    if (s.step()) return s.i64(0);
    return std::nullopt;
}

// The new item starts with all its pieces available and without units. Everything in the body is
// checked before the insert, and a missing code is replaced by one made from the new id.
json Inventory::create_item(const json& body) {
    std::string name = trim(opt_string(body, "name", "name").value_or(""));
    if (name.empty()) throw ApiError(422, "The name field is required.");
    if (name.size() > 200) throw ApiError(422, "The name field must not be longer than 200 characters.");
    int64_t quantity = in_range(opt_int(body, "quantity", "quantity").value_or(1), 1, 9999, "quantity");
    std::string code = trim(opt_string(body, "code", "code").value_or(""));
    if (code.size() > 64) throw ApiError(422, "The code field must not be longer than 64 characters.");
    auto category_id = opt_int(body, "category_id", "category_id");
    bool consumable = opt_bool(body, "is_consumable", "is_consumable").value_or(false);

    if (category_id) {
        // An unknown category is reported as a 422 on the field, rather than left to the foreign
        // key of the table.
        auto c = db_.prepare("SELECT 1 FROM categories WHERE id = ?");
        c.bind(1, *category_id);
        if (!c.step()) throw ApiError(422, "The selected category_id " + std::to_string(*category_id) + " is invalid.");
    }
    if (!code.empty()) {
        // Items and units share one code space, because scan resolves a typed code against both.
        // If an item took the code of a unit, scan would find the item first and the unit could no
        // longer be reached by that code.
        auto v = db_.prepare("SELECT 1 FROM variants WHERE code = ? COLLATE NOCASE");
        v.bind(1, code);
        if (find_item_by_code(code) || v.step()) throw ApiError(422, "The code " + code + " is already in use.");
    }

    // A temporary unique code until the id is known.
    const std::string uuid = new_uuid();
    auto s = db_.prepare(
        "INSERT INTO items (uuid, name, code, category_id, quantity, available_quantity, is_consumable, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The code column is NOT NULL and UNIQUE, so the row cannot wait for its code empty. The uuid
    // fills the gap until the update below.
    s.bind(1, uuid).bind(2, name).bind(3, code.empty() ? uuid : code).bind(4, category_id);
    s.bind(5, quantity).bind(6, quantity).bind(7, consumable).bind(8, now_iso());
    s.run();
    int64_t id = db_.last_insert_id();
    if (code.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "ITM-%04lld", static_cast<long long>(id));
        std::string generated = buf;
        // Pads the id to at least four digits and adds a counter from 2 while the code is taken:
        // id 108 gives ITM-0108, then ITM-0108-2, ITM-0108-3 and so on. Such a clash arises when a
        // client chose a code of this form itself.
        for (int n = 2; find_item_by_code(generated); ++n) generated = std::string(buf) + "-" + std::to_string(n);
        auto u = db_.prepare("UPDATE items SET code = ? WHERE id = ?");
        u.bind(1, generated).bind(2, id);
        u.run();
    }
    return json{{"data", item_json(id)}};
}

json Inventory::get_item(const std::string& id_text) {
    // Text that is not a plain number gets the same 404 as an unknown id, since it cannot name an
    // item.
    if (!all_digits(id_text)) throw ApiError(404, "Item " + id_text + " not found");
    json item = item_json(std::stoll(id_text));
    auto v = db_.prepare("SELECT id FROM variants WHERE item_id = ? ORDER BY id");
    v.bind(1, item["id"].get<int64_t>());
    json variants = json::array();
    while (v.step()) variants.push_back(variant_json(v.i64(0)));
    item["variants"] = variants;
    return json{{"data", item}};
}

// Returns items and their units in one flat list, each item followed by its units, sorted by
// folded name. The limit counts both kinds, so it can cut off between an item and its units, and a
// limit of 0 or less gives an empty list. An empty query or "*" lists everything.
json Inventory::search(const std::string& query, int limit) {
    std::string q = trim(query);
    bool everything = q.empty() || q == "*";
    std::string needle = fold(q);
    auto contains = [&](const std::string& text) { return fold(text).find(needle) != std::string::npos; };

    struct ItemRow {
        int64_t id;
        std::string key;
    };
    std::vector<ItemRow> items;
    auto s = db_.prepare("SELECT id, name FROM items");
    while (s.step()) items.push_back({s.i64(0), fold(s.text(1))});
    // The id breaks ties between equal names, which keeps the order the same from call to call
    // although the query has no ORDER BY.
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemRow& a, const ItemRow& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });

    json results = json::array();
    auto full = [&] { return static_cast<int>(results.size()) >= limit; };
    for (const auto& row : items) {
        if (full()) break;
        json item = item_json(row.id);
        bool item_matches = everything || contains(item["name"]) || contains(item["code"]);
        if (item_matches) {
            json e;
            e["type"] = "item";
            e["id"] = item["id"];
            e["item_id"] = item["id"];
            e["uuid"] = item["uuid"];
            e["name"] = item["name"];
            e["code"] = item["code"];
            e["available_quantity"] = item["available_quantity"];
            e["is_consumable"] = item["is_consumable"];
            e["category"] = item["category"];
            e["serial_number"] = nullptr;
            e["is_available"] = item["available_quantity"].get<int64_t>() > 0;
            results.push_back(e);
        }
        auto v = db_.prepare("SELECT id FROM variants WHERE item_id = ? ORDER BY id");
        v.bind(1, row.id);
        while (v.step() && !full()) {
            json unit = variant_json(v.i64(0));
            std::string serial = unit["serial_number"].is_string() ? unit["serial_number"].get<std::string>() : "";
            // When the item matches, all its units follow, up to the limit. Otherwise a unit has
            // to match by its own code or serial number, and it is then listed without its item:
            // "RAD-003" is not part of the name or code of item 104, so only unit 403 appears.
            if (!item_matches && !contains(unit["code"]) && !contains(serial)) continue;
            json e;
            e["type"] = "variant";
            e["id"] = unit["id"];
            e["item_id"] = item["id"];
            e["uuid"] = unit["uuid"];
            // The unit is told apart by its serial number, or by its code when it has none, as in
            // "Radio Motorola DP1400 — DP-24-0003".
            e["name"] = item["name"].get<std::string>() + " — " + (serial.empty() ? unit["code"].get<std::string>() : serial);
            e["code"] = unit["code"];
            e["available_quantity"] = unit["is_available"].get<bool>() ? 1 : 0;
            e["is_consumable"] = false;
            e["category"] = item["category"];
            e["serial_number"] = unit["serial_number"];
            e["is_available"] = unit["is_available"];
            results.push_back(e);
        }
    }
    return json{{"results", results}, {"count", results.size()}};
}

// ---- scan ------------------------------------------------------------------------------------

json Inventory::scan(const json& body) {
    auto it = body.find("code");
    if (it == body.end() || !it->is_string()) throw ApiError(422, "The code field is required.");
    std::string code = clean_code(it->get<std::string>());
    if (code.empty()) throw ApiError(422, "The code field is required.");

    // Every key is set up front, so the answer has the same shape and key order whatever was
    // found, including on the early returns below.
    json answer;
    answer["found"] = false;
    answer["type"] = nullptr;
    answer["code"] = code;
    answer["item"] = nullptr;
    answer["variant"] = nullptr;
    answer["movement"] = nullptr;
    answer["renter"] = nullptr;
    answer["active_movements"] = json::array();

    std::optional<int64_t> item_id, variant_id, renter_id;
    // A label code names its kind and a uuid and is looked up in that one table. If the uuid is
    // unknown the answer stays "not found", with no second attempt as a plain code. The lambda is
    // for fixed queries with one parameter.
    if (auto label = parse_label_code(code)) {
        auto by_uuid = [&](const char* sql) -> std::optional<int64_t> {
            auto s = db_.prepare(sql);
            s.bind(1, label->uuid);
            if (s.step()) return s.i64(0);
            return std::nullopt;
        };
        if (label->kind == 'i') item_id = by_uuid("SELECT id FROM items WHERE uuid = ?");
        if (label->kind == 'v') variant_id = by_uuid("SELECT id FROM variants WHERE uuid = ?");
        if (label->kind == 'c') renter_id = by_uuid("SELECT id FROM renters WHERE uuid = ?");
    } else {
        item_id = find_item_by_code(code);
        if (!item_id) {
            // For plain text an item code wins over a unit. Among units, a match on the code sorts
            // before a match on the serial number, since a true comparison is 1 and the order is
            // descending. Serial numbers are not unique, so the lowest id settles a tie.
            auto v = db_.prepare(
                "SELECT id FROM variants WHERE code = ?1 COLLATE NOCASE"
                " OR serial_number = ?1 COLLATE NOCASE ORDER BY code = ?1 COLLATE NOCASE DESC, id LIMIT 1");
            v.bind(1, code);
            if (v.step()) variant_id = v.i64(0);
        }
    }

    if (renter_id) {
        answer["found"] = true;
        answer["type"] = "renter";
        answer["renter"] = renter_json(*renter_id);
        return answer;
    }
    if (!item_id && !variant_id) return answer;

    answer["found"] = true;
    if (variant_id) {
        json unit = variant_json(*variant_id);
        // A unit also brings its item along, so from here on item_id is set in both cases.
        item_id = unit["item_id"].get<int64_t>();
        answer["type"] = "variant";
        answer["variant"] = unit;
    } else {
        answer["type"] = "item";
    }
    answer["item"] = item_json(*item_id);
    // Covers the whole item even when a single unit was scanned. For unit 402 of the seed data
    // this lists 5002, 5003 and 5004, while the movement chosen below is 5003, the one that holds
    // that unit.
    json holdings = open_holdings(*item_id);
    answer["active_movements"] = holdings;

    // The rental the scanned thing is out on: for a unit, the rental holding that very unit;
    // for a plain item, the oldest open rental holding it.
    std::optional<int64_t> holder;
    if (variant_id) {
        auto s = db_.prepare(std::string(
            "SELECT m.id FROM movement_lines l JOIN movements m ON m.id = l.movement_id"
            " WHERE l.item_variant_id = ? AND m.kind = 'rental' AND m.status IN ") + kOpenStatuses +
            " AND l.quantity - l.returned_quantity - l.lost_quantity - l.sold_quantity > 0"
            " ORDER BY m.created_at, m.id LIMIT 1");
        s.bind(1, *variant_id);
        if (s.step()) holder = s.i64(0);
    } else if (!holdings.empty()) {
        holder = holdings[0]["id"].get<int64_t>();
    }
    // Without a holder the movement and renter stay null, as for a unit that is in stock or was
    // returned.
    if (holder) {
        json m = movement_json(*holder);
        answer["renter"] = m["renter"];
        answer["movement"] = m;
    }
    return answer;
}

// ---- movements -------------------------------------------------------------------------------

json Inventory::create_movement(const json& body) {
    std::string kind = opt_string(body, "kind", "kind").value_or("");
    if (kind != "rental" && kind != "sale" && kind != "consumption")
        throw ApiError(422, "The kind field must be one of rental, sale, consumption.");
    std::string status = opt_string(body, "status", "status").value_or("ongoing");
    if (status != "draft" && status != "ongoing") throw ApiError(422, "The status field must be draft or ongoing.");
    auto renter_id = opt_int(body, "renter_id", "renter_id");
    // Called for its 404 alone; the result is not needed. A sale or consumption may leave the
    // renter out, but one that is given has to exist.
    if (renter_id) renter_json(*renter_id);  // 404 when unknown
    if (kind == "rental" && !renter_id) throw ApiError(422, "A rental needs a renter_id.");
    auto note = opt_string(body, "note", "note");
    auto expected = opt_string(body, "expected_return_at", "expected_return_at");

    auto lines_it = body.find("lines");
    if (lines_it == body.end() || !lines_it->is_array() || lines_it->empty())
        throw ApiError(422, "The lines field must be a non-empty list.");

    struct Wanted {
        int64_t item_id;
        std::optional<int64_t> variant_id;
        int64_t quantity;
    };
    std::vector<Wanted> wanted;
    // Demand is added up per item, because lines that fit one by one may not fit together: two
    // lines of 2 pieces each pass against 3 available, but their total of 4 does not.
    std::map<int64_t, int64_t> per_item;
    // Units already spoken for by this request. At first these are the ones named on its lines,
    // later also the ones picked for plain lines.
    std::set<int64_t> named_units;
    for (size_t i = 0; i < lines_it->size(); ++i) {
        const json& l = object_at(*lines_it, i, "lines");
        std::string p = "lines." + std::to_string(i) + ".";
        Wanted w{req_int(l, "item_id", p + "item_id"), opt_int(l, "item_variant_id", p + "item_variant_id"),
                 in_range(req_int(l, "quantity", p + "quantity"), 1, kMaxQuantity, p + "quantity")};
        json item = item_json(w.item_id);  // 404 when unknown
        if (w.variant_id) {
            json unit = variant_json(*w.variant_id);
            if (unit["item_id"].get<int64_t>() != w.item_id)
                throw ApiError(422, "Unit " + unit["code"].get<std::string>() + " does not belong to item " +
                                        std::to_string(w.item_id) + ".");
            if (w.quantity != 1) throw ApiError(422, "The " + p + "quantity of a single unit must be 1.");
            // The insert into the set fails when an earlier line named the same unit. The database
            // cannot show that yet, because nothing has been written in this pass.
            if (!unit["is_available"].get<bool>() || !named_units.insert(*w.variant_id).second)
                throw ApiError(422, "Unit " + unit["code"].get<std::string>() + " is not available.");
        }
        per_item[w.item_id] += w.quantity;
        wanted.push_back(w);
    }
    for (const auto& [item_id, quantity] : per_item) {
        json item = item_json(item_id);
        int64_t available = item["available_quantity"];
        if (quantity > available)
            throw ApiError(422, "Not enough stock for " + item["name"].get<std::string>() + ": " +
                                    std::to_string(available) + " available, " + std::to_string(quantity) +
                                    " requested.");
    }

    // Sales and consumptions leave for good: they are settled as soon as they are recorded.
    const std::string final_status = kind == "rental" ? status : "finished";
    const std::string now = now_iso();
    auto m = db_.prepare(
        "INSERT INTO movements (uuid, kind, status, renter_id, note, expected_return_at, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    m.bind(1, new_uuid()).bind(2, kind).bind(3, final_status).bind(4, renter_id).bind(5, note).bind(6, expected);
    m.bind(7, now).bind(8, now);
    m.run();
    int64_t movement_id = db_.last_insert_id();

    auto insert = db_.prepare(
        "INSERT INTO movement_lines (movement_id, position, item_id, item_variant_id, quantity) VALUES (?, ?, ?, ?, ?)");
    auto take_unit = db_.prepare("UPDATE variants SET is_available = 0 WHERE id = ?");
    auto take_stock = db_.prepare("UPDATE items SET available_quantity = available_quantity - ? WHERE id = ?");
    int position = 0;
    // Writes one line and takes its stock in the same step. A unit loses its flag and the item
    // count drops by the same quantity, which keeps the count equal to the number of free units.
    // Positions count the written lines, so they can run ahead of the request index when a plain
    // line is split.
    auto add_line = [&](int64_t item_id, std::optional<int64_t> unit, int64_t quantity) {
        insert.bind(1, movement_id).bind(2, position++).bind(3, item_id).bind(4, unit).bind(5, quantity);
        insert.run();
        insert.reset();
        if (unit) {
            take_unit.bind(1, *unit);
            take_unit.run();
            take_unit.reset();
        }
        take_stock.bind(1, quantity).bind(2, item_id);
        take_stock.run();
        take_stock.reset();
    };
    for (const auto& w : wanted) {
        if (w.variant_id) {
            add_line(w.item_id, w.variant_id, 1);
            continue;
        }
        // A plain line for a serialised item takes free units, one line per unit.
        auto units = db_.prepare("SELECT id FROM variants WHERE item_id = ? AND is_available = 1 ORDER BY id");
        units.bind(1, w.item_id);
        std::vector<int64_t> free_units;
        while (units.step())
            if (!named_units.count(units.i64(0))) free_units.push_back(units.i64(0));
        auto has_units = db_.prepare("SELECT 1 FROM variants WHERE item_id = ?");
        has_units.bind(1, w.item_id);
        // An item without any units gets a single line with the full quantity. The test looks at
        // all units and not just the free ones, so an item whose units are all out is still
        // treated as serialised.
        if (!has_units.step()) {
            add_line(w.item_id, std::nullopt, w.quantity);
            continue;
        }
        if (static_cast<int64_t>(free_units.size()) < w.quantity)
            throw ApiError(422, "Not enough free units of item " + std::to_string(w.item_id) + ".");
        // The unit ids are known before any is taken, so the updates in add_line do not disturb
        // the query that listed them. A separate line for each unit lets it be returned or lost on
        // its own later.
        for (int64_t n = 0; n < w.quantity; ++n) {
            named_units.insert(free_units[n]);
            add_line(w.item_id, free_units[n], 1);
        }
    }
    return movement_json(movement_id);
}

// Spreads the given quantities over the lines of one item on one movement and adjusts the stock.
// It leaves the movement's status and updated_at to close_if_settled, which callers run
// afterwards. The quantities must not be negative, and damaged must not exceed returned;
// return_lines checks this and bulk_return passes 0.
void Inventory::apply_return(int64_t movement_id, int64_t item_id, std::optional<int64_t> variant_id, int returned,
                             int lost, int damaged, int sold, const std::optional<std::string>& note) {
    // With a null ?3 any line of the item qualifies, otherwise just the line of that unit. Settled
    // lines are included, so an item that has fully come back is reported as having 0 units left
    // rather than as not being on the movement.
    auto s = db_.prepare(
        "SELECT id, item_variant_id, quantity - returned_quantity - lost_quantity - sold_quantity"
        " FROM movement_lines WHERE movement_id = ? AND item_id = ? AND (?3 IS NULL OR item_variant_id = ?3)"
        " ORDER BY position, id");
    s.bind(1, movement_id).bind(2, item_id).bind(3, variant_id);
    struct Line {
        int64_t id;
        std::optional<int64_t> unit;
        int64_t remaining;
    };
    std::vector<Line> lines;
    int64_t remaining = 0;
    while (s.step()) {
        lines.push_back({s.i64(0), s.opt_i64(1), s.i64(2)});
        remaining += s.i64(2);
    }
    if (lines.empty())
        throw ApiError(422, "Item " + std::to_string(item_id) + " is not on movement #" + std::to_string(movement_id) + ".");
    // Damaged pieces stay out of the total because they are already counted as returned.
    int64_t total = static_cast<int64_t>(returned) + lost + sold;
    if (total > remaining) {
        json item = item_json(item_id);
        throw ApiError(422, "Only " + std::to_string(remaining) + " unit(s) of " + item["name"].get<std::string>() +
                                " left on movement #" + std::to_string(movement_id) + ", " + std::to_string(total) +
                                " given.");
    }

    auto update = db_.prepare(
        "UPDATE movement_lines SET returned_quantity = returned_quantity + ?, lost_quantity = lost_quantity + ?,"
        " sold_quantity = sold_quantity + ?, damaged_quantity = damaged_quantity + ?,"
        " note = coalesce(?, note) WHERE id = ?");
    auto unit_back = db_.prepare("UPDATE variants SET is_available = 1 WHERE id = ?");
    int64_t r = returned, lo = lost, so = sold, da = damaged;
    bool noted = false;
    // Fills the lines in order, each with returned pieces first, then lost, then sold, up to what
    // it has left. With three units out, 2 returned, 1 damaged and 1 lost, the first line gets a
    // damaged return, the second a plain return and the third the loss. The check above guarantees
    // that everything finds a place.
    for (const auto& line : lines) {
        int64_t room = line.remaining;
        int64_t dr = std::min(r, room);
        room -= dr;
        int64_t dl = std::min(lo, room);
        room -= dl;
        int64_t ds = std::min(so, room);
        int64_t dd = std::min(da, dr);
        r -= dr, lo -= dl, so -= ds, da -= dd;
        bool touched = dr + dl + ds > 0;
        // The note goes on each line that changed. If no quantity was given, the last line takes
        // it so that it is not lost. The loop must run by reference, because the last line is
        // recognised by its address.
        bool put_note = note && !note->empty() && (touched || (&line == &lines.back() && !noted));
        if (!touched && !put_note) continue;
        update.bind(1, dr).bind(2, dl).bind(3, ds).bind(4, dd);
        if (put_note) {
            update.bind(5, *note);
            noted = true;
        } else {
            // Null makes the coalesce in the update keep the existing note. A new note, by
            // contrast, replaces the old one.
            update.bind_null(5);
        }
        update.bind(6, line.id);
        update.run();
        update.reset();
        // Only a returned unit becomes available again, damaged or not. A lost or sold one keeps
        // is_available at 0, so it is not handed out again.
        if (line.unit && dr > 0) {
            unit_back.bind(1, *line.unit);
            unit_back.run();
            unit_back.reset();
        }
    }
    // Returned units go back into stock; lost and sold units leave the stock for good.
    auto stock = db_.prepare(
        "UPDATE items SET available_quantity = available_quantity + ?, quantity = quantity - ? WHERE id = ?");
    stock.bind(1, static_cast<int64_t>(returned)).bind(2, static_cast<int64_t>(lost) + sold).bind(3, item_id);
    stock.run();
}

// Has to run after the quantities are booked, as it counts the lines that still have something
// out. The status becomes "finished" at zero and otherwise stays as it was, while updated_at is
// renewed in both cases.
void Inventory::close_if_settled(int64_t movement_id) {
    // Consumables are not expected back, so they never keep a rental open.
    auto s = db_.prepare(
        "SELECT count(*) FROM movement_lines l JOIN items i ON i.id = l.item_id WHERE l.movement_id = ?"
        " AND i.is_consumable = 0 AND l.quantity - l.returned_quantity - l.lost_quantity - l.sold_quantity > 0");
    s.bind(1, movement_id);
    // The result of the step needs no check, since a count without GROUP BY yields exactly one
    // row.
    s.step();
    auto u = db_.prepare(
        "UPDATE movements SET status = CASE WHEN ?1 = 0 THEN 'finished' ELSE status END, updated_at = ?2 WHERE id = ?3");
    u.bind(1, s.i64(0)).bind(2, now_iso()).bind(3, movement_id);
    u.run();
}

// Books a return on a rental that is not finished, drafts included. An empty list of lines is
// allowed, for instance to add just a note. Each quantity defaults to 0.
json Inventory::return_lines(const std::string& key, const json& body) {
    auto movement_id = movement_id_by_key(key);
    if (!movement_id) throw ApiError(404, "Movement " + key + " not found");
    json movement = movement_json(*movement_id);
    if (movement["kind"] != "rental")
        throw ApiError(422, "Movement #" + std::to_string(*movement_id) + " is a " +
                                movement["kind"].get<std::string>() + " and takes no returns.");
    if (movement["status"] == "finished")
        throw ApiError(422, "Movement #" + std::to_string(*movement_id) + " is already finished.");

    auto lines_it = body.find("lines");
    if (lines_it == body.end() || !lines_it->is_array()) throw ApiError(422, "The lines field must be a list.");
    // Lines are booked one after the other, so each is checked against what the earlier ones left.
    // With 2 pieces out, two lines returning 1 each both pass, and a third would be refused.
    for (size_t i = 0; i < lines_it->size(); ++i) {
        const json& l = object_at(*lines_it, i, "lines");
        std::string p = "lines." + std::to_string(i) + ".";
        int64_t item_id = req_int(l, "item_id", p + "item_id");
        auto variant_id = opt_int(l, "item_variant_id", p + "item_variant_id");
        int returned = static_cast<int>(in_range(opt_int(l, "quantity", p + "quantity").value_or(0), 0, kMaxQuantity, p + "quantity"));
        int lost = static_cast<int>(in_range(opt_int(l, "lost_quantity", p + "lost_quantity").value_or(0), 0, kMaxQuantity, p + "lost_quantity"));
        int damaged = static_cast<int>(in_range(opt_int(l, "damaged_quantity", p + "damaged_quantity").value_or(0), 0, kMaxQuantity, p + "damaged_quantity"));
        int sold = static_cast<int>(in_range(opt_int(l, "sold_quantity", p + "sold_quantity").value_or(0), 0, kMaxQuantity, p + "sold_quantity"));
        auto note = opt_string(l, "note", p + "note");
        if (damaged > returned)
            throw ApiError(422, "The " + p + "damaged_quantity field cannot exceed the returned quantity.");
        apply_return(*movement_id, item_id, variant_id, returned, lost, damaged, sold, note);
    }
    // A general note of the return is appended to the rental's note.
    if (auto note = opt_string(body, "note", "note"); note && !trim(*note).empty()) {
        // The new text goes on its own line below an existing note, and an empty note is treated
        // like none. Unlike the notes on lines, the earlier text is kept.
        auto u = db_.prepare(
            "UPDATE movements SET note = CASE WHEN note IS NULL OR note = '' THEN ?1 ELSE note || char(10) || ?1 END"
            " WHERE id = ?2");
        u.bind(1, trim(*note)).bind(2, *movement_id);
        u.run();
    }
    // Called once after all lines, so the status reflects the whole return.
    close_if_settled(*movement_id);
    return movement_json(*movement_id);
}

// Each filter that is null lets everything through. Newest movements come first, with the higher
// id first among equal times.
json Inventory::list_movements(const MovementFilter& filter, Page page) {
    // The status filter is a comma-separated list without spaces. Commas around both sides make
    // whole words match: "ongoing,overdue" becomes ",ongoing,overdue,", which contains ",overdue,"
    // but would not contain ",due,".
    auto s = db_.prepare(
        "SELECT id FROM movements WHERE (?1 IS NULL OR instr(',' || ?1 || ',', ',' || status || ',') > 0)"
        " AND (?2 IS NULL OR renter_id = ?2) AND (?3 IS NULL OR kind = ?3) ORDER BY created_at DESC, id DESC");
    s.bind(1, filter.statuses).bind(2, filter.renter_id).bind(3, filter.kind);
    std::vector<json> rows;
    while (s.step()) rows.push_back(movement_json(s.i64(0)));
    return envelope(std::move(rows), page);
}

json Inventory::get_movement(const std::string& key) {
    auto id = movement_id_by_key(key);
    if (!id) throw ApiError(404, "Movement " + key + " not found");
    return json{{"data", movement_json(*id)}};
}

// Gives every movement in order of id, without filter or paging, so the answer grows with the
// table.
json Inventory::all_movements() {
    auto s = db_.prepare("SELECT id FROM movements ORDER BY id");
    json rows = json::array();
    while (s.step()) rows.push_back(movement_json(s.i64(0)));
    return json{{"data", rows}};
}

// ---- bulk return -----------------------------------------------------------------------------

json Inventory::bulk_return(const json& body) {
    auto items_it = body.find("items");
    if (items_it == body.end() || !items_it->is_array()) throw ApiError(422, "The items field must be a list.");

    struct Entry {
        int64_t item_id;
        int returned;
        int lost;
        std::optional<int64_t> movement_id;
    };
    // All entries are read before the first is booked, so a malformed one rejects the whole
    // request with nothing changed. Later problems, such as an unknown item, are reported in the
    // result of that entry.
    std::vector<Entry> entries;
    for (size_t i = 0; i < items_it->size(); ++i) {
        const json& e = object_at(*items_it, i, "items");
        std::string p = "items." + std::to_string(i) + ".";
        entries.push_back({req_int(e, "item_id", p + "item_id"),
                           static_cast<int>(in_range(opt_int(e, "returned_quantity", p + "returned_quantity").value_or(1), 1, kMaxQuantity, p + "returned_quantity")),
                           static_cast<int>(in_range(opt_int(e, "lost_quantity", p + "lost_quantity").value_or(0), 0, kMaxQuantity, p + "lost_quantity")),
                           opt_int(e, "stock_movement_id", p + "stock_movement_id")});
    }

    json results = json::array();
    for (const auto& e : entries) {
        json r;
        r["item_id"] = e.item_id;
        // The result starts out as a failure with zero quantities, and the success values are
        // filled in after the commit. An entry that throws on the way therefore cannot report
        // pieces as returned.
        r["status"] = "error";
        r["stock_movement_id"] = nullptr;
        r["candidate_stock_movement_ids"] = json::array();
        r["returned_quantity"] = 0;
        r["lost_quantity"] = 0;
        r["message"] = nullptr;
        try {
            // One transaction per entry, opened before the holdings are read. Each entry sees what
            // the earlier ones committed: in the seed data the same request can return item 101
            // once, and a second entry for it finds no open movement.
            Transaction tx(db_, "bulk_entry");
            json item = item_json(e.item_id);
            std::string name = item["name"];
            json holdings = open_holdings(e.item_id);
            std::optional<json> chosen;
            if (e.movement_id) {
                // Searches the open holdings rather than all movements, so a rental that is
                // finished or does not hold this item is not chosen. The lookup after it merely
                // decides which of two messages the entry gets.
                for (const auto& h : holdings)
                    if (h["id"] == *e.movement_id) chosen = h;
                if (!chosen) {
                    if (!movement_id_by_key(std::to_string(*e.movement_id)))
                        throw ApiError(404, "Rental #" + std::to_string(*e.movement_id) + " not found");
                    throw ApiError(422, "Rental #" + std::to_string(*e.movement_id) + " has no open line for " + name + ".");
                }
            } else if (holdings.empty()) {
                r["status"] = "no_open_movement";
                results.push_back(r);
                continue;
            } else if (holdings.size() > 1) {
                r["status"] = "ambiguous";
                json ids = json::array();
                for (const auto& h : holdings) ids.push_back(h["id"]);
                std::sort(ids.begin(), ids.end());
                r["candidate_stock_movement_ids"] = ids;
                results.push_back(r);
                continue;
            } else {
                chosen = holdings[0];
            }
            int64_t movement_id = (*chosen)["id"];
            int64_t remaining = (*chosen)["remaining_quantity"];
            // The holding already sums all lines of the item on this rental, so the check covers
            // serialised items with one line per unit. The message speaks of the rental, and
            // apply_return checks again for itself.
            if (e.returned + e.lost > remaining)
                throw ApiError(422, "Only " + std::to_string(remaining) + " unit(s) of " + name + " out on rental #" +
                                        std::to_string(movement_id) + ", " + std::to_string(e.returned + e.lost) +
                                        " given.");
            // No unit is named, so for a serialised item the units are taken back in the order of
            // their lines.
            apply_return(movement_id, e.item_id, std::nullopt, e.returned, e.lost, 0, 0, std::nullopt);
            close_if_settled(movement_id);
            tx.commit();
            r["status"] = "returned";
            r["stock_movement_id"] = movement_id;
            r["returned_quantity"] = e.returned;
            r["lost_quantity"] = e.lost;
        } catch (const ApiError& err) {
            r["status"] = "error";
            r["message"] = err.what();
        }
        results.push_back(r);
    }
    return json{{"results", results}, {"count", results.size()}};
}

// ---- idempotency -----------------------------------------------------------------------------

std::optional<StoredAnswer> Inventory::find_answer(const std::string& key) {
    auto s = db_.prepare("SELECT fingerprint, status, body FROM idempotency_keys WHERE key = ?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return StoredAnswer{s.text(0), s.integer(1), s.text(2)};
}

// The key is the primary key and this is a plain insert, so storing a second answer under the same
// key fails instead of replacing the first. Callers look for an existing answer with find_answer
// beforehand.
void Inventory::store_answer(const std::string& key, const StoredAnswer& answer) {
    auto s = db_.prepare(
        "INSERT INTO idempotency_keys (key, fingerprint, status, body, created_at) VALUES (?, ?, ?, ?, ?)");
    s.bind(1, key).bind(2, answer.fingerprint).bind(3, answer.status).bind(4, answer.body).bind(5, now_iso());
    s.run();
}

}  // namespace demo
