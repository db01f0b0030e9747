#include "platform/SavePrimitives.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

namespace velto::platform {

using windows::Narrow;
using windows::Wide;

// Windows error numbers (GetLastError), tested for by the layers above.
const TError kNoSuchFile = ERROR_FILE_NOT_FOUND;
const TError kFileExists = ERROR_FILE_EXISTS;
const TError kIsAFolder = 336; // ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers lack
const TError kNotAFolder = ERROR_DIRECTORY;
const TError kTooManyLinks = ERROR_CANT_RESOLVE_FILENAME;
const TError kWouldBlock = ERROR_LOCK_VIOLATION;
const TError kAccessDenied = ERROR_ACCESS_DENIED;
const TError kNotPermitted = ERROR_PRIVILEGE_NOT_HELD;
const TError kNoSpace = ERROR_DISK_FULL;
const TError kReadOnlyFileSystem = ERROR_WRITE_PROTECT;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TError lastError() {
    const DWORD error = ::GetLastError();
    // One word for a missing file, however the system finds out.
    return error == ERROR_PATH_NOT_FOUND ? kNoSuchFile : static_cast<TError>(error);
}

std::int64_t nanosecondsSince1970(const FILETIME& time) {
    // FILETIME counts 100 ns steps since 1601-01-01.
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

TFileKind kindOfAttributes(DWORD attributes, DWORD type) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return TFileKind::Link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return TFileKind::Folder;
    }
    switch (type) {
    case FILE_TYPE_PIPE:
        return TFileKind::Pipe;
    case FILE_TYPE_CHAR:
        return TFileKind::Device;
    default:
        return TFileKind::Regular;
    }
}

// Owner and group have no numbers here: every file counts as the current user's, and the
// permission bits say only whether the read-only attribute is set.
TError infoOfHandle(HANDLE handle, TFileInfo& info) {
    const DWORD type = ::GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!::GetFileInformationByHandle(handle, &facts)) {
        if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
            info = TFileInfo{};
            info.kind = kindOfAttributes(0, type);
            return 0;
        }
        return lastError();
    }
    info = TFileInfo{};
    info.kind = kindOfAttributes(facts.dwFileAttributes, type);
    info.device = facts.dwVolumeSerialNumber;
    info.inode = (static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    info.size = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    info.modifiedNs = nanosecondsSince1970(facts.ftLastWriteTime);
    const bool readOnly = (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.mode = info.kind == TFileKind::Folder ? 0755 : (readOnly ? 0444 : 0644);
    return 0;
}

HANDLE osHandle(int handle) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

// A CRT descriptor for the handle, so that the descriptors of the interface stay plain ints.
TError adopt(HANDLE handle, TFile& file) {
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    file = TFile(descriptor);
    return 0;
}

// A console control handler runs on a thread of its own: it waits while a temporary is being
// created or renamed, so it never finds one half made or already renamed.
std::recursive_mutex& heldBack() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Fixed slots: the handler reads them without allocating.
struct RegisteredTemporary {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a name, 3 and the open file
    wchar_t path[MAX_PATH * 4];
    HANDLE file = INVALID_HANDLE_VALUE;
};
RegisteredTemporary registry[8];

int registerTemporary(const std::wstring& path) noexcept {
    if (path.size() + 1 > std::size(registry[0].path)) {
        return -1;
    }
    for (int slot = 0; slot < static_cast<int>(std::size(registry)); ++slot) {
        int expected = 0;
        if (registry[slot].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(registry[slot].path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
            registry[slot].state.store(2);
            return slot;
        }
    }
    return -1;
}

void registerHandle(int slot, HANDLE file) noexcept {
    if (slot >= 0) {
        registry[slot].file = file;
        registry[slot].state.store(3);
    }
}

void unregisterTemporary(int slot) noexcept {
    if (slot >= 0) {
        registry[slot].file = INVALID_HANDLE_VALUE;
        registry[slot].state.store(0);
    }
}

} // namespace

std::string ErrorText(TError error) {
    // Ours, not the system's: Windows words it only in some versions, and the same words as on
    // POSIX keep the messages alike.
    if (error == kIsAFolder) {
        return "Is a directory";
    }
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        message = Narrow(std::wstring_view(text, length));
        ::LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return "it is open in another program (" + (message.empty() ? "sharing violation" : message) + ")";
    }
    return message.empty() ? "Windows error " + std::to_string(error) : message;
}

std::uint32_t CurrentUser() {
    return 0;
}

bool IsSuperUser() {
    return false;
}

std::string UserName(std::uint32_t user) {
    wchar_t name[256];
    DWORD size = static_cast<DWORD>(std::size(name));
    if (user == 0 && ::GetUserNameW(name, &size)) {
        return Narrow(std::wstring_view(name, size > 0 ? size - 1 : 0));
    }
    return std::to_string(user);
}

