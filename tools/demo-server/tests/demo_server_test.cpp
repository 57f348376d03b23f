// Tests of the demo inventory server: each test starts the real binary on a free port with a
// fresh database, reads its ready lines and talks HTTP to it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The same constant goes to the server's command line and into the client's bearer header, so the
// two sides stay in step when it changes.
constexpr const char* kToken = "demo-token-7f3a";
constexpr auto kReadyTimeout = 60s;  // generous: the machine may be busy

// Fixed identifiers of the seeded data set.
const std::string kItem101 = "10000000-0000-4000-8000-000000000101";
const std::string kItem105 = "10000000-0000-4000-8000-000000000105";
// The last digits repeat the numeric id used in answers: a scan of this unit's label is expected
// to report variant 401.
const std::string kUnit401 = "20000000-0000-4000-8000-000000000401";
const std::string kUnit404 = "20000000-0000-4000-8000-000000000404";
const std::string kRenter4 = "30000000-0000-4000-8000-000000000004";
// Names the same rental as the number 5002. The return routes are tested with both forms in the
// path.
const std::string kRental5002 = "40000000-0000-4000-8000-000000005002";

// Result of one exchange, detached from the HTTP library. A failed connection and an HTTP error
// stay distinguishable: the first has status 0 and a null body, the second its real status.
struct Reply {
    int status = 0;  // 0: no HTTP answer at all
    json body;
};

// The server binary as a child process.
class ServerProcess {
public:
    // Forks and executes the server with its standard output on a pipe, then blocks until the
    // ready lines have arrived. Port 0 lets the system pick free ports, so tests can run side by
    // side; the real numbers are known only from those lines. Once the constructor returns, both
    // ports can be used.
    ServerProcess(const fs::path& dir, bool reset) : dir_(dir) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        const std::string db = (dir / "demo.db").string();
        const std::string err = (dir / "server.err").string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            // Opened for appending because restart() starts a second server in the same directory;
            // the file then holds the output of both runs for TearDown() to print.
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(e, STDERR_FILENO);
            close(out[0]);
            std::vector<std::string> args = {DEMO_SERVER_BIN, "--port", "0",  "--db", db, "--token",
                                             kToken,          "--admin-port", "0"};
            if (reset) args.push_back("--reset");
            // argv points into the strings of args, so args must not change from here on. execv()
            // also needs the closing null pointer to find the end of the list.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(DEMO_SERVER_BIN, argv.data());
            // Reached only when execv() failed. _exit() skips the exit handlers and stream buffers
            // that the child copied from the test process, which would otherwise run or be flushed
            // twice.
            _exit(127);
        }
        // The parent gives up its copy of the write end. While it held one, a server that died
        // early would not cause an end-of-file on the pipe, and read_ready_lines() would wait out
        // the full timeout.
        close(out[1]);
        stdout_fd_ = out[0];
        read_ready_lines();
    }

    ~ServerProcess() {
        // stop() sets pid_ to -1, so a server that a test has already stopped is not signalled
        // again. The check matters: kill() with -1 addresses every process the user may signal.
        if (pid_ > 0) stop();
        if (stdout_fd_ >= 0) close(stdout_fd_);
    }

    // Stops the server by its PID; returns its exit status.
    int stop() {
        // Asks politely first, then polls 300 times at 100 ms, about 30 seconds, before using
        // SIGKILL. A normal exit gives the exit code; death by a signal or a forced kill gives -1,
        // so a test that expects 0 also checks that SIGTERM is handled in time.
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(100ms);
        }
        kill(pid_, SIGKILL);
        // Waits without a limit, since SIGKILL cannot be ignored; this also reaps the child so
        // that no zombie remains.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }

    int port = 0;
    int admin_port = 0;
    std::vector<std::string> ready_lines;

private:
    // Collects output line by line until the "listening" line, then returns. The admin line has to
    // come before it: a later one would not be read, and admin_port would stay 0.
    void read_ready_lines() {
        std::string buffer;
        auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{stdout_fd_, POLLIN, 0};
            // The short poll keeps the loop coming back to the deadline check even when the server
            // prints nothing.
            if (poll(&p, 1, 200) <= 0) continue;
            char chunk[256];
            ssize_t n = read(stdout_fd_, chunk, sizeof chunk);
            // End-of-file means the server has exited, so the error is raised at once instead of
            // after the timeout.
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            size_t nl;
            // A read can end in the middle of a line or bring several. Complete lines are taken
            // off the front, and a rest such as "listen" stays in the buffer until the next chunk
            // completes it.
            while ((nl = buffer.find('\n')) != std::string::npos) {
                ready_lines.push_back(buffer.substr(0, nl));
                buffer.erase(0, nl + 1);
                std::smatch m;
                // The match results keep iterators into the string they were made from, so the
                // match runs on the stored line and not on a temporary.
                const std::string& line = ready_lines.back();
                if (std::regex_match(line, m, std::regex("admin on 127\\.0\\.0\\.1:(\\d+)")))
                    admin_port = std::stoi(m[1]);
                if (std::regex_match(line, m, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) {
                    port = std::stoi(m[1]);
                    return;
                }
            }
        }
        throw std::runtime_error("the server printed no ready line; see " + (dir_ / "server.err").string());
    }

    fs::path dir_;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
};

// Parsing is told not to throw: a body that is not JSON becomes a discarded value. The status is
// kept either way, so a test can still report it.
Reply to_reply(const httplib::Result& r) {
    if (!r) return {};
    return {r->status, json::parse(r->body, nullptr, false)};
}

// Sends one request on a fresh connection and returns every byte the server sent back
// before closing it.
std::string raw_exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        throw std::runtime_error("connect failed");
    }
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test program. One call may take just part of the data, hence
        // the loop.
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A failed send is not an error here. The server may cut the connection on purpose, and
        // what the caller wants to know is which bytes came back.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string received;
    // Reading normally ends when the server closes the connection. The deadline covers a
    // connection left open, in which case the bytes received so far are returned.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;  // closed (or reset)
        received.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return received;
}

