/*
 * Answers the inventory API over HTTP and lets an admin port inject faults into it. An API request
 * goes to handle, which logs it and takes a matching fault rule; unless that rule ends the
 * request, process checks the token, the body and the idempotency key, and route makes the
 * inventory call. The inventory lock is held from the key lookup to the commit, so two requests
 * with one key cannot both be applied. The admin routes work on the same inventory, fault rules
 * and log, but skip the token and the faults.
 */
#include "api.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "net.h"
#include "text.h"

namespace demo {
namespace {

// Bytes that are not valid UTF-8 come out as the replacement character; the default handler would
// throw, and send_json runs outside the try block of process.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json message(const std::string& text) { return json{{"message", text}}; }

// "//kiosk//scan/" and "/kiosk/scan" are the same path: a base URL with a trailing "/"
// produces the doubled form.
std::string normalise_path(const std::string& raw) {
    std::string out;
    for (char c : raw) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    // The size test keeps the root path "/" from becoming empty.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out.empty()) out = "/";
    return out;
}

// Expects a path from normalise_path and starts at 1 to skip its leading "/". For "/kiosk/scan"
// (11 characters) it takes 1 to 6 as "kiosk", then 7 to 11 as "scan", and stops at start 12. The
// path "/" gives no segments.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Decides whether process opens a transaction and honours an Idempotency-Key. PUT, PATCH and
// DELETE count as no write because route has no branch for them: they end in a 404 or 405.
bool is_write(const std::string& method, const std::vector<std::string>& seg) {
    // The scan is a POST but only reads.
    return method == "POST" && !(seg.size() == 2 && seg[0] == "kiosk" && seg[1] == "scan");
}

// A missing or blank parameter gives the fallback. The two limits act differently: with lo 1 and
// hi 100, a value of 0 is refused with 422, while 500 is quietly lowered to 100.
int int_param(const httplib::Request& req, const char* name, int fallback, int lo, int hi) {
    if (!req.has_param(name)) return fallback;
    std::string v = trim(req.get_param_value(name));
    if (v.empty()) return fallback;
    // Nine digits are at most 999999999, which fits an int, so std::stoi below cannot overflow. A
    // sign is refused here as well.
    if (v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        throw ApiError(422, std::string("The ") + name + " parameter must be a whole number.");
    int n = std::stoi(v);
    if (n < lo) throw ApiError(422, std::string("The ") + name + " parameter must be at least " + std::to_string(lo) + ".");
    return std::min(n, hi);
}

Page page_params(const httplib::Request& req, int default_per_page, int max_per_page) {
    Page p;
    p.per_page = int_param(req, "per_page", default_per_page, 1, max_per_page);
    p.page = int_param(req, "page", 1, 1, 1000000);
    return p;
}

// A blank value counts as absent, so "?status=" sets no filter instead of one that looks for an
// empty status.
std::optional<std::string> text_param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    std::string v = trim(req.get_param_value(name));
    if (v.empty()) return std::nullopt;
    return v;
}

std::optional<std::string> bearer_token(const httplib::Request& req) {
    // Two Authorization headers are treated like none, since it would be unclear which one counts.
    if (req.get_header_value_count("Authorization") != 1) return std::nullopt;
    std::string value = trim(req.get_header_value("Authorization"));
    // 7 is the length of "bearer " with its space. The header was trimmed before, so a scheme with
    // no token after it is too short and gives no token.
    if (value.size() < 7 || !iequals(value.substr(0, 7), "bearer ")) return std::nullopt;
    return trim(value.substr(7));
}

}  // namespace

void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(dump(body), "application/json; charset=utf-8");
}

void install_json_errors(httplib::Server& server) {
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The library calls this for error statuses set by our own handlers too; the test keeps
        // the message they have already written.
        if (res.body.empty())
            send_json(res, res.status, message("The request could not be handled (HTTP " +
                                               std::to_string(res.status) + ")."));
    });
    // Last resort for what escapes a handler. The client gets a fixed text, without the
    // exception's own.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_json(res, 500, message("Internal server error"));
    });
}

