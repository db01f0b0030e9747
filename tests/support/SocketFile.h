#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velto::test {

// A Unix socket bound at a path: a file that exists but can't be opened for reading, even by root.
class SocketFile {
public:
    explicit SocketFile(const std::filesystem::path& path) : FFd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        const std::string text = path.string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (FFd < 0 || text.size() >= sizeof address.sun_path) {
            throw std::runtime_error("can't make a socket at " + text);
        }
        std::copy(text.begin(), text.end(), address.sun_path);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(FFd);
            throw std::runtime_error("can't bind a socket at " + text);
        }
    }
    ~SocketFile() { ::close(FFd); }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

private:
    int FFd;
};

} // namespace velto::test