// Gives each test its own directory, database and server process, so tests do not see each other's
// writes and may count on the seeded ids and totals. The helpers get() and post() talk to the
// public port with the token; the admin_ helpers talk to the admin port without one.
class DemoServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs apart. The directory is cleared
        // first because an aborted run may have left one with the same name.
        dir_ = fs::temp_directory_path() /
               ("kelvora-demo-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        start(false);
    }

    void TearDown() override {
        // The server has to be gone before the rest: then its error output is complete, and
        // nothing writes to the database while the directory is removed.
        server_.reset();
        if (HasFailure()) {
            std::ifstream err(dir_ / "server.err");
            std::cerr << "---- server stderr ----\n" << err.rdbuf() << "\n";
        }
        fs::remove_all(dir_);
    }

    // Assigning to server_ destroys the previous process only after the new one is up. With a
    // server still running, both would have the same database open, which is why restart() stops
    // the old one first.
    void start(bool reset) { server_ = std::make_unique<ServerProcess>(dir_, reset); }
    // Returns the exit status of the stopped server, not of the new one. The directory stays, so
    // the new process finds the old database unless reset is true.
    int restart(bool reset) {
        int code = server_->stop();
        start(reset);
        return code;
    }

    // Each helper call builds its own client and thus its own connection, so a dropped connection
    // in one request cannot disturb the next. The read timeout is well above the delays the tests
    // configure.
    httplib::Client client(int port, bool with_token = true) {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(30);
        c.set_read_timeout(60);
        if (with_token) c.set_bearer_token_auth(kToken);
        return c;
    }

    Reply get(const std::string& path) {
        auto c = client(server_->port);
        return to_reply(c.Get(path.c_str()));
    }

    Reply post(const std::string& path, const json& body, const std::string& key = "") {
        auto c = client(server_->port);
        // An empty key means that no header is sent at all, which is a different request from one
        // with an empty header.
        httplib::Headers h;
        if (!key.empty()) h.emplace("Idempotency-Key", key);
        return to_reply(c.Post(path.c_str(), h, body.dump(), "application/json"));
    }

    // Sends the text byte for byte. Tests use it for broken JSON and for a chosen key order, both
    // of which post() would lose by serialising a json value.
    Reply post_text(const std::string& path, const std::string& body) {
        auto c = client(server_->port);
        return to_reply(c.Post(path.c_str(), body, "application/json"));
    }

    Reply admin_get(const std::string& path) {
        auto c = client(server_->admin_port, false);
        return to_reply(c.Get(path.c_str()));
    }

    Reply admin_post(const std::string& path, const json& body) {
        auto c = client(server_->admin_port, false);
        return to_reply(c.Post(path.c_str(), body.dump(), "application/json"));
    }

    Reply admin_delete(const std::string& path) {
        auto c = client(server_->admin_port, false);
        return to_reply(c.Delete(path.c_str()));
    }

    // Sends a POST on a raw socket and returns whatever came back before the connection closed.
    std::string raw_post(const std::string& path, const json& body, const std::string& key = "") {
        std::string text = body.dump();
        // Written by hand so that the test sees the bare connection without the HTTP library in
        // between. "Connection: close" makes the server hang up after a normal answer, which is
        // what ends raw_exchange(). The Content-Length counts bytes, so accented text is measured
        // correctly.
        std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                          std::string(kToken) + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(text.size()) + "\r\nConnection: close\r\n";
        if (!key.empty()) req += "Idempotency-Key: " + key + "\r\n";
        return raw_exchange(server_->port, req + "\r\n" + text);
    }

    // Reads the state through the admin port, so checking it adds no entry to the request log.
    // After a failed request the result is null, and the comparison in the test fails instead of
    // the program.
    json movements() { return admin_get("/state/movements").body["data"]; }

    // Fetches the list anew on each call, so the result is a snapshot. An unknown id gives null,
    // on which further indexing yields null again.
    json movement(int64_t id) {
        for (const auto& m : movements())
            if (m["id"] == id) return m;
        return nullptr;
    }

    json item(int id) { return get("/items/" + std::to_string(id)).body["data"]; }

    fs::path dir_;
    std::unique_ptr<ServerProcess> server_;
};

// In nested braces, a list made up of pairs that start with a string becomes a JSON object and
// other lists become arrays. Lines therefore need one more brace level than they seem to: the
// outer one is the array, the next one a line.
json rental(int renter, json lines, const char* status = "ongoing") {
    return {{"kind", "rental"}, {"renter_id", renter}, {"status", status}, {"lines", std::move(lines)}};
}

// ---- start-up and access -------------------------------------------------------------------------

TEST_F(DemoServer, PrintsAdminLineThenReadyLineAndStopsCleanly) {
    // Reading stops at the "listening" line, so a count of two proves that nothing else was
    // printed before it. The check is an ASSERT because the next lines index into the vector.
    ASSERT_EQ(server_->ready_lines.size(), 2u);
    EXPECT_EQ(server_->ready_lines[0], "admin on 127.0.0.1:" + std::to_string(server_->admin_port));
    EXPECT_EQ(server_->ready_lines[1], "listening on 127.0.0.1:" + std::to_string(server_->port));
    EXPECT_NE(server_->port, server_->admin_port);
    // Stopping here instead of in TearDown() makes the exit status visible to the test; the
    // destructor then finds nothing left to stop.
    EXPECT_EQ(server_->stop(), 0);
}

TEST_F(DemoServer, RejectsRequestsWithoutTheExactToken) {
    struct Case {
        const char* name;
        std::optional<std::string> authorization;
    };
    const std::string token = kToken;
    // The prefix and suffix cases catch a comparison that looks only at the common length of the
    // two tokens.
    for (const auto& c : std::vector<Case>{{"no header", std::nullopt},
                                           {"empty bearer", "Bearer "},
                                           {"wrong token", "Bearer nope"},
                                           {"prefix of the token", "Bearer " + token.substr(0, token.size() - 1)},
                                           {"token with a suffix", "Bearer " + token + "x"},
                                           {"other scheme", "Basic " + token}}) {
        SCOPED_TRACE(c.name);
        auto cli = client(server_->port, false);
        httplib::Headers h;
        // Without a value the header is left out entirely, unlike the empty bearer case, which
        // sends a header with nothing after the scheme.
        if (c.authorization) h.emplace("Authorization", *c.authorization);
        Reply r = to_reply(cli.Get("/renters", h));
        EXPECT_EQ(r.status, 401);
        EXPECT_TRUE(r.body["message"].is_string());
        // Writes are refused too, and change nothing.
        Reply w = to_reply(cli.Post("/renters", h, R"({"name":"Intrus"})", "application/json"));
        EXPECT_EQ(w.status, 401);
    }
    // Six cases each tried to create a renter; had those writes got through, the total would be 12
    // instead of the seeded 6.
    EXPECT_EQ(get("/renters").body["total"], 6);
    // The admin API lives only on its own port.
    EXPECT_EQ(get("/log").status, 404);
    EXPECT_EQ(get("/state/movements").status, 404);
}

