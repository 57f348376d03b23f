// The demo data a new or reset inventory starts with.
#include "inventory.h"

#include <vector>

#include "inventory_fields.h"
#include "text.h"

namespace demo {

// Inserts rows before those that refer to them: categories, renters, items, units, then movements
// with their lines. It writes to the tables directly and not through create_movement, so nothing
// adjusts stock or availability: the figures below have to agree with each other by hand. The ids
// are fixed, so the tables must not hold them already.
void Inventory::seed() {
    auto t0 = Clock::now();
    // All times are offsets from the single t0, so they keep their distances however long the
    // inserts take. A negative offset lies in the past.
    auto at = [&](int minutes_from_now) { return iso_utc(t0 + std::chrono::minutes(minutes_from_now)); };
    const std::string seeded = at(-30 * 24 * 60);

    // Fixed identifiers, readable by kind: 1… items, 2… units, 3… renters, 4… movements, 5… item types.
    auto category = db_.prepare("INSERT INTO categories (id, uuid, name) VALUES (?, ?, ?)");
    for (auto [id, name] : std::vector<std::pair<int, const char*>>{
             {1, "Logistique"}, {2, "Communication"}, {3, "Outillage"}}) {
        // The prefix leaves room for exactly one digit, so a category or renter id above 9 would
        // make the identifier too long. Items and units have three digits, movements four.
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
        // A missing phone is bound as null explicitly, so the row does not depend on what the
        // previous one bound.
        if (r.phone)
            renter.bind(4, r.phone);
        else
            renter.bind_null(4);
        renter.bind(5, seeded);
        renter.run();
        renter.reset();
    }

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
    // available must equal quantity minus what the movements below hold. Item 106 has 8, of which
    // movements 5002 and 5004 take 1 and 2, leaving 5; item 107 has 20, and the draft 5006 takes
    // 2, leaving 18.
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
    // Five units match the quantity of item 104, and the two free ones, 404 and 405, its available
    // count of 2. Units 401 to 403 are on movements 5002, 5003 and 5004; changing one of these
    // places means changing the others.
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

    // A line for item 104 names its unit and has quantity 1, as create_movement would store it.
    // Items without units leave variant empty.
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
    // The status is stored as written and not worked out from the dates, so the two must fit: 5005
    // is overdue because it was due two days before t0, while 5002 is due one day after it.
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
        // A rental without an agreed return time stores null here.
        if (m.expected)
            movement.bind(6, at(*m.expected));
        else
            movement.bind_null(6);
        // created_at and updated_at start out equal, as they do in create_movement.
        movement.bind(7, at(m.created)).bind(8, at(m.created));
        movement.run();
        movement.reset();
        // Starts again at 0 for each movement; apply_return goes through the lines in this order.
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

}  // namespace demo
