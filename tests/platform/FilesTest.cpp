/*
 * Runs ReadWholeFile against real things on a POSIX file system and checks the status, error and
 * bytes it reports. A table drives the main test: each row names a thing, make() puts it at a path
 * in a fresh temporary folder, and the result of the read is compared with the rest of the row.
 * Two further tests need a live writer, so a second thread feeds a named pipe while the test's own
 * thread reads it. The last one takes a non-ASCII name through PathFromUtf8 to a read.
 */
#include "platform/Files.h"

#include "support/TestFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velto::platform {
namespace {

using test::TempFolder;

// What stands at the path the read is given.
enum class Thing { Missing, Empty, Small, Large, Folder, PipeWithoutWriter, DevNull };

// For Missing, the path comes back with nothing created there. DevNull is the one case whose path
// lies outside the folder.
std::filesystem::path make(const TempFolder& folder, Thing thing) {
    const std::filesystem::path path = folder / "thing";
    switch (thing) {
    case Thing::Missing:
        break;
    case Thing::Empty:
        test::WriteFile(path, "");
        break;
    case Thing::Small:
        // The explicit length of 5 keeps the NUL and what follows it; built from the literal
        // alone, the string would end after "ab". The limit rows count on this size: a limit of 5
        // reads it, 4 refuses it.
        test::WriteFile(path, std::string("ab\0c\n", 5));
        break;
    case Thing::Large:
        // 204800 bytes, which also puts it over the 65536 byte limit of the "secret over the
        // limit" row.
        test::WriteFile(path, std::string(200 * 1024, 'x'));
        break;
    case Thing::Folder:
        std::filesystem::create_directory(path);
        break;
    case Thing::PipeWithoutWriter:
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a path can't do.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Thing::DevNull:
        return "/dev/null";
    }
    return path;
}

struct ReadCase {
    const char* label;
    Thing thing;
    TReadOptions options;
    TReadStatus status;
    TError error;      // with Failed
    std::size_t bytes; // with Read
};

// The options are filled by position: kinds, limit, secret; what a row leaves out keeps its
// default. A folder gives Failed with EISDIR under the default options, but the status Folder once
// the kinds are narrowed.
const ReadCase kReads[] = {
    {"missing file", Thing::Missing, {}, TReadStatus::Failed, ENOENT, 0},
    {"empty file", Thing::Empty, {}, TReadStatus::Read, 0, 0},
    {"bytes as they are, NUL included", Thing::Small, {}, TReadStatus::Read, 0, 5},
    {"more than one buffer", Thing::Large, {}, TReadStatus::Read, 0, 200 * 1024},
    {"folder, any kind", Thing::Folder, {}, TReadStatus::Failed, EISDIR, 0},
    {"folder, regular only", Thing::Folder, {TReadableKinds::RegularOnly}, TReadStatus::Folder, 0, 0},
    {"folder, file or pipe", Thing::Folder, {TReadableKinds::FileOrPipe, 100}, TReadStatus::Folder, 0, 0},
    // Without waiting: a pipe nobody writes reads as empty instead of hanging the test.
    {"pipe without writer, any kind", Thing::PipeWithoutWriter, {}, TReadStatus::Read, 0, 0},
    {"pipe, regular only",
     Thing::PipeWithoutWriter,
     {TReadableKinds::RegularOnly},
     TReadStatus::WrongKind,
     0,
     0},
    {"device, regular only", Thing::DevNull, {TReadableKinds::RegularOnly}, TReadStatus::WrongKind, 0, 0},
    {"device, file or pipe", Thing::DevNull, {TReadableKinds::FileOrPipe, 100}, TReadStatus::Read, 0, 0},
    {"exactly the limit", Thing::Small, {TReadableKinds::RegularOnly, 5}, TReadStatus::Read, 0, 5},
    {"one byte over the limit", Thing::Small, {TReadableKinds::RegularOnly, 4}, TReadStatus::TooLarge, 0, 0},
    {"secret at the limit", Thing::Small, {TReadableKinds::FileOrPipe, 5, true}, TReadStatus::Read, 0, 5},
    {"secret over the limit",
     Thing::Large,
     {TReadableKinds::FileOrPipe, 64 * 1024, true},
     TReadStatus::TooLarge,
     0,
     0},
};

class ReadWholeFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadWholeFileTest, SaysWhatItFound) {
    const ReadCase& c = GetParam();
    const TempFolder folder;
    const std::filesystem::path path = make(folder, c.thing);
    const TWholeFile file = ReadWholeFile(path, c.options);
    EXPECT_EQ(file.status, c.status);
    if (c.status == TReadStatus::Failed) {
        EXPECT_EQ(file.error, c.error) << ErrorText(file.error);
    }
    if (c.status == TReadStatus::Read) {
        EXPECT_EQ(file.bytes.size(), c.bytes);
        // Only a regular file can be read a second time for comparison; an ordinary open of a pipe
        // nobody writes would block.
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(file.bytes, test::ReadFile(path));
        }
    } else {
        EXPECT_TRUE(file.bytes.empty()) << "a refused read hands nothing back";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadWholeFileTest, testing::ValuesIn(kReads), test::NameFromLabel());