TEST_F(DemoServer, KeepsDataAndIdempotencyKeysAcrossRestartsUntilReset) {
    // The first server stores the answer under the key, the second has to find it in the database.
    // Seven renters after the repeat means the seeded six plus one; a second application would
    // give eight.
    Reply first = post("/renters", {{"name", "Nadia"}}, "restart-key");
    ASSERT_EQ(first.status, 201);
    EXPECT_EQ(restart(false), 0);
    Reply again = post("/renters", {{"name", "Nadia"}}, "restart-key");
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(get("/renters").body["total"], 7);

    // A reset has to remove the remembered keys along with the data. Otherwise the same request
    // would get the old answer back and the total would stay at 6.
    restart(true);
    EXPECT_EQ(get("/renters").body["total"], 6);
    Reply after_reset = post("/renters", {{"name", "Nadia"}}, "restart-key");
    EXPECT_EQ(after_reset.status, 201);
    EXPECT_EQ(after_reset.body["data"]["id"], first.body["data"]["id"]);  // applied afresh: ids restart too
    EXPECT_EQ(get("/renters").body["total"], 7);
}

// ---- reads ---------------------------------------------------------------------------------------

TEST_F(DemoServer, RenterSearchFoldsAccentsAndCaseOverNameAndPhone) {
    struct Case {
        const char* search;
        std::vector<std::string> names;
    };
    // Covers accents, case and surplus blanks in names, and phone numbers typed in part or without
    // separators. The names are compared as a list, so their order counts too.
    for (const auto& c : std::vector<Case>{{"zoe", {"Zoé Müller-Lefèvre"}},
                                           {"MULLER-lefevre", {"Zoé Müller-Lefèvre"}},
                                           {"  jérôme   dubois ", {"Jérôme Dubois"}},
                                           {"JEROME", {"Jérôme Dubois"}},
                                           {"555 12 34", {"Zoé Müller-Lefèvre"}},
                                           {"0791234567", {"Jérôme Dubois"}},
                                           {"equipe", {"Equipe Cuisine", "Equipe Scene"}},
                                           {"personne", {}}}) {
        SCOPED_TRACE(c.search);
        // Blanks and accented bytes are not allowed raw in a URL, so the search text is
        // percent-encoded first.
        Reply r = get("/renters?search=" + httplib::detail::encode_query_param(c.search));
        ASSERT_EQ(r.status, 200);
        std::vector<std::string> names;
        for (const auto& renter : r.body["data"]) names.push_back(renter["name"]);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(r.body["total"], c.names.size());
    }
    // Six renters at two per page make three pages; the total still counts the full list and not
    // the page.
    Reply page = get("/renters?per_page=2");
    EXPECT_EQ(page.body["data"].size(), 2u);
    EXPECT_EQ(page.body["per_page"], 2);
    EXPECT_EQ(page.body["total"], 6);
    EXPECT_EQ(page.body["last_page"], 3);
}

TEST_F(DemoServer, ItemRoutesAnswerTheRecordOrNotFound) {
    Reply types = get("/item-types?per_page=100");
    ASSERT_EQ(types.status, 200);
    // Compares the whole object, so an additional or missing field fails as well. The parentheses
    // keep the commas inside the braces from being taken as macro argument separators.
    EXPECT_EQ(types.body["data"][0], (json{{"id", 1}, {"uuid", "50000000-0000-4000-8000-000000000001"}, {"name", "Logistique"}}));

    Reply caisse = get("/items/101");
    ASSERT_EQ(caisse.status, 200);
    EXPECT_EQ(caisse.body["data"]["name"], "Caisse magasin");
    EXPECT_EQ(caisse.body["data"]["code"], "ITM-MAG-001");
    EXPECT_EQ(caisse.body["data"]["available_quantity"], 3);
    EXPECT_EQ(caisse.body["data"]["is_consumable"], false);

    // An id that is not a number, or is negative, counts as a record that does not exist: the
    // answer is 404 and not a validation error.
    for (const char* path : {"/items/9999", "/items/abc", "/items/-1"}) {
        SCOPED_TRACE(path);
        Reply r = get(path);
        EXPECT_EQ(r.status, 404);
        EXPECT_TRUE(r.body["message"].is_string());
    }
}

TEST_F(DemoServer, SearchListsItemsAndNamedUnits) {
    Reply all = get("/kiosk/search?q=*&limit=100");
    ASSERT_EQ(all.status, 200);
    int items = 0, units = 0;
    // The conditional yields one of the two counters itself, and the increment applies to that
    // one. Anything that is not an item is counted as a unit.
    for (const auto& r : all.body["results"]) (r["type"] == "item" ? items : units)++;
    // Seven and five make twelve results, far below the limit of 100, so the counts describe the
    // complete seeded stock.
    EXPECT_EQ(items, 7);
    EXPECT_EQ(units, 5);
    EXPECT_EQ(get("/kiosk/search?q=*&limit=3").body["results"].size(), 3u);

    // A serial number finds only its unit, named after its item.
    Reply serial = get("/kiosk/search?q=dp-24-0004&limit=10");
    // The query is in lower case while the stored serial number is in capitals. A single result
    // also shows that the item and its other units are not listed along with the match.
    ASSERT_EQ(serial.body["results"].size(), 1u);
    const json& unit = serial.body["results"][0];
    EXPECT_EQ(unit["type"], "variant");
    EXPECT_EQ(unit["id"], 404);
    EXPECT_EQ(unit["item_id"], 104);
    EXPECT_EQ(unit["uuid"], kUnit404);
    EXPECT_EQ(unit["name"], "Radio Motorola DP1400 — DP-24-0004");
    EXPECT_EQ(unit["code"], "RAD-004");
    EXPECT_EQ(unit["serial_number"], "DP-24-0004");
    EXPECT_EQ(unit["is_available"], true);
    EXPECT_EQ(unit["available_quantity"], 1);

    Reply gaffer = get("/kiosk/search?q=GAFFER&limit=10");
    ASSERT_EQ(gaffer.body["results"].size(), 1u);
    EXPECT_EQ(gaffer.body["results"][0]["id"], 103);
    EXPECT_EQ(gaffer.body["results"][0]["is_consumable"], true);
}

