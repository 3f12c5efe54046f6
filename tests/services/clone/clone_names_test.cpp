/*
 * Pins the naming rules behind cloning: how relative paths are ordered, what a selection covers,
 * which clone names pass and which folders count as leftover staging folders. The first three
 * tests run tables of inputs through string functions, with the input in SCOPED_TRACE so that a
 * failure names its row. The last builds real entries in a temporary folder, because there the
 * kind of an entry counts as well as its name.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/errors.hpp"
#include "services/clone/clone_names.hpp"
#include "support/temp_dir.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

TEST(CloneNamesTest, RelativePathsCompareComponentByComponent)
{
    struct Case {
        std::string left;
        std::string right;
        bool less;
    };
    const std::vector<Case> cases = {
        {"A/x", "A-b", true},          // '-' sorts before '/' as bytes, but "A" ends first
        {"A-b", "A/x", false},
        {"A/x", "A0", true},
        {"A/zzz", "AB/a", true},
        {"A", "A/x", true},
        {"A/x", "A", false},
        {"A/sub/w", "A/x", true},
        {"a", "b", true},
        {"B", "a", true},              // bytes, not letter case
        {"z", "\xc3\xa9", true},       // bytes above 0x7f sort after ASCII
        {"same/path", "same/path", false},
        {"", "a", true},
        {"a", "", false},
    };
    // The swapped pairs and the equal pair check that the order is strict, which std::sort below
    // depends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left + " < " + c.right);
        EXPECT_EQ(clone::relative_path_less(c.left, c.right), c.less);
    }

    std::vector<std::string> paths = {"AB/y", "A-b", "A/z", "A/sub/w", "A/x", "A.txt", "A/sub-2/v"};
    std::sort(paths.begin(), paths.end(), clone::relative_path_less);
    // The component "sub" ends before "sub-2" does, so A/sub/w comes first, and the paths under A
    // precede A-b. Then the bytes '-' < '.' < 'B' order the remaining names.
    EXPECT_EQ(paths, (std::vector<std::string>{"A/sub/w", "A/sub-2/v", "A/x", "A/z", "A-b", "A.txt", "AB/y"}));
}

TEST(CloneNamesTest, SelectionsTakeWholeComponents)
{
    struct Case {
        QStringList selected;
        std::string relative;
        bool chosen;
    };
    // Outer blanks, repeated leading "./" and trailing slashes are dropped before matching, so
    // "././A//" acts as "A". A match needs the same path or a "/" right after the selection: A
    // covers A/sub/w but not AB/x.
    const std::vector<Case> cases = {
        {{"A"}, "A/x", true},
        {{"A"}, "A/sub/w", true},
        {{"A"}, "AB/x", false},
        {{"A"}, "A-b", false},
        {{"A"}, "A", true},
        {{"A/x"}, "A/x", true},
        {{"A/x"}, "A/xy", false},
        {{"A/sub"}, "A/x", false},
        {{"."}, "anything/at/all", true},
        {{"./A/"}, "A/x", true},
        {{"././A//"}, "A/x", true},
        {{" A "}, "A/x", true},
        {{"B", "A"}, "A/x", true},
        {{"B"}, "A/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(", ").toStdString() + " selects " + c.relative);
        EXPECT_EQ(clone::is_selected(c.relative, clone::normalised_selection(c.selected)), c.chosen);
    }
    // Unlike ".", which selects any path, these entries are dropped and leave no selection.
    EXPECT_TRUE(clone::normalised_selection({"", "  ", "./"}).empty());
}

TEST(CloneNamesTest, ACloneNameIsOneTrimmedComponent)
{
    const std::vector<std::pair<QString, QString>> accepted = {
        {"Copy", "Copy"}, {"  Night Shoot copy \t", "Night Shoot copy"}, {".hidden", ".hidden"}, {"...", "..."},
        {"Café ✓", "Café ✓"},
    };
    for (const auto& [given, kept] : accepted) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(clone::checked_clone_name(given), kept);
    }
    for (const QString refused : {"", " \t ", ".", "..", " . ", "a/b", "/", "../x", "x/"}) {
        SCOPED_TRACE(refused.toStdString());
        try {
            clone::checked_clone_name(refused);
            ADD_FAILURE() << "accepted";
        } catch (const UnsafeFileOperationError& error) {
            EXPECT_STREQ(error.what(), "Enter a valid clone folder name.");
        }
    }
    // The length is passed because a plain C string would end at the NUL and test the valid name
    // "a".
    EXPECT_THROW(clone::checked_clone_name(QString::fromUtf8("a\0b", 3)), UnsafeFileOperationError);
}

TEST(CloneNamesTest, OnlyRealStagingFoldersOfTheNameAreLeftovers)
{
    const TempDir parent;
    const std::string made = clone::staging_name("Copy");
    fs::create_directory(parent / made);
    const std::string hex(32, 'a');
    fs::create_directory(parent / (".Copy.tessivar-cloning-" + hex));
    write_file(parent / (".Copy.tessivar-cloning-" + std::string(32, 'b')), "a file, not a folder");
    fs::create_directory_symlink(parent / made, parent / (".Copy.tessivar-cloning-" + std::string(32, 'c')));
    // Names that just miss the pattern: upper-case digits, 31 or 33 of them, a "g", another
    // clone's name, no leading dot, no suffix.
    for (const std::string lookalike :
         {".Copy.tessivar-cloning-" + std::string(32, 'A'), ".Copy.tessivar-cloning-" + std::string(31, 'd'),
          ".Copy.tessivar-cloning-" + std::string(33, 'd'), ".Copy.tessivar-cloning-" + std::string(31, 'd') + "g",
          ".Copy 2.tessivar-cloning-" + hex, "Copy.tessivar-cloning-" + hex, std::string("Copy")}) {
        fs::create_directory(parent / lookalike);
    }

    std::vector<fs::path> expected = {parent / made, parent / (".Copy.tessivar-cloning-" + hex)};
    // The digits in `made` differ from run to run, so its place beside the "aaa" folder is not
    // known in advance.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(clone::leftover_staging_folders(parent.path(), " Copy "), expected);
    EXPECT_TRUE(clone::leftover_staging_folders(parent / "missing", "Copy").empty());
    EXPECT_NE(clone::staging_name("Copy"), made) << "every run gets a fresh name";

    const std::string partial = clone::partial_name("clip.mov");
    EXPECT_TRUE(partial.starts_with(".clip.mov.tessivar-partial-"));
    EXPECT_EQ(partial.size(), std::string(".clip.mov.tessivar-partial-").size() + 32);
}

} // namespace
} // namespace tsvo
