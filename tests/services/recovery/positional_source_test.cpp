/*
 * Reads an image file through FileSource at chosen offsets, first directly and then by way of the
 * carver, and checks that a file that does not exist is refused on construction.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/errors.hpp"
#include "services/recovery/positional_source.hpp"
#include "services/recovery/signature_carver.hpp"
#include "support/temp_dir.hpp"

namespace tsvo {
namespace {

TEST(FileSource, ReadsAtOffsetsAndStopsAtTheEnd)
{
    testing::TempDir dir;
    std::string content(1000, '\0');
    content.replace(200, 4, std::string("\xFF\xD8\xFF\xE0", 4));
    content.replace(300, 2, std::string("\xFF\xD9", 2));
    testing::write_file(dir / "image.img", content);

    FileSource source(dir / "image.img");
    EXPECT_EQ(source.size(), 1000u);
    std::array<std::byte, 8> buffer{};
    // Only bytes 996 to 999 remain, so a read of 8 comes back short with 4, and one starting at
    // the end gives 0 instead of failing.
    EXPECT_EQ(source.read_at(996, buffer), 4u);
    EXPECT_EQ(source.read_at(1000, buffer), 0u);
    ASSERT_EQ(source.read_at(200, buffer), 8u);
    EXPECT_EQ(buffer[0], std::byte{0xFF});
    EXPECT_EQ(buffer[1], std::byte{0xD8});

    const auto result = carve(source, source.size(), {});
    // The item runs from 200 through the two closing bytes at 300 and 301: 302 - 200 = 102.
    const std::vector<CarvedItem> expected = {{200, 102, "jpg", true, true}};
    EXPECT_EQ(result.items, expected);
}

TEST(FileSource, MissingFileIsRefused)
{
    testing::TempDir dir;
    EXPECT_THROW(FileSource(dir / "absent.img"), OsError);
}

} // namespace
} // namespace tsvo
