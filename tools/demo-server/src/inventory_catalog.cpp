// Renters, item types, items, the search and the scan of a code.
#include "inventory.h"

#include <algorithm>
#include <vector>

#include "inventory_fields.h"
#include "text.h"

namespace demo {

// ---- renters and item types ------------------------------------------------------------------

json Inventory::list_renters(const std::string& search, Page page) {
    // Without a search the most recently active renters come first (last movement or creation).
    auto s = db_.prepare(
        "SELECT r.id, r.name, coalesce(r.phone, ''),"
        " max(r.created_at, coalesce((SELECT max(m.created_at) FROM movements m WHERE m.renter_id = r.id), ''))"
        " AS active FROM renters r ORDER BY active DESC, r.id DESC");
    // Matching is done here rather than in SQL so that names, phones and the search text all go
    // through the same folding.
    std::string needle = fold(search);
    std::string needle_digits = digits_only(search);
    // A search counts as a phone number when it has at least three digits and otherwise only usual
    // separators. "555-12" qualifies and finds "(555) 12 34", since both sides are compared as
    // bare digits; "Bay 555" does not, and is matched as text only.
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
        // Name and phone are joined with a space, so one search can run from the end of the name
        // into the phone.
        bool keep = needle.empty() || fold(name + " " + phone).find(needle) != std::string::npos ||
                    (phone_like && digits_only(phone).find(needle_digits) != std::string::npos);
        if (keep) rows.push_back({s.i64(0), fold(name)});
    }
    // Search results go by folded name. The sort is stable, so renters with equal names keep the
    // query's order, most recently active first; without a search that order is left alone.
    if (!needle.empty())
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    std::vector<json> out;
    // The full record is read for each renter kept, not just for those on the requested page,
    // because envelope receives the whole list.
    for (const auto& r : rows) out.push_back(renter_json(r.id));
    return envelope(std::move(out), page);
}

json Inventory::create_renter(const json& body) {
    // A missing name and one of only spaces both end up empty here and get the same refusal.
    std::string name = trim(opt_string(body, "name", "name").value_or(""));
    if (name.empty()) throw ApiError(422, "The name field is required.");
    if (name.size() > 200) throw ApiError(422, "The name field must not be longer than 200 characters.");
    auto phone = opt_string(body, "phone", "phone");
    if (phone) {
        phone = trim(*phone);
        // A blank phone is treated like one that was not sent.
        if (phone->empty()) phone.reset();
        else if (phone->size() > 50) throw ApiError(422, "The phone field must not be longer than 50 characters.");
    }
    auto s = db_.prepare("INSERT INTO renters (uuid, name, phone, created_at) VALUES (?, ?, ?, ?)");
    s.bind(1, new_uuid()).bind(2, name).bind(3, phone).bind(4, now_iso());
    s.run();
    // The id must be read before anything else is inserted on this connection. Reading the row
    // back gives the same record shape as the renter list.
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
    // Finds items only; a caller that also cares about units must query variants itself. NOCASE
    // ignores case for ASCII letters only, so "itm-0007" finds "ITM-0007".
    auto s = db_.prepare("SELECT id FROM items WHERE code = ? COLLATE NOCASE");
    s.bind(1, code);
    if (s.step()) return s.i64(0);
    return std::nullopt;
}