TEST_F(DemoServer, ScanResolvesEveryKindOfCode) {
    // The four numbers are the ids expected in the answer; an empty optional means that the field
    // must be null.
    struct Case {
        std::string code;
        bool found;
        std::string type;
        std::optional<int> item, variant, movement, renter;
    };
    std::string upper401 = kUnit401;
    // Capitals in the uuid check that label matching ignores case there too, not just in the
    // prefix.
    for (auto& ch : upper401) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Each row pairs a way of writing a code with the records it must lead to. In the row with the
    // byte-order mark, the hex escape ends because "P" is no hex digit; a code that starts with a
    // digit or A to F would need the literal to be split there.
    const std::vector<Case> cases = {
        {"itm-tlk-002", true, "item", 102, {}, {}, {}},                       // plain item code, not out
        {"QXV:1:i:" + kItem101, true, "item", 101, {}, 5001, 1},              // item label, out on a rental
        {"qxv|1|V;" + upper401, true, "variant", 104, 401, 5002, 2},          // unit label, loose form
        {"RAD-004", true, "variant", 104, 404, {}, {}},                       // unit code, in stock
        {"dp-24-0005", true, "variant", 104, 405, {}, {}},                    // serial number
        {"\xEF\xBB\xBFPER-001\r", true, "item", 105, {}, 5005, 3},            // out, nothing left in stock
        {"QXV:1:c:" + kRenter4, true, "renter", {}, {}, {}, 4},               // renter label
        {"QXV:1:i:10000000-0000-4000-8000-000000000999", false, "", {}, {}, {}, {}},
        {"QXV:1:v:" + kItem101, false, "", {}, {}, {}, {}},                   // item uuid under the unit kind
        {"UNKNOWN-42", false, "", {}, {}, {}, {}},
    };
    // Takes the id out of a nested record so that it can be compared with an optional. A field
    // absent from the answer also arrives here as null, because indexing the non-const body
    // inserts it.
    auto id_or_null = [](const json& j) -> std::optional<int> {
        if (j.is_null()) return std::nullopt;
        return j["id"].get<int>();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Reply r = post("/kiosk/scan", {{"code", c.code}});
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body["found"], c.found);
        if (c.found) {
            EXPECT_EQ(r.body["type"], c.type);
        }
        EXPECT_EQ(id_or_null(r.body["item"]), c.item);
        EXPECT_EQ(id_or_null(r.body["variant"]), c.variant);
        EXPECT_EQ(id_or_null(r.body["movement"]), c.movement);
        EXPECT_EQ(id_or_null(r.body["renter"]), c.renter);
        EXPECT_TRUE(r.body["active_movements"].is_array());
    }
    Reply drill = post("/kiosk/scan", {{"code", "PER-001"}});
    // The drill is out completely. It is a plain item without named units, so variant has to be
    // null although the item is on a rental.
    EXPECT_EQ(drill.body["item"]["available_quantity"], 0);
    EXPECT_EQ(drill.body["variant"], nullptr);

    // A missing code, a number and a text that is empty after trimming are refused as invalid
    // input, whereas an unknown but well-formed code gets status 200 with found set to false.
    for (const json& bad : {json::object(), json{{"code", 5}}, json{{"code", "  "}}}) {
        SCOPED_TRACE(bad.dump());
        Reply r = post("/kiosk/scan", bad);
        EXPECT_EQ(r.status, 422);
        EXPECT_TRUE(r.body["message"].is_string());
    }
}

TEST_F(DemoServer, ScanOfAThingOutWithSeveralRentersListsEveryHolder) {
    // Reduces the list to holder and quantity still out, in the order of the answer, so one
    // comparison covers content and order.
    auto holders = [](const json& active) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& a : active) out.emplace_back(a["renter"]["name"], a["remaining_quantity"]);
        return out;
    };
    // A plain item on two rentals: the oldest rental answers, both are listed.
    Reply cable = post("/kiosk/scan", {{"code", "RAL-025"}});
    EXPECT_EQ(cable.body["movement"]["id"], 5002);
    EXPECT_EQ(cable.body["renter"]["name"], "Equipe Cuisine");
    EXPECT_EQ(holders(cable.body["active_movements"]),
              (std::vector<std::pair<std::string, int>>{{"Equipe Cuisine", 1}, {"Zoé Müller-Lefèvre", 2}}));

    // A unit: the rental holding that very unit answers; holders of the other units are listed.
    Reply radio = post("/kiosk/scan", {{"code", "RAD-003"}});
    // Rental 5002 is older and also holds a radio of this item, yet 5004 must answer because it
    // has the scanned unit.
    EXPECT_EQ(radio.body["movement"]["id"], 5004);
    EXPECT_EQ(radio.body["renter"]["name"], "Zoé Müller-Lefèvre");
    EXPECT_EQ(radio.body["renter"]["phone"], "+41 79 555 12 34");
    EXPECT_EQ(holders(radio.body["active_movements"]),
              (std::vector<std::pair<std::string, int>>{
                  {"Equipe Cuisine", 1}, {"Equipe Scene", 1}, {"Zoé Müller-Lefèvre", 1}}));
}

TEST_F(DemoServer, MovementListFiltersByStatusAndRenterWithNestedLines) {
    // Keeps the order of the answer, so the comparisons below check sorting as well as filtering.
    auto ids = [](const Reply& r) {
        std::vector<int> out;
        for (const auto& m : r.body["data"]) out.push_back(m["id"]);
        return out;
    };
    EXPECT_EQ(ids(get("/movements?status=overdue&include=renter&per_page=50")), std::vector<int>{5005});
    EXPECT_EQ(ids(get("/movements?status=draft&include=renter&per_page=50")), std::vector<int>{5006});
    // Renter 3 also has rental 5005, which is overdue. It must not appear here: overdue rentals
    // are listed under their own status and not as ongoing.
    EXPECT_EQ(ids(get("/movements?status=ongoing&renter_id=3")), std::vector<int>{5003});
    EXPECT_EQ(ids(get("/movements?status=finished")), std::vector<int>{});

    Reply overdue = get("/movements?status=overdue&include=renter");
    // A reference into overdue.body, valid as long as that reply exists; the same holds for the
    // line taken from radio below.
    const json& m = overdue.body["data"][0];
    EXPECT_EQ(m["renter"]["name"], "Equipe Scene");
    EXPECT_TRUE(m["expected_return_at"].is_string());
    EXPECT_EQ(m["lines"][0]["item"]["name"], "Perceuse Bosch");

    Reply radio = get("/movements?status=ongoing&renter_id=4");
    const json& line = radio.body["data"][0]["lines"][0];
    EXPECT_EQ(line["item"]["code"], "RAD-DP1400");
    EXPECT_EQ(line["variant"]["serial_number"], "DP-24-0003");
    EXPECT_EQ(line["variant"]["code"], "RAD-003");

    // Page 2 at four per page starts at record (2 - 1) * 4 + 1 = 5 and ends at the last one, 6,
    // instead of 8.
    Reply page = get("/movements?per_page=4&page=2");
    EXPECT_EQ(page.body["total"], 6);
    EXPECT_EQ(page.body["last_page"], 2);
    EXPECT_EQ(page.body["from"], 5);
    EXPECT_EQ(page.body["to"], 6);
    // A filter that is not a number is a validation error, in contrast to a path such as
    // /items/abc, which gives 404.
    EXPECT_EQ(get("/movements?renter_id=abc").status, 422);
}