// One catch-all per method, so unknown paths are logged, open to faults and checked for the token
// like known ones, and route words the 404 and 405 answers. The handlers keep this, so the service
// must outlive the server.
void ApiService::install(httplib::Server& server) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
}

void ApiService::handle(const httplib::Request& req, httplib::Response& res) {
    // Log, fault rules and routes all get this one spelling, so a rule for "/kiosk/scan" also hits
    // "//kiosk/scan/".
    const std::string path = normalise_path(req.path);
    std::optional<std::string> key;
    if (req.has_header("Idempotency-Key")) key = req.get_header_value("Idempotency-Key");
    const uint64_t seq = log_.begin(req.method, path, key);

    std::optional<FaultRule> fault = faults_.take(req.method, path);
    std::string fault_name;
    // A delay can stand alone or come before one of the other faults, whose name then replaces
    // "delay" in the log. The sleep comes before the inventory lock is taken, so other requests go
    // on meanwhile.
    if (fault && fault->delay_ms > 0) {
        fault_name = "delay";
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
    }
    // The request never reaches process, so nothing is written and its key stays unused. Status 0
    // in the log stands for a connection that gave no answer.
    if (fault && fault->drop) {
        bool dropped = drop_connection(req);
        log_.finish(seq, dropped ? 0 : 503, std::nullopt, "drop", false);
        if (!dropped) send_json(res, 503, message("The connection could not be dropped"));
        std::cerr << req.method << ' ' << path << " -> dropped\n";
        return;
    }
    // Also ends before process: a retry with the same key is then carried out as a first attempt.
    if (fault && fault->status != 0) {
        std::string text = fault->message.empty() ? "Injected failure (HTTP " + std::to_string(fault->status) + ")"
                                                  : fault->message;
        send_json(res, fault->status, message(text));
        log_.finish(seq, fault->status, std::nullopt, "status", false);
        std::cerr << req.method << ' ' << path << " -> " << fault->status << " (injected)\n";
        return;
    }

    Answer answer = process(req, path);
    send_json(res, answer.status, answer.body);
    if (!answer.allow.empty()) res.set_header("Allow", answer.allow);
    if (answer.status == 401) res.set_header("WWW-Authenticate", "Bearer");
    if (answer.replayed) res.set_header("Idempotent-Replayed", "true");

    // By now process has committed the write, but the client does not see the answer. A retry with
    // the same key gets the stored answer; one without a key is applied again. If the drop fails,
    // the answer set above goes out.
    if (fault && fault->commit_then_drop) {
        bool dropped = drop_connection(req);
        log_.finish(seq, dropped ? 0 : answer.status, answer.status, "commit_then_drop", answer.replayed);
        std::cerr << req.method << ' ' << path << " -> " << answer.status << " handled, then dropped\n";
        return;
    }
    log_.finish(seq, answer.status, answer.status, fault_name, answer.replayed);
    std::cerr << req.method << ' ' << path << " -> " << answer.status << (answer.replayed ? " (replayed)" : "")
              << '\n';
}