// Checks all fields before the insert, so a refusal leaves no row behind. The quantity defaults to
// 1, and an item sent without a code gets one made from its new id.
json Inventory::create_item(const json& body) {
    std::string name = trim(opt_string(body, "name", "name").value_or(""));
    if (name.empty()) throw ApiError(422, "The name field is required.");
    if (name.size() > 200) throw ApiError(422, "The name field must not be longer than 200 characters.");
    int64_t quantity = in_range(opt_int(body, "quantity", "quantity").value_or(1), 1, 9999, "quantity");
    std::string code = trim(opt_string(body, "code", "code").value_or(""));
    if (code.size() > 64) throw ApiError(422, "The code field must not be longer than 64 characters.");
    auto category_id = opt_int(body, "category_id", "category_id");
    bool consumable = opt_bool(body, "is_consumable", "is_consumable").value_or(false);

    // Looking the category up first gives the client a 422 that names the id, instead of a
    // database error or a dangling reference.
    if (category_id) {
        auto c = db_.prepare("SELECT 1 FROM categories WHERE id = ?");
        c.bind(1, *category_id);
        if (!c.step()) throw ApiError(422, "The selected category_id " + std::to_string(*category_id) + " is invalid.");
    }
    // Scan looks a code up among items and units alike, so a code chosen by the client must be
    // free in both tables. The unique constraints cover each table only by itself.
    if (!code.empty()) {
        auto v = db_.prepare("SELECT 1 FROM variants WHERE code = ? COLLATE NOCASE");
        v.bind(1, code);
        if (find_item_by_code(code) || v.step()) throw ApiError(422, "The code " + code + " is already in use.");
    }

    // A temporary unique code until the id is known.
    const std::string uuid = new_uuid();
    auto s = db_.prepare(
        "INSERT INTO items (uuid, name, code, category_id, quantity, available_quantity, is_consumable, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, uuid).bind(2, name).bind(3, code.empty() ? uuid : code).bind(4, category_id);
    // Both quantities start equal: nothing of a new item is out yet.
    s.bind(5, quantity).bind(6, quantity).bind(7, consumable).bind(8, now_iso());
    s.run();
    int64_t id = db_.last_insert_id();
    if (code.empty()) {
        char buf[32];
        // Four digits are a minimum, not a limit: id 7 gives "ITM-0007" and id 12345 gives
        // "ITM-12345".
        std::snprintf(buf, sizeof buf, "ITM-%04lld", static_cast<long long>(id));
        std::string generated = buf;
        // If a client already chose "ITM-0007" for another item, this tries "ITM-0007-2", then
        // "ITM-0007-3", each built from the base and not from the last try. The new row still has
        // its uuid as code, so it cannot collide with itself.
        for (int n = 2; find_item_by_code(generated); ++n) generated = std::string(buf) + "-" + std::to_string(n);
        auto u = db_.prepare("UPDATE items SET code = ? WHERE id = ?");
        u.bind(1, generated).bind(2, id);
        u.run();
    }
    return json{{"data", item_json(id)}};
}

json Inventory::get_item(const std::string& id_text) {
    // Text that is not a number gets the same 404 as an id that does not exist.
    if (!all_digits(id_text)) throw ApiError(404, "Item " + id_text + " not found");
    json item = item_json(std::stoll(id_text));
    auto v = db_.prepare("SELECT id FROM variants WHERE item_id = ? ORDER BY id");
    v.bind(1, item["id"].get<int64_t>());
    json variants = json::array();
    while (v.step()) variants.push_back(variant_json(v.i64(0)));
    // Always present, as an empty array for an item without units.
    item["variants"] = variants;
    return json{{"data", item}};
}

// Lists items by name, each directly followed by its matching units, until the limit is reached.
// An empty query or "*" matches everything.
json Inventory::search(const std::string& query, int limit) {
    std::string q = trim(query);
    // The flag is needed for "*", which would otherwise be searched for as text.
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
    // The id breaks ties between equal names, so the order, and with it what the limit cuts off,
    // stays the same from call to call.
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemRow& a, const ItemRow& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });

    json results = json::array();
    // Items and units count alike against the limit, so it can cut within an item: with limit 3,
    // an item with five matching units yields the item and two of them. A limit of 0 or less gives
    // no results.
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
            // A matching item brings all its units along. Otherwise a unit must match by its own
            // code or serial number, and is then listed without an entry for its item.
            if (!item_matches && !contains(unit["code"]) && !contains(serial)) continue;
            // Has the same fields as an item entry, so clients can read both alike. The type says
            // which table id belongs to, while item_id is the item in either case.
            json e;
            e["type"] = "variant";
            e["id"] = unit["id"];
            e["item_id"] = item["id"];
            e["uuid"] = unit["uuid"];
            // An item "Drill" with serial "SN42" shows as "Drill — SN42"; a unit without a serial
            // shows its code instead.
            e["name"] = item["name"].get<std::string>() + " — " + (serial.empty() ? unit["code"].get<std::string>() : serial);
            e["code"] = unit["code"];
            // A unit is a single thing, so its quantity is 1 or 0.
            e["available_quantity"] = unit["is_available"].get<bool>() ? 1 : 0;
            e["is_consumable"] = false;
            e["category"] = item["category"];
            e["serial_number"] = unit["serial_number"];
            e["is_available"] = unit["is_available"];
            results.push_back(e);
        }
    }
    // The count is the number of entries returned after the limit, not the number of matches in
    // the database.
    return json{{"results", results}, {"count", results.size()}};
}