// ---- writes --------------------------------------------------------------------------------------

TEST_F(DemoServer, CreatesRentersAndItems) {
    Reply renter = post("/renters", {{"name", "  Ana Costa "}});
    ASSERT_EQ(renter.status, 201);
    // The seeded renters take the ids up to 6, so the first new one gets 7. The name comes back
    // without the blanks around it.
    EXPECT_EQ(renter.body["data"]["id"], 7);
    EXPECT_EQ(renter.body["data"]["name"], "Ana Costa");
    EXPECT_EQ(renter.body["data"]["uuid"].get<std::string>().size(), 36u);

    Reply made = post("/items", {{"name", "Escabeau"}, {"quantity", 3}, {"category_id", 3}, {"is_consumable", false}});
    ASSERT_EQ(made.status, 201);
    EXPECT_EQ(made.body["data"]["id"], 108);
    EXPECT_EQ(made.body["data"]["available_quantity"], 3);
    EXPECT_EQ(made.body["data"]["category"], "Outillage");
    // No code was sent, so the server has to make one up. The scan below proves that it is stored
    // and leads back to the new item.
    const std::string code = made.body["data"]["code"];
    EXPECT_FALSE(code.empty());
    EXPECT_EQ(post("/kiosk/scan", {{"code", code}}).body["item"]["id"], 108);
    EXPECT_EQ(post("/items", {{"name", "Echelle"}, {"code", "ECH-1"}}).body["data"]["code"], "ECH-1");

    struct Case {
        const char* path;
        json body;
    };
    // Each row breaks one rule: name missing, blank or of the wrong type, quantity outside the
    // limits or given as text, unknown category, code already taken. The last row repeats the code
    // of item 101 in lower case, so uniqueness has to ignore case.
    for (const auto& c : std::vector<Case>{{"/renters", json::object()},
                                           {"/renters", {{"name", "   "}}},
                                           {"/renters", {{"name", 12}}},
                                           {"/items", {{"quantity", 2}}},
                                           {"/items", {{"name", "X"}, {"quantity", 0}}},
                                           {"/items", {{"name", "X"}, {"quantity", 10000}}},
                                           {"/items", {{"name", "X"}, {"quantity", "2"}}},
                                           {"/items", {{"name", "X"}, {"category_id", 99}}},
                                           {"/items", {{"name", "X"}, {"code", "rad-001"}}},
                                           {"/items", {{"name", "X"}, {"code", "itm-mag-001"}}}}) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body.dump());
        Reply r = post(c.path, c.body);
        EXPECT_EQ(r.status, 422);
        EXPECT_TRUE(r.body["message"].is_string());
    }
    // The seeded six plus Ana Costa; none of the refused requests added a renter.
    EXPECT_EQ(get("/renters").body["total"], 7);
}

TEST_F(DemoServer, RentalTakesStockAndReturnsPutItBackUntilFinished) {
    Reply made = post("/kiosk/movements", rental(6, {{{"item_id", 101}, {"quantity", 2}},
                                                     {{"item_id", 104}, {"quantity", 1}, {"item_variant_id", 404}}}));
    ASSERT_EQ(made.status, 201);
    const std::string uuid = made.body["uuid"];
    const int64_t id = made.body["id"];
    EXPECT_EQ(made.body["kind"], "rental");
    EXPECT_EQ(made.body["status"], "ongoing");
    // Three were in stock and two went out. The radio is followed by its unit: once unit 404 is on
    // the rental, a scan shows it as not available.
    EXPECT_EQ(item(101)["available_quantity"], 1);
    EXPECT_EQ(post("/kiosk/scan", {{"code", "RAD-004"}}).body["variant"]["is_available"], false);

    Reply listed = get("/movements?status=ongoing&renter_id=6");
    ASSERT_EQ(listed.body["data"].size(), 1u);
    EXPECT_EQ(listed.body["data"][0]["lines"][1]["variant"]["serial_number"], "DP-24-0004");

    // Part of it comes back (by uuid): the rental stays open.
    Reply partial = post("/kiosk/movements/" + uuid + "/return-lines",
                         {{"lines", {{{"item_id", 101}, {"quantity", 1}, {"lost_quantity", 0}, {"damaged_quantity", 0},
                                      {"sold_quantity", 0}, {"note", "coin abîmé"}}}}});
    ASSERT_EQ(partial.status, 200);
    // One of two boxes is back and the radio is still out, so the rental must not be closed yet.
    EXPECT_EQ(partial.body["status"], "ongoing");

    // The rest comes back (by id), one unit lost: the rental is finished.
    Reply rest = post("/kiosk/movements/" + std::to_string(id) + "/return-lines",
                      {{"lines", {{{"item_id", 101}, {"quantity", 0}, {"lost_quantity", 1}, {"note", nullptr}},
                                  {{"item_id", 104}, {"quantity", 1}, {"lost_quantity", 0}, {"note", nullptr}}}}});
    ASSERT_EQ(rest.status, 200);
    // Lost pieces settle a line just like returned ones: one box returned earlier and one lost now
    // make up the two rented, and the radio completes the second line.
    EXPECT_EQ(rest.body["status"], "finished");

    json state = movement(id);
    EXPECT_EQ(state["status"], "finished");
    EXPECT_EQ(state["lines"][0]["returned_quantity"], 1);
    EXPECT_EQ(state["lines"][0]["lost_quantity"], 1);
    // The note comes from the first return. The second one sent null for it, which must leave the
    // stored text alone.
    EXPECT_EQ(state["lines"][0]["note"], "coin abîmé");
    EXPECT_EQ(state["lines"][1]["returned_quantity"], 1);
    EXPECT_EQ(item(101)["available_quantity"], 2);  // one back, one lost
    // Three boxes in stock and one out on rental 5001 make four. The loss brings the owned number
    // down to three, of which two are in stock while 5001 keeps its one.
    EXPECT_EQ(item(101)["quantity"], 3);
    EXPECT_EQ(post("/kiosk/scan", {{"code", "RAD-004"}}).body["variant"]["is_available"], true);
    EXPECT_EQ(get("/movements?status=ongoing&renter_id=6").body["data"].size(), 0u);
}

