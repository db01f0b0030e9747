// What only Windows does to a save: another program's open file, the read-only attribute, the
// attributes of the replaced file, and names outside the ANSI code page.
#include "platform/Files.h"
#include "platform/SavePrimitives.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace velto {
namespace {

using platform::TError;

// In C++20 u8string() is made of char8_t, which std::string does not accept directly, so the bytes
// are copied one by one and stay UTF-8.
std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A folder opened for a save, holding "target.xml" with old content.
class WindowsSave : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with a folder that
    // did not open.
    void SetUp() override {
        FTarget = FFolder.write("target.xml", "old");
        ASSERT_EQ(FOpened.Open(utf8Of(FFolder.path())), 0);
    }

    // Writes "new" into a temporary and commits it as target.xml.
    TError saveNew() {
        // It is destroyed on every return, so its cleanup is over before a caller looks for
        // leftovers.
        platform::TTemporary temporary;
        if (const TError error = temporary.Create(FOpened, ".target.xml.")) {
            return error;
        }
        const std::string bytes = "new";
        // EXPECT, as a function returning a TError can't use the fatal form. Writing and syncing
        // come before the commit, so the target's name goes to content that is already complete.
        EXPECT_EQ(platform::WriteSome(temporary.File().Handle(), bytes.data(), bytes.size()), 3);
        EXPECT_EQ(temporary.File().Sync(), 0);
        return temporary.CommitAs("target.xml");
    }

    // The names in the folder besides target.xml.
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        EXPECT_EQ(FOpened.List(names), 0);
        std::erase(names, "target.xml");
        return names;
    }

    // A failed or finished save leaves nothing behind; each name left is reported.
    bool leftovers() const {
        const std::vector<std::string> names = others();
        for (const std::string& name : names) {
            ADD_FAILURE() << "left behind: " << name;
        }
        return !names.empty();
    }

    // Members are destroyed in reverse order, so FOpened goes before FFolder. Keep that order: an
    // open handle on a folder can stop Windows from removing it.
    test::TempFolder FFolder;
    std::filesystem::path FTarget;
    platform::TFolder FOpened;
};

TEST_F(WindowsSave, ReplacesTheFileAndLeavesNoTemporary) {
    ASSERT_EQ(saveNew(), 0);
    EXPECT_EQ(test::ReadFile(FTarget), "new");
    EXPECT_FALSE(leftovers());
}

