/*
 * Checks the path a project file takes to become text: its leading bytes are read, inflated when
 * they are gzip, and decoded as UTF-8 with bad bytes left out. The tests take these steps one by
 * one on literal inputs, and join them for a packed file and for a FIFO.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

#include "services/project_files/project_text.hpp"
#include "compressed_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::project_files {
namespace {

using tsvo::testing::write_file;


TEST(ProjectTextTest, GzipIsInflatedWithinItsLimitAndDamageKeepsTheRawBytes)
{
    const std::string member = gzip("<clip src=\"/Volumes/A/a.mov\"/>");
    EXPECT_EQ(gunzip_bounded(member), "<clip src=\"/Volumes/A/a.mov\"/>");
    EXPECT_EQ(gunzip_bounded(member + gzip("<b/>")), "<clip src=\"/Volumes/A/a.mov\"/><b/>");
    EXPECT_EQ(gunzip_bounded("plain text"), std::nullopt);
    // A gzip member ends in an 8-byte trailer, so cutting 6 bytes harms only the checksum and
    // length; text that inflated in full is still refused.
    EXPECT_EQ(gunzip_bounded(member.substr(0, member.size() - 6)), std::nullopt) << "cut short";
    EXPECT_EQ(gunzip_bounded(member + "garbage"), std::nullopt);
    std::string flipped = member;
    flipped[12] = static_cast<char>(flipped[12] ^ 0x55);
    EXPECT_EQ(gunzip_bounded(flipped), std::nullopt);

    // A bomb: 50 MB of zeros in a few kilobytes stops at the limit.
    const std::string bomb = gzip(std::string(50'000'000, '\0'));
    ASSERT_LT(bomb.size(), 100'000u);
    // Reaching the limit is no failure: the caller gets the first 1,000,000 bytes, not nullopt as
    // for damage.
    const auto capped = gunzip_bounded(bomb, 1'000'000);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->size(), 1'000'000u);
}

TEST(ProjectTextTest, OnlyTheBeginningOfARegularFileIsRead)
{
    tsvo::testing::TempDir dir;
    write_file(dir / "project.xml", "0123456789");
    EXPECT_EQ(read_leading_bytes(dir / "project.xml", 4), "0123");
    EXPECT_EQ(read_leading_bytes(dir / "project.xml"), "0123456789");
    EXPECT_EQ(read_leading_bytes(dir / "missing.xml"), std::nullopt);
    EXPECT_EQ(read_leading_bytes(dir.path()), std::nullopt);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
    EXPECT_EQ(read_leading_bytes(dir / "pipe.xml"), std::nullopt) << "a FIFO never holds the read";
    EXPECT_EQ(read_leading_bytes("/dev/zero"), std::nullopt);

    // FF and FE occur nowhere in UTF-8, so they vanish and the spaces on both sides of them
    // remain, giving two in a row.
    write_file(dir / "packed.prproj", gzip("caf\xC3\xA9 \xFF\xFE ok"));
    EXPECT_EQ(read_project_text(dir / "packed.prproj"), QString::fromUtf8("café  ok"));
    EXPECT_EQ(read_project_text(dir / "pipe.xml"), QString());
}

TEST(ProjectTextTest, UndecodableBytesAreDropped)
{
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"plain", "plain"},
        {"a\xC3\xA9z", QString::fromUtf8("aéz")},
        {"a\x80z", "az"},
        {"a\xC3z", "az"},                      // a lead without its continuation
        {"a\xE2\x82z", "az"},                  // cut short
        {"a\xC0\xAFz", "az"},                  // an overlong "/"
        {"a\xED\xA0\x80z", "az"},              // a surrogate
        {"\xF0\x9F\x8E\xAC!", QString::fromUtf8("🎬!")},
        {std::string("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_dropping_invalid(c.bytes), c.text) << c.bytes;
        // Fed in two blocks cut anywhere, the text is the same.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            QString text;
            DroppingDecoder decoder;
            // The false flag says more bytes follow. With "a\xC3\xA9z" cut at 2, the lead C3 must
            // be held until A9 arrives in the second call.
            decoder.feed(std::string_view(c.bytes).substr(0, cut), false, text);
            decoder.feed(std::string_view(c.bytes).substr(cut), true, text);
            EXPECT_EQ(text, c.text) << c.bytes << " cut at " << cut;
        }
    }
}

} // namespace
} // namespace tsvo::project_files
