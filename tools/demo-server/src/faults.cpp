/*
 * Keeps the fault rules and the request log, each behind its own mutex because server threads and
 * the admin port use them at once. A rule is checked in full when added, then handed out by take,
 * which counts its uses and retires it. A log entry is opened by begin and completed by finish,
 * tied together by the sequence number.
 */
#include "faults.h"

#include "inventory.h"
#include "text.h"

namespace demo {
namespace {

// Beyond this many entries the oldest is discarded, so a long run cannot grow the log without end.
constexpr size_t kLogLimit = 10000;

// Reads an optional field: absent and null both give the fallback, while a wrong type is refused
// with 422. Nothing is converted, so "5" or 5.5 is no whole number and 1 is not true.
template <class T>
T field(const json& body, const char* name, T fallback, const char* kind) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return fallback;
    try {
        if constexpr (std::is_same_v<T, bool>) {
            if (it->is_boolean()) return it->get<bool>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (it->is_string()) return it->get<std::string>();
        } else {
            if (it->is_number_integer()) return it->get<T>();
        }
    } catch (const json::exception&) {
    }
    throw ApiError(422, std::string("The ") + name + " field must be " + kind + ".");
}

}  // namespace

json FaultRule::to_json() const {
    return json{{"id", id},
                {"method", method.empty() ? json(nullptr) : json(method)},
                {"path_prefix", path_prefix},
                {"delay_ms", delay_ms},
                {"drop", drop},
                {"status", status},
                {"message", message},
                {"commit_then_drop", commit_then_drop},
                {"count", count},
                {"used", used}};
}

FaultRule FaultBook::add(const json& body) {
    if (!body.is_object()) throw ApiError(422, "A fault rule must be a JSON object.");
    FaultRule r;
    r.method = field<std::string>(body, "method", "", "a text");
    for (auto& c : r.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto prefix = body.find("path_prefix");
    if (prefix == body.end() || !prefix->is_string() || prefix->get<std::string>().empty() ||
        prefix->get<std::string>()[0] != '/')
        throw ApiError(422, "The path_prefix field is required and must start with \"/\".");
    r.path_prefix = prefix->get<std::string>();
    r.delay_ms = field<int>(body, "delay_ms", 0, "a whole number");
    r.drop = field<bool>(body, "drop", false, "true or false");
    r.status = field<int>(body, "status", 0, "a whole number");
    r.message = field<std::string>(body, "message", "", "a text");
    r.commit_then_drop = field<bool>(body, "commit_then_drop", false, "true or false");
    r.count = field<int>(body, "count", 0, "a whole number");
    if (r.delay_ms < 0 || r.delay_ms > 120000) throw ApiError(422, "The delay_ms field must be between 0 and 120000.");
    if (r.status != 0 && (r.status < 100 || r.status > 599))
        throw ApiError(422, "The status field must be 0 or an HTTP status from 100 to 599.");
    if (r.count < 0) throw ApiError(422, "The count field must not be negative.");
    // The three exclude each other because each settles how the request ends. A delay is not
    // counted, as it can come before any of them.
    if (int(r.drop) + int(r.status != 0) + int(r.commit_then_drop) > 1)
        throw ApiError(422, "Choose at most one of drop, status and commit_then_drop.");
    if (!r.drop && r.status == 0 && !r.commit_then_drop && r.delay_ms == 0)
        throw ApiError(422, "The rule does nothing: give delay_ms, drop, status or commit_then_drop.");
    // Taken only after the checks, so a refused rule uses up no id and leaves the list as it was.
    std::lock_guard lock(mutex_);
    r.id = next_id_++;
    rules_.push_back(r);
    return r;
}

size_t FaultBook::clear() {
    std::lock_guard lock(mutex_);
    size_t n = rules_.size();
    rules_.clear();
    return n;
}

json FaultBook::list() const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& r : rules_) out.push_back(r.to_json());
    return out;
}

// The earliest added rule that matches wins, and only that one is counted. With count 2, the
// second hit brings used to 2 and removes the rule, so a third request falls to the next match;
// count 0 lasts until clear.
std::optional<FaultRule> FaultBook::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (!it->method.empty() && !iequals(it->method, method)) continue;
        // A plain text prefix, not whole segments: "/kiosk/s" matches both "/kiosk/scan" and
        // "/kiosk/search".
        if (path.compare(0, it->path_prefix.size(), it->path_prefix) != 0) continue;
        ++it->used;
        // Copied before the erase, which ends the iterator; the caller can then sleep on the copy
        // without holding the mutex.
        FaultRule hit = *it;
        if (it->count > 0 && it->used >= it->count) rules_.erase(it);
        return hit;
    }
    return std::nullopt;
}

// Runs before the request is handled, so a delayed one already shows in the list, with a null
// status.
uint64_t RequestLog::begin(const std::string& method, const std::string& path, const std::optional<std::string>& key) {
    std::lock_guard lock(mutex_);
    LogEntry e;
    e.seq = next_seq_++;
    e.time = iso_utc_millis(Clock::now());
    e.method = method;
    e.path = path;
    e.idempotency_key = key;
    entries_.push_back(std::move(e));
    if (entries_.size() > kLogLimit) entries_.pop_front();
    return entries_.back().seq;
}

void RequestLog::finish(uint64_t seq, int status, std::optional<int> handled_status, const std::string& fault,
                        bool replayed) {
    std::lock_guard lock(mutex_);
    // Searches from the newest entry, where a running request usually is. If the entry was cleared
    // or pushed out meanwhile, nothing is recorded.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->seq != seq) continue;
        it->status = status;
        // What the API decided, as against what the client got: a write dropped after its commit
        // has status 0 and handled_status 201. It stays null if the request was never processed.
        it->handled_status = handled_status;
        it->fault = fault;
        it->replayed = replayed;
        return;
    }
}

json RequestLog::list() const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& e : entries_) {
        out.push_back(json{{"seq", e.seq},
                           {"time", e.time},
                           {"method", e.method},
                           {"path", e.path},
                           {"idempotency_key", e.idempotency_key ? json(*e.idempotency_key) : json(nullptr)},
                           {"status", e.status ? json(*e.status) : json(nullptr)},
                           {"handled_status", e.handled_status ? json(*e.handled_status) : json(nullptr)},
                           {"fault", e.fault.empty() ? json(nullptr) : json(e.fault)},
                           {"replayed", e.replayed}});
    }
    return out;
}

// The sequence numbers run on after this, so a request still in progress cannot complete a newer
// entry by mistake.
size_t RequestLog::clear() {
    std::lock_guard lock(mutex_);
    size_t n = entries_.size();
    entries_.clear();
    return n;
}

}  // namespace demo
