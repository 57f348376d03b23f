// Movements (rentals, sales, consumptions), their returns and the bulk return.
#include "inventory.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "inventory_fields.h"
#include "text.h"

namespace demo {

// ---- movements -------------------------------------------------------------------------------

json Inventory::create_movement(const json& body) {
    // Two passes: the first checks each line and the total per item, the second inserts the
    // movement and its lines. A missing kind becomes an empty string and gets the same 422 as an
    // unknown one.
    std::string kind = opt_string(body, "kind", "kind").value_or("");
    if (kind != "rental" && kind != "sale" && kind != "consumption")
        throw ApiError(422, "The kind field must be one of rental, sale, consumption.");
    std::string status = opt_string(body, "status", "status").value_or("ongoing");
    // Checked for sales and consumptions too, although final_status replaces their status below.
    if (status != "draft" && status != "ongoing") throw ApiError(422, "The status field must be draft or ongoing.");
    auto renter_id = opt_int(body, "renter_id", "renter_id");
    if (renter_id) renter_json(*renter_id);  // 404 when unknown
    if (kind == "rental" && !renter_id) throw ApiError(422, "A rental needs a renter_id.");
    auto note = opt_string(body, "note", "note");
    auto expected = opt_string(body, "expected_return_at", "expected_return_at");

    auto lines_it = body.find("lines");
    if (lines_it == body.end() || !lines_it->is_array() || lines_it->empty())
        throw ApiError(422, "The lines field must be a non-empty list.");

    // A checked request line for the second pass. Without a variant_id it leaves open which units
    // are taken; with one, the quantity is 1.
    struct Wanted {
        int64_t item_id;
        std::optional<int64_t> variant_id;
        int64_t quantity;
    };
    std::vector<Wanted> wanted;
    // per_item adds up the request by item. named_units remembers the units this request claims,
    // since the database does not show them as taken before the second pass.
    std::map<int64_t, int64_t> per_item;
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
            // insert(...).second is false when an earlier line already named the unit, so naming
            // it twice is refused like a unit that is out.
            if (!unit["is_available"].get<bool>() || !named_units.insert(*w.variant_id).second)
                throw ApiError(422, "Unit " + unit["code"].get<std::string>() + " is not available.");
        }
        per_item[w.item_id] += w.quantity;
        wanted.push_back(w);
    }
    // Lines that fit one by one may not fit together: with 5 available, two lines of 3 add up to 6
    // and are refused.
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
    // Read before the first movement_lines insert, which would put the line's id in its place.
    int64_t movement_id = db_.last_insert_id();

    auto insert = db_.prepare(
        "INSERT INTO movement_lines (movement_id, position, item_id, item_variant_id, quantity) VALUES (?, ?, ?, ?, ?)");
    auto take_unit = db_.prepare("UPDATE variants SET is_available = 0 WHERE id = ?");
    auto take_stock = db_.prepare("UPDATE items SET available_quantity = available_quantity - ? WHERE id = ?");
    int position = 0;
    // Inserts a line and books it out. The unit's is_available and the item's available_quantity
    // must change together, because the stock check reads one and the search for free units the
    // other. Positions count inserted lines from 0, so a request line split into units uses
    // several.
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
        // Units named elsewhere in the request are skipped, even if their line comes later and is
        // not written yet. With units 404 and 405 free, a plain line of 1 followed by a line
        // naming 404 takes 405.
        std::vector<int64_t> free_units;
        while (units.step())
            if (!named_units.count(units.i64(0))) free_units.push_back(units.i64(0));
        // Asks for units in whatever state. free_units is empty both for an item without units and
        // for one whose units are all out, and only the former may be stored as a single line with
        // a quantity.
        auto has_units = db_.prepare("SELECT 1 FROM variants WHERE item_id = ?");
        has_units.bind(1, w.item_id);
        if (!has_units.step()) {
            add_line(w.item_id, std::nullopt, w.quantity);
            continue;
        }
        // The earlier check compared available_quantity; this one counts the units themselves,
        // before the line takes its first.
        if (static_cast<int64_t>(free_units.size()) < w.quantity)
            throw ApiError(422, "Not enough free units of item " + std::to_string(w.item_id) + ".");
        // A quantity of 2 becomes two lines of 1, lowest unit ids first, so that each unit can be
        // returned, lost or sold separately.
        for (int64_t n = 0; n < w.quantity; ++n) {
            named_units.insert(free_units[n]);
            add_line(w.item_id, free_units[n], 1);
        }
    }
    return movement_json(movement_id);
}

