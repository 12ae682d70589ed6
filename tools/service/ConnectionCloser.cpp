/*
 * Ends one TCP connection of this process from outside the code that owns its socket.
 * closeConnection walks the numeric names in /proc/self/fd, isConnection compares both ends of
 * each socket through endpointOf, and the first match is shut down.
 */
#include "tools/service/ConnectionCloser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>

namespace korva::service {
namespace {

struct Endpoint {
    std::string address;
    int port = -1;
};

// The address is compared as text later, so the caller's must have inet_ntop's form. Another
// address family gives port -1, which no real port equals.
Endpoint endpointOf(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        return {text, ntohs(in.sin_port)};
    }
    if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        return {text, ntohs(in6.sin6_port)};
    }
    return {};
}

bool isConnection(int fd, const std::string& remoteAddr, int remotePort, int localPort) {
    struct stat st {};
    // The listing also names files and pipes, and a descriptor may be closed again by the time it
    // is looked at.
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return false;
    // A listening socket shares the local port but has no peer, so it drops out here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return false;
    Endpoint l = endpointOf(local), p = endpointOf(peer);
    return l.port == localPort && p.port == remotePort && p.address == remoteAddr;
}

}  // namespace

bool closeConnection(const std::string& remoteAddr, int remotePort, int localPort) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::string name = entry.path().filename().string();
        int fd = -1;
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (err != std::errc{} || end != name.data() + name.size()) continue;
        if (!isConnection(fd, remoteAddr, remotePort, localPort)) continue;
        // shutdown ends both directions but leaves the descriptor open, so its owner can still
        // close it and the number is not reused under it.
        return ::shutdown(fd, SHUT_RDWR) == 0;
    }
    return false;
}

}  // namespace korva::service
