// Faults on demand for the API port, and the record of the requests it received.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demo {

using json = nlohmann::ordered_json;

struct FaultRule {
    int64_t id = 0;
    std::string method;       // empty: any method
    std::string path_prefix;  // matched against the request path
    int delay_ms = 0;
    bool drop = false;             // close the connection without an answer
    int status = 0;                // answer this status without handling the request
    std::string message;           // message of that answer
    bool commit_then_drop = false; // handle the request, then close without an answer
    int count = 0;                 // requests it applies to; 0 = until cleared
    int used = 0;

    json to_json() const;
};

class FaultBook {
public:
    // Validates and adds a rule given as JSON; throws ApiError(422) when it is not valid.
    FaultRule add(const json& body);
    size_t clear();
    json list() const;
    // The first rule that matches, counted as used; exhausted rules are removed.
    std::optional<FaultRule> take(const std::string& method, const std::string& path);

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    int64_t next_id_ = 1;
};

struct LogEntry {
    uint64_t seq;
    std::string time;
    std::string method;
    std::string path;
    std::optional<std::string> idempotency_key;
    std::optional<int> status;          // answered status; 0 when the connection was closed without one
    std::optional<int> handled_status;  // status the handling produced (differs for commit_then_drop)
    std::string fault;                  // "", "delay", "drop", "status" or "commit_then_drop"
    bool replayed = false;              // answered from a stored idempotent answer
};

class RequestLog {
public:
    uint64_t begin(const std::string& method, const std::string& path, const std::optional<std::string>& key);
    void finish(uint64_t seq, int status, std::optional<int> handled_status, const std::string& fault, bool replayed);
    json list() const;
    size_t clear();

private:
    mutable std::mutex mutex_;
    std::deque<LogEntry> entries_;
    uint64_t next_seq_ = 1;
};

}  // namespace demo
