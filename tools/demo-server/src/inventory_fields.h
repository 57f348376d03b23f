// What the inventory's source files share: the rules of the request bodies' fields (each refusal
// an ApiError 422 naming the field), the list envelope and a few constants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inventory.h"

namespace demo {

inline constexpr int kSchemaVersion = 1;
inline constexpr int64_t kMaxQuantity = 1000000;

// Open rentals: anything not yet settled. Sales and consumptions are settled when recorded.
inline constexpr const char* kOpenStatuses = "('draft','ongoing','overdue')";

std::string now_iso();

// A field of a request body: nothing when absent or null; otherwise of the kind asked for or a
// 422 that names it by `label`. Integers may come as floats without a fraction; booleans as 0 or 1.
std::optional<int64_t> opt_int(const json& obj, const char* field, const std::string& label);
int64_t req_int(const json& obj, const char* field, const std::string& label);
int64_t in_range(int64_t v, int64_t lo, int64_t hi, const std::string& label);
std::optional<std::string> opt_string(const json& obj, const char* field, const std::string& label);
std::optional<bool> opt_bool(const json& obj, const char* field, const std::string& label);
// The i-th entry of an array of objects, or a 422.
const json& object_at(const json& arr, size_t i, const std::string& label);
// One page of `rows` in the server's paginated list form.
json envelope(std::vector<json> rows, Page page);
// Whether `s` is a plain decimal number that fits an int64 (an id given in a path).
bool all_digits(const std::string& s);

}  // namespace demo
