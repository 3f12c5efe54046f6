/*
 * Pins down the text rules that the project file parsers build on: finding path tokens in raw
 * text, normalising a single reference, and sorting references into categories by extension. Most
 * checks are tables of input and expected output, so a new rule usually means a new row. One test
 * uses inputs of millions of characters to show that the search does not slow down quadratically.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "services/project_files/path_tokens.hpp"
#include "services/project_files/reference_categories.hpp"

namespace tsvo::project_files {
namespace {

TEST(PathTokensTest, PathsAreFoundCutAndNormalised)
{
    // Tokens come back sorted and without duplicates: "/a/b /a/b /0/z" gives /0/z, then /a/b. A
    // space ends a token but %20 does not, as it is decoded after the cut. One component is not
    // enough, so /single gives nothing. The NUL is appended as a QChar because a C string would
    // end there.
    const struct {
        QString text;
        QStringList tokens;
    } cases[] = {
        {"<clip src=\"file:///Volumes/A/clip%20one.mov\"/>", {"/Volumes/A/clip one.mov"}},
        {"see /Volumes/Media Drive/clip.mov here", {"/Volumes/Media"}},
        {"\"C:\\\\Media\\\\clip.mov\"", {"C:/Media/clip.mov"}},
        {"path=C:\\Media\\clip.mov;", {"C:\\Media\\clip.mov;"}},
        {"/single and /also", {}},
        {"100/2400s", {}},
        {"/a/b /a/b /0/z", {"/0/z", "/a/b"}},
        {"dir/ends/ /x/y/", {}},
        {"x/abc/def", {"/abc/def"}},
        {"//x", {}},
        {"file://server/share/a.mov", {"//server/share/a.mov"}},
        {"'/Volumes/A/b.wav'|/Volumes/C/d.exr>", {"/Volumes/A/b.wav", "/Volumes/C/d.exr"}},
        {"/C:\\x.mov", {"C:\\x.mov"}},
        {QString("/mnt/plates/a.exr") + QChar(0) + "padding/x", {"/mnt/plates/a.exr"}},
        {QString::fromUtf8("/Média/Été/plan.mov\u3000/next/one"), {QString::fromUtf8("/Média/Été/plan.mov"), "/next/one"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_path_tokens(c.text), c.tokens) << c.text.toStdString();
    }
}

TEST(PathTokensTest, LongInputsTakeOnePass)
{
    // Retrying from each of the 16 million slashes would rescan the rest of the run every time.
    // With an x appended the run counts as one token, although the short //x above does not.
    const QString slashes(16'000'000, QLatin1Char('/'));
    const QString spaced = QStringLiteral("/a ").repeated(2'000'000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(extract_path_tokens(slashes).size(), 0) << "a run ending in a separator is dropped";
    EXPECT_TRUE(extract_path_tokens(spaced).isEmpty());
    EXPECT_EQ(extract_path_tokens(slashes + QStringLiteral("x")).size(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "not quadratic";
}

TEST(PathTokensTest, ReferencesAreNormalised)
{
    const struct {
        QString reference;
        QString normalised;
    } cases[] = {
        {"  \"'/a/b.mov'\"  ", "/a/b.mov"},
        {"file:///Volumes/A/clip%20one.mov", "/Volumes/A/clip one.mov"},
        {"file:/a/b.mov", "/a/b.mov"},
        {"file:///a/b.mov?x=1#frag", "/a/b.mov"},
        {"file://", "file://"},
        {"%E2%82%AC/x", QString::fromUtf8("€/x")},
        {"%zz/x", "%zz/x"},
        {"C:\\\\A\\\\b.wav", "C:/A/b.wav"},
        {"C:\\A\\b.wav", "C:\\A\\b.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_reference(c.reference), c.normalised) << c.reference.toStdString();
    }
}

TEST(PathTokensTest, ReferencesAreClassifiedByExtension)
{
    const struct {
        const char* reference;
        const char* category;
    } cases[] = {
        {"/a/A001.MOV", "Camera"},     {"/a/s.Wav", "Audio"},         {"/a/p.psd", "Graphics"},
        {"/a/grade.cube", "Color"},    {"/a/en.srt", "Subtitles"},    {"/a/f.woff2", "Fonts"},
        {"/a/cut.edl", "Project Files"}, {"/a/x.prproj", "Project Files"}, {"/a/peak.pek", "Cache"},
        {"/a/readme.txt", "Unknown References"}, {"/a/noext", "Unknown References"},
        {"/a/.hidden", "Unknown References"},   {"100/2400s", "Unknown References"},
        {"C:\\Media\\clip.mov", "Camera"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_reference(c.reference), c.category) << c.reference;
    }
    // Case is ignored here too. In /p/.xml the dot starts the file name, so there is no extension
    // to go by.
    EXPECT_TRUE(supported_project_file("/p/Cut.PRPROJ"));
    EXPECT_TRUE(supported_project_file("/p/comp.nk"));
    EXPECT_FALSE(supported_project_file("/p/clip.mov"));
    EXPECT_FALSE(supported_project_file("/p/.xml"));
}

} // namespace
} // namespace tsvo::project_files
