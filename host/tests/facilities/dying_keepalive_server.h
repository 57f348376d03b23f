#pragma once

// A loopback HTTP server whose kept-alive connections die under the next request: it answers the
// first request of every connection (or the first `answers_per_connection`) and keeps the
// connection open, then reads the next request on it, counts it, and closes without an answer.
// That is how a server that closed an idle connection at the moment the client reused it looks
// from the client's side. It counts every request line it reads ("POST /w"), so a test sees what
// reached it, repeats included, and every connection it accepts, so a test sees reuse.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvora::test {

class DyingKeepAliveServer {
 public:
  explicit DyingKeepAliveServer(int answers_per_connection = 1) : answers_per_connection_(answers_per_connection) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~DyingKeepAliveServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  DyingKeepAliveServer(const DyingKeepAliveServer&) = delete;
  DyingKeepAliveServer& operator=(const DyingKeepAliveServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  int received(const std::string& request_line) {
    std::lock_guard lock(mu_);
    return counts_[request_line];
  }
  int connections() const { return connections_; }

 private:
  struct Connection {
    int fd;
    std::string buffer;
    int answered = 0;
    bool head = false;  // the request taken last was a HEAD: answered without a body
  };

  void serve() {
    std::vector<Connection> conns;
    while (!stopping_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const auto& c : conns) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        conns.push_back({::accept(listener_, nullptr, nullptr), {}});
        ++connections_;
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        Connection& c = conns[i - 1];
        char chunk[4096];
        ssize_t n = ::read(c.fd, chunk, sizeof chunk);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          continue;
        }
        c.buffer.append(chunk, static_cast<size_t>(n));
        while (take_request(c)) {
          if (c.answered++ < answers_per_connection_) {
            const std::string answer =
                std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\n") + (c.head ? "" : "ok");
            (void)!::write(c.fd, answer.data(), answer.size());
          } else {
            ::close(c.fd);
            c.fd = -1;
            break;
          }
        }
      }
      std::erase_if(conns, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : conns) ::close(c.fd);
  }

  // Takes one whole request (head and body) off the connection's buffer, counting its line.
  bool take_request(Connection& c) {
    const size_t head_end = c.buffer.find("\r\n\r\n");
    if (head_end == std::string::npos) return false;
    size_t body_length = 0;
    const std::string head = c.buffer.substr(0, head_end);
    for (const char* name : {"Content-Length: ", "content-length: "}) {
      const size_t at = head.find(name);
      if (at != std::string::npos) body_length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    if (c.buffer.size() < head_end + 4 + body_length) return false;
    const std::string line = head.substr(0, head.find(" HTTP/"));
    c.head = line.starts_with("HEAD ");
    {
      std::lock_guard lock(mu_);
      ++counts_[line];
    }
    c.buffer.erase(0, head_end + 4 + body_length);
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  const int answers_per_connection_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, int> counts_;
};

}  // namespace kelvora::test
