/*
 * Drives the HTTP client against real servers on the loopback address and checks its answers,
 * failures, cancelling, redirects, size limit, connection reuse, cookies and certificate check.
 * start() turns the client's callback into a future held by a Call, whose get() waits with a
 * bound, so a test can keep one request open while it sends or cancels another. The fixture gives
 * each test a plain server and client; tests that need other options or another kind of server
 * build their own. Servers are declared before the clients that use them, so each client is
 * destroyed first.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/app_identity.h"
#include "facilities/http_client.h"
#include "dying_keepalive_server.h"
#include "loopback_server.h"

namespace {

namespace fs = std::filesystem;
using kelvora::Result;
using kelvora::facilities::body_too_large_text;
using kelvora::facilities::HttpClient;
using kelvora::facilities::HttpOptions;
using kelvora::facilities::HttpRequest;
using kelvora::facilities::HttpResponse;
using kelvora::test::LoopbackServer;

// Upper bound for an answer that should come; only reached when something is broken.
constexpr auto kNoAnswer = std::chrono::seconds(60);

// Good for one answer: the future is empty after a successful get(), so get() is called once per
// request.
struct Call {
  std::future<Result<HttpResponse>> answer;

  Result<HttpResponse> get() {
    // A callback that never runs becomes a test failure here, where a plain get() would hang the
    // whole run.
    if (answer.wait_for(kNoAnswer) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return kelvora::fail("no answer");
    }
    return answer.get();
  }
};

Call start(HttpClient& client, const std::string& id, HttpRequest request) {
  // The callback can run after start() has returned, so it shares ownership of the promise. A
  // promise cannot be copied, and the shared pointer makes the callback copyable. Answering twice
  // would throw, since a promise takes one value.
  auto promise = std::make_shared<std::promise<Result<HttpResponse>>>();
  Call call{promise->get_future()};
  client.fetch(id, std::move(request), [promise](Result<HttpResponse> r) { promise->set_value(std::move(r)); });
  return call;
}

// nullopt means no body at all, which is distinct from an empty string.
HttpRequest get(const std::string& url) { return HttpRequest{"GET", url, {}, std::nullopt}; }

// Uses the program's own allow-list, so the loopback addresses in these tests have to match it.
HttpOptions open_options() { return HttpOptions{.allow_list = {kelvora::kHttpAllowList.begin(), kelvora::kHttpAllowList.end()}}; }

// Only clears and names the folder; it does not create it. The cookie test uses this to see that
// the client makes the missing folders.
fs::path fresh_folder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("kelvora-http-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

// A file that cannot be opened gives an empty string, so a search in it finds nothing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A loopback port that nothing listens on: bound, then released.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which asks the system to choose a free one; getsockname() then tells
  // which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Goes in as the size of the buffer and comes back as the size used.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The server must stay above the client: members are destroyed in reverse, so the client is shut
  // down while its server still exists.
  LoopbackServer server;
  HttpClient client{open_options()};
};

TEST_F(HttpClientTest, AnswersWithStatusHeadersAndBody) {
  auto r = start(client, "a", get(server.url("/json"))).get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().status, 200);
  EXPECT_EQ(r.value().status_text, "OK");
  EXPECT_EQ(r.value().headers.at("content-type"), "application/json");
  EXPECT_EQ(r.value().headers.at("x-trace"), "a");  // names in lower case
  // Compared as parsed JSON, so spacing and key order do not matter.
  EXPECT_EQ(nlohmann::json::parse(r.value().body), (nlohmann::json{{"ok", true}, {"items", {1, 2}}}));
}

TEST_F(HttpClientTest, ErrorStatusesComeBackAsAnswersWithTheirBodies) {
  auto not_found = start(client, "a", get(server.url("/status/404"))).get();
  auto broken = start(client, "b", get(server.url("/status/500"))).get();
  // ok() says that an answer arrived, not that it was a good one; a 404 or 500 is judged by its
  // status.
  ASSERT_TRUE(not_found.ok()) << not_found.error();
  ASSERT_TRUE(broken.ok()) << broken.error();
  EXPECT_EQ(not_found.value().status, 404);
  EXPECT_EQ(not_found.value().status_text, "Not Found");
  EXPECT_EQ(not_found.value().body, R"({"message":"Article introuvable"})");
  EXPECT_EQ(broken.value().status, 500);
  EXPECT_EQ(broken.value().body, "database down");
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBody) {
  // A stale Content-Length from the page must not break the framing libcurl sets up.
  HttpRequest post{"POST", server.url("/echo"),
                   {{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}, {"Content-Length", "999"}},
                   R"({"code":"QXV:1:i:42"})"};
  // The body is 21 bytes long. If the 999 went out, the server would wait for 978 more that never
  // come.
  auto r = start(client, "a", post).get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().body,
            "method=POST\nbody={\"code\":\"QXV:1:i:42\"}\nauth=Bearer tok\ncontent-type=application/json\ncookie=");
  auto del = start(client, "b", HttpRequest{"DELETE", server.url("/echo"), {}, std::nullopt}).get();
  ASSERT_TRUE(del.ok()) << del.error();
  // Only the start is compared: what counts is that the method arrives and that no body does.
  EXPECT_TRUE(del.value().body.starts_with("method=DELETE\nbody=\n")) << del.value().body;
}

TEST_F(HttpClientTest, RefusesHeadersThatWouldBreakTheRequestWithoutEchoingTheValue) {
  HttpRequest bad = get(server.url("/echo"));
  // The line break would end the header early and make the rest a second header of the request.
  bad.headers = {{"Authorization", "Bearer secret-token\r\nX-Injected: 1"}};
  auto r = start(client, "a", bad).get();
  ASSERT_FALSE(r.ok());
  // The full text is compared, so the message names the header and nothing of the token can be in
  // it.
  EXPECT_EQ(r.error(), "invalid value for header \"Authorization\"");
}

TEST_F(HttpClientTest, NoAnswerAtAllIsAFailure) {
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(closed_port()) + "/renters",  // refused
      "http://kelvora-no-such-host.invalid/renters",                     // name not found
  };
  for (const auto& url : urls) {
    auto r = start(client, "a", get(url)).get();
    ASSERT_FALSE(r.ok()) << url;
    // Only the prefix is fixed; the words after it depend on the kind of failure, here one at the
    // connection and one at the name lookup.
    EXPECT_TRUE(r.error().starts_with("network error: ")) << r.error();
  }
}

TEST_F(HttpClientTest, CancelEndsARunningRequestAtOnceWhileOthersGoOn) {
  auto slow = start(client, "slow-1", get(server.url("/slow")));
  // Without this the cancel could come before the request has reached the server, and a running
  // transfer would not be tested.
  server.wait_for_slow_request();
  // Another request is not held up by the pending one.
  auto quick = start(client, "quick", get(server.url("/json"))).get();
  ASSERT_TRUE(quick.ok()) << quick.error();
  client.cancel("slow-1");
  auto r = slow.get();  // the server still holds the request: only the cancel can end it
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cancelled");
  client.cancel("slow-1");  // a second cancel, or one for an unknown id, is harmless
  client.cancel("never-sent");
}

TEST_F(HttpClientTest, ShuttingDownAnswersRunningRequestsAsCancelled) {
  auto client2 = std::make_unique<HttpClient>(open_options());
  auto slow = start(*client2, "slow", get(server.url("/slow")));
  server.wait_for_slow_request();
  // Destroys the client while the server still holds the request; the server lets go only in its
  // own destructor, so the answer has to come from the shutdown.
  client2.reset();
  // The future outlives the client. Had the callback been dropped without a call, this would throw
  // a broken promise instead of giving an answer.
  auto r = slow.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cancelled");
}

TEST_F(HttpClientTest, UrlOutsideTheAllowListIsRefusedAndNothingIsSent) {
  // Starts from empty options and not open_options(), so the two patterns below are the entire
  // list.
  HttpOptions narrow;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // Only the redirect routes and /echo may be reached.
  const std::string p1 = base + "/redirect/**", p2 = base + "/echo";
  narrow.allow_list = {p1, p2};
  HttpClient scoped(narrow);

  auto direct = start(scoped, "a", get(server.url("/secret"))).get();
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error(), "URL not allowed by the HTTP allow-list: " + server.url("/secret"));
  // A redirect cannot lead outside the list either.
  auto hop = start(scoped, "b", get(server.url("/redirect/secret"))).get();
  ASSERT_FALSE(hop.ok());
  // The first address was allowed, and the message names the second: the list is checked again for
  // the target of a redirect.
  EXPECT_EQ(hop.error(), "URL not allowed by the HTTP allow-list: " + server.url("/secret"));
  // The server counts visits to this route, so zero shows that both refusals came before anything
  // was sent there.
  EXPECT_EQ(server.hits("/secret"), 0);
}

TEST_F(HttpClientTest, FollowsRedirectsTheWayFetchDoes) {
  HttpRequest post{"POST", "", {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}}, "{}"};
  post.url = server.url("/redirect/302");
  auto to_get = start(client, "a", post).get();
  ASSERT_TRUE(to_get.ok()) << to_get.error();
  EXPECT_EQ(to_get.value().status, 200);
  // After a 302 the POST becomes a GET, and the body goes together with its Content-Type.
  // Authorization stays, because the target has the same origin.
  EXPECT_EQ(to_get.value().body, "method=GET\nbody=\nauth=Bearer tok\ncontent-type=\ncookie=");

  post.url = server.url("/redirect/307");
  auto kept = start(client, "b", post).get();
  ASSERT_TRUE(kept.ok()) << kept.error();
  // A 307 repeats the request as it was, with method, body and both headers.
  EXPECT_EQ(kept.value().body, "method=POST\nbody={}\nauth=Bearer tok\ncontent-type=application/json\ncookie=");

  // The bearer token does not follow a redirect to another origin.
  HttpRequest with_token = get(server.url("/redirect/other-origin"));
  with_token.headers = {{"Authorization", "Bearer tok"}};
  auto moved = start(client, "c", with_token).get();
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(moved.value().body.starts_with("method=GET\nbody=\nauth=\n")) << moved.value().body;

  // This route redirects to itself, so only the client's own limit can end the chain.
  auto loop = start(client, "d", get(server.url("/redirect/loop"))).get();
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error(), "too many redirects (more than 10)");
}

TEST_F(HttpClientTest, BodiesOverTheLimitFail) {
  HttpOptions capped = open_options();
  // The four cases sit on both sides of this limit, once with the length known in advance and once
  // without.
  capped.max_body_bytes = 1024;
  HttpClient small(capped);
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"/bytes/1024", true},     // exactly the limit
      {"/bytes/1025", false},    // announced by Content-Length
      {"/chunked/1024", true},
      {"/chunked/4096", false},  // only noticed while reading
  };
  for (const auto& c : cases) {
    // The chunked route sends pieces of 512 bytes: 1024 is reached after two, while for 4096 the
    // third brings the total to 1536 and over the limit.
    auto r = start(small, c.path, get(server.url(c.path))).get();
    ASSERT_EQ(r.ok(), c.ok) << c.path << ": " << (r.ok() ? "answered" : r.error());
    if (r.ok()) {
      EXPECT_EQ(r.value().body.size(), 1024u) << c.path;
    } else {
      EXPECT_EQ(r.error(), body_too_large_text(1024)) << c.path;
    }
  }
}

// A write reaches the server once even when the kept-alive connection it would have used dies
// under it: an idempotency key or an idempotent method is no excuse to send it twice, since the
// server does not promise to honour either.
TEST(HttpKeepAlive, AWriteIsNeverSentTwice) {
  const std::vector<std::pair<std::string, std::string>> keyed{{"Idempotency-Key", "k-1"}};
  // The addresses are empty because each round starts a server on a new port. The text beside each
  // request is what the server's count is looked up by.
  const std::pair<HttpRequest, const char*> writes[] = {
      {{"POST", "", keyed, std::string("{}")}, "POST /w"},
      {{"POST", "", {}, std::string("{}")}, "POST /w"},
      {{"PUT", "", keyed, std::string("{}")}, "PUT /w"},
      {{"PATCH", "", keyed, std::string("{}")}, "PATCH /w"},
      {{"DELETE", "", keyed, std::nullopt}, "DELETE /w"},
  };
  for (const auto& [request, line] : writes) {
    // A new server and client for each kind of write, so no count or open connection carries over
    // from the round before.
    kelvora::test::DyingKeepAliveServer server;
    HttpClient client{open_options()};
    ASSERT_TRUE(start(client, "read", get(server.url("/a"))).get().ok());  // leaves a connection to reuse
    HttpRequest write = request;
    write.url = server.url("/w");
    auto r = start(client, "write", write).get();
    // Checked before the answer and without stopping, so a duplicate is reported even when the
    // write also failed.
    EXPECT_EQ(server.received(line), 1) << line;
    // Sending once is not enough: the write must succeed as well, although the connection left by
    // the read may be gone.
    ASSERT_TRUE(r.ok()) << line << ": " << r.error();
    EXPECT_EQ(r.value().status, 200) << line;
  }
}

// Reads share one kept-alive connection; a write's connection is its own and is not kept for them.
// Every request carries a key: it changes nothing either way.
TEST(HttpKeepAlive, ReadsReuseAConnectionAWriteLeavesNone) {
  kelvora::test::DyingKeepAliveServer server(100);  // lives through every request here
  HttpClient client{open_options()};
  // Each answer is awaited before the next request, so an idle connection is there to be reused.
  // The POST comes first to show that it leaves none behind.
  for (const char* method : {"POST", "GET", "HEAD", "OPTIONS", "GET"}) {
    auto r = start(client, method, HttpRequest{method, server.url("/a"), {{"Idempotency-Key", "k-1"}}, std::nullopt}).get();
    ASSERT_TRUE(r.ok()) << method << ": " << r.error();
  }
  // Five requests, two connections: one for the POST, and one opened by the first GET that HEAD,
  // OPTIONS and the last GET share.
  EXPECT_EQ(server.connections(), 2);
}

TEST(HttpCookies, KeptInTheStoreAcrossRuns) {
  LoopbackServer server;
  const fs::path folder = fresh_folder("cookies");
  const fs::path store = folder / "com.kelvora.kiosk" / ".cookies";
  HttpOptions options = open_options();
  options.cookie_file = store;
  {
    // Lives only in this block, so the first client is closed before the second one opens the same
    // store.
    HttpClient first(options);
    EXPECT_TRUE(fs::exists(store));  // created at start
    auto login = start(first, "a", get(server.url("/login"))).get();
    ASSERT_TRUE(login.ok()) << login.error();
    // Written as soon as the cookie arrived, not at shutdown.
    EXPECT_NE(read_file(store).find("session\tabc123"), std::string::npos) << read_file(store);
    // No permission bit for group or others may be set: 0600 passes, 0644 does not.
    EXPECT_EQ(fs::status(store).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  }
  // Shares nothing with the first client but the file, so the cookie sent below can only have come
  // from there.
  HttpClient second(options);
  auto whoami = start(second, "b", get(server.url("/whoami"))).get();
  ASSERT_TRUE(whoami.ok()) << whoami.error();
  EXPECT_EQ(whoami.value().body, "cookie=session=abc123");
  fs::remove_all(folder);
}

// A self-signed certificate for 127.0.0.1, made for the test.
struct SelfSigned {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  SelfSigned() {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid from now for an hour, so an expired date cannot be the reason for the refusal.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Points into the certificate, which still owns it, so it is edited in place and not freed
    // here.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers all the fields set above.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(HttpTls, UntrustedCertificateIsRefused) {
  SelfSigned tls;
  // The same routes, served over TLS. The certificate and key are declared first and so outlive
  // the server.
  LoopbackServer server(std::make_unique<httplib::SSLServer>(tls.cert, tls.key));
  HttpClient client(open_options());
  // Put together by hand, since the server's url() gives http addresses.
  auto r = start(client, "a", get("https://127.0.0.1:" + std::to_string(server.port()) + "/json")).get();
  ASSERT_FALSE(r.ok()) << "answered with status " << r.value().status;
  EXPECT_TRUE(r.error().starts_with("network error: ")) << r.error();
}

}  // namespace
