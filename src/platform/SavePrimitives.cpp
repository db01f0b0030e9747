/*
 * Moving a file or folder takes its descriptor and leaves -1 behind, so two objects never close
 * the same one.
 */
#include "platform/SavePrimitives.h"

#include <utility>

// Ownership of the handles, the same on every system: only closing them differs.

namespace velto::platform {

TFile::~TFile() {
    // A close error is lost here; callers who need it call Close() themselves first.
    Close();
}

TFile::TFile(TFile&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}

TFile& TFile::operator=(TFile&& other) noexcept {
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, -1);
    }
    return *this;
}

TFolder::TFolder(TFolder&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FPath(std::move(other.FPath)) {}

TFolder& TFolder::operator=(TFolder&& other) noexcept {
    // Without this check, a self-move would close the folder and keep -1.
    if (this != &other) {
        release();
        FHandle = std::exchange(other.FHandle, -1);
        FPath = std::move(other.FPath);
    }
    return *this;
}

TFolder::~TFolder() {
    release();
}

} // namespace velto::platform
