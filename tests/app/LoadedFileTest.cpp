/*
 * Checks how TLoadedFile compares the disk with the file it was told to remember, so that a save
 * can tell what it would replace. Each case writes a file, remembers it, changes something on the
 * disk and then asks Check() about the path the save would go to. The later tests cover the order
 * of Remember() and Forget() and what Expected() returns for a path. All files live in a temporary
 * folder made for each test.
 */
#include "app/LoadedFile.h"
#include "config/files/SafeFile.h"

#include "support/TestFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <functional>

namespace velto::test {
namespace {

namespace fs = std::filesystem;
using TDiskState = TLoadedFile::TDiskState;

// The cases that rewrite the file derive their bytes from this text, so its length and its second
// character matter to them.
const std::string kContent = "<RestServerConfiguration Version=\"3\"></RestServerConfiguration>\n";

// Rewrites the file and gives it back its old modification time, so only size or content tell.
void rewriteKeepingTime(const fs::path& file, const std::string& bytes) {
    // Read before the write, which would replace it with the current time.
    const auto time = fs::last_write_time(file);
    WriteFile(file, bytes);
    fs::last_write_time(file, time);
}

struct DiskCase {
    const char* name;
    // What happens on the disk between loading and saving.
    std::function<void(const TempFolder&, const fs::path& loaded)> change;
    // A function and not a path, because the temporary folder does not exist yet when the cases
    // are listed.
    std::function<fs::path(const TempFolder&, const fs::path& loaded)> target; // where the save goes
    TDiskState state;
};

class LoadedFileTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(LoadedFileTest, TellsWhatASaveWouldReplace) {
    const auto& c = GetParam();
    TempFolder folder;
    const fs::path loaded = folder / "RestServerConfig.xml";
    WriteFile(loaded, kContent);
    // Set back an hour before the file is remembered, so that a case that touches it gets a
    // clearly different time even where the file system stores times coarsely.
    fs::last_write_time(loaded, fs::last_write_time(loaded) - std::chrono::hours(1));
    TLoadedFile file;
    file.Remember(loaded);
    // Only the change is guarded, since making a link is the step that some systems refuse.
    try {
        c.change(folder, loaded);
    } catch (const fs::filesystem_error& e) {
        // Windows lets only administrators make symbolic links, and Wine none at all.
        if (e.code() == std::errc::function_not_supported || e.code() == std::errc::operation_not_permitted) {
            GTEST_SKIP() << e.what();
        }
        // Any other file system error is a real failure and must not end as a skipped case.
        throw;
    }
    // The target is worked out after the change, when the link or the folder it names exists.
    EXPECT_EQ(file.Check(c.target(folder, loaded)), c.state);
}

const auto unchanged = [](const TempFolder&, const fs::path&) {};
const auto same = [](const TempFolder&, const fs::path& loaded) { return loaded; };

// A path that leads to the remembered file gives as loaded, changed or deleted, whatever its
// spelling. Any other path gives not loaded if a file is there and no file if none is, a folder
// counting as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedFileTest,
    ::testing::Values(
        DiskCase{"Unchanged", unchanged, same, TDiskState::AsLoaded},
        DiskCase{"OtherSpelling",
                 [](const TempFolder& folder, const fs::path&) { fs::create_directory(folder / "sub"); },
                 [](const TempFolder& folder, const fs::path&) {
                     // The folder "sub" has to exist, because POSIX systems really walk into it
                     // before going back up through "..".
                     return folder.path() / "." / "sub" / ".." / "RestServerConfig.xml";
                 },
                 TDiskState::AsLoaded},
        DiskCase{"ThroughALink",
                 [](const TempFolder& folder, const fs::path& loaded) {
                     fs::create_symlink(loaded, folder / "link.xml");
                 },
                 [](const TempFolder& folder, const fs::path&) { return folder / "link.xml"; },
                 TDiskState::AsLoaded},
        DiskCase{"TouchedOnly",
                 [](const TempFolder&, const fs::path& loaded) {
                     // The content stays the same, so a new modification time alone already counts
                     // as a change.
                     fs::last_write_time(loaded, fs::file_time_type::clock::now());
                 },
                 same, TDiskState::ChangedSinceLoad},
        DiskCase{"SameSizeAndTimeOtherContent",
                 [](const TempFolder&, const fs::path& loaded) {
                     std::string other = kContent;
                     // Swaps one letter for another: the length stays equal and the old time is
                     // restored, so neither gives the change away.
                     other[1] = 'X';
                     rewriteKeepingTime(loaded, other);
                 },
                 same, TDiskState::ChangedSinceLoad},
        DiskCase{
            "GrewKeepingTime",
            [](const TempFolder&, const fs::path& loaded) { rewriteKeepingTime(loaded, kContent + " "); },
            same, TDiskState::ChangedSinceLoad},
        DiskCase{"Removed", [](const TempFolder&, const fs::path& loaded) { fs::remove(loaded); }, same,
                 TDiskState::DeletedSinceLoad},
        DiskCase{"OtherExistingFile",
                 [](const TempFolder& folder, const fs::path&) { WriteFile(folder / "other.xml", kContent); },
                 [](const TempFolder& folder, const fs::path&) { return folder / "other.xml"; },
                 TDiskState::NotLoaded},
        DiskCase{"NewFile", unchanged,
                 [](const TempFolder& folder, const fs::path&) { return folder / "new.xml"; },
                 TDiskState::NoFile},
        DiskCase{"AFolderIsNoFile",
                 [](const TempFolder& folder, const fs::path&) { fs::create_directory(folder / "dir"); },
                 [](const TempFolder& folder, const fs::path&) { return folder / "dir"; },
                 TDiskState::NoFile}),
    test::NameFromLabel());

// Can share its name with the fixture above, as googletest registers the parameterised suite under
// the prefix "Cases/".
TEST(LoadedFileTest, NothingRememberedMeansEveryFileIsForeign) {
    TempFolder folder;
    const fs::path file = folder / "RestServerConfig.xml";
    WriteFile(file, kContent);
    TLoadedFile never;
    EXPECT_EQ(never.Check(file), TDiskState::NotLoaded);

    TLoadedFile forgotten;
    forgotten.Remember(file);
    // Forget() must undo Remember() completely: the file is still there and unchanged, yet it
    // counts as foreign.
    forgotten.Forget();
    EXPECT_EQ(forgotten.Check(file), TDiskState::NotLoaded);

    // A path remembered while nothing was there holds no file either.
    TLoadedFile missing;
    // The file appears only after this call, so it is not the one that was loaded, although the
    // path is the same.
    missing.Remember(folder / "later.xml");
    WriteFile(folder / "later.xml", kContent);
    EXPECT_EQ(missing.Check(folder / "later.xml"), TDiskState::NotLoaded);

    // Remembered again after this program wrote it, the new content is the loaded one.
    TLoadedFile saved;
    saved.Remember(file);
    WriteFile(file, kContent + "<!-- saved -->");
    // Without this second call the longer content would count as changed since the load.
    saved.Remember(file);
    EXPECT_EQ(saved.Check(file), TDiskState::AsLoaded);
}

// A save expects the file it was loaded from, and nothing at a path the window holds no file at.
TEST(LoadedFileTest, ExpectsWhatWasLoadedWhereItWasLoaded) {
    TempFolder folder;
    const fs::path file = folder / "RestServerConfig.xml";
    WriteFile(file, kContent);
    TLoadedFile loaded;
    loaded.Remember(file);
    // Nothing touches the file in between, so its identity taken now must equal the remembered
    // one.
    EXPECT_EQ(loaded.Expected(file), TakeFileIdentity(file));
    // Rules out that the two identities above were equal only because both stood for a missing
    // file.
    EXPECT_TRUE(loaded.Expected(file).exists);
    EXPECT_FALSE(loaded.Expected(folder / "other.xml").exists);
    loaded.Forget();
    // The file is still on the disk, but once forgotten it is no longer expected there.
    EXPECT_FALSE(loaded.Expected(file).exists);
}

} // namespace
} // namespace velto::test
