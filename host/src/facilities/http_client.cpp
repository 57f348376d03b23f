/*
 * Runs HTTP requests side by side on one thread that owns a libcurl multi handle. fetch() checks a
 * request on the caller's thread, wraps it in a Transfer and queues it; the client thread starts
 * it, drives it and reports the outcome through its callback. Redirects are followed by this code
 * rather than by libcurl, so that each hop passes the URL scope again. Cookies live in a share
 * used by all handles and are written back to a file when a response sets one. Only the command
 * queue and the stop flag cross threads, under the mutex.
 */
#include "facilities/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/ascii.h"
#include "core/crash_recorder.h"
#include "core/write_all.h"
#include "facilities/curl_handles.h"
#include "facilities/url_scope.h"

namespace kelvora::facilities {
namespace {

// Reads change nothing on the server. Methods are compared as the page names them, in upper
// case; any other spelling counts as a write, which only costs it a connection of its own.
bool is_read(const HttpRequest& request) {
  const std::string& method = request.method;
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

// Header values may not break out of their line; the value itself is never repeated in a text.
Result<Unit> validate(const HttpRequest& request) {
  if (!is_token(request.method)) return fail("invalid HTTP method \"" + request.method + "\"");
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return fail("invalid header name \"" + name + "\"");
    // The length is given because the set contains a NUL, at which a plain literal would end. A
    // NUL in a value would also cut the header line short, since start() passes it on as a C
    // string.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return fail("invalid value for header \"" + name + "\"");
    }
  }
  return ok();
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Other 3xx answers, such as 304, go to the caller as ordinary responses.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Written beside the target and renamed over it, so a crash leaves the old or the new store.
bool write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  const std::string tmp = path.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool good = write_all(fd, text) == 0;
  // The call stands before `&& good` so that it runs even after a failed step; the other way round
  // a failed write would skip close() and leak the descriptor. The sync comes before the rename so
  // that the new name does not point at contents still missing from the disk.
  good = ::fsync(fd) == 0 && good;
  good = ::close(fd) == 0 && good;
  if (good) good = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!good) ::unlink(tmp.c_str());
  return good;
}

constexpr const char* kCookieFileHeader = "# Netscape HTTP Cookie File\n# Kept by Kelvora Kiosk: rewritten when cookies change.\n";

// One request from fetch() to its callback, across all its redirects. libcurl holds raw pointers
// to this object and to its error buffer, so it stays at one heap address while ownership moves
// from the command to `running` and finally to finish().
struct Transfer {
  std::string id;
  HttpRequest request;  // of the current hop
  ParsedUrl url;        // of the current hop
  HttpClient::Done done;
  std::size_t limit = 0;
  curl::EasyPtr easy;
  curl::SlistPtr header_list;
  HttpResponse response;
  bool too_large = false;
  // Not cleared by start(): complete() clears it once the cookies are saved.
  bool cookies_set = false;
  int redirects = 0;
  char error[CURL_ERROR_SIZE] = {};
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // With a limit of 10 and 8 bytes held, a chunk of 4 makes 12 and is refused whole; reaching
  // exactly 10 is allowed.
  if (t->response.body.size() + n > t->limit) {
    t->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  t->response.body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line = trim(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    // A new response (interim 1xx or the next hop): start over.
    t->response.headers.clear();
    t->response.status_text.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // "HTTP/1.1 404 Not Found" gives "Not Found". An HTTP/2 status line has no reason phrase, so
    // no second space is found and the text stays empty.
    if (second != std::string_view::npos) t->response.status_text = std::string(trim(line.substr(second + 1)));
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return n;
  std::string name = ascii_lower(trim(line.substr(0, colon)));
  std::string value(trim(line.substr(colon + 1)));
  if (name == "set-cookie") t->cookies_set = true;
  auto [it, inserted] = t->response.headers.emplace(std::move(name), value);
  // A repeated header is joined into one value: "a" and then "b" give "a, b". `value` is still
  // intact here because emplace() was given a copy.
  if (!inserted) it->second += ", " + value;
  return n;
}

}  // namespace

std::string body_too_large_text(std::size_t limit) {
  return "response body larger than the limit of " + std::to_string(limit) + " bytes";
}

struct HttpClient::Impl {
  struct Command {
    std::unique_ptr<Transfer> add;  // null: cancel `id`
    std::string id;
  };