// Turns every std::exception into an answer, so handle can always log a status. The token comes
// first: without it the answer is 401 whatever the path or body.
ApiService::Answer ApiService::process(const httplib::Request& req, const std::string& path) {
    try {
        auto presented = bearer_token(req);
        if (!presented || !constant_time_equals(*presented, token_))
            return {401, message("Unauthenticated.")};

        json body = json::object();
        if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
            // A blank body stands for {}, so the inventory calls always receive a JSON object.
            if (!trim(req.body).empty()) {
                body = json::parse(req.body, nullptr, false);
                if (body.is_discarded()) return {422, message("The request body is not valid JSON.")};
                if (!body.is_object()) return {422, message("The request body must be a JSON object.")};
            }
        }

        auto seg = segments(path);
        // Held until the answer is built. Released between the key lookup and the commit, it would
        // let two requests with the same key both find nothing stored and both write.
        std::lock_guard lock(inventory_.lock());
        if (!is_write(req.method, seg)) return route(req, path, body);

        // Writes are all-or-nothing; a write with an Idempotency-Key is applied once.
        std::string fingerprint;
        if (req.has_header("Idempotency-Key")) {
            const std::string key = req.get_header_value("Idempotency-Key");
            if (key.empty() || key.size() > 255)
                return {422, message("The Idempotency-Key header must hold 1 to 255 characters.")};
            // Built from the normalised path and the parsed body; nlohmann::json sorts object
            // keys, so spacing and key order do not matter. It is never empty once a key was sent,
            // which the test before store_answer relies on.
            fingerprint = req.method + " " + path + "\n" + nlohmann::json(body).dump();
            if (auto stored = inventory_.find_answer(key)) {
                if (stored->fingerprint != fingerprint)
                    return {422, message("This Idempotency-Key was already used for a different request.")};
                // Gives back the first answer with its status, for example 201 again, without
                // calling route.
                Answer replay{stored->status, json::parse(stored->body)};
                replay.replayed = true;
                return replay;
            }
        }
        // Declared after the lock, so it is destroyed first: a rollback still happens under the
        // lock.
        Transaction tx(inventory_.db(), "write");
        Answer answer = route(req, path, body);
        // Any other status leaves without a commit and is rolled back. Its answer is not stored,
        // so the key can be used again, even with a corrected body.
        if (answer.status >= 200 && answer.status < 300) {
            if (!fingerprint.empty())
                inventory_.store_answer(req.get_header_value("Idempotency-Key"),
                                        {fingerprint, answer.status, dump(answer.body)});
            tx.commit();
        }
        return answer;
    } catch (const ApiError& e) {
        // The transaction has already been rolled back when a catch block runs, since unwinding
        // destroys it first.
        return {e.status, message(e.what())};
    } catch (const std::exception& e) {
        std::cerr << "error while handling " << req.method << ' ' << path << ": " << e.what() << '\n';
        return {500, message("Internal server error")};
    }
}

// The caller must hold the inventory lock and, for writes, an open transaction. Refusals inside
// the inventory calls arrive as ApiError and are answered by process.
ApiService::Answer ApiService::route(const httplib::Request& req, const std::string& path, const json& body) {
    const auto seg = segments(path);
    const std::string& m = req.method;
    // A part that starts with "{" matches any segment, and the counts must be equal: "/items/42"
    // fits {"items", "{id}"} but not {"items"}. No path fits two of the patterns below, so their
    // order is free.
    auto is = [&](std::initializer_list<const char*> parts) {
        if (seg.size() != parts.size()) return false;
        size_t i = 0;
        for (const char* p : parts) {
            if (*p != '{' && seg[i] != p) return false;
            ++i;
        }
        return true;
    };
    auto not_allowed = [](const char* allow) {
        Answer a{405, message("Method not allowed")};
        a.allow = allow;
        return a;
    };

    if (is({"renters"})) {
        if (m == "GET") return {200, inventory_.list_renters(req.get_param_value("search"), page_params(req, 10, 100))};
        if (m == "POST") return {201, inventory_.create_renter(body)};
        return not_allowed("GET, POST");
    }
    if (is({"item-types"})) {
        if (m == "GET") return {200, inventory_.list_item_types(page_params(req, 100, 100))};
        return not_allowed("GET");
    }
    if (is({"items"})) {
        if (m == "POST") return {201, inventory_.create_item(body)};
        return not_allowed("POST");
    }
    if (is({"items", "{id}"})) {
        if (m == "GET") return {200, inventory_.get_item(seg[1])};
        return not_allowed("GET");
    }
    if (is({"kiosk", "search"})) {
        if (m == "GET") {
            // Only a missing q becomes "*"; an empty one is passed on as it is.
            std::string q = req.has_param("q") ? req.get_param_value("q") : "*";
            return {200, inventory_.search(q, int_param(req, "limit", 20, 1, 100))};
        }
        return not_allowed("GET");
    }
    if (is({"kiosk", "scan"})) {
        if (m == "POST") return {200, inventory_.scan(body)};
        return not_allowed("POST");
    }
    if (is({"kiosk", "movements"})) {
        if (m == "POST") return {201, inventory_.create_movement(body)};
        return not_allowed("POST");
    }
    if (is({"kiosk", "movements", "{key}", "return-lines"})) {
        if (m == "POST") return {200, inventory_.return_lines(seg[2], body)};
        return not_allowed("POST");
    }
    if (is({"kiosk", "bulk-return"})) {
        if (m == "POST") return {200, inventory_.bulk_return(body)};
        return not_allowed("POST");
    }
    if (is({"movements"})) {
        if (m != "GET") return not_allowed("GET");
        MovementFilter f;
        f.statuses = text_param(req, "status");
        f.kind = text_param(req, "kind");
        if (auto r = text_param(req, "renter_id")) {
            // Fifteen digits always fit the 64-bit result of std::stoll, so it cannot overflow.
            if (r->size() > 15 || r->find_first_not_of("0123456789") != std::string::npos)
                throw ApiError(422, "The renter_id parameter must be a whole number.");
            f.renter_id = std::stoll(*r);
        }
        // `include=renter` is accepted; the renter is always embedded.
        return {200, inventory_.list_movements(f, page_params(req, 50, 200))};
    }
    if (is({"movements", "{key}"})) {
        if (m == "GET") return {200, inventory_.get_movement(seg[1])};
        return not_allowed("GET");
    }
    return {404, message("No route for " + m + " " + path)};
}

