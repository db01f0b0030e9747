#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace velto::test {

// A fresh folder of its own (mkdtemp), removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return FPath; }
    std::filesystem::path operator/(const std::string& name) const { return FPath / name; }
    // Writes the bytes to a file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    // The same for a file only its owner may read, as keys and key files should be (KeepPrivate).
    std::filesystem::path writePrivate(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path FPath;
};

// The whole file; throws std::runtime_error when it can't be read, so a test never compares
// against an empty text that only stands for a failed read.
std::string ReadFile(const std::filesystem::path& file);
// Replaces the file's content; throws std::runtime_error when it can't be written completely.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// The names of what a folder holds (files, folders, links, anything), without "." and "..".
std::set<std::string> FileNames(const std::filesystem::path& folder);

// Only its owner may read and write the file: mode 0600, or on Windows an ACL of the current user
// alone (which Wine keeps as mode 0600).
void KeepPrivate(const std::filesystem::path& file);
// Everybody may read the file too: mode 0644, or on Windows an ACL that adds Everyone's reading.
void LetOthersRead(const std::filesystem::path& file);

#ifdef _WIN32
// An allowing entry of an ACL: a SID and the rights it gets (GENERIC_READ ...).
struct TAclGrant {
    void* sid;
    unsigned long rights;
};
// Replaces the file's ACL with these grants alone, inheriting nothing: 0 (ERROR_SUCCESS) or the
// Windows error.
unsigned long ReplaceAcl(const std::filesystem::path& file, const std::vector<TAclGrant>& grants);
#endif

// Sets or removes an environment variable of the test process (setenv / _putenv_s).
void SetEnvironment(const std::string& name, const std::string& value);
void ClearEnvironment(const std::string& name);

} // namespace velto::test
