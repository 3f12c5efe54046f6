/*
 * Checks the route from a project file to its analysis: the extension picks a parser, the parser
 * yields references, and each distinct reference becomes one dependency marked online or missing.
 * Archives get a closer look, since their text members are searched and a file that is no readable
 * archive falls back to plain text. The last test damages a sample for each of five parsers in
 * repeatable ways and expects an analysis every time.
 */
#include <gtest/gtest.h>

#include <random>

#include <zip.h>

#include "services/project_files/archive_parser.hpp"
#include "services/project_files/project_file_analyzer.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::project_files {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

// A ZIP archive of the given members, stored deflated.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // Bound by reference, so content is the caller's own string. libzip does not copy it and reads
    // it in zip_close, which therefore has to run while members is alive.
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProjectFileAnalyzerTest : public ::testing::Test {
protected:
    tsvo::testing::TempDir dir;
};

TEST_F(ProjectFileAnalyzerTest, ArchivesGiveTheTokensOfTheirTextMembersOnly)
{
    // The 20 million slashes push x/tail.mov beyond the member budget. Were the whole member read,
    // the run would end in a name and add a token to the list.
    const std::string flood(20'000'000, '/');
    write_zip(dir / "comp.aep", {{"project.XML", "<a src=\"/Volumes/A/a.mov\"/>"},
                                 {"notes.json", "{\"p\": \"/Volumes/B/b.wav\"}"},
                                 {"image.bin", "/Volumes/C/hidden.mov"},
                                 {"../../escape.txt", "/Volumes/D/d.exr"},
                                 {"flood.txt", flood + "x/tail.mov"}});
    // Members are chosen by extension in either case, so project.XML counts and image.bin is
    // skipped despite its path. The ../../ in a member name does not stop its text from being
    // searched.
    const auto tokens = archive_member_tokens(dir / "comp.aep");
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(*tokens, (QStringList{"/Volumes/A/a.mov", "/Volumes/B/b.wav", "/Volumes/D/d.exr"}))
        << "the flood is read to its budget only, so its tail is never reached";
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));

    // A .psd that is not an archive is read as text; a damaged archive too.
    write_file(dir / "plain.psd", "8BPS ... /Volumes/E/e.tif ...");
    // No value means the file could not be read as an archive, which differs from an archive
    // without tokens; parse_archive_project then searches the raw text.
    EXPECT_EQ(archive_member_tokens(dir / "plain.psd"), std::nullopt);
    EXPECT_EQ(parse_archive_project(dir / "plain.psd").front().reference, "/Volumes/E/e.tif");
    std::string damaged = read(dir / "comp.aep");
    // A ZIP file ends with its end record, 22 bytes long here. Losing ten of them leaves nothing
    // to locate the directory by, though the members themselves are intact.
    damaged.resize(damaged.size() - 10);
    write_file(dir / "damaged.aep", damaged);
    EXPECT_EQ(archive_member_tokens(dir / "damaged.aep"), std::nullopt);
}

TEST_F(ProjectFileAnalyzerTest, TheParserFollowsTheExtension)
{
    // parser_for goes by the name alone; none of these files exist. Case is ignored, and an
    // unknown or absent extension gives the generic parser.
    const struct {
        const char* name;
        const char* parser;
    } cases[] = {
        {"a.XML", "XML Project Parser"},      {"a.prproj", "XML Project Parser"},
        {"a.fcpxml", "XML Project Parser"},   {"a.edl", "EDL Parser"},
        {"a.aep", "Archive Project Parser"},  {"a.psd", "Archive Project Parser"},
        {"a.blend", "Binary String Project Parser"}, {"a.aaf", "Binary String Project Parser"},
        {"a.nk", "Script Project Parser"},    {"a.comp", "Script Project Parser"},
        {"a.txt", "Generic Project Parser"},  {"noextension", "Generic Project Parser"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser_for(c.name), c.parser) << c.name;
    }
}

TEST_F(ProjectFileAnalyzerTest, AnAnalysisHoldsOneDependencyPerReference)
{
    fs::create_directories(dir / "card");
    write_file(dir / "card/A001.mov", "x");
    // Three mentions make two dependencies. The repeated A001.mov is merged and counts as online
    // because card holds a file of that name, although the folder differs; v001.exr is found
    // nowhere and counts as missing.
    write_file(dir / "comp.nk", "Read { file /Volumes/Gone/A001.mov }\nRead { file /Volumes/Gone/A001.mov }\n"
                                "Write { file /renders/out/v001.exr }");
    const SmartProjectAnalysis analysis = analyze_project_file(dir / "comp.nk", {dir / "card"});
    EXPECT_EQ(analysis.parser, "Script Project Parser");
    ASSERT_EQ(analysis.dependencies.size(), 2u);
    EXPECT_EQ(analysis.online_count(), 1);
    EXPECT_EQ(analysis.missing_count(), 1);
    EXPECT_EQ(analysis.dependencies[0].usage, "Script Project Parser");
    EXPECT_FALSE(analysis.analysis_id.isEmpty());
    // A project file that does not exist gives an empty analysis rather than an exception.
    EXPECT_TRUE(analyze_project_file(dir / "missing.xml").dependencies.empty());
}

TEST_F(ProjectFileAnalyzerTest, DamagedFilesOfEveryKindStillGiveAnAnalysis)
{
    write_zip(dir / "model.zip", {{"project.xml", "<a src=\"/Volumes/A/a.mov\"/>"}});
    // The blend sample needs its explicit length, or the string would end at the first zero byte.
    // The 22 bytes include the literal's own terminator. No sample may be empty, since the flips
    // below take a remainder by its size.
    const std::vector<std::pair<std::string, std::string>> fixtures = {
        {"cut.xml", "<?xml version=\"1.0\"?><p><clip src=\"file:///Volumes/A/a.mov\">/Volumes/B/b.wav</clip></p>"},
        {"cut.edl", "001  A001C003 V C 01:00:00:00\n* FROM CLIP NAME: /Volumes/R/b.mov\n"},
        {"comp.aep", read(dir / "model.zip")},
        {"scene.blend", std::string("BLENDER\0/mnt/a/b.exr\0", 22)},
        {"comp.nk", "Read { file /Volumes/Gone/A001.mov }"},
    };
    // One generator runs through the samples in turn, so adding or reordering them changes the
    // damage done to those that follow.
    std::mt19937 random(20261218);
    for (const auto& [name, content] : fixtures) {
        for (int variant = 0; variant < 40; ++variant) {
            std::string damaged = content;
            // Each sample gets ten variants of each kind: cut short, four flips, a foreign insert,
            // or replaced by up to 63 copies of one byte. A cut may leave nothing or the entire
            // sample.
            if (variant % 4 == 0) {
                damaged.resize(random() % (content.size() + 1));
            } else if (variant % 4 == 1) {
                for (int flips = 0; flips < 4; ++flips) {
                    damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
                }
            } else if (variant % 4 == 2) {
                // The insert joins a zero byte, 0xFF, which UTF-8 never uses, and 0xC3, which
                // needs a following byte. It may land at the very end.
                damaged.insert(random() % (damaged.size() + 1), std::string("\0\xFF\xC3", 3));
            } else {
                damaged = std::string(random() % 64, static_cast<char>(random()));
            }
            write_file(dir / name, damaged);
            const SmartProjectAnalysis analysis = analyze_project_file(dir / name);
            EXPECT_LE(analysis.dependencies.size(), 16u) << name << " variant " << variant;
        }
    }
}

} // namespace
} // namespace tsvo::project_files
