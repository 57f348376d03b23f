// The demo inventory: renters, item types, items with their serialised units, movements,
// and the idempotency records of writes, all in one SQLite file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "db.h"

namespace demo {

using json = nlohmann::ordered_json;

// A refusal with an HTTP status and a message for the client.
struct ApiError : std::runtime_error {
    int status;
    ApiError(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

struct Page {
    int page = 1;
    int per_page = 10;
};

struct MovementFilter {
    std::optional<std::string> statuses;  // comma-separated list
    std::optional<int64_t> renter_id;
    std::optional<std::string> kind;
};

struct StoredAnswer {
    std::string fingerprint;
    int status;
    std::string body;
};

class Inventory {
public:
    // Opens (or creates) the database; seeds it when it is new or empty, or when reset is true.
    Inventory(const std::string& path, bool reset);

    // Everything below expects the caller to hold lock().
    std::mutex& lock() { return mutex_; }
    Db& db() { return db_; }

    void reseed();

    json list_renters(const std::string& search, Page page);
    json create_renter(const json& body);
    json list_item_types(Page page);
    json create_item(const json& body);
    json get_item(const std::string& id);
    json search(const std::string& query, int limit);
    json scan(const json& body);
    json create_movement(const json& body);
    json return_lines(const std::string& key, const json& body);
    json list_movements(const MovementFilter& filter, Page page);
    json get_movement(const std::string& key);
    json bulk_return(const json& body);
    json all_movements();

    std::optional<StoredAnswer> find_answer(const std::string& key);
    void store_answer(const std::string& key, const StoredAnswer& answer);

private:
    void create_schema();
    void seed();

    json item_json(int64_t id);
    json variant_json(int64_t id);
    json renter_json(int64_t id);
    json movement_json(int64_t id);
    std::optional<int64_t> movement_id_by_key(const std::string& key);
    std::optional<int64_t> find_item_by_code(const std::string& code);
    json open_holdings(int64_t item_id);  // open rentals holding the item, oldest first
    void apply_return(int64_t movement_id, int64_t item_id, std::optional<int64_t> variant_id, int returned,
                      int lost, int damaged, int sold, const std::optional<std::string>& note);
    void close_if_settled(int64_t movement_id);

    std::mutex mutex_;
    Db db_;
};

}  // namespace demo
