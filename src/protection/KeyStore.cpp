/*
 * Finds the key file and keeps the process-wide keys. InstallKeysFromFile locates a file, loads it
 * and records either the keys or the reason there are none; InstalledKeys later hands out the keys
 * or throws that reason. The shared state sits in one object behind a mutex. Each install, of keys
 * or of a failure, raises a generation number, by which ProfileCipherLease notices that its cached
 * cipher is out of date.
 */
#include "protection/KeyStore.h"

#include "platform/Files.h"
#include "platform/Places.h"
#include "protection/Errors.h"
#include "protection/internal/KeyStoreInternal.h"
#include "protection/internal/ProfileCipher.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace velto {

namespace {

// Where a key file is looked for, and how a user names one.
TKeyFileProblem noKeyFile(std::string_view keysOption) {
    TKeyFileProblem problem;
    problem.code = TKeyFileProblemCode::NoneFound;
    problem.file = platform::Utf8FromPath(SystemKeyFile());
    problem.keysOption = keysOption;
    return problem;
}

// Installed once at start-up, before protected values are used.
struct InstalledState {
    // Botan's secure allocator is a static of its own: make sure it exists before this
    // object, so that it is destroyed after it and the keys can be released at exit.
    InstalledState() { Botan::secure_vector<char> touch(1); }

    // Guards the members below except generation, which is read without it.
    std::mutex mutex;
    // Null while no keys are installed; failure then holds the reason.
    std::shared_ptr<const KeyMaterial> keys;
    // Set from the start, so that a use before any install reports a missing key file.
    TKeyFileProblem failure = noKeyFile({});
    std::optional<TKeyFileWarning> keyFileWarning;
    std::atomic<unsigned> generation{1};
};

// Built on first use, which the language makes safe when several threads arrive at once.
InstalledState& state() {
    static InstalledState instance;
    return instance;
}

} // namespace

std::filesystem::path RequireNamedKeyFile(const std::filesystem::path& file, std::string_view namedBy) {
    std::error_code ec;
    // Links are followed, so a link to a regular file is accepted. The error_code overload avoids
    // filesystem_error, which InstallKeysFromFile doesn't catch.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    TKeyFileProblem problem;
    problem.file = platform::Utf8FromPath(file);
    problem.namedBy = namedBy;
    if (!std::filesystem::exists(status)) {
        problem.code = TKeyFileProblemCode::NotFound;
        throw EKeyFileError(std::move(problem));
    }
    // A pipe or a device would be waited on or read without end.
    if (!std::filesystem::is_regular_file(status)) {
        problem.code = std::filesystem::is_directory(status) ? TKeyFileProblemCode::Folder
                                                             : TKeyFileProblemCode::NotRegular;
        throw EKeyFileError(std::move(problem));
    }
    return file;
}

std::filesystem::path ExecutableDir() {
    return platform::ProgramFolder();
}

// A file named by the option or the variable is final: if it is unusable this throws and doesn't
// try the next place, so other keys than those named are not picked up unnoticed.
std::optional<std::filesystem::path> LocateKeyFile(const std::optional<std::filesystem::path>& option) {
    if (option) {
        return RequireNamedKeyFile(*option, "--keys");
    }
    // A variable set to an empty string counts as not set.
    if (const char* env = std::getenv("VELTO_KEYS_FILE"); env != nullptr && *env != '\0') {
        return RequireNamedKeyFile(env, "VELTO_KEYS_FILE");
    }
    for (const auto& file : DefaultKeyFiles()) {
        std::error_code ec;
        // A default place that holds nothing, or something other than a regular file, is passed
        // over without an error.
        if (std::filesystem::is_regular_file(file, ec)) {
            return file;
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> DefaultKeyFiles() {
    return {ExecutableDir() / "velto-keys.conf", SystemKeyFile()};
}

void InstallKeys(KeyMaterial keys) {
    auto installed = std::make_shared<const KeyMaterial>(std::move(keys));
    // ProfileCipherLease holds the cipher cache's lock while InstalledKeys takes this mutex.
    // Taking the two in the opposite order here could deadlock.
    const internal::ProfileCipherReset reset; // after the lock below is released
    std::lock_guard lock(state().mutex);
    state().keys = std::move(installed);
    state().failure = TKeyFileProblem();
    // The old warning was about the file of the previous keys.
    state().keyFileWarning.reset();
    ++state().generation;
}

// Drops keys installed earlier; code that still holds them from InstalledKeys keeps its copy of
// the pointer. An old warning may stay, as InstalledKeyFileWarning gives none without keys.
void InstallKeyFailure(TKeyFileProblem reason) {
    const internal::ProfileCipherReset reset; // after the lock below is released
    std::lock_guard lock(state().mutex);
    state().keys.reset();
    state().failure = std::move(reason);
    ++state().generation;
}

bool InstallKeysFromFile(const std::optional<std::filesystem::path>& option, std::string_view keysOption) {
    try {
        const auto file = LocateKeyFile(option);
        if (!file) {
            InstallKeyFailure(noKeyFile(keysOption));
            return false;
        }
        InstallKeys(LoadKeyFile(*file));
        auto warning = KeyFileAccessWarning(*file);
        // The order matters: InstallKeys clears the warning, so it is set afterwards. InstallKeys
        // also takes this mutex, which can't be locked twice by one thread.
        std::lock_guard lock(state().mutex);
        state().keyFileWarning = std::move(warning);
        return true;
    } catch (const EKeyFileError& e) {
        InstallKeyFailure(e.Problem());
        return false;
    }
}

std::shared_ptr<const KeyMaterial> InstalledKeys() {
    std::lock_guard lock(state().mutex);
    if (!state().keys) {
        throw EKeyFileError(state().failure);
    }
    return state().keys;
}

std::optional<TKeyFileWarning> InstalledKeyFileWarning() {
    std::lock_guard lock(state().mutex);
    return state().keys ? state().keyFileWarning : std::nullopt;
}

namespace internal {

std::string AnsiCodePageName() {
    std::lock_guard lock(state().mutex);
    return state().keys ? state().keys->ansiCodePage : "windows-1251";
}

// The number is raised under the mutex after the keys are replaced, so whoever sees a new number
// and then calls InstalledKeys doesn't get the older keys.
unsigned KeysGeneration() {
    return state().generation.load(std::memory_order_acquire);
}

} // namespace internal

} // namespace velto