TEST_F(WindowsSave, AFileHeldOpenByAnotherProgramIsASharingViolationAndKeepsItsContent) {
    // As an editor or the service holds it: no FILE_SHARE_DELETE.
    HANDLE other = ::CreateFileW(FTarget.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The save runs while the other handle is still open. Replacing a file needs delete access to
    // it, which the missing share flag refuses; the handle is closed before the checks.
    const TError error = saveNew();
    ::CloseHandle(other);
    EXPECT_NE(error, 0);
    EXPECT_NE(platform::ErrorText(error).find("another program"), std::string::npos)
        << platform::ErrorText(error);
    EXPECT_EQ(test::ReadFile(FTarget), "old");
    EXPECT_FALSE(leftovers());
}

TEST_F(WindowsSave, TheReadOnlyAttributeCountsAsReadOnly) {
    ASSERT_TRUE(::SetFileAttributesW(FTarget.c_str(), FILE_ATTRIBUTE_READONLY));
    std::optional<platform::TFileInfo> info;
    ASSERT_EQ(FOpened.Stat("target.xml", info), 0);
    ASSERT_TRUE(info);
    // 0222 is the write bit of owner, group and others: the attribute shows as a mode in which
    // nobody may write.
    EXPECT_EQ(info->mode & 0222, 0u);
    // The attribute is cleared right after this, since Windows refuses to delete a read-only file
    // and the folder has to be cleaned up.
    EXPECT_NE(saveNew(), 0);
    ::SetFileAttributesW(FTarget.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadFile(FTarget), "old");
    EXPECT_FALSE(leftovers());
}

TEST_F(WindowsSave, TheReplacedFileKeepsItsAttributes) {
    // The temporary is a new file without this attribute, so the commit has to carry it over from
    // the file it replaces.
    ASSERT_TRUE(::SetFileAttributesW(FTarget.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(saveNew(), 0);
    EXPECT_EQ(test::ReadFile(FTarget), "new");
    EXPECT_NE(::GetFileAttributesW(FTarget.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(WindowsSave, ATemporaryInProgressIsRemovedForAnInterrupt) {
    platform::TTemporary temporary;
    ASSERT_EQ(temporary.Create(FOpened, ".target.xml."), 0);
    // Shows that the temporary really stands in the folder; otherwise its absence later would
    // prove nothing.
    ASSERT_EQ(others().size(), 1u);
    EXPECT_EQ(platform::RemoveTemporariesInProgress(), 1);
    // The file was removed while its handle was open. Windows may keep the name of such a file
    // until the last handle closes, so it is closed before the folder is listed.
    temporary.File().Close();
    EXPECT_FALSE(leftovers());
    EXPECT_EQ(test::ReadFile(FTarget), "old");
}

TEST_F(WindowsSave, ASecondLockWaitsForTheFirst) {
    platform::TFile first;
    platform::TFile second;
    bool created = false;
    ASSERT_EQ(FOpened.OpenLockFile("target.xml.lock", first, created), 0);
    EXPECT_TRUE(created);
    // Opening the lock file takes no lock, so a second open succeeds and finds the file already
    // there.
    ASSERT_EQ(FOpened.OpenLockFile("target.xml.lock", second, created), 0);
    EXPECT_FALSE(created);
    ASSERT_EQ(first.TryLock(), 0);
    // TryLock returns at once instead of waiting, and two handles of one process exclude each
    // other as two programs would.
    EXPECT_EQ(second.TryLock(), platform::kWouldBlock);
    // Closing alone gives the lock up; there is no separate unlock.
    first.Close();
    EXPECT_EQ(second.TryLock(), 0);
}

// A name outside the ANSI code page (1252 here) must not turn into "??????.xml" anywhere.
TEST(WindowsNames, CyrillicFolderAndFileNamesSurviveASave) {
    test::TempFolder base;
    const std::filesystem::path folder = base.path() / std::filesystem::path(u8"Папка");
    std::filesystem::create_directory(folder);
    const std::filesystem::path target = folder / std::filesystem::path(u8"Конфиг.xml");
    test::WriteFile(target, "old");

    platform::TFolder opened;
    ASSERT_EQ(opened.Open(utf8Of(folder)), 0);
    std::optional<platform::TFileInfo> info;
    ASSERT_EQ(opened.Stat(utf8Of(target.filename()), info), 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 3u);
    {
        // The block ends the temporary's life before the folder is listed below.
        platform::TTemporary temporary;
        ASSERT_EQ(temporary.Create(opened, ".Конфиг.xml."), 0);
        ASSERT_EQ(platform::WriteSome(temporary.File().Handle(), "new", 3), 3);
        ASSERT_EQ(temporary.CommitAs(utf8Of(target.filename())), 0);
    }
    EXPECT_EQ(test::ReadFile(target), "new");
    std::vector<std::string> names;
    ASSERT_EQ(opened.List(names), 0);
    // The exact list checks two things at once: no temporary is left, and the name came through
    // the save unchanged.
    EXPECT_EQ(names, std::vector<std::string>{"Конфиг.xml"});

    const platform::TWholeFile whole = platform::ReadWholeFile(target);
    EXPECT_EQ(whole.status, platform::TReadStatus::Read);
    EXPECT_EQ(whole.bytes, "new");
}

TEST(WindowsFiles, WholeFileReadsSayWhatStandsThere) {
    test::TempFolder folder;
    // With default options a folder has its own status here, while the POSIX table expects Failed
    // with EISDIR for the same call.
    EXPECT_EQ(platform::ReadWholeFile(folder.path()).status, platform::TReadStatus::Folder);
    const platform::TWholeFile missing = platform::ReadWholeFile(folder / "missing.xml");
    EXPECT_EQ(missing.status, platform::TReadStatus::Failed);
    EXPECT_EQ(missing.error, platform::kNoSuchFile);
    platform::TReadOptions small;
    // The limit is inclusive: "12345" has five bytes and is refused, "1234" has exactly four and
    // is read.
    small.limit = 4;
    small.secret = true;
    EXPECT_EQ(platform::ReadWholeFile(folder.write("big", "12345"), small).status,
              platform::TReadStatus::TooLarge);
    const platform::TWholeFile fits = platform::ReadWholeFile(folder.write("fits", "1234"), small);
    EXPECT_EQ(fits.status, platform::TReadStatus::Read);
    EXPECT_EQ(fits.bytes, "1234");
}

} // namespace
} // namespace velto