TEST_F(DemoServer, SalesAndConsumptionsAreSettledAtOnce) {
    for (const char* kind : {"sale", "consumption"}) {
        SCOPED_TRACE(kind);
        // The request asks for "draft" and has no renter. Both are accepted for these kinds, but
        // the result must be "finished" whatever status was sent.
        Reply r = post("/kiosk/movements",
                       {{"kind", kind}, {"renter_id", nullptr}, {"status", "draft"}, {"lines", {{{"item_id", 103}, {"quantity", 2}}}}});
        ASSERT_EQ(r.status, 201);
        EXPECT_EQ(r.body["status"], "finished");
        EXPECT_EQ(get("/movements?status=draft").body["total"], 1);  // only the seeded draft
    }
    // Two movements of 2 pieces each have left the stock for good, 4 in all.
    EXPECT_EQ(item(103)["available_quantity"], 26);
    // A consumable is never "out": it cannot be bulk-returned.
    EXPECT_EQ(post("/kiosk/bulk-return", {{"items", {{{"item_id", 103}, {"returned_quantity", 1}}}}})
                  .body["results"][0]["status"],
              "no_open_movement");
}

TEST_F(DemoServer, RefusedWritesChangeNothing) {
    struct Case {
        const char* name;
        std::string path;
        std::string body;
        int status;
    };
    const std::string good_line = R"({"item_id":101,"quantity":1})";
    // Bad input gets 422, an unknown renter, item or rental 404. In the "more than in stock" row,
    // the lines for 1 and 3 pieces would each fit the three in stock; the quantities have to be
    // added up per item to notice the excess. The first return row likewise has a valid line in
    // front of the wrong one.
    const std::vector<Case> cases = {
        {"malformed JSON", "/kiosk/movements", R"({"kind":)", 422},
        {"not an object", "/kiosk/movements", "[1,2]", 422},
        {"unknown kind", "/kiosk/movements", R"({"kind":"loan","renter_id":1,"lines":[)" + good_line + "]}", 422},
        {"unknown status", "/kiosk/movements", R"({"kind":"rental","renter_id":1,"status":"overdue","lines":[)" + good_line + "]}", 422},
        {"rental without renter", "/kiosk/movements", R"({"kind":"rental","renter_id":null,"lines":[)" + good_line + "]}", 422},
        {"unknown renter", "/kiosk/movements", R"({"kind":"rental","renter_id":99,"lines":[)" + good_line + "]}", 404},
        {"no lines", "/kiosk/movements", R"({"kind":"sale","lines":[]})", 422},
        {"quantity 0", "/kiosk/movements", R"({"kind":"sale","lines":[{"item_id":101,"quantity":0}]})", 422},
        {"huge number", "/kiosk/movements", R"({"kind":"sale","lines":[{"item_id":1e300,"quantity":1}]})", 422},
        // The first line is valid: it must not be applied either.
        {"unknown item", "/kiosk/movements", R"({"kind":"sale","lines":[)" + good_line + R"(,{"item_id":999,"quantity":1}]})", 404},
        {"more than in stock", "/kiosk/movements", R"({"kind":"sale","lines":[)" + good_line + R"(,{"item_id":101,"quantity":3}]})", 422},
        {"unit already out", "/kiosk/movements", R"({"kind":"sale","lines":[{"item_id":104,"item_variant_id":401,"quantity":1}]})", 422},
        {"unit of another item", "/kiosk/movements", R"({"kind":"sale","lines":[{"item_id":102,"item_variant_id":404,"quantity":1}]})", 422},
        {"return more than out", "/kiosk/movements/" + kRental5002 + "/return-lines",
         R"({"lines":[{"item_id":106,"quantity":1},{"item_id":104,"quantity":2}]})", 422},
        {"return of an item not on the rental", "/kiosk/movements/5002/return-lines", R"({"lines":[{"item_id":101,"quantity":1}]})", 422},
        {"return on an unknown rental", "/kiosk/movements/nope/return-lines", R"({"lines":[]})", 404},
        {"return without lines", "/kiosk/movements/5002/return-lines", R"({})", 422},
        {"bulk return without items", "/kiosk/bulk-return", R"({"items":"101"})", 422},
    };
    // Taken before the loop and compared after it, so a partial write by one of the cases shows up
    // even if its status was right. The search answer covers the stock figures, the movements
    // cover the rentals.
    const json before = movements();
    const json stock_before = get("/kiosk/search?q=*&limit=100").body;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = post_text(c.path, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.body["message"].is_string() && !r.body["message"].get<std::string>().empty());
    }
    EXPECT_EQ(movements(), before);
    EXPECT_EQ(get("/kiosk/search?q=*&limit=100").body, stock_before);

    // A finished rental takes no more returns.
    ASSERT_EQ(post("/kiosk/movements/5001/return-lines", {{"lines", {{{"item_id", 101}, {"quantity", 1}}}}}).status, 200);
    // Rental 5001 held a single box, so the return just above has finished it.
    EXPECT_EQ(post("/kiosk/movements/5001/return-lines", {{"lines", json::array()}}).status, 422);
}

TEST_F(DemoServer, BulkReturnReportsEachEntryAndHonoursTheChosenRental) {
    Reply first = post("/kiosk/bulk-return", {{"items",
                                               {{{"item_id", 101}, {"returned_quantity", 1}},
                                                {{"item_id", 102}, {"returned_quantity", 1}},
                                                {{"item_id", 106}, {"returned_quantity", 2}},
                                                {{"item_id", 105}, {"returned_quantity", 3}},
                                                {{"item_id", 999}, {"returned_quantity", 1}}}}});
    // A bulk return is not all or nothing: the request as a whole succeeds, and each entry gets
    // its own result in the order sent. Two entries in error do not undo the first one.
    ASSERT_EQ(first.status, 200);
    const json& r = first.body["results"];
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(first.body["count"], 5);
    EXPECT_EQ(r[0]["status"], "returned");
    EXPECT_EQ(r[0]["stock_movement_id"], 5001);
    EXPECT_EQ(r[1]["status"], "no_open_movement");
    EXPECT_EQ(r[1]["stock_movement_id"], nullptr);
    // Item 106 is out on 5002 and 5004. The server must not pick one; it lists both so that the
    // caller can send the entry again with a stock_movement_id.
    EXPECT_EQ(r[2]["status"], "ambiguous");
    EXPECT_EQ(r[2]["candidate_stock_movement_ids"], (json{5002, 5004}));
    EXPECT_EQ(r[3]["status"], "error");  // more than is out
    EXPECT_TRUE(r[3]["message"].is_string());
    EXPECT_EQ(r[4]["status"], "error");
    // The returned box was the last thing out on 5001. The refused entry for item 105, in
    // contrast, must not have returned even the part that would have been possible.
    EXPECT_EQ(movement(5001)["status"], "finished");
    EXPECT_EQ(movement(5005)["lines"][0]["returned_quantity"], 0);

    Reply chosen = post("/kiosk/bulk-return",
                        {{"items", {{{"item_id", 106}, {"returned_quantity", 2}, {"stock_movement_id", 5004}}}}});
    EXPECT_EQ(chosen.body["results"][0]["status"], "returned");
    EXPECT_EQ(chosen.body["results"][0]["stock_movement_id"], 5004);
    EXPECT_EQ(movement(5004)["lines"][1]["returned_quantity"], 2);
    // The quantity goes to the chosen rental alone, although the other one holds the same item.
    EXPECT_EQ(movement(5002)["lines"][1]["returned_quantity"], 0);
    EXPECT_EQ(movement(5004)["status"], "ongoing");  // its radio is still out

    // Only one rental holds it now: no choice needed.
    Reply last = post("/kiosk/bulk-return", {{"items", {{{"item_id", 106}, {"returned_quantity", 1}}}}});
    EXPECT_EQ(last.body["results"][0]["status"], "returned");
    EXPECT_EQ(last.body["results"][0]["stock_movement_id"], 5002);
    // Five were in stock; the two from 5004 and the one from 5002 make eight.
    EXPECT_EQ(item(106)["available_quantity"], 8);

    // A chosen rental that does not hold the item is an error, not a guess.
    Reply wrong = post("/kiosk/bulk-return",
                       {{"items", {{{"item_id", 104}, {"returned_quantity", 1}, {"stock_movement_id", 5006}}}}});
    EXPECT_EQ(wrong.body["results"][0]["status"], "error");
    EXPECT_TRUE(wrong.body["results"][0]["message"].is_string());
}

