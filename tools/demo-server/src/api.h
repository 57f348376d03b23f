// The inventory API as the kiosk uses it, and the admin API that drives faults and shows
// what the API port received.
#pragma once

#include <httplib.h>

#include <string>

#include "faults.h"
#include "inventory.h"

namespace demo {

class ApiService {
public:
    ApiService(Inventory& inventory, FaultBook& faults, RequestLog& log, std::string token)
        : inventory_(inventory), faults_(faults), log_(log), token_(std::move(token)) {}

    // Registers the catch-all handlers on the API server.
    void install(httplib::Server& server);

    struct Answer {
        int status = 200;
        json body;
        bool replayed = false;
        std::string allow;  // for 405
    };

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    Answer process(const httplib::Request& req, const std::string& path);
    Answer route(const httplib::Request& req, const std::string& path, const json& body);

    Inventory& inventory_;
    FaultBook& faults_;
    RequestLog& log_;
    std::string token_;
};

// Registers the admin routes (no token; bind the admin server to loopback only).
void install_admin(httplib::Server& server, Inventory& inventory, FaultBook& faults, RequestLog& log);

// Answers with a JSON body.
void send_json(httplib::Response& res, int status, const json& body);

// Gives the library's own error answers (bad request line, body too large, …) a JSON message.
void install_json_errors(httplib::Server& server);

}  // namespace demo
