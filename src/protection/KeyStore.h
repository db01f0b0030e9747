#pragma once

#include "protection/KeyFile.h"
#include "protection/KeyFileProblem.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// First found wins: the explicit option, $VELTO_KEYS_FILE, then DefaultKeyFiles() in order.
// Returns nothing when no file is named and none of the default ones exists; a file named
// by the option or the environment that does not exist throws EKeyFileError naming it.
std::optional<std::filesystem::path> LocateKeyFile(const std::optional<std::filesystem::path>& option);

// Where a key file is looked for when none is named: velto-keys.conf next to the executable,
// then the system-wide file of an installed editor (SystemKeyFile).
std::vector<std::filesystem::path> DefaultKeyFiles();
std::filesystem::path SystemKeyFile();

// A warning when the key file can be read or written by its group or by others, as ssh warns
// about its keys, or belongs to a user who is neither root nor the caller; nothing otherwise.
// Such a file still works.
std::optional<TKeyFileWarning> KeyFileAccessWarning(const std::filesystem::path& file);

// The file, when it is a regular file; throws EKeyFileError saying what namedBy (an option or a
// variable) named otherwise.
std::filesystem::path RequireNamedKeyFile(const std::filesystem::path& file, std::string_view namedBy);

// Folder of the running executable.
std::filesystem::path ExecutableDir();

// The process-wide keys. Until InstallKeys succeeds, protected values can't be read
// or written: every use throws EKeyFileError with the recorded reason.
void InstallKeys(KeyMaterial keys);
void InstallKeyFailure(TKeyFileProblem reason);
// Locates and loads the key file, installing the keys or the failure. Returns false on failure.
// keysOption is the command-line option that names a key file, for a program that has one: the
// reason of a missing key file then tells of it too.
bool InstallKeysFromFile(const std::optional<std::filesystem::path>& option,
                         std::string_view keysOption = {});
// Shared, so that the keys stay valid for their user when others are installed meanwhile.
std::shared_ptr<const KeyMaterial> InstalledKeys(); // throws EKeyFileError when none are installed
// The access warning about the key file that InstallKeysFromFile last installed, if any.
std::optional<TKeyFileWarning> InstalledKeyFileWarning();

} // namespace velto