  HttpOptions options;
  UrlScope scope;
  // Members are destroyed in reverse order, so the share outlives the handles attached to it;
  // libcurl does not free a share that is still in use.
  curl::SharePtr share;
  curl::MultiPtr multi;

  std::mutex mu;
  std::vector<Command> commands;  // guarded by mu
  bool stopping = false;          // guarded by mu

  std::unordered_map<std::string, std::unique_ptr<Transfer>> running;  // client thread only
  std::thread thread;

  // `scope` reads `options`, not the moved-from `o`, and so relies on `options` being declared
  // first.
  explicit Impl(HttpOptions o) : options(std::move(o)), scope(options.allow_list) {
    curl::global_init();
    share.reset(curl_share_init());
    multi.reset(curl_multi_init());
    if (!share || !multi) throw std::runtime_error("libcurl could not create its handles");
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    load_cookies();
    // Started last: load_cookies() has finished with the share by now. The share has no lock
    // callbacks, so two threads must not use it at once.
    thread = std::thread([this] {
      crash::ThreadSignalStack signal_stack;
      run();
    });
  }

  // The flag is set before the wake-up, so the woken loop sees it. join() waits for run() to end
  // the remaining requests, whose callbacks still run on the client thread; the client must
  // therefore not be destroyed from within one of them.
  ~Impl() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    curl_multi_wakeup(multi.get());
    thread.join();
  }

  void post(Command command) {
    {
      std::lock_guard lock(mu);
      commands.push_back(std::move(command));
    }
    // Without this the command could wait for the poll in run() to time out. It is the one multi
    // call that may be made from another thread.
    curl_multi_wakeup(multi.get());
  }

  void load_cookies() {
    if (options.cookie_file.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(options.cookie_file.parent_path(), ec);
    if (!std::filesystem::exists(options.cookie_file, ec) &&
        !write_file_atomically(options.cookie_file, kCookieFileHeader)) {
      std::fprintf(stderr, "[http] cannot create the cookie store %s: %s\n", options.cookie_file.c_str(),
                   std::strerror(errno));
    }
    // A temporary handle that makes libcurl read the file. The cookies land in the share, so they
    // remain when the loader is freed.
    curl::EasyPtr loader(curl_easy_init());
    if (!loader) return;
    curl_easy_setopt(loader.get(), CURLOPT_SHARE, share.get());
    curl_easy_setopt(loader.get(), CURLOPT_COOKIEFILE, options.cookie_file.c_str());
    curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, "RELOAD");
  }

  void save_cookies(CURL* easy) {
    if (options.cookie_file.empty()) return;
    curl_slist* raw = nullptr;
    // With the share attached this lists the whole jar, not just this transfer's cookies, so
    // rewriting the file drops no cookie of another request.
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
    curl::SlistPtr list(raw);
    std::string text = kCookieFileHeader;
    for (const curl_slist* l = list.get(); l != nullptr; l = l->next) {
      text += l->data;
      text += '\n';
    }
    if (!write_file_atomically(options.cookie_file, text)) {
      std::fprintf(stderr, "[http] cannot write the cookie store %s: %s\n", options.cookie_file.c_str(),
                   std::strerror(errno));
    }
  }

