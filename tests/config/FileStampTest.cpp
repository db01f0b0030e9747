/*
 * Checks that a stamp holds a file's byte count and SHA-256 digest, and that a missing path or a
 * folder yields none.
 */
#include "config/files/FileStamp.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace velto::test {
namespace {

TEST(FileStampTest, SizeAndDigestOfTheContent) {
    TempFolder folder;
    EXPECT_FALSE(TakeFileStamp(folder / "none.xml"));
    EXPECT_FALSE(TakeFileStamp(folder.path()));
    WriteFile(folder / "a.xml", "abc");
    const auto stamp = TakeFileStamp(folder / "a.xml");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->size, 3u);
    // SHA-256("abc"), the standard's own example.
    EXPECT_EQ(stamp->digest[0], 0xba);
    EXPECT_EQ(stamp->digest[31], 0xad);
    // An empty file still gets a stamp, with size 0, unlike a missing one.
    WriteFile(folder / "empty.xml", "");
    EXPECT_EQ(TakeFileStamp(folder / "empty.xml")->size, 0u);
}

} // namespace
} // namespace velto::test
