#pragma once

#include <httplib.h>

namespace demo {

// Closes the connection that carried req without answering it: the client sees the
// connection end and no HTTP response. Returns false when the connection was not found.
bool drop_connection(const httplib::Request& req);

}  // namespace demo
