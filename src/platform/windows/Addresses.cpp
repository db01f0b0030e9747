#include "platform/Addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace velto::platform {

// inet_pton needs no WSAStartup: it parses text and touches no socket.
bool IsIpv4Address(const std::string& text) {
    IN_ADDR address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsIpv6Address(const std::string& text) {
    IN6_ADDR address{};
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

} // namespace velto::platform
