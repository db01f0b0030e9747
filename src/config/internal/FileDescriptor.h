#pragma once

#ifndef VELTO_CONFIG_INTERNALS
#error "An internal header of the config layer: other layers include its public headers only"
#endif

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace velto {

// Owns one open file descriptor and closes it when it goes, so that no path through a function,
// a thrown error included, leaves a descriptor open.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) noexcept : FFd(fd) {}
    ~TFileDescriptor() {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        if (this != &other) {
            TFileDescriptor old(std::exchange(FFd, std::exchange(other.FFd, -1)));
        }
        return *this;
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int get() const noexcept { return FFd; }
    explicit operator bool() const noexcept { return FFd >= 0; }

    // Closes now and tells how it went: 0, or the errno of a failed close (a delayed write error
    // of some filesystems shows only here).
    int close() noexcept {
        if (FFd < 0) {
            return 0;
        }
        const int result = ::close(std::exchange(FFd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int FFd = -1;
};

} // namespace velto
