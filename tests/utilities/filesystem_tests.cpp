/*
 * Checks the path helpers against a real temporary folder: containment, existence without
 * following links, a move that refuses to overwrite, tilde expansion and access rights. The
 * publishing tests share a fixture with a filled staging folder and look at both the error number
 * and what is left on disk. Tests that change HOME do so through EnvGuard, which restores it when
 * the test ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <pwd.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"
#include "utilities/env_guard.hpp"
#include "utilities/filesystem.hpp"

namespace {

namespace fs = std::filesystem;
using tsvo::testing::EnvGuard;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// "/proj2" begins with the text "/proj" but is a different component, so a plain prefix comparison
// would fail here. A root contains itself, and a trailing slash on either side makes no
// difference.
TEST(PathIsWithin, ComparesWholeComponents)
{
    struct Case {
        const char* root;
        const char* candidate;
        bool expected;
    };
    const Case cases[] = {
        {"/proj", "/proj", true},
        {"/proj", "/proj/", true},
        {"/proj/", "/proj/a", true},
        {"/proj", "/proj/a/b.txt", true},
        {"/proj", "/proj2", false},
        {"/proj", "/proj2/x", false},
        {"/proj", "/pro", false},
        {"/proj/a", "/proj", false},
        {"/proj", "/other/proj", false},
        {"/", "/anything", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::path_is_within(c.root, c.candidate), c.expected) << c.root << " vs " << c.candidate;
    }
}

// fs::exists() follows the link and reports on its absent target, while exists_no_follow() and
// lstat_path() report on the link itself. For a name that is absent altogether, lstat_path() gives
// an empty optional.
TEST(ExistsNoFollow, DanglingLinkExists)
{
    TempDir dir;
    fs::create_symlink(dir / "missing-target", dir / "link");
    EXPECT_TRUE(tsvo::exists_no_follow(dir / "link"));
    EXPECT_FALSE(fs::exists(dir / "link"));
    EXPECT_FALSE(tsvo::exists_no_follow(dir / "missing-target"));

    const auto status = tsvo::lstat_path(dir / "link");
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(S_ISLNK(status->st_mode));
    EXPECT_FALSE(tsvo::lstat_path(dir / "missing-target").has_value());
}

class PublishNoReplace : public ::testing::Test {
protected:
    // Must stay above staging, whose initialiser uses it.
    TempDir dir;
    fs::path staging = dir / ".staging";

    void SetUp() override { write_file(staging / "content.txt", "payload"); }

    // A refusal must carry EEXIST, name the target and leave both sides in place. This does not
    // suit a dangling link as target, since fs::exists() would follow it and report false. FAIL()
    // only returns from this helper; the calling test goes on.
    void expect_refused(const fs::path& target)
    {
        try {
            tsvo::publish_no_replace(staging, target);
            FAIL() << "expected a refusal";
        } catch (const tsvo::OsError& error) {
            EXPECT_EQ(error.error_number(), EEXIST);
            EXPECT_EQ(error.path(), target.string());
        }
        EXPECT_TRUE(fs::exists(staging / "content.txt"));
        EXPECT_TRUE(fs::exists(target));
    }
};

// A plain POSIX rename silently replaces an empty directory with another directory, so this case
// tells a no-replace move from an ordinary one.
TEST_F(PublishNoReplace, RefusesExistingEmptyDirectory)
{
    fs::create_directory(dir / "published");
    expect_refused(dir / "published");
    EXPECT_TRUE(fs::is_empty(dir / "published"));
}

TEST_F(PublishNoReplace, RefusesExistingFileAndDanglingLink)
{
    write_file(dir / "file", "old");
    expect_refused(dir / "file");
    fs::create_symlink(dir / "nowhere", dir / "link");
    // Written out instead of using expect_refused(), because the link's target does not exist. The
    // link's name alone has to be enough for a refusal.
    try {
        tsvo::publish_no_replace(staging, dir / "link");
        FAIL() << "expected a refusal";
    } catch (const tsvo::OsError& error) {
        EXPECT_EQ(error.error_number(), EEXIST);
    }
}

TEST_F(PublishNoReplace, MovesWhenTargetIsAbsent)
{
    tsvo::publish_no_replace(staging, dir / "published");
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(fs::exists(dir / "published" / "content.txt"));

    // The first move used up the staging folder, so this call has no source and must report ENOENT
    // rather than EEXIST.
    try {
        tsvo::publish_no_replace(staging, dir / "again");
        FAIL() << "expected a failure for a missing source";
    } catch (const tsvo::OsError& error) {
        EXPECT_EQ(error.error_number(), ENOENT);
    }
}

TEST(ExpandUser, ReplacesOnlyALeadingTilde)
{
    EnvGuard home("HOME");
    // The trailing slash is deliberate: "~" must lose it, and "~/Projects/Film" must not end up
    // with two slashes in a row.
    home.set("/home/operator/");
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"~", "/home/operator"},
        {"~/", "/home/operator/"},
        {"~/Projects/Film", "/home/operator/Projects/Film"},
        {"~other/x", "~other/x"},
        {"/data/~", "/data/~"},
        {"relative/~/x", "relative/~/x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::expand_user(c.input).string(), c.expected) << c.input;
    }
}

TEST(ExpandUser, EmptyHomeFallsBackToPasswordEntry)
{
    EnvGuard home("HOME");
    // HOME is set but empty here, which must lead to the home folder of the effective user's
    // password entry and not to the path "/x".
    home.set("");
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(tsvo::expand_user("~/x"), fs::path(entry->pw_dir) / "x");
}

TEST(CanReadWriteEnter, DirectoryAndMissingPath)
{
    TempDir dir;
    EXPECT_TRUE(tsvo::can_read_write_enter(dir.path()));
    EXPECT_FALSE(tsvo::can_read_write_enter(dir / "missing"));
}

} // namespace