std::string GroupName(std::uint32_t group) {
    return std::to_string(group);
}

int CurrentProcess() {
    return static_cast<int>(::GetCurrentProcessId());
}

bool ProcessIsGone(int process) {
    HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool gone = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return gone;
}

namespace {

TError statWide(const std::wstring& path, std::optional<TFileInfo>& info) {
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const TError error = lastError();
        info.reset();
        return error == kNoSuchFile ? 0 : error;
    }
    TFileInfo facts;
    const TError error = infoOfHandle(handle, facts);
    ::CloseHandle(handle);
    if (error != 0) {
        info.reset();
        return error;
    }
    info = facts;
    return 0;
}

} // namespace

TError StatPath(const std::string& path, std::optional<TFileInfo>& info) {
    return statWide(Wide(path), info);
}

TError StatFollowingLinks(const std::filesystem::path& path, std::optional<TFileInfo>& info) {
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        info.reset();
        return lastError();
    }
    TFileInfo facts;
    const TError error = infoOfHandle(handle, facts);
    ::CloseHandle(handle);
    if (error != 0) {
        info.reset();
        return error;
    }
    info = facts;
    return 0;
}

TError ReadLink(const std::string& path, std::string& target) {
    (void)path;
    target.clear();
    // Links are refused on this system before they would be read (see TFolder::OpenForReading).
    return ERROR_NOT_SUPPORTED;
}

long WriteSome(int handle, const void* data, std::size_t size) {
    DWORD written = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::WriteFile(osHandle(handle), data, chunk, &written, nullptr)) {
        errno = ::GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return static_cast<long>(written);
}

TError ReadAllFrom(int handle, std::string& bytes, std::size_t sizeHint) {
    bytes.reserve(bytes.size() + sizeHint);
    char buffer[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(osHandle(handle), buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                return 0;
            }
            return static_cast<TError>(error);
        }
        if (n == 0) {
            return 0;
        }
        bytes.append(buffer, n);
    }
}

// --- TFile --------------------------------------------------------------------------------------

TError TFile::Info(TFileInfo& info) const {
    return infoOfHandle(osHandle(FHandle), info);
}

TError TFile::ReadAll(std::string& bytes, std::size_t sizeHint) const {
    return ReadAllFrom(FHandle, bytes, sizeHint);
}

// The replaced file's security descriptor and attributes go over with ReplaceFileW; there are
// no owner numbers or mode bits to hand on.
TError TFile::TakeOwnerAndMode(std::uint32_t, std::uint32_t, std::uint32_t) const {
    return 0;
}

TError TFile::SetOwner(std::uint32_t, std::uint32_t) const {
    return 0;
}

TError TFile::SetMode(std::uint32_t) const {
    return 0;
}

TError TFile::Sync() const {
    return ::FlushFileBuffers(osHandle(FHandle)) ? 0 : lastError();
}