  // Builds a fresh handle for the transfer's current hop and hands it to the multi handle.
  bool start(Transfer& t) {
    // On a redirect the previous hop's handle is freed first, because its options still point at
    // the header list released next. follow() must already have taken it out of the multi handle.
    t.easy.reset(curl_easy_init());
    t.header_list.reset();
    t.response = HttpResponse{};
    t.too_large = false;
    t.error[0] = '\0';
    if (!t.easy) return false;
    for (const auto& [name, value] : t.request.headers) {
      // Message framing is libcurl's job, as it is the browser's for fetch.
      const std::string key = ascii_lower(name);
      if (key == "content-length" || key == "transfer-encoding") continue;
      // "Name;" is libcurl's way of sending a header with an empty value.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      if (!curl::append(t.header_list, line.c_str())) return false;
    }
    if (!curl::append(t.header_list, "Expect:")) return false;  // no 100-continue round trip

    CURL* e = t.easy.get();
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, t.url.normalized.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // hops are followed here, scope-checked
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // Stops a response whose announced length is already too large; on_body() catches the ones
    // that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
    curl_easy_setopt(e, CURLOPT_SHARE, share.get());
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, jar shared
    if (!options.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list.get());

    const std::string& method = t.request.method;
    if (t.request.body) {
      // The size has to be set before the copy: libcurl copies that many bytes, and would
      // otherwise stop at the first NUL in the body. Setting post fields also selects POST, so
      // another method has to be named afterwards.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body->size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t.request.body->data());
      if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      // Naming HEAD as a custom request would leave libcurl waiting for a body that never comes.
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
      // These methods are sent with an explicit empty body, so the server sees a length of zero.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, "");
      if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // libcurl sends a request again on a new connection when a kept-alive one turns out dead
    // without an answer, but the server may have read and applied it already. Nothing promises
    // that the server honours an idempotency key or an idempotent method, so every write gets a
    // connection of its own, closed after its answer; reads keep sharing kept-alive ones.
    if (!is_read(t.request)) {
      curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    return curl_multi_add_handle(multi.get(), e) == CURLM_OK;
  }

  // The common end of a request that entered `running`. Taking the entry out first means the
  // callback fires once, and a late cancel for a finished or unknown id does nothing. `id` may
  // refer to the transfer's own string, so it must not be read after the reset.
  void finish(const std::string& id, Result<HttpResponse> result) {
    auto node = running.extract(id);
    if (node.empty()) return;
    std::unique_ptr<Transfer> t = std::move(node.mapped());
    // A handle has to leave the multi handle before it is freed.
    if (t->easy) curl_multi_remove_handle(multi.get(), t->easy.get());
    Done done = std::move(t->done);
    t.reset();
    done(std::move(result));
  }

  void begin(std::unique_ptr<Transfer> t) {
    const std::string id = t->id;
    // The newcomer fails and the request already running under this id is left alone.
    if (running.contains(id)) {
      t->done(fail("request id already in use: " + id));
      return;
    }
    Transfer& ref = *t;
    // Stored before it is started, because finish() looks the transfer up here if the start fails.
    running.emplace(id, std::move(t));
    if (!start(ref)) finish(id, fail("network error: could not start the request"));
  }

  // The hop's answer is a redirect to follow: rewrite the request the way fetch does.
  void follow(Transfer& t, const char* location) {
    // A copy, since finish() destroys `t`.
    const std::string id = t.id;
    // With a maximum of 5, five redirects are followed and the sixth fails.
    if (t.redirects >= options.max_redirects) {
      finish(id, fail("too many redirects (more than " + std::to_string(options.max_redirects) + ")"));
      return;
    }
    // `location` belongs to the current easy handle, so it is used before start() frees that
    // handle.
    auto next = scope.check(location);
    if (!next.ok()) {
      finish(id, fail(next.error()));
      return;
    }
    const long status = t.response.status;
    std::string& method = t.request.method;
    // A POST answered with 302, or a PUT with 303, becomes a GET without body or content headers.
    // A PUT answered with 301, or any method with 307 or 308, is repeated unchanged.
    if (((status == 301 || status == 302) && method == "POST") || (status == 303 && method != "GET" && method != "HEAD")) {
      method = "GET";
      t.request.body.reset();
      std::erase_if(t.request.headers, [](const auto& h) {
        const std::string n = ascii_lower(h.first);
        return n == "content-type" || n == "content-length" || n == "content-encoding" ||
               n == "content-language" || n == "content-location";
      });
    }
    if (!same_origin(t.url, next.value())) {
      // Credentials meant for one origin are not passed on to another.
      std::erase_if(t.request.headers, [](const auto& h) { return ascii_lower(h.first) == "authorization"; });
    }
    curl_multi_remove_handle(multi.get(), t.easy.get());
    t.url = std::move(next.value());
    t.request.url = t.url.normalized;
    ++t.redirects;
    if (!start(t)) finish(id, fail("network error: could not start the request"));
  }

  void complete(CURL* easy, CURLcode rc) {
    Transfer* t = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    if (t == nullptr) return;
    // Done before the result is looked at, so cookies set by a redirect or by a transfer that
    // later failed are kept too. It needs the finished handle, which follow() and finish() free.
    if (t->cookies_set) {
      save_cookies(easy);
      t->cookies_set = false;
    }
    if (rc == CURLE_OK) {
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t->response.status);
      char* location = nullptr;
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      // A redirect status without a Location header has no target and is delivered as a normal
      // response.
      if (is_redirect(t->response.status) && location != nullptr) {
        follow(*t, location);
        return;
      }
      HttpResponse response = std::move(t->response);
      finish(t->id, std::move(response));
    } else if (t->too_large || rc == CURLE_FILESIZE_EXCEEDED) {
      finish(t->id, fail(body_too_large_text(t->limit)));
    } else {
      // The buffer holds the more specific text but may be empty; the general text for the code
      // then stands in.
      std::string detail = t->error[0] != '\0' ? std::string(t->error) : std::string(curl_easy_strerror(rc));
      finish(t->id, fail("network error: " + detail));
    }
  }

  void run() {
    for (;;) {
      std::vector<Command> batch;
      bool stop = false;
      {
        std::lock_guard lock(mu);
        // Taking the queue under the lock and working on it afterwards lets a callback call
        // fetch() or cancel() without deadlock. Order is kept, so a cancel posted after its fetch
        // finds the request even in the same batch.
        batch.swap(commands);
        stop = stopping;
      }
      for (auto& command : batch) {
        if (command.add) {
          begin(std::move(command.add));
        } else {
          finish(command.id, fail(std::string(kCancelledText)));
        }
      }
      // Checked after the batch, so requests queued just before the stop are in `running` and get
      // their cancelled answer below.
      if (stop) break;

      int active = 0;
      curl_multi_perform(multi.get(), &active);
      // Results are copied out first, because a message does not survive the removal of its
      // handle, which complete() causes.
      std::vector<std::pair<CURL*, CURLcode>> done;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE) done.emplace_back(msg->easy_handle, msg->data.result);
      }
      for (auto [easy, rc] : done) complete(easy, rc);
      if (!done.empty()) continue;  // redirects may have added handles: drive them at once
      // Returns early on socket activity or a wake-up; otherwise it waits at most a second.
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    while (!running.empty()) finish(running.begin()->first, fail(std::string(kCancelledText)));
  }
};

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HttpClient::~HttpClient() = default;

// A refused request gets its callback at once, on the calling thread and before fetch() returns;
// an accepted one gets it later on the client thread.
void HttpClient::fetch(std::string id, HttpRequest request, Done done) {
  if (auto valid = validate(request); !valid.ok()) {
    done(fail(valid.error()));
    return;
  }
  auto url = impl_->scope.check(request.url);
  if (!url.ok()) {
    done(fail(url.error()));
    return;
  }
  auto t = std::make_unique<Transfer>();
  t->id = std::move(id);
  t->request = std::move(request);
  t->url = std::move(url.value());
  t->done = std::move(done);
  t->limit = impl_->options.max_body_bytes;
  impl_->post(Impl::Command{std::move(t), {}});
}

// Returns before the request has ended; its callback then receives the cancelled text, unless it
// finished first.
void HttpClient::cancel(std::string id) { impl_->post(Impl::Command{nullptr, std::move(id)}); }

}  // namespace kelvora::facilities
