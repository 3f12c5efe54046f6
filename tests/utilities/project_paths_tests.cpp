/*
 * Turns candidate paths into project-relative ones, or into refusals for paths outside the project
 * and for its protected folder, and also checks resource lookup and folder hiding. The fixture
 * builds a real tree with symbolic links anew for each test, and judge folds result and refusal
 * into one string, so a single table can hold both. The remaining tests work without that fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"
#include "utilities/platform/hidden.hpp"
#include "utilities/project_paths.hpp"

namespace {

namespace fs = std::filesystem;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

constexpr const char* OUTSIDE = "The selected item is outside this project.";
constexpr const char* VEXO = "The project Vexo folder cannot be modified.";

// A temporary folder holding a project "proj" and its sibling "proj2".
class RelativeProjectPath : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir / "proj";

    void SetUp() override
    {
        write_file(root / "a.mov", "x");
        write_file(root / "01_Camera" / "Day1" / "clip.mxf", "x");
        write_file(root / ".tsvo" / "project.db", "x");
        write_file(root / ".tsvo-notes.txt", "x");
        write_file(root / ".tsvox", "x");
        write_file(dir / "proj2" / "x", "x");
        write_file(dir / "outside.txt", "x");
        // One link leads out of the project and the other leads in from outside, so judging by
        // path text alone would get both wrong.
        fs::create_symlink(dir / "outside.txt", root / "escape.txt");
        fs::create_symlink(root / "01_Camera", dir / "camera-link");
    }

    // The returned relative path, or the refusal message.
    std::string judge(const fs::path& candidate, std::optional<fs::path> project = std::nullopt)
    {
        // Only the refusal type becomes a string; any other exception escapes and fails the test.
        try {
            return tsvo::relative_project_path(project.value_or(root), candidate).toStdString();
        } catch (const tsvo::UnsafeFileOperationError& error) {
            return error.what();
        }
    }
};

TEST_F(RelativeProjectPath, Table)
{
    struct Case {
        fs::path candidate;
        std::string expected;
    };
    // The names .tsvo-notes.txt, .tsvox and proj2 begin with the text of .tsvo and proj, so a
    // plain prefix test would misjudge them; matching has to go by whole path components.
    const Case cases[] = {
        {root / "a.mov", "a.mov"},
        {root / "01_Camera" / "Day1" / "clip.mxf", "01_Camera/Day1/clip.mxf"},
        {root / "01_Camera" / "." / ".." / "a.mov", "a.mov"},
        {root / "01_Camera" / "Day2" / "new.mxf", "01_Camera/Day2/new.mxf"},  // not created yet
        {root / ".tsvo-notes.txt", ".tsvo-notes.txt"},
        {root / ".tsvox", ".tsvox"},
        {dir / "camera-link" / "Day1", "01_Camera/Day1"},  // reaches in through an outside link
        {root, VEXO},
        {root / "01_Camera" / "..", VEXO},
        {root / ".tsvo", VEXO},
        {root / ".tsvo" / "project.db", VEXO},
        {root / ".tsvo" / "missing" / "x", VEXO},
        {dir / "proj2", OUTSIDE},
        {dir / "proj2" / "x", OUTSIDE},
        {root / "escape.txt", OUTSIDE},  // link inside pointing outside
        {root / ".." / "outside.txt", OUTSIDE},
        {root / "missing" / ".." / ".." / "proj2", OUTSIDE},
        {dir.path(), OUTSIDE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge(c.candidate), c.expected) << c.candidate;
    }
}

TEST_F(RelativeProjectPath, RootGivenThroughLinkOrTrailingSeparator)
{
    fs::create_symlink(root, dir / "proj-link");
    EXPECT_EQ(judge(root / "a.mov", dir / "proj-link"), "a.mov");
    // A trailing separator gives an fs::path an empty last component, which a component-wise
    // comparison has to cope with.
    EXPECT_EQ(judge(root / "a.mov", fs::path(root.string() + "/")), "a.mov");
    EXPECT_EQ(judge(dir / "proj2" / "x", fs::path(root.string() + "/")), OUTSIDE);
}

TEST(ResourcePaths, LieBesideTheExecutable)
{
    const fs::path exe_dir = tsvo::executable_directory();
    EXPECT_TRUE(exe_dir.is_absolute());
    // The test binary must be built under this name, as its presence shows that the right folder
    // was returned.
    EXPECT_TRUE(fs::exists(exe_dir / "utilities_tests"));
    EXPECT_EQ(tsvo::resource_directory(), exe_dir);
    EXPECT_EQ(tsvo::resource_path("assets/icons/tessivar.png"), exe_dir / "assets" / "icons" / "tessivar.png");
    // A missing resource still yields a path and no exception, so callers have to check for
    // existence themselves.
    EXPECT_FALSE(fs::exists(tsvo::resource_path("assets/no-such-file.png")));
}

TEST(MarkHidden, LeavesDirectoryInPlace)
{
    TempDir dir;
    fs::create_directory(dir / ".tsvo");
    EXPECT_NO_THROW(tsvo::mark_hidden(dir / ".tsvo"));
    EXPECT_TRUE(fs::is_directory(dir / ".tsvo"));
}

} // namespace
