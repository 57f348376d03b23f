/*
 * Turns loosely typed JSON into checked C++ values and shapes result lists for the answer. The
 * readers send a missing key and an explicit null down the same path; req_int builds on opt_int,
 * and in_range hands its value back, so calls can be nested as in in_range(req_int(...), 1,
 * kMaxQuantity, label). No state is kept, and a refusal leaves as an exception, so a caller that
 * gets a value need not check its kind again.
 */
#include "inventory_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text.h"

namespace demo {

std::string now_iso() { return iso_utc(Clock::now()); }

// ---- body fields -----------------------------------------------------------------------------

std::optional<int64_t> opt_int(const json& obj, const char* field, const std::string& label) {
    auto it = obj.find(field);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    // Has to come before the is_number_integer test, which is also true for unsigned numbers: a
    // value above the int64 maximum would otherwise wrap to a negative one.
    if (it->is_number_unsigned()) {
        if (it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw ApiError(422, "The " + label + " field is out of range.");
        return static_cast<int64_t>(it->get<uint64_t>());
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        // The limit lies just under 2^53, beyond which a double can no longer hold every integer.
        // 3.0 becomes 3, while 3.5 falls through to the error.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15) return static_cast<int64_t>(d);
    }
    throw ApiError(422, "The " + label + " field must be an integer.");
}

int64_t req_int(const json& obj, const char* field, const std::string& label) {
    auto v = opt_int(obj, field, label);
    if (!v) throw ApiError(422, "The " + label + " field is required.");
    return *v;
}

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
    if (it->is_number_integer() && (it->get<int64_t>() == 0 || it->get<int64_t>() == 1)) return it->get<int64_t>() == 1;
    throw ApiError(422, "The " + label + " field must be true or false.");
}

const json& object_at(const json& arr, size_t i, const std::string& label) {
    const json& e = arr[i];
    if (!e.is_object()) throw ApiError(422, "Each entry of " + label + " must be an object.");
    return e;
}

// Expects page and per_page of at least 1. With 45 rows, 20 per page and page 3, last_page is (45
// + 19) / 20 = 3, first is 40, and from and to are 41 and 45. Without rows last_page is still 1; a
// page past the end has empty data and the true total.
json envelope(std::vector<json> rows, Page page) {
    int total = static_cast<int>(rows.size());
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

// At most 17 digits pass, so a later conversion to int64 cannot overflow.
bool all_digits(const std::string& s) {
    return !s.empty() && s.size() < 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace demo