// Spreads one return over the movement's lines for an item, or over the given unit's line when
// variant_id is set. Counts must not be negative and damaged must not exceed returned;
// return_lines and bulk_return see to both. Damaged units are part of the returned ones, so they
// are not subtracted from what remains.
void Inventory::apply_return(int64_t movement_id, int64_t item_id, std::optional<int64_t> variant_id, int returned,
                             int lost, int damaged, int sold, const std::optional<std::string>& note) {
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
    int64_t total = static_cast<int64_t>(returned) + lost + sold;
    // Weighing the whole return against the sum of the lines before the first write also ensures
    // that the loop below finds room for every unit.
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
    for (const auto& line : lines) {
        // Each line is filled with returned, then lost, then sold units, and the rest moves on.
        // With lines of 2 and 3 remaining, 3 returned, 1 lost and 1 damaged, the first line takes
        // 2 returned, 1 of them damaged; the second takes 1 returned and 1 lost and keeps 1 open.
        int64_t room = line.remaining;
        int64_t dr = std::min(r, room);
        room -= dr;
        int64_t dl = std::min(lo, room);
        room -= dl;
        int64_t ds = std::min(so, room);
        int64_t dd = std::min(da, dr);
        r -= dr, lo -= dl, so -= ds, da -= dd;
        bool touched = dr + dl + ds > 0;
        // The note goes on every line that takes part of the return. If no line does, as when all
        // counts are 0, the last one gets it, so the note is not dropped.
        bool put_note = note && !note->empty() && (touched || (&line == &lines.back() && !noted));
        if (!touched && !put_note) continue;
        update.bind(1, dr).bind(2, dl).bind(3, ds).bind(4, dd);
        if (put_note) {
            update.bind(5, *note);
            noted = true;
        } else {
            // With a null, coalesce keeps the note the line already has.
            update.bind_null(5);
        }
        update.bind(6, line.id);
        update.run();
        update.reset();
        // A unit's line has quantity 1, so dr > 0 means this very unit came back. A lost or sold
        // unit stays unavailable.
        if (line.unit && dr > 0) {
            unit_back.bind(1, *line.unit);
            unit_back.run();
            unit_back.reset();
        }
    }
    // Returned units go back into stock; lost and sold units leave the stock for good.
    auto stock = db_.prepare(
        "UPDATE items SET available_quantity = available_quantity + ?, quantity = quantity - ? WHERE id = ?");
    // Lending had already lowered available_quantity, so a loss lowers only quantity: 3 available
    // of 4 with 1 lost becomes 3 of 3.
    stock.bind(1, static_cast<int64_t>(returned)).bind(2, static_cast<int64_t>(lost) + sold).bind(3, item_id);
    stock.run();
}

// Belongs after apply_return, as it counts the lines that still have something out. Above 0 the
// status stays as it is, so an overdue rental remains overdue after a partial return; updated_at
// changes either way.
void Inventory::close_if_settled(int64_t movement_id) {
    // Consumables are not expected back, so they never keep a rental open.
    auto s = db_.prepare(
        "SELECT count(*) FROM movement_lines l JOIN items i ON i.id = l.item_id WHERE l.movement_id = ?"
        " AND i.is_consumable = 0 AND l.quantity - l.returned_quantity - l.lost_quantity - l.sold_quantity > 0");
    s.bind(1, movement_id);
    // A count without GROUP BY yields exactly one row, so the result of step needs no test.
    s.step();
    auto u = db_.prepare(
        "UPDATE movements SET status = CASE WHEN ?1 = 0 THEN 'finished' ELSE status END, updated_at = ?2 WHERE id = ?3");
    u.bind(1, s.i64(0)).bind(2, now_iso()).bind(3, movement_id);
    u.run();
}