// The handlers keep references to inventory, faults and log, which must outlive the server. The
// two helper lambdas are captured by value, because they are gone once this function returns.
void install_admin(httplib::Server& server, Inventory& inventory, FaultBook& faults, RequestLog& log) {
    // Admin writes must be JSON: a web page elsewhere on the machine cannot send that without a
    // CORS preflight, which this server never grants, so it cannot drive the admin port.
    auto json_request = [](const httplib::Request& req, httplib::Response& res) {
        // Compares only the beginning, so "application/json; charset=utf-8" passes too.
        if (to_lower_ascii(req.get_header_value("Content-Type")).rfind("application/json", 0) == 0) return true;
        send_json(res, 415, message("Admin requests that change state must be sent as application/json."));
        return false;
    };
    auto parse = [json_request](const httplib::Request& req, httplib::Response& res, json& out) {
        if (!json_request(req, res)) return false;
        // An empty body is read as {}, which faults.add then refuses for its missing path_prefix,
        // a clearer message than a JSON error.
        out = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        if (out.is_discarded()) {
            send_json(res, 422, message("The request body is not valid JSON."));
            return false;
        }
        return true;
    };
    server.Post("/faults", [&faults, parse](const httplib::Request& req, httplib::Response& res) {
        json body;
        if (!parse(req, res, body)) return;
        try {
            FaultRule rule = faults.add(body);
            send_json(res, 201, json{{"data", rule.to_json()}});
        } catch (const ApiError& e) {
            send_json(res, e.status, message(e.what()));
        }
    });
    server.Get("/faults", [&faults](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, json{{"data", faults.list()}});
    });
    server.Delete("/faults", [&faults](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, json{{"cleared", faults.clear()}});
    });
    server.Get("/log", [&log](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, json{{"data", log.list()}});
    });
    server.Delete("/log", [&log](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, json{{"cleared", log.clear()}});
    });
    server.Get("/state/movements", [&inventory](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(inventory.lock());
        send_json(res, 200, inventory.all_movements());
    });
    server.Post("/state/reset", [&inventory, json_request](const httplib::Request& req, httplib::Response& res) {
        // The body is not read; only its content type has to be right.
        if (!json_request(req, res)) return;
        // API requests hold the same lock while they work, so none sees a half-filled data set.
        std::lock_guard lock(inventory.lock());
        inventory.reseed();
        send_json(res, 200, message("Data set re-seeded"));
    });
}

}  // namespace demo
