// kelvora-demo-server: a stand-in inventory server for demonstrations and tests of the kiosk.
// Loopback only; one SQLite file; optional admin port for faults, the request log and state.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "api.h"
#include "faults.h"
#include "inventory.h"
#include "text.h"

namespace {

// Both listeners bind to this address and the messages print it, so the servers accept connections
// from the same machine only.
constexpr const char* kHost = "127.0.0.1";

const char* kUsage =
    "usage: kelvora-demo-server --port N --db FILE (--token TOKEN | --token-file FILE) [--reset] [--admin-port M]\n"
    "  --port N           API port on 127.0.0.1; 0 picks a free one\n"
    "  --db FILE          SQLite database file (created and seeded when new or empty)\n"
    "  --token TOKEN      bearer token every API request must carry\n"
    "  --token-file FILE  read the token from the first line of FILE instead\n"
    "  --reset            re-seed the demo data set (also forgets idempotency keys)\n"
    "  --admin-port M     admin API (faults, request log, state) on 127.0.0.1; 0 picks a free one\n"
    "When ready, prints \"admin on 127.0.0.1:<port>\" (with --admin-port) and then\n"
    "\"listening on 127.0.0.1:<port>\" on standard output.\n";

// The command line after parsing. parse_options checks the fields only after its loop, so the
// options may come in any sequence.
struct Options {
    // -1 means that --port was not given; 0 can't serve for that, because it asks for a free port.
    int port = -1;
    std::string db;
    std::string token;
    bool reset = false;
    // Empty means no admin server at all, while a held 0 means an admin server on a free port.
    std::optional<int> admin_port;
};

// Exits with status 2, which sets a bad command line apart from the status 1 that main returns
// when startup fails. Callers rely on it not returning and go on as if their check had passed.
[[noreturn]] void fail_usage(const std::string& why) {
    std::cerr << "kelvora-demo-server: " << why << "\n" << kUsage;
    std::exit(2);
}

int parse_port(const std::string& text, const char* option) {
    // The limit of five digits keeps std::stoi from overflowing: the largest text let through is
    // 99999, which the range check below then refuses. Signs and spaces are refused too, since
    // only digits pass.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        fail_usage(std::string(option) + " needs a port number from 0 to 65535");
    int port = std::stoi(text);
    if (port > 65535) fail_usage(std::string(option) + " needs a port number from 0 to 65535");
    return port;
}

Options parse_options(int argc, char** argv) {
    Options o;
    std::optional<std::string> token_file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inline_value;
        // Splits --name=value at the first equals sign only, so --token=a=b gives the value a=b.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inline_value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        char* value_storage = nullptr;
        // Fetches the value from the inline part or from the next argument, and moves i past the
        // latter. Only options that take a value may call it, and once each. It also leaves
        // value_storage pointing at the characters in argv, so that the token can be overwritten
        // there. For --token=abc, arg has shrunk to 7 characters, so the offset is 8, where abc
        // begins.
        auto value = [&]() -> std::string {
            if (inline_value) {
                value_storage = argv[i] + arg.size() + 1;
                return *inline_value;
            }
            if (i + 1 >= argc) fail_usage(arg + " needs a value");
            value_storage = argv[++i];
            return value_storage;
        };
        if (arg == "--port") {
            o.port = parse_port(value(), "--port");
        } else if (arg == "--db") {
            o.db = value();
        } else if (arg == "--token") {
            // The string is copied before the overwrite below, so the options keep the real token.
            o.token = value();
            // Keep the token out of the process list from here on.
            std::memset(value_storage, 'x', std::strlen(value_storage));
        } else if (arg == "--token-file") {
            token_file = value();
        } else if (arg == "--admin-port") {
            o.admin_port = parse_port(value(), "--admin-port");
        } else if (arg == "--reset" && !inline_value) {
            o.reset = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            fail_usage("unknown option " + arg);
        }
    }
    // Read after the loop, so a token file replaces a --token value wherever the two stand. An
    // empty file leaves the token empty, which the check below refuses.
    if (token_file) {
        std::ifstream in(*token_file);
        if (!in) fail_usage("cannot read the token file " + *token_file);
        std::getline(in, o.token);
        o.token = demo::trim(o.token);
    }
    if (o.port < 0) fail_usage("--port is required");
    if (o.db.empty()) fail_usage("--db is required");
    if (o.token.empty()) fail_usage("a non-empty --token or --token-file is required");
    if (o.token.find_first_of(" \t\r\n") != std::string::npos) fail_usage("the token must not contain white space");
    // Two zeros are allowed, because each asks for its own free port.
    if (o.admin_port && *o.admin_port != 0 && *o.admin_port == o.port)
        fail_usage("--admin-port must differ from --port");
    return o;
}