// A value piped in by another program is read as its writer writes, not refused as empty.
TEST(ReadWholeFile, FileOrPipeWaitsForTheWriter) {
    const TempFolder folder;
    const std::filesystem::path path = make(folder, Thing::PipeWithoutWriter);
    // The writer needs a thread of its own: opening a pipe for writing blocks until a reader opens
    // it, while the read below waits for a writer.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // During this pause the pipe has a writer but no data, which must not be taken for the
        // end. The pause after "one\n" makes it likely that the first piece arrives alone, so the
        // read has to go on until the writer closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(fd, "one\n", 4), 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(fd, "two\n", 4), 4);
        ::close(fd);
    });
    const TWholeFile file = ReadWholeFile(path, {TReadableKinds::FileOrPipe, 1024, true});
    writer.join();
    EXPECT_EQ(file.status, TReadStatus::Read);
    EXPECT_EQ(file.bytes, "one\ntwo\n");
}

// A pipe has no size to refuse it by: the limit holds while reading.
TEST(ReadWholeFile, PipeOverTheLimitIsRefused) {
    const TempFolder folder;
    const std::filesystem::path path = make(folder, Thing::PipeWithoutWriter);
    std::thread writer([&] {
        // The reader closes its end early; the write must then fail with EPIPE, not end the test
        // program with SIGPIPE (a signal a write raises goes to the writing thread).
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // The mask holds for this thread alone, so the rest of the test program keeps its handling
        // of SIGPIPE.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 's');
        // Four chunks make 16384 bytes. Two of them (8192) are within the limit of 10000, the
        // third (12288) passes it. The pipe's own buffer may take all four, so a failed write is
        // possible here but not required.
        for (int i = 0; i < 4; ++i) {
            if (::write(fd, chunk.data(), chunk.size()) < 0) {
                break; // the reader stopped early and closed its end
            }
        }
        ::close(fd);
    });
    const TWholeFile file = ReadWholeFile(path, {TReadableKinds::FileOrPipe, 10000, true});
    writer.join();
    EXPECT_EQ(file.status, TReadStatus::TooLarge);
    EXPECT_TRUE(file.bytes.empty());
}

// Cyrillic names reach the system as the UTF-8 they were written in.
TEST(ReadWholeFile, PathFromUtf8KeepsTheName) {
    const TempFolder folder;
    const std::string name = "Настройки";
    test::WriteFile(folder / name, "content");
    const std::string utf8 = (folder.path() / name).string();
    EXPECT_EQ(PathFromUtf8(utf8), folder.path() / name);
    const TWholeFile file = ReadWholeFile(PathFromUtf8(utf8));
    EXPECT_EQ(file.status, TReadStatus::Read);
    EXPECT_EQ(file.bytes, "content");
}

} // namespace
} // namespace velto::platform
