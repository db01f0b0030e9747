/*
 * Lets inet_pton parse the text and keeps only its verdict: 1 for an address, 0 for other text.
 */
#include "platform/Addresses.h"

#include <arpa/inet.h>

namespace velto::platform {

bool IsIpv4Address(const std::string& text) {
    unsigned char address[4];
    return ::inet_pton(AF_INET, text.c_str(), address) == 1;
}

bool IsIpv6Address(const std::string& text) {
    unsigned char address[16];
    return ::inet_pton(AF_INET6, text.c_str(), address) == 1;
}

} // namespace velto::platform