// ---- idempotency ---------------------------------------------------------------------------------

TEST_F(DemoServer, WriteWithAnIdempotencyKeyIsAppliedOnce) {
    // Serialising sorts the object keys, so this body goes out in alphabetical order. The
    // hand-written text below has another order and extra blanks but the same content.
    const json body = rental(6, {{{"item_id", 102}, {"quantity", 2}}}, "draft");
    Reply first = post("/kiosk/movements", body, "key-1");
    ASSERT_EQ(first.status, 201);
    // The same body, written differently, is the same request.
    Reply again = post_text("/kiosk/movements", "{ \"status\":\"draft\", \"lines\":[{\"quantity\":2,\"item_id\":102}],"
                                                " \"renter_id\":6, \"kind\":\"rental\" }");
    EXPECT_EQ(again.status, 201);  // no key: a second movement
    // Uses the client directly because post_text() takes no key and post() would bring the body
    // back into the sorted form, which would leave nothing to test.
    auto c = client(server_->port);
    Reply replay = to_reply(c.Post("/kiosk/movements", {{"Idempotency-Key", "key-1"}},
                                   "{ \"status\":\"draft\", \"lines\":[{\"quantity\":2,\"item_id\":102}],"
                                   " \"renter_id\":6, \"kind\":\"rental\" }",
                                   "application/json"));
    EXPECT_EQ(replay.status, 201);
    EXPECT_EQ(replay.body, first.body);
    // Two drafts of 2 pieces leave 8, so drafts take stock as well; a replay applied by mistake
    // would leave 6.
    EXPECT_EQ(item(102)["available_quantity"], 8);  // two movements, not three
    EXPECT_EQ(movements().size(), 8u);

    // A key belongs to one request, path and body included. Using it for something else is refused
    // instead of being answered with the stored reply, which would hide the mistake.
    Reply other_body = post("/kiosk/movements", rental(6, {{{"item_id", 102}, {"quantity", 3}}}, "draft"), "key-1");
    EXPECT_EQ(other_body.status, 422);
    EXPECT_TRUE(other_body.body["message"].is_string());
    Reply other_path = post("/renters", {{"name", "X"}}, "key-1");
    EXPECT_EQ(other_path.status, 422);
    EXPECT_EQ(movements().size(), 8u);

    // A refused write is not remembered: the key stays free.
    EXPECT_EQ(post("/renters", {{"name", ""}}, "key-2").status, 422);
    EXPECT_EQ(post("/renters", {{"name", "Yann"}}, "key-2").status, 201);

    json log = admin_get("/log").body["data"];
    int replayed = 0;
    for (const auto& e : log) replayed += e["replayed"].get<bool>() ? 1 : 0;
    // One genuine replay. The two conflicts with the same key and the refused first use of the
    // other key must not be logged as replays.
    EXPECT_EQ(replayed, 1);
}

// ---- faults --------------------------------------------------------------------------------------

TEST_F(DemoServer, FaultRulesAreValidated) {
    // In order: no path, a path without its leading slash, no effect, two effects at once, a
    // status that is not an HTTP code, a negative delay and a flag of the wrong type.
    for (const json& bad : {json{{"drop", true}},
                            json{{"path_prefix", "kiosk"}, {"drop", true}},
                            json{{"path_prefix", "/kiosk"}},
                            json{{"path_prefix", "/kiosk"}, {"drop", true}, {"status", 500}},
                            json{{"path_prefix", "/kiosk"}, {"status", 42}},
                            json{{"path_prefix", "/kiosk"}, {"delay_ms", -5}},
                            json{{"path_prefix", "/kiosk"}, {"drop", "yes"}}}) {
        SCOPED_TRACE(bad.dump());
        Reply r = admin_post("/faults", bad);
        EXPECT_EQ(r.status, 422);
        EXPECT_TRUE(r.body["message"].is_string());
    }
    // Only JSON requests change admin state.
    auto c = client(server_->admin_port, false);
    auto plain = c.Post("/faults", R"({"path_prefix":"/renters","drop":true})", "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 415);
    // Neither the invalid rules nor the one sent as plain text may have been stored.
    EXPECT_EQ(admin_get("/faults").body["data"].size(), 0u);
}

TEST_F(DemoServer, DelayedRequestIsAnsweredNormallyAfterTheDelay) {
    ASSERT_EQ(admin_post("/faults", {{"method", "GET"}, {"path_prefix", "/item-types"}, {"delay_ms", 400}}).status, 201);
    // Measured from just before the request to just after the answer, with a steady clock that
    // adjustments of the system time do not affect.
    auto started = std::chrono::steady_clock::now();
    Reply r = get("/item-types");
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["data"].size(), 3u);
    EXPECT_GE(elapsed, 400ms);  // a lower bound only: a sleep is never shorter
    // The request above is the latest one on the public port, so its entry stands last; the admin
    // calls are not logged.
    EXPECT_EQ(admin_get("/log").body["data"].back()["fault"], "delay");
}