// Returns the port really bound, which for 0 is the one the system picked, or a negative number on
// failure.
int bind_loopback(httplib::Server& server, int port) {
    if (port == 0) return server.bind_to_any_port(kHost);
    return server.bind_to_port(kHost, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);

    // A peer that went away must not end the process; stop requests are taken by sigwait.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must come before any thread starts, because new threads inherit the mask. A thread without
    // it could take the signal with its default action and end the process before the orderly
    // stop. A signal sent during startup stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Held by pointer because the object is built inside the try block but must outlive it.
    std::unique_ptr<demo::Inventory> inventory;
    try {
        inventory = std::make_unique<demo::Inventory>(options.db, options.reset);
    } catch (const std::exception& e) {
        std::cerr << "kelvora-demo-server: " << e.what() << '\n';
        return 1;
    }
    demo::FaultBook faults;
    demo::RequestLog log;
    demo::ApiService service(*inventory, faults, log, options.token);

    httplib::Server api;
    api.set_payload_max_length(1 << 20);
    // Answers leave at once: with Nagle's algorithm a kept-alive client waits ~40 ms for the
    // delayed ACK of every small answer, which would make the demo server, not the kiosk, set
    // the pace of a replay.
    api.set_tcp_nodelay(true);
    demo::install_json_errors(api);
    service.install(api);
    // Binding here, before the thread starts, lets a failure end the program with a message, and
    // makes the port known for the ready line.
    int api_port = bind_loopback(api, options.port);
    if (api_port < 0) {
        std::cerr << "kelvora-demo-server: cannot listen on " << kHost << ':' << options.port << '\n';
        return 1;
    }

    httplib::Server admin;
    int admin_port = -1;
    if (options.admin_port) {
        admin.set_payload_max_length(1 << 16);
        admin.set_tcp_nodelay(true);
        demo::install_json_errors(admin);
        demo::install_admin(admin, *inventory, faults, log);
        admin_port = bind_loopback(admin, *options.admin_port);
        if (admin_port < 0) {
            std::cerr << "kelvora-demo-server: cannot listen on " << kHost << ':' << *options.admin_port << '\n';
            return 1;
        }
    }

    // Set by the listener threads and read by the loop below, which would otherwise wait forever
    // for a listener that had already ended.
    std::atomic<bool> api_ended{false}, admin_ended{false};
    std::thread api_thread([&] {
        api.listen_after_bind();
        api_ended = true;
    });
    // Stays without a thread when there is no admin port, hence the joinable check at the end.
    std::thread admin_thread;
    if (admin_port >= 0) admin_thread = std::thread([&] {
        admin.listen_after_bind();
        admin_ended = true;
    });

    // A stop() that comes before an accept loop has started is ignored by the HTTP library,
    // so readiness waits for both loops; only then can a stop request end them.
    while (!api.is_running() || (admin_port >= 0 && !admin.is_running())) {
        if (api_ended || admin_ended) {
            std::cerr << "kelvora-demo-server: the listener ended before it was ready\n";
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The "listening" line comes last: it means ready.
    if (admin_port >= 0) std::cout << "admin on " << kHost << ':' << admin_port << '\n';
    // std::endl also flushes the admin line, so a parent process reading through a pipe sees both
    // at once.
    std::cout << "listening on " << kHost << ':' << api_port << std::endl;

    int sig = 0;
    sigwait(&stop_signals, &sig);
    std::cerr << "kelvora-demo-server: stopping (" << strsignal(sig) << ")\n";
    // Stopping makes the blocking listen calls return. The joins must follow, since both threads
    // use local variables of main by reference.
    api.stop();
    if (admin_port >= 0) admin.stop();
    api_thread.join();
    if (admin_thread.joinable()) admin_thread.join();
    return 0;
}