// Applies the entries in order. apply_return reads the quantities afresh each time, so two entries
// for one item cannot together return more than is out. Unlike in create_movement the list may be
// empty; the general note and the closing check still run.
json Inventory::return_lines(const std::string& key, const json& body) {
    auto movement_id = movement_id_by_key(key);
    if (!movement_id) throw ApiError(404, "Movement " + key + " not found");
    json movement = movement_json(*movement_id);
    if (movement["kind"] != "rental")
        throw ApiError(422, "Movement #" + std::to_string(*movement_id) + " is a " +
                                movement["kind"].get<std::string>() + " and takes no returns.");
    // Drafts take returns too, since create_movement books their stock out just as for ongoing
    // rentals.
    if (movement["status"] == "finished")
        throw ApiError(422, "Movement #" + std::to_string(*movement_id) + " is already finished.");

    auto lines_it = body.find("lines");
    if (lines_it == body.end() || !lines_it->is_array()) throw ApiError(422, "The lines field must be a list.");
    for (size_t i = 0; i < lines_it->size(); ++i) {
        const json& l = object_at(*lines_it, i, "lines");
        std::string p = "lines." + std::to_string(i) + ".";
        int64_t item_id = req_int(l, "item_id", p + "item_id");
        auto variant_id = opt_int(l, "item_variant_id", p + "item_variant_id");
        // Absent counts are 0, so an entry may carry nothing but a note. The casts to int lose
        // nothing because in_range has capped the values at kMaxQuantity.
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
        // Joining with || gives null if either side is null, so a null or empty note is replaced
        // instead of extended.
        auto u = db_.prepare(
            "UPDATE movements SET note = CASE WHEN note IS NULL OR note = '' THEN ?1 ELSE note || char(10) || ?1 END"
            " WHERE id = ?2");
        u.bind(1, trim(*note)).bind(2, *movement_id);
        u.run();
    }
    close_if_settled(*movement_id);
    return movement_json(*movement_id);
}

json Inventory::list_movements(const MovementFilter& filter, Page page) {
    auto s = db_.prepare(
        "SELECT id FROM movements WHERE (?1 IS NULL OR instr(',' || ?1 || ',', ',' || status || ',') > 0)"
        " AND (?2 IS NULL OR renter_id = ?2) AND (?3 IS NULL OR kind = ?3) ORDER BY created_at DESC, id DESC");
    // A null filter matches everything. The statuses are one comma-separated text, and the added
    // commas make whole words match: ',ongoing,' is found in ',draft,ongoing,'. A space after a
    // comma would prevent the match.
    s.bind(1, filter.statuses).bind(2, filter.renter_id).bind(3, filter.kind);
    std::vector<json> rows;
    while (s.step()) rows.push_back(movement_json(s.i64(0)));
    // All matching rows are loaded first because envelope takes the total from them and cuts out
    // the page itself.
    return envelope(std::move(rows), page);
}

json Inventory::get_movement(const std::string& key) {
    auto id = movement_id_by_key(key);
    if (!id) throw ApiError(404, "Movement " + key + " not found");
    return json{{"data", movement_json(*id)}};
}

json Inventory::all_movements() {
    auto s = db_.prepare("SELECT id FROM movements ORDER BY id");
    json rows = json::array();
    while (s.step()) rows.push_back(movement_json(s.i64(0)));
    return json{{"data", rows}};
}

// ---- bulk return -----------------------------------------------------------------------------