TEST_F(DemoServer, DropClosesTheConnectionWithoutAnswerOrEffect) {
    // The count of 2 is used up by the raw request and the one through the HTTP library. Both are
    // needed: the first shows that no byte is sent, the second how an ordinary client experiences
    // it.
    ASSERT_EQ(admin_post("/faults", {{"method", "POST"}, {"path_prefix", "/kiosk/movements"}, {"drop", true}, {"count", 2}})
                  .status,
              201);
    const json body = {{"kind", "sale"}, {"lines", {{{"item_id", 102}, {"quantity", 1}}}}};
    EXPECT_EQ(raw_post("/kiosk/movements", body), "");  // not a single byte of HTTP
    auto c = client(server_->port);
    auto res = c.Post("/kiosk/movements", body.dump(), "application/json");
    EXPECT_FALSE(res);  // the library client sees a failed exchange, not a status
    // Still the seeded six, so neither dropped request reached the point of writing.
    EXPECT_EQ(movements().size(), 6u);

    // The rule was for two requests; the third goes through. Other routes were never affected.
    EXPECT_EQ(post("/kiosk/movements", body).status, 201);
    // A rule is removed once its count has run out, not just ignored.
    EXPECT_EQ(admin_get("/faults").body["data"].size(), 0u);
    json log = admin_get("/log").body["data"];
    // Three entries for three public requests. A dropped request has status 0 because nothing was
    // sent, and a null handled_status because no handler ran.
    ASSERT_EQ(log.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(log[i]["fault"], "drop");
        EXPECT_EQ(log[i]["status"], 0);
        EXPECT_EQ(log[i]["handled_status"], nullptr);
    }
    EXPECT_EQ(log[2]["fault"], nullptr);
    EXPECT_EQ(log[2]["status"], 201);
}

TEST_F(DemoServer, StatusFaultAnswersWithoutApplying) {
    // Without a method the rule applies to reads and writes alike, and without a count it stays
    // until it is deleted.
    ASSERT_EQ(admin_post("/faults", {{"path_prefix", "/renters"}, {"status", 503}, {"message", "Maintenance"}}).status, 201);
    Reply write = post("/renters", {{"name", "Inès"}}, "status-key");
    EXPECT_EQ(write.status, 503);
    EXPECT_EQ(write.body["message"], "Maintenance");
    Reply read = get("/renters");
    EXPECT_EQ(read.status, 503);
    EXPECT_EQ(get("/item-types").status, 200);  // another path

    EXPECT_EQ(admin_delete("/faults").status, 200);
    // Same key and body as the refused attempt. The 503 must not have been stored as the answer
    // for this key, or the client could never complete its write.
    Reply retried = post("/renters", {{"name", "Inès"}}, "status-key");
    EXPECT_EQ(retried.status, 201);  // the key was not used up by the refused attempt
    EXPECT_EQ(get("/renters").body["total"], 7);
}

TEST_F(DemoServer, CommitThenDropAppliesOnceAndTheRetryGetsTheFirstAnswer) {
    ASSERT_EQ(admin_post("/faults", {{"path_prefix", "/kiosk/movements"}, {"commit_then_drop", true}, {"count", 1}}).status,
              201);
    // Plays through a lost acknowledgement: the server applies the write, the client sees a dead
    // connection and has to send the same request again with the same key.
    const json body = rental(2, {{{"item_id", 106}, {"quantity", 1}}});
    EXPECT_EQ(raw_post("/kiosk/movements", body, "lost-ack"), "");  // no answer reached the client
    ASSERT_EQ(movements().size(), 7u);                               // but the write is there
    EXPECT_EQ(item(106)["available_quantity"], 4);

    // The rule had a count of 1, so this request meets no fault. It must get the stored answer:
    // same movement id, no eighth movement and no second piece taken from stock.
    Reply retry = post("/kiosk/movements", body, "lost-ack");
    EXPECT_EQ(retry.status, 201);
    EXPECT_EQ(retry.body["id"], movements().back()["id"]);
    EXPECT_EQ(movements().size(), 7u);
    EXPECT_EQ(item(106)["available_quantity"], 4);

    json log = admin_get("/log").body["data"];
    std::vector<std::tuple<std::string, int, bool>> writes;
    // The stock checks went through the public port and are logged as GET requests, so they are
    // filtered out to leave the two attempts.
    for (const auto& e : log)
        if (e["method"] == "POST")
            writes.emplace_back(e["fault"].is_null() ? "" : e["fault"].get<std::string>(), e["status"].get<int>(),
                                e["replayed"].get<bool>());
    EXPECT_EQ(writes, (std::vector<std::tuple<std::string, int, bool>>{{"commit_then_drop", 0, false}, {"", 201, true}}));
    EXPECT_EQ(log[0]["idempotency_key"], "lost-ack");
    // The log separates what was sent from what was decided: status is 0 for the cut connection,
    // while handled_status keeps the 201 that the handler produced.
    EXPECT_EQ(log[0]["handled_status"], 201);

    EXPECT_EQ(admin_delete("/log").status, 200);
    EXPECT_EQ(admin_get("/log").body["data"].size(), 0u);
}

TEST_F(DemoServer, OddRequestsGetJsonErrorsAndTheServerKeepsRunning) {
    auto c = client(server_->port);
    struct Case {
        const char* name;
        httplib::Result result;
        int status;
    };
    // Filled one by one because a Result can be moved but not copied, which rules out an
    // initializer list. Each request is sent while its row is being added, so the loop below just
    // examines the answers.
    std::vector<Case> cases;
    cases.push_back({"unknown route", c.Get("/nowhere"), 404});
    cases.push_back({"wrong method", c.Delete("/movements"), 405});
    cases.push_back({"bad page size", c.Get("/renters?per_page=lots"), 422});
    // The bytes FF and FE cannot occur in UTF-8. The server still has to produce a proper JSON
    // error for such a path and not fail while building it.
    cases.push_back({"invalid UTF-8 key", c.Post("/kiosk/movements/%FF%FE/return-lines", "{}", "application/json"), 404});
    // 2 << 20 is 2,097,152 bytes, that is 2 MiB of text that is not even JSON; the size has to be
    // refused before the content is looked at.
    cases.push_back({"body too large", c.Post("/renters", std::string(2 << 20, 'x'), "application/json"), 413});
    cases.push_back({"doubled slashes", c.Get("//renters/"), 200});
    for (auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        ASSERT_TRUE(cs.result);
        EXPECT_EQ(cs.result->status, cs.status);
        // Text that is not JSON becomes a discarded value, for which contains() is false, so an
        // error page in another format fails the check.
        json body = json::parse(cs.result->body, nullptr, false);
        if (cs.status != 200) {
            EXPECT_TRUE(body.contains("message"));
        }
    }
    // Sent on a new connection to show that the server still answers after the odd requests.
    EXPECT_EQ(get("/renters").status, 200);
}

}  // namespace
