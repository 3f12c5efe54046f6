/*
 * Checks how references to media are pulled out of XML projects, EDLs and binary files, and how
 * one such reference is then matched to a file on disk. Each parser test writes its input into a
 * temporary folder, parses it by path and compares references with their usage labels. XML that
 * does not parse is searched for path tokens instead, which shows in the label "XML Project
 * Parser".
 */
#include <gtest/gtest.h>

#include <set>

#include <zlib.h>

#include "services/project_files/references.hpp"
#include "services/project_files/text_parsers.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::project_files {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

// Keeps the order and any duplicates of the parser's result, so comparisons cover both; metadata
// is dropped and has to be checked apart.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<ParsedReference>& references)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& reference : references) {
        result.emplace_back(reference.reference.toStdString(), reference.usage.toStdString());
    }
    return result;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and file names can be reused between tests.
class TextParsersTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& content)
    {
        write_file(dir / name, content);
        return dir / name;
    }

    tsvo::testing::TempDir dir;
};

TEST_F(TextParsersTest, XmlElementsGiveTheirReferencesWithTheirTags)
{
    // The src and the media path differ in form but both come down to "/Volumes/A/clip one.mov",
    // which is reported once, under "clip". The tag loses its "p:" prefix, the rate counts because
    // it holds a slash, and each doubled backslash of the raw string becomes one slash.
    const auto xml = file("cut.xml", R"(<?xml version="1.0"?>
<p:project xmlns:p="urn:x">
  <p:clip src="file:///Volumes/A/clip%20one.mov" rate="100/2400s">
    /Volumes/A/sound/a.wav
    <media path="/Volumes/A/clip%20one.mov"/>
  </p:clip>
  <note>no path here</note>
  <still>C:\\Stills\\s.png</still>
</p:project>)");
    EXPECT_EQ(pairs(parse_xml_project(xml)), (Pairs{{"/Volumes/A/clip one.mov", "clip"},
                                                   {"/Volumes/A/sound/a.wav", "clip"},
                                                   {"100/2400s", "clip"},
                                                   {"C:/Stills/s.png", "still"}}));
}

TEST_F(TextParsersTest, LongXmlIsReadWholeWhereverItsPartsFall)
{
    // Tags, text and a character outside the basic plane fall on every
    // side of the points where the reader is handed more text.
    std::string xml = "<?xml version=\"1.0\"?><p>";
    // A turn adds about 75 bytes and two references, so some 47,000 turns are needed and the floor
    // of 40,000 references below is a loose one. The growing digits of n keep shifting where the
    // parts fall.
    for (int i = 0; xml.size() < 3'500'000; ++i) {
        const std::string n = std::to_string(i);
        xml += "<clip src=\"/Volumes/A/\xF0\x9F\x8E\xAC" + n + ".mov\"><n>/Volumes/B/take" + n + ".wav</n></clip>";
    }
    xml += "</p>";
    const auto references = parse_xml_project(file("long.xml", xml));
    ASSERT_GT(references.size(), 40'000u);
    std::set<QString> usages;
    for (const auto& reference : references) {
        usages.insert(reference.usage);
        const bool clip = reference.reference.startsWith(QString::fromUtf8("/Volumes/A/\xF0\x9F\x8E\xAC"))
                          && reference.reference.endsWith(".mov");
        const bool take = reference.reference.startsWith("/Volumes/B/take") && reference.reference.endsWith(".wav");
        // ASSERT stops at the first bad reference; EXPECT could print tens of thousands of
        // failures.
        ASSERT_TRUE(clip || take) << reference.reference.toStdString();
    }
    EXPECT_EQ(usages, (std::set<QString>{"clip", "n"})) << "never the path-token fallback";
    // Cut short, it is no document: path tokens then.
    xml.resize(2'000'000);
    EXPECT_EQ(parse_xml_project(file("cut.xml", xml)).front().usage, "XML Project Parser");
}

TEST_F(TextParsersTest, XmlThatCannotBeTrustedFallsBackOrStaysInside)
{
    // Not well-formed: path tokens instead.
    EXPECT_EQ(pairs(parse_xml_project(file("broken.xml", "<a src=\"/x/y.mov\"><b></a>"))),
              (Pairs{{"/x/y.mov", "XML Project Parser"}}));
    // An entity bomb is stopped by the expansion limit.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"/lol/lol.mov \">";
    // Every level names the level below ten times, so l9 stands for 10^9 copies of the 13
    // characters in l0, about 13 GB if expanded.
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY l" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
        std::string refs;
        for (int k = 0; k < 10; ++k) {
            refs += "&l" + std::to_string(i - 1) + ";";
        }
        // The run of ten ampersands is a placeholder. Real references have an "l" after each
        // ampersand, so rfind can only hit the run just added.
        bomb.replace(bomb.rfind(std::string(10, '&')), 10, refs);
    }
    bomb += "]><l>&l9;</l>";
    const auto bombed = parse_xml_project(file("bomb.xml", bomb));
    // One result is allowed because the path stands in the raw text of the l0 declaration, where a
    // token search can find it.
    EXPECT_LE(bombed.size(), 1u);
    // An external entity is never read.
    write_file(dir / "secret.txt", "/secret/path/leak.mov");
    const auto external = parse_xml_project(file(
        "external.xml", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file://" +
                            (dir / "secret.txt").string() + "\">]><a>&e;</a>"));
    // The path of secret.txt is itself part of the document and may be reported, so only "leak",
    // which is written inside that file, proves that it was opened.
    for (const auto& reference : external) {
        EXPECT_EQ(reference.reference.indexOf("leak"), -1) << reference.reference.toStdString();
    }
    // Deep nesting is walked without recursion.
    std::string deep;
    // With one stack frame per level, 100,000 open elements could exhaust the stack.
    for (int i = 0; i < 100000; ++i) {
        deep += "<e>";
    }
    deep += "/deep/down/x.mov";
    for (int i = 0; i < 100000; ++i) {
        deep += "</e>";
    }
    EXPECT_EQ(pairs(parse_xml_project(file("deep.xml", deep))), (Pairs{{"/deep/down/x.mov", "e"}}));
}

