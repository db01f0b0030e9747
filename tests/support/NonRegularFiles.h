#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace velto::test {

// A path that is not a regular file, and what a save that is asked to replace it says.
struct NonRegularFile {
    const char* label;
    void (*make)(const std::filesystem::path& path);
    bool needsRoot; // making a device node
    const char* reason;
};

inline void PrintTo(const NonRegularFile& c, std::ostream* os) {
    *os << c.label;
}

// Every kind a save must refuse to replace. The link's target sits beside it, named as the link
// with ".fifo" added.
inline const std::vector<NonRegularFile> kNonRegularFiles = {
    {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false,
     "it is a named pipe (FIFO), and only regular files are replaced"},
    {"null device",
     [](const std::filesystem::path& p) { ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
     true, "it is a device, and only regular files are replaced"},
    {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, false,
     "Is a directory"},
    {"link to a named pipe",
     [](const std::filesystem::path& p) {
         ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(p.filename().string() + ".fifo", p);
     },
     false, "it is a named pipe (FIFO), and only regular files are replaced"},
};

} // namespace velto::test
