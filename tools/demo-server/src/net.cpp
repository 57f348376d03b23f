#include "net.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace demo {
namespace {

bool endpoint(const sockaddr_storage& addr, std::string& host, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
        port = ntohs(a->sin6_port);
    } else {
        return false;
    }
    host = buf;
    return true;
}

}  // namespace

bool drop_connection(const httplib::Request& req) {
    // The HTTP library keeps the socket to itself; the connection is found among the
    // process's open sockets by its two endpoints, which identify it uniquely. The socket
    // stays open until this request's handler returns, so the match cannot go stale.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return false;
    bool dropped = false;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || end == entry->d_name || fd == dirfd(dir)) continue;
        struct stat st {};
        if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t local_len = sizeof local, peer_len = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
        std::string local_host, peer_host;
        int local_port = 0, peer_port = 0;
        if (!endpoint(local, local_host, local_port) || !endpoint(peer, peer_host, peer_port)) continue;
        if (local_port != req.local_port || peer_port != req.remote_port || peer_host != req.remote_addr) continue;
        // Both directions end here; the library's later attempt to write the answer fails
        // and it closes the socket as it does for any broken connection.
        shutdown(static_cast<int>(fd), SHUT_RDWR);
        dropped = true;
        break;
    }
    closedir(dir);
    return dropped;
}

}  // namespace demo