TEST_F(TextParsersTest, EdlPathsAndReels)
{
    // Line ends are mixed on purpose. Events 001 and 0004 give reels but the two-digit 03 does
    // not, and the path in event 002 and in the clip name comment is reported once, ahead of the
    // reels.
    const auto edl = file("cut.edl", "TITLE: CUT\r\n"
                                     "001  A001C003 V     C        01:00:00:00 01:00:05:00\r\n"
                                     "002  /Volumes/R/b.mov V C\n"
                                     "03   TOO_SHORT V C\n"
                                     "0004 B002\n"
                                     "* FROM CLIP NAME: /Volumes/R/b.mov\n");
    const auto references = parse_edl(edl);
    EXPECT_EQ(pairs(references), (Pairs{{"/Volumes/R/b.mov", "EDL path"}, {"A001C003", "EDL reel"},
                                        {"B002", "EDL reel"}}));
    EXPECT_EQ(references[1].metadata, (JsonObject{{"note", "Reel names may require drive search before relink."}}));
}

TEST_F(TextParsersTest, BinaryStringsKeepShortExtensionsAndStopAtNul)
{
    // The length is given because a plain C string would end at the first NUL, after 19 bytes; 35
    // also takes in the closing NUL. Of the two paths added behind it, the one with an 11-letter
    // extension is kept and the one with 20 letters is not.
    const auto binary = file("scene.blend", std::string("\x01\x02/mnt/plates/a.exr\0\0\0padding/junk", 35) +
                                                " /mnt/x/name.averyveryverylongext /mnt/x/y.abcdefghijk");
    EXPECT_EQ(pairs(parse_binary_strings(binary)),
              (Pairs{{"/mnt/plates/a.exr", "Binary String Project Parser"},
                     {"/mnt/x/y.abcdefghijk", "Binary String Project Parser"}}));
    EXPECT_TRUE(parse_binary_strings(dir / "missing.blend").empty());
}

TEST_F(TextParsersTest, ReferencesResolveBesideTheProjectOrUnderASearchRoot)
{
    fs::create_directories(dir / "card");
    write_file(dir / "card/A001.mov", "x");
    write_file(dir / "beside.wav", "x");
    const fs::path project = dir / "cut.xml";
    // The recorded folder is gone, so the file is found by its name under the second root; the
    // first root does not exist and must not end the search.
    const auto found = resolve_reference(project, {"/Volumes/Gone/A001.mov", "clip", std::nullopt}, "XML Project Parser",
                                         {dir / "nowhere", dir / "card"});
    EXPECT_EQ(found.resolved_path, fs::canonical(dir / "card/A001.mov"));
    EXPECT_EQ(found.status, "Online");
    EXPECT_EQ(found.confidence, 95);
    EXPECT_EQ(found.category, "Camera");
    EXPECT_EQ(resolve_reference(project, {"beside.wav"}, "p", {}).status, "Online");
    // Both missing references keep a score, but the fraction gets 35 where a path ending in .mov
    // gets 55.
    const auto fraction = resolve_reference(project, {"100/2400s"}, "p", {});
    EXPECT_EQ(fraction.status, "Missing");
    EXPECT_EQ(fraction.confidence, 35);
    EXPECT_EQ(fraction.category, "Unknown References");
    EXPECT_EQ(resolve_reference(project, {"/Volumes/Gone/B.mov"}, "p", {}).confidence, 55);
    // A NUL cuts nothing short: the part before it is never looked up.
    const QString with_nul = QString::fromStdString((dir / "beside.wav").string()) + QChar(0) + "x";
    EXPECT_EQ(resolve_path(project, with_nul, {}), std::nullopt);
}

} // namespace
} // namespace tsvo::project_files