// ---- scan ------------------------------------------------------------------------------------

json Inventory::scan(const json& body) {
    auto it = body.find("code");
    if (it == body.end() || !it->is_string()) throw ApiError(422, "The code field is required.");
    std::string code = clean_code(it->get<std::string>());
    // Checked again because cleaning can leave nothing of a code that was not empty before.
    if (code.empty()) throw ApiError(422, "The code field is required.");

    // Starts as a full "not found" answer, so all fields are present whatever the outcome. An
    // unknown code is a normal answer with found = false, not an error.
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
    // A code that parses as a label is looked up by its uuid alone. If no row has that uuid the
    // scan finds nothing; it does not fall back to the plain codes below.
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
        // An item's code wins; units are tried only when no item has it.
        item_id = find_item_by_code(code);
        if (!item_id) {
            // ?1 stands for the same value in all three places, so one bind is enough. The
            // comparison in ORDER BY yields 1 or 0, which puts a unit whose code matches ahead of
            // one that matches by serial number; the lowest id settles the rest.
            auto v = db_.prepare(
                "SELECT id FROM variants WHERE code = ?1 COLLATE NOCASE"
                " OR serial_number = ?1 COLLATE NOCASE ORDER BY code = ?1 COLLATE NOCASE DESC, id LIMIT 1");
            v.bind(1, code);
            if (v.step()) variant_id = v.i64(0);
        }
    }

    // A renter's label ends the scan here, with the item and movement fields left empty.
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
        // A unit leads to its item, so from here on item_id is set in both cases.
        item_id = unit["item_id"].get<int64_t>();
        answer["type"] = "variant";
        answer["variant"] = unit;
    } else {
        answer["type"] = "item";
    }
    answer["item"] = item_json(*item_id);
    // These are the open rentals of the whole item, even when a single unit was scanned, so they
    // can include rentals that hold only its sister units.
    json holdings = open_holdings(*item_id);
    answer["active_movements"] = holdings;

    // The rental the scanned thing is out on: for a unit, the rental holding that very unit;
    // for a plain item, the oldest open rental holding it.
    std::optional<int64_t> holder;
    // With units A and B of one item and only B rented, scanning A leaves holder empty although
    // active_movements lists B's rental.
    if (variant_id) {
        auto s = db_.prepare(std::string(
            "SELECT m.id FROM movement_lines l JOIN movements m ON m.id = l.movement_id"
            " WHERE l.item_variant_id = ? AND m.kind = 'rental' AND m.status IN ") + kOpenStatuses +
            " AND l.quantity - l.returned_quantity - l.lost_quantity - l.sold_quantity > 0"
            " ORDER BY m.created_at, m.id LIMIT 1");
        s.bind(1, *variant_id);
        if (s.step()) holder = s.i64(0);
    } else if (!holdings.empty()) {
        // Relies on open_holdings returning the oldest first. For consumables it returns none, so
        // their movement stays null.
        holder = holdings[0]["id"].get<int64_t>();
    }
    if (holder) {
        json m = movement_json(*holder);
        // The movement record already contains its renter, so it is copied to the top level
        // without another lookup; it is null when the rental has none.
        answer["renter"] = m["renter"];
        answer["movement"] = m;
    }
    return answer;
}

}  // namespace demo