json Inventory::bulk_return(const json& body) {
    // Handles each entry on its own: a refusal becomes that entry's result and the others still go
    // through. Only a malformed body refuses the whole request.
    auto items_it = body.find("items");
    if (items_it == body.end() || !items_it->is_array()) throw ApiError(422, "The items field must be a list.");

    struct Entry {
        int64_t item_id;
        int returned;
        int lost;
        std::optional<int64_t> movement_id;
    };
    // Every entry is parsed before the first is applied, so a wrong field is reported while
    // nothing has changed.
    std::vector<Entry> entries;
    for (size_t i = 0; i < items_it->size(); ++i) {
        const json& e = object_at(*items_it, i, "items");
        std::string p = "items." + std::to_string(i) + ".";
        // An entry with just an item_id gives back one unit. returned_quantity starts at 1, so an
        // entry cannot report losses alone.
        entries.push_back({req_int(e, "item_id", p + "item_id"),
                           static_cast<int>(in_range(opt_int(e, "returned_quantity", p + "returned_quantity").value_or(1), 1, kMaxQuantity, p + "returned_quantity")),
                           static_cast<int>(in_range(opt_int(e, "lost_quantity", p + "lost_quantity").value_or(0), 0, kMaxQuantity, p + "lost_quantity")),
                           opt_int(e, "stock_movement_id", p + "stock_movement_id")});
    }

    json results = json::array();
    for (const auto& e : entries) {
        json r;
        r["item_id"] = e.item_id;
        r["status"] = "error";
        r["stock_movement_id"] = nullptr;
        r["candidate_stock_movement_ids"] = json::array();
        r["returned_quantity"] = 0;
        r["lost_quantity"] = 0;
        r["message"] = nullptr;
        try {
            // One transaction per entry. The holdings are read inside the loop, so a second entry
            // for the same item sees what the first one left.
            Transaction tx(db_, "bulk_entry");
            json item = item_json(e.item_id);
            std::string name = item["name"];
            json holdings = open_holdings(e.item_id);
            std::optional<json> chosen;
            if (e.movement_id) {
                for (const auto& h : holdings)
                    if (h["id"] == *e.movement_id) chosen = h;
                if (!chosen) {
                    // Tells an unknown rental from one that does not have the item out. Both end
                    // up as the message of this entry's result.
                    if (!movement_id_by_key(std::to_string(*e.movement_id)))
                        throw ApiError(404, "Rental #" + std::to_string(*e.movement_id) + " not found");
                    throw ApiError(422, "Rental #" + std::to_string(*e.movement_id) + " has no open line for " + name + ".");
                }
            } else if (holdings.empty()) {
                // Nothing has been written at this point, so leaving without a commit loses
                // nothing; the same goes for the ambiguous case.
                r["status"] = "no_open_movement";
                results.push_back(r);
                continue;
            } else if (holdings.size() > 1) {
                r["status"] = "ambiguous";
                json ids = json::array();
                for (const auto& h : holdings) ids.push_back(h["id"]);
                // Sorted so that the answer does not depend on the order of the holdings.
                std::sort(ids.begin(), ids.end());
                r["candidate_stock_movement_ids"] = ids;
                results.push_back(r);
                continue;
            } else {
                chosen = holdings[0];
            }
            int64_t movement_id = (*chosen)["id"];
            int64_t remaining = (*chosen)["remaining_quantity"];
            if (e.returned + e.lost > remaining)
                throw ApiError(422, "Only " + std::to_string(remaining) + " unit(s) of " + name + " out on rental #" +
                                        std::to_string(movement_id) + ", " + std::to_string(e.returned + e.lost) +
                                        " given.");
            // A bulk entry cannot name a unit, so the rental's lines for the item are settled in
            // order of position.
            apply_return(movement_id, e.item_id, std::nullopt, e.returned, e.lost, 0, 0, std::nullopt);
            close_if_settled(movement_id);
            tx.commit();
            // Filled in after the commit, so an entry that fails earlier reports quantities of 0.
            r["status"] = "returned";
            r["stock_movement_id"] = movement_id;
            r["returned_quantity"] = e.returned;
            r["lost_quantity"] = e.lost;
        } catch (const ApiError& err) {
            // Other exceptions are not caught here and end the request; entries committed before
            // are not undone by this loop.
            r["status"] = "error";
            r["message"] = err.what();
        }
        results.push_back(r);
    }
    return json{{"results", results}, {"count", results.size()}};
}

}  // namespace demo
