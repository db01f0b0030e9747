// The build's icon renderer writes the Windows program's .ico: a directory of PNG images that
// Windows reads by the sizes and offsets in it.
#include "support/RunProcess.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velto::test {
namespace {

const std::string kSvg = VELTO_ICON_SOURCES "/velto-config-editor.svg";

// Builds the number from its highest byte down: the bytes 00 01 read with width 2 give 1 * 256 + 0
// = 256. The cast to unsigned char keeps a byte of 0x80 or more from turning negative, and at()
// throws on a short file instead of reading past its end.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

struct IconCase {
    const char* sizes;
    std::vector<int> expected;
};

class IconFile : public testing::TestWithParam<IconCase> {};

TEST_P(IconFile, HoldsEachSizeAsAPngWhereItsDirectorySays) {
    TempFolder dir;
    const auto icon = (dir.path() / "app.ico").string();
    const auto r = RunProcess(VELTO_ICON_RENDERER, {kSvg, GetParam().sizes, icon});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = ReadFile(icon);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(littleEndian(bytes, 0, 2), 0u);
    EXPECT_EQ(littleEndian(bytes, 2, 2), 1u); // an icon
    const auto& expected = GetParam().expected;
    ASSERT_EQ(littleEndian(bytes, 4, 2), expected.size());
    // The directory takes 6 bytes plus 16 for each image, so the first of two images is expected
    // at 6 + 16 * 2 = 38. From here on end is where the next image must begin.
    std::size_t end = 6 + 16 * expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        const std::size_t entry = 6 + 16 * i;
        const int stated = static_cast<int>(littleEndian(bytes, entry, 1));
        // One byte cannot hold 256, so the format writes that size as 0.
        EXPECT_EQ(stated == 0 ? 256 : stated, expected[i]);
        EXPECT_EQ(littleEndian(bytes, entry + 1, 1), littleEndian(bytes, entry, 1));
        EXPECT_EQ(littleEndian(bytes, entry + 4, 2), 1u);  // planes
        EXPECT_EQ(littleEndian(bytes, entry + 6, 2), 32u); // bits per pixel
        const std::size_t size = littleEndian(bytes, entry + 8, 4);
        const std::size_t offset = littleEndian(bytes, entry + 12, 4);
        // The images follow the directory one after another, up to the file's end.
        EXPECT_EQ(offset, end);
        // Stops the test before the image bytes are copied, since an entry pointing past the end
        // would make QByteArray read beyond the buffer.
        ASSERT_LE(offset + size, bytes.size());
        end = offset + size;
        QImage image;
        ASSERT_TRUE(
            image.loadFromData(QByteArray(bytes.data() + offset, static_cast<qsizetype>(size)), "PNG"));
        EXPECT_EQ(image.size(), QSize(expected[i], expected[i]));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
    EXPECT_EQ(end, bytes.size());
}

// The list 256,16 is there for the order: the images must come as asked for, not sorted by size.
INSTANTIATE_TEST_SUITE_P(Sizes, IconFile,
                         testing::Values(IconCase{"32", {32}},
                                         IconCase{"16,24,32,48,64,256", {16, 24, 32, 48, 64, 256}},
                                         IconCase{"256,16", {256, 16}}));

struct RefusalCase {
    const char* name;
    const char* sizes;
    const char* output;
    int exitCode;
};

class IconRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(IconRefusal, WritesNothing) {
    TempFolder dir;
    const auto output = dir.path() / GetParam().output;
    const auto r = RunProcess(VELTO_ICON_RENDERER, {kSvg, GetParam().sizes, output.string()});
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    // A refusal has to give a reason on the error output and leave no file, not even a partial
    // one.
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Cases, IconRefusal,
                         testing::Values(RefusalCase{"LargerThanAnIconHolds", "16,300", "app.ico", 1},
                                         RefusalCase{"NoSize", "0", "app.ico", 1},
                                         RefusalCase{"NotANumber", "16,big", "app.ico", 1},
                                         RefusalCase{"RawPixelsOfTwoSizes", "16,32", "pixels.argb", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velto::test
