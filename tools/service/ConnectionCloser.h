#pragma once
#include <string>

namespace korva::service {

// Shuts down the accepted socket of one connection, found by its peer and
// local port, so the client sees the connection end without any answer.
// The HTTP library hands its handlers the request, not the socket; this
// looks the socket up among the process's open descriptors (Linux).
// False when no such socket is open.
bool closeConnection(const std::string& remoteAddr, int remotePort, int localPort);

}  // namespace korva::service