TError TFile::TryLock() const {
    OVERLAPPED where{};
    if (::LockFileEx(osHandle(FHandle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where)) {
        return 0;
    }
    const TError error = lastError();
    return error == ERROR_IO_PENDING ? kWouldBlock : error;
}

TError TFile::Close() {
    if (FHandle < 0) {
        return 0;
    }
    return ::_close(std::exchange(FHandle, -1)) == 0 ? 0 : ERROR_INVALID_HANDLE;
}

// --- TFolder ------------------------------------------------------------------------------------

void TFolder::release() noexcept {
    if (FHandle >= 0) {
        ::_close(std::exchange(FHandle, -1));
    }
}

namespace {

// The folder's absolute path (ReplaceFileW refuses relative ones) with a separator at its end.
std::wstring absoluteFolder(const std::string& path) {
    const std::wstring given = Wide(path.empty() ? std::string(".") : path);
    const DWORD length = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
    full.resize(written);
    if (!full.empty() && full.back() != L'\\' && full.back() != L'/') {
        full += L'\\';
    }
    return full;
}

std::wstring inFolder(const TFolder& folder, const std::string& name) {
    return absoluteFolder(folder.Path()) + Wide(name);
}

} // namespace

TError TFolder::Open(const std::string& path) {
    // Kept open without FILE_SHARE_DELETE, so the folder can't be renamed or removed under the save.
    HANDLE handle =
        ::CreateFileW(absoluteFolder(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!::GetFileInformationByHandle(handle, &facts) ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::CloseHandle(handle);
        return kNotAFolder;
    }
    TFile adopted;
    if (const TError error = adopt(handle, adopted)) {
        return error;
    }
    *this = TFolder();
    FHandle = adopted.Handle();
    adopted = TFile(); // the descriptor is the folder's now
    FPath = path;
    return 0;
}

TError TFolder::Stat(const std::string& name, std::optional<TFileInfo>& info) const {
    return statWide(inFolder(*this, name), info);
}

TError TFolder::OpenForReading(const std::string& name, TFile& file) const {
    HANDLE handle = ::CreateFileW(inFolder(*this, name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    BY_HANDLE_FILE_INFORMATION facts{};
    if (::GetFileInformationByHandle(handle, &facts) &&
        (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        return kTooManyLinks;
    }
    return adopt(handle, file);
}

TError TFolder::CreatePrivate(const std::string& name, TFile& file) const {
    // Others may delete it (a console control handler removes it while it is open) but not open it
    // while it is being written. It takes the folder's inherited ACL, as the file it replaces did: an
    // explicit owner-only ACL kept the handler's delete from taking effect under Wine.
    HANDLE handle = ::CreateFileW(inFolder(*this, name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return adopt(handle, file);
}

TError TFolder::OpenLockFile(const std::string& name, TFile& file, bool& created) const {
    HANDLE handle = ::CreateFileW(inFolder(*this, name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                  nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    return adopt(handle, file);
}

TError TFolder::Rename(const std::string& from, const std::string& to) const {
    const std::wstring source = inFolder(*this, from);
    const std::wstring target = inFolder(*this, to);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Another program that holds the file without FILE_SHARE_DELETE (an editor, the service)
        // is found before anything moves: a failed ReplaceFileW may leave a file of its own behind.
        HANDLE probe = ::CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        ::CloseHandle(probe);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // Keeps the replaced file's security descriptor, attributes and alternate streams. The
        // attributes are set again after it: Wine's ReplaceFileW leaves the replacement's.
        if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr)) {
            if (::GetFileAttributesW(target.c_str()) != attributes) {
                ::SetFileAttributesW(target.c_str(), attributes);
            }
            return 0;
        }
        const TError error = lastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
            error == ERROR_LOCK_VIOLATION || (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_ACCESS_DENIED : error;
        }
        // A file system without ReplaceFileW's support: a plain replacing rename.
    }
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    return lastError();
}

TError TFolder::Remove(const std::string& name) const {
    return ::DeleteFileW(inFolder(*this, name).c_str()) ? 0 : lastError();
}

// MOVEFILE_WRITE_THROUGH and FlushFileBuffers on the file stand for a folder's fsync here.
TError TFolder::Sync() const {
    return 0;
}

TError TFolder::List(std::vector<std::string>& names) const {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((absoluteFolder(FPath) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const TError error = lastError();
        return error == kNoSuchFile ? 0 : error;
    }
    do {
        const std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return 0;
}

// --- TTemporary ---------------------------------------------------------------------------------

TError TTemporary::Create(const TFolder& folder, const std::string& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::lock_guard held(heldBack());
        std::string name =
            prefix + std::to_string(CurrentProcess()) + "-" + std::to_string(random() % 1000000000);
        const int slot = registerTemporary(inFolder(folder, name));
        TFile file;
        const TError error = folder.CreatePrivate(name, file);
        if (error == 0) {
            FFolder = &folder;
            FName = std::move(name);
            FFile = std::move(file);
            FSlot = slot;
            registerHandle(slot, osHandle(FFile.Handle()));
            return 0;
        }
        unregisterTemporary(slot);
        if (error != kFileExists) {
            return error;
        }
    }
    return kFileExists;
}

TError TTemporary::CommitAs(const std::string& name, volatile std::sig_atomic_t* done) {
    const std::lock_guard held(heldBack());
    // ReplaceFileW needs the replacement closed.
    if (FSlot >= 0) {
        registry[FSlot].file = INVALID_HANDLE_VALUE;
        registry[FSlot].state.store(2);
    }
    if (const TError error = FFile.Close()) {
        return error;
    }
    if (const TError error = FFolder->Rename(FName, name)) {
        return error;
    }
    unregisterTemporary(std::exchange(FSlot, -1));
    FFolder = nullptr;
    if (done != nullptr) {
        *done = 1;
    }
    return 0;
}

TTemporary::~TTemporary() {
    if (FSlot >= 0 && registry[FSlot].state.load() == 3) {
        registry[FSlot].state.store(2);
    }
    FFile.Close();
    if (FFolder != nullptr) {
        const std::lock_guard held(heldBack());
        FFolder->Remove(FName);
        unregisterTemporary(FSlot);
    }
}

int RemoveTemporariesInProgress() noexcept {
    const std::lock_guard held(heldBack());
    int removed = 0;
    for (RegisteredTemporary& slot : registry) {
        const int state = slot.state.load();
        if (state < 2) {
            continue;
        }
        // Open with FILE_SHARE_DELETE, so it goes when its last handle closes, which ending the
        // process does; through our own handle when the name can't be deleted.
        if (::DeleteFileW(slot.path)) {
            ++removed;
            continue;
        }
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        if (state == 3 &&
            ::SetFileInformationByHandle(slot.file, FileDispositionInfo, &dispose, sizeof dispose)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace velto::platform
