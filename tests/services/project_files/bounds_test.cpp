/*
 * Holds project file analysis to its limits on extreme input: archive members with misstated
 * sizes, lines as long as the read limit, very deep XML and damaged gzip data. The helpers build a
 * real ZIP archive and then patch its size fields, so that header and data disagree. Each test
 * writes its input under a name whose extension picks the parser, runs analyze_project_file and
 * compares the references found. The tests with very large or deep input also compare the time
 * taken with HANG_GUARD, and the long-line test watches the growth of peak memory.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>

#include <zip.h>
#include <zlib.h>

#include "services/project_files/archive_parser.hpp"
#include "services/project_files/project_file_analyzer.hpp"
#include "services/project_files/project_text.hpp"
#include "compressed_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::project_files {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;
using Clock = std::chrono::steady_clock;

// Far beyond any bounded analysis on a slow machine: only a hang reaches it.
constexpr auto HANG_GUARD = std::chrono::seconds(60);

std::string read(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    // Bytes are taken as unsigned because a plain char may be signed, and 0x80 or more would then
    // spread ones into the higher bits. The lowest byte comes first: 50 4B 03 04 gives 0x04034b50.
    // The caller must make sure that four bytes exist at this offset.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t k = 0; k < 4; ++k) {
        // The lowest byte is written first, so 100 becomes 64 00 00 00 in hex. The bytes are
        // replaced in place; the string keeps its length and the offsets stored in the archive
        // stay true.
        bytes[at + k] = static_cast<char>(value >> (8 * k));
    }
}

// The bytes of a ZIP archive holding one deflated member.
std::string zip_of(const fs::path& scratch, const std::string& name, const std::string& content)
{
    int error = 0;
    // ZIP_TRUNCATE lets a test reuse one scratch path: the second archive replaces the first
    // instead of gaining a member. Checks here are EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    zip_t* archive = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    // The final 0 leaves the buffer with the caller. libzip reads it when the archive is closed,
    // so content must live until zip_close returns.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    EXPECT_EQ(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    EXPECT_EQ(zip_set_file_compression(archive, 0, ZIP_CM_DEFLATE, 9), 0);
    EXPECT_EQ(zip_close(archive), 0);
    return read(scratch);
}

// A one-member archive whose local header and central directory entry
// both state `size` as the inflated size of the member, whatever its data
// inflates to.
std::string stating_size(std::string zip, std::uint32_t size)
{
    // The archive is a copy, so a test can go on using the one it passed in. Both places are
    // patched because a reader may take the size from either.
    EXPECT_EQ(get32(zip, 0), 0x04034b50u) << "the member's local header comes first";
    EXPECT_EQ(zip[6] & 0x08, 0) << "the sizes are in the local header, not in a data descriptor";
    put32(zip, 22, size);
    // The end record stores the offset of the central directory 16 bytes in. Searching from the
    // back avoids a chance match of its four-byte mark inside the compressed data.
    const std::size_t central = get32(zip, zip.rfind("PK\x05\x06") + 16);
    EXPECT_EQ(get32(zip, central), 0x02014b50u) << "the end record points at the central directory";
    put32(zip, central + 24, size);
    return zip;
}


QStringList references_of(const SmartProjectAnalysis& analysis)
{
    // Order and duplicates are kept, so a comparison with an expected list checks both.
    QStringList references;
    for (const auto& dependency : analysis.dependencies) {
        references.append(dependency.reference);
    }
    return references;
}

// The most memory the process has held so far.
std::size_t peak_resident_bytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;   // kilobytes on Linux
}

class ProjectFileBoundsTest : public ::testing::Test {
protected:
    tsvo::testing::TempDir dir;
};

TEST_F(ProjectFileBoundsTest, ArchiveMembersAreReadToTheirBudgetWhateverTheirHeadersState)
{
    // Inflated: a reference first, one ending just inside the member's
    // budget, one starting at its first byte outside, then 30 MB in all.
    const std::string edge = "/Volumes/Edge/in.mov\n";
    std::string text = "/Volumes/Early/early.mov\n";
    // The padding puts the newline of edge on the last byte of the budget. A reader stopping two
    // bytes early would return in.mo instead of in.mov, and one reading on would add the Late
    // reference.
    text.resize(ARCHIVE_MEMBER_TEXT_LIMIT - edge.size(), ' ');
    text += edge;
    ASSERT_EQ(text.size(), ARCHIVE_MEMBER_TEXT_LIMIT);
    text += "/Volumes/Late/out.mov\n";
    text.resize(30'000'000, 'x');
    const std::string large = zip_of(dir / "scratch.zip", "project.txt", text);
    const std::string small = zip_of(dir / "scratch.zip", "project.txt", "/Volumes/Small/s.mov\n");
    const QStringList within_budget = {"/Volumes/Early/early.mov", "/Volumes/Edge/in.mov"};

    // Believing the stated 100 bytes would still find the Early line, which takes 25, but lose the
    // Edge one. The 3 GB figure fits the unsigned 32-bit field while exceeding a signed one, and
    // must not decide how much is read or reserved.
    const struct {
        const char* label;
        std::string archive;
        QStringList references;
    } cases[] = {
        {"true sizes", large, within_budget},
        {"100 bytes stated, 30 MB inflated", stating_size(large, 100), within_budget},
        {"3 GB stated, 21 bytes inflated", stating_size(small, 3'000'000'000u), {"/Volumes/Small/s.mov"}},
    };
    for (const auto& c : cases) {
        write_file(dir / "comp.aep", c.archive);
        const auto start = Clock::now();
        const SmartProjectAnalysis analysis = analyze_project_file(dir / "comp.aep");
        EXPECT_LT(Clock::now() - start, HANG_GUARD) << c.label;
        EXPECT_EQ(analysis.parser, "Archive Project Parser") << c.label;
        EXPECT_EQ(references_of(analysis), c.references) << c.label;
    }
}

TEST_F(ProjectFileBoundsTest, ALineAsLongAsTheReadLimitIsReadOnceAndWhatFollowsItNever)
{
    // Each line is exactly as long as the read limit; a reference on the
    // next line lies beyond it.
    const struct {
        const char* label;
        std::string head;
        std::string unit;   // repeated after the head up to the limit
        std::size_t reference_size;   // of the one reference expected
        const char* status;            // of that reference, with a file "a" under the search root
    } lines[] = {
        {"one path of 32,000,000 components", "", "/a", PROJECT_READ_LIMIT, "Online"},
        {"a reference, then one component of 64 MB", "/Volumes/Early/in.mov /", "a", 21, "Missing"},
    };
    write_file(dir / "root/a", "x");
    for (const auto& line : lines) {
        {
            // The line is written from a block of about 1 MB, so the test itself does not raise
            // the memory peak by the size of the file. The enclosing scope closes the stream,
            // which flushes it before the size is checked and the file renamed.
            std::string block;
            while (block.size() < 1'000'000) {
                block += line.unit;
            }
            std::ofstream out(dir / "line", std::ios::binary);
            out << line.head;
            for (std::size_t written = line.head.size(); written < PROJECT_READ_LIMIT;) {
                const std::size_t n = std::min(block.size(), PROJECT_READ_LIMIT - written);
                out.write(block.data(), static_cast<std::streamsize>(n));
                written += n;
            }
            out << "\n/Volumes/Late/out.mov\n";
        }
        // The 23 bytes past the limit are a newline, the 21 characters of the Late path and
        // another newline.
        ASSERT_EQ(fs::file_size(dir / "line"), PROJECT_READ_LIMIT + 23);
        fs::path current = dir / "line";
        // The four extensions lead to the script, XML, EDL and generic parsers, which must agree
        // on the result. Renaming spares writing the large file again for each.
        for (const char* name : {"comp.nk", "cut.xml", "cut.edl", "notes.txt"}) {
            fs::rename(current, dir / name);
            current = dir / name;
            // The peak never falls, so the later subtraction cannot wrap below zero and gives the
            // growth since this point.
            const std::size_t peak_before = peak_resident_bytes();
            const auto start = Clock::now();
            const SmartProjectAnalysis analysis = analyze_project_file(current, {dir / "root"});
            EXPECT_LT(Clock::now() - start, HANG_GUARD) << line.label << " as " << name;
            // The bytes, their text at two bytes a character and what the
            // parser builds from it; a higher peak reached earlier in the
            // process only makes this looser.
            EXPECT_LE(peak_resident_bytes() - peak_before, 6 * PROJECT_READ_LIMIT) << line.label << " as " << name;
            ASSERT_EQ(analysis.dependencies.size(), 1u) << line.label << " as " << name;
            EXPECT_EQ(analysis.dependencies[0].reference.size(), line.reference_size)
                << line.label << " as " << name;
            EXPECT_EQ(analysis.dependencies[0].status, line.status) << line.label << " as " << name;
        }
    }
}

TEST_F(ProjectFileBoundsTest, DeeplyNestedXmlIsWalkedWithoutRecursion)
{
    constexpr int depth = 100'000;
    std::string open;
    for (int level = 0; level < depth; ++level) {
        open += "<a>";
    }
    // The reference sits in the innermost element, so it is found as a clip only if the walk gets
    // through 100,000 levels. One call frame per level could exhaust the stack.
    open += "<clip src=\"/Volumes/Deep/inner.mov\"/>";
    std::string close;
    for (int level = 0; level < depth; ++level) {
        close += "</a>";
    }
    const struct {
        const char* label;
        std::string xml;
        const char* usage;
    } cases[] = {
        {"well-formed", open + close, "clip"},
        {"never closed", open, "XML Project Parser"},   // read for its path tokens instead
    };
    for (const auto& c : cases) {
        write_file(dir / "deep.xml", c.xml);
        const auto start = Clock::now();
        const SmartProjectAnalysis analysis = analyze_project_file(dir / "deep.xml");
        EXPECT_LT(Clock::now() - start, HANG_GUARD) << c.label;
        ASSERT_EQ(analysis.dependencies.size(), 1u) << c.label;
        EXPECT_EQ(analysis.dependencies[0].reference, "/Volumes/Deep/inner.mov") << c.label;
        EXPECT_EQ(analysis.dependencies[0].usage, c.usage) << c.label;
    }
}

TEST_F(ProjectFileBoundsTest, DamagedGzipProjectsStillGiveAnAnalysis)
{
    constexpr int clips = 50;
    std::string xml = "<?xml version=\"1.0\"?><project>";
    for (int n = 0; n < clips; ++n) {
        // The names run from A1000 to A1049. Being distinct, they are not merged, and the intact
        // file must give 50 dependencies.
        xml += "<clip src=\"/Volumes/Media/A" + std::to_string(1000 + n) + ".mov\"/>";
    }
    xml += "</project>";
    const std::string packed = gzip(xml);
    write_file(dir / "cut.prproj", packed);
    ASSERT_EQ(analyze_project_file(dir / "cut.prproj").dependencies.size(), static_cast<std::size_t>(clips));

    std::vector<std::pair<std::string, std::string>> variants;
    // The cuts fall at telling places of a gzip file: nothing, half the two-byte mark, the mark
    // alone, the ten-byte header alone, half the file, the eight-byte trailer missing and its last
    // byte missing.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{10},
                                   packed.size() / 2, packed.size() - 8, packed.size() - 1}) {
        variants.emplace_back("cut to " + std::to_string(size) + " bytes", packed.substr(0, size));
    }
    // A fixed seed gives the same damage in each run, so a failing label can be reproduced.
    std::mt19937 random(20261218);
    for (int variant = 0; variant < 30; ++variant) {
        std::string damaged = packed;
        std::string label = "flipped at";
        for (int flips = 1 + variant % 4; flips > 0; --flips) {
            const std::size_t at = random() % damaged.size();
            // The mask is 1 to 255, never 0, so each flip really changes the byte it hits.
            damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(1 + random() % 255));
            label += " " + std::to_string(at);
        }
        variants.emplace_back(label, damaged);
    }
    for (const auto& [label, bytes] : variants) {
        write_file(dir / "cut.prproj", bytes);
        const SmartProjectAnalysis analysis = analyze_project_file(dir / "cut.prproj");
        // The extension settles the parser, so even an empty or unreadable file is reported under
        // the XML one. The bound below divides by four because a short path such as /a/b takes
        // four bytes.
        EXPECT_EQ(analysis.parser, "XML Project Parser") << label;
        // The document's references, or the few path tokens its raw bytes can hold.
        EXPECT_LE(analysis.dependencies.size(), std::max<std::size_t>(clips, bytes.size() / 4)) << label;
    }
}

} // namespace
} // namespace tsvo::project_files
