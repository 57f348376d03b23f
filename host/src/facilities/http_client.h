#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/result.h"

namespace kelvora::facilities {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string status_text;                     // the reason phrase as sent (HTTP/2 sends none)
  std::map<std::string, std::string> headers;  // lower-case names; repeated headers joined by ", "
  std::string body;
};

struct HttpOptions {
  std::vector<std::string_view> allow_list;
  // Cookie store: loaded at start, rewritten whenever a response sets a cookie. Its folder and
  // the file itself are created when missing. Empty: cookies live in memory only.
  std::filesystem::path cookie_file;
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  int max_redirects = 10;
  std::string user_agent;
};

// The failure texts a caller may want to recognise.
inline constexpr std::string_view kCancelledText = "cancelled";
std::string body_too_large_text(std::size_t limit);

// HTTP client of the page: libcurl's multi interface driven by one thread of its own, so no
// request ever holds the caller. Any number of requests may run at once.
//
// Each request is answered exactly once through its `done` callback: with the response (any
// status), or with a failure text when no answer came (refused by the allow-list, connection
// refused, name or TLS failure, body over the limit, cancelled). `done` runs on the client's
// thread, or on the caller's thread when the request is refused before anything is sent.
//
// TLS peers and host names are verified against the system's CA store; only http and https
// are spoken. Redirects are followed (at most `max_redirects`) like a browser's fetch does, and
// every hop is checked against the allow-list before it is requested; "Authorization" is
// dropped when a redirect leaves the origin. Header values are never logged.
class HttpClient {
 public:
  using Done = std::function<void(Result<HttpResponse>)>;

  explicit HttpClient(HttpOptions options);
  // Ends every running request (each answers as cancelled) and joins the thread.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // `id` names the request for `cancel`; ids of running requests must be unique.
  void fetch(std::string id, HttpRequest request, Done done);
  // Ends the request at once; it answers with kCancelledText. Unknown or finished ids are
  // ignored. Safe from any thread.
  void cancel(std::string id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvora::facilities
