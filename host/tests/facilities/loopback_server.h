/*
 * Runs a cpp-httplib server on its own thread for as long as the object lives, on a port chosen by
 * the system. The constructor adds the routes, binds, starts the thread and returns once the
 * accept loop runs, so a test can send requests at once. Test and handler threads share the
 * counters and the release flag under one mutex, and one condition variable signals both that a
 * slow request has arrived and that it may finish.
 */
#pragma once

// A real HTTP server on 127.0.0.1 for the facility tests (cpp-httplib), with the few routes
// they need. Handlers record what reached them.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kelvora::test {

class LoopbackServer {
 public:
  LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>()) {}
  // Takes ownership of the server, which lets a test pass a TLS one and get the same routes.
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    add_routes();
    // Bound before the thread starts, so the port is known to url() and to the handlers from the
    // beginning and never changes afterwards.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is only heard once the accept loop runs.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // Must come first: a handler still waiting in /slow would keep the server's thread from
    // finishing, and join() would not return.
    release_slow();
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Only /secret is counted; any other path gives 0 however often it was requested.
  int hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return path == "/secret" ? secret_hits_ : 0;
  }

  // Blocks until a request to /slow is being held by the server.
  void wait_for_slow_request() {
    std::unique_lock lock(mu_);
    // The count never goes down, so once one slow request has arrived, later calls return at once.
    cv_.wait(lock, [&] { return slow_waiting_ > 0; });
  }
  void release_slow() {
    std::lock_guard lock(mu_);
    // Stays set: from here on /slow answers without waiting.
    slow_released_ = true;
    cv_.notify_all();
  }

 private:
  void add_routes() {
    auto& s = *server_;
    s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Trace", "a");
      res.set_content(R"({"ok":true,"items":[1,2]})", "application/json");
    });
    // Shared by four methods. A header that was not sent shows as an empty field, and the order is
    // fixed because tests compare the text as a whole.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string auth = req.get_header_value("Authorization");
      std::string out = "method=" + req.method + "\nbody=" + req.body + "\nauth=" + auth +
                        "\ncontent-type=" + req.get_header_value("Content-Type") +
                        "\ncookie=" + req.get_header_value("Cookie");
      res.set_content(out, "text/plain");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"message":"Article introuvable"})", "application/json");
    });
    s.Get("/status/500", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("database down", "text/plain");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      ++slow_waiting_;
      cv_.notify_all();
      // Waiting gives up the mutex, so the test can see the new count and other handlers can use
      // the shared state.
      cv_.wait(lock, [&] { return slow_released_; });
      res.set_content("late", "text/plain");
    });
    s.Get("/login", [](const httplib::Request&, httplib::Response& res) {
      // Max-Age gives the cookie a lifetime beyond the session, so it can be kept on disk.
      res.set_header("Set-Cookie", "session=abc123; Max-Age=3600; Path=/");
      res.set_content("welcome", "text/plain");
    });
    s.Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
    });
    s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The full body is set at once, so its length is announced in Content-Length.
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t total = std::stoul(req.matches[1]);
      // No length is announced. The server calls this again with the number of bytes already sent:
      // a total of 1300 would go out as 512, 512 and 276, and the next call ends the body.
      res.set_chunked_content_provider("application/octet-stream", [total](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        std::string piece(std::min<std::size_t>(512, total - offset), 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    s.Post("/redirect/302", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 302); });
    s.Post("/redirect/307", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 307); });
    s.Get("/redirect/secret", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/secret", 302); });
    s.Get("/redirect/other-origin", [this](const httplib::Request&, httplib::Response& res) {
      // Same server and port under another host name, which makes it a different origin.
      res.set_redirect("http://localhost:" + std::to_string(port_) + "/echo", 302);
    });
    s.Get("/redirect/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/redirect/loop", 302); });
    s.Get("/secret", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      ++secret_hits_;
      res.set_content("secret", "text/plain");
    });
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Requests that have reached /slow so far, including finished ones.
  int slow_waiting_ = 0;
  bool slow_released_ = false;
  int secret_hits_ = 0;
};

}  // namespace kelvora::test
