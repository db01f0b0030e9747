#pragma once

// Numeric network addresses as the system's own parser reads them (inet_pton; on Windows the
// same function of ws2tcpip.h, which needs no WSAStartup).

#include <string>

namespace velto::platform {

// "192.168.0.1": four decimal numbers, nothing else. Text after a NUL is not looked at.
bool IsIpv4Address(const std::string& text);
// "::1", "fe80::1", "::ffff:10.0.0.1" (no brackets, no zone). Text after a NUL is not looked at.
bool IsIpv6Address(const std::string& text);

} // namespace velto::platform
