/*
 * Runs batches of planned renames against real files in a temporary folder and compares the whole
 * tree before and after. A plan records the size and digest of its source; execute_plans checks
 * the plans, moves files into a staging folder and from there to their targets, and returns what
 * it did. Hooks replace the mover, request cancellation, fail the final step or receive the files
 * that could not be returned. Most checks concern rollback: after a failure the tree has to match
 * the one before the call, apart from files that someone else put there meanwhile.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "core/errors.hpp"
#include "services/rename/plan_executor.hpp"
#include "support/temp_dir.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::rename {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlanExecutorTest : public ::testing::Test {
protected:
    fs::path at(const std::string& relative) const { return dir / relative; }

    // Digests the source at the moment of the call, so the source must already exist and its
    // content is frozen into the plan. A test that wants a stale plan changes the file afterwards.
    // The target is only named here, not looked at.
    RenamePlan plan(const std::string& from, const std::string& to, std::optional<std::string> backup = {})
    {
        RenamePlan result;
        result.source = at(from);
        result.target = at(to);
        const FileDigest digest = digest_file(result.source);
        result.size = digest.size;
        result.sha256 = digest.sha256;
        if (backup) {
            result.backup = at(*backup);
        }
        return result;
    }

    // Every file below the folder (the staging folder included) with its content.
    std::map<std::string, std::string> files() const
    {
        // Only regular files are listed, so an empty leftover folder does not show up here. That
        // is why the tests check the staging folder separately.
        std::map<std::string, std::string> result;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                result[fs::relative(entry.path(), dir.path()).string()] = read_file(entry.path());
            }
        }
        return result;
    }

    // Turns the outcome into text, so one comparison covers both a wrong message and a missing
    // failure.
    std::string failure(const std::vector<RenamePlan>& plans, const ExecutionHooks& hooks = {})
    {
        try {
            execute_plans(staging, plans, hooks);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(no failure)";
    }

    tsvo::testing::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    fs::path staging = dir / ".tsvo/rename-staging/TSVO-OP-00000001";
};

TEST_F(PlanExecutorTest, SwapsAndChainsGoThroughStaging)
{
    for (const char* name : {"A.mov", "B.mov", "C.wav"}) {
        write_file(at(name), name);
    }
    const auto outcome = execute_plans(staging, {plan("A.mov", "B.mov"), plan("B.mov", "A.mov"),
                                                 plan("C.wav", "C2.wav")});
    // The contents are the original names, so the key A.mov holding "B.mov" proves that the swap
    // took place.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"A.mov", "B.mov"}, {"B.mov", "A.mov"},
                                                           {"C2.wav", "C.wav"}}));
    EXPECT_FALSE(exists_no_follow(staging));
    ASSERT_EQ(outcome.renames.size(), 3u);
    EXPECT_EQ(outcome.renames[0].from, at("A.mov"));
    EXPECT_EQ(outcome.renames[0].to, at("B.mov"));
    EXPECT_TRUE(outcome.backups.empty());
    // The number is padded to nine digits and the extension is lowered; a name without an
    // extension gets the number alone.
    EXPECT_EQ(staging_name(2, "clip.MOV"), "000000002.mov");
    EXPECT_EQ(staging_name(12, "noext"), "000000012");
}

TEST_F(PlanExecutorTest, AFailureAtAnyMoveReturnsEveryFile)
{
    // Plans: a rename with a backup of the file it displaces, a swap pair.
    // Moves in order: backup, three stagings, three commits.
    const std::map<std::string, std::string> before = {
        {"A.mov", "a"}, {"B.mov", "b"}, {"C.mov", "c"}, {"T.mov", "old t"}};
    for (int failing = 1; failing <= 7; ++failing) {
        SCOPED_TRACE("failing move " + std::to_string(failing));
        // Each round starts from a fresh tree, so folders left by the previous round cannot
        // influence it.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        for (const auto& [name, content] : before) {
            write_file(at(name), content);
        }
        int moves = 0;
        ExecutionHooks hooks;
        hooks.move = [&](const fs::path& from, const fs::path& to, const std::string& sha256) {
            // The counter equals the failing number just once, so later moves through this hook,
            // such as those of a rollback, reach the real mover.
            if (++moves == failing) {
                throw OsError(ENOSPC, "No space left on device", to.string());
            }
            return move_file_no_replace(from, to, sha256);
        };
        // The plans are built after the files are written because each one digests its source.
        // With failing = 5, the backup and all three stagings have succeeded and the first commit
        // fails, so T.mov has to come back from its backup and the other three from staging.
        const std::vector<RenamePlan> plans = {plan("A.mov", "T.mov", ".tsvo/overwrite-recovery/OP/T.mov"),
                                               plan("B.mov", "C.mov"), plan("C.mov", "B.mov")};
        EXPECT_EQ(failure(plans, hooks), "No space left on device");
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(exists_no_follow(staging));
    }
}

TEST_F(PlanExecutorTest, ChecksBeforeMovingStopTheExecution)
{
    write_file(at("A.mov"), "a");
    write_file(at("B.mov"), "b");
    write_file(at("X.mov"), "x");
    struct Case {
        const char* name;
        // A function and not a ready list, because building the plans also disturbs the files, and
        // that must happen inside the loop once the previous case is cleaned up.
        std::function<std::vector<RenamePlan>()> plans;
        std::string message;
    };
    // In each case the first plan is valid and the second is not. An executor that checked plans
    // one at a time while moving would already have touched A.mov.
    const Case cases[] = {
        {"changed after planning",
         [&] {
             auto plans = std::vector{plan("A.mov", "A2.mov"), plan("B.mov", "B2.mov")};
             write_file(at("B.mov"), "B changed");
             return plans;
         },
         "Asset changed after preview: B.mov"},
        {"source gone",
         [&] {
             auto plans = std::vector{plan("A.mov", "A2.mov"), plan("B.mov", "B2.mov")};
             fs::rename(at("B.mov"), at("B.moved"));
             return plans;
         },
         "Source asset is missing: B.mov"},
        {"target taken, no backup planned", [&] { return std::vector{plan("A.mov", "A2.mov"), plan("B.mov", "X.mov")}; },
         "Destination already exists: X.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plans = c.plans();
        // Taken after the disturbance, so it holds the changed state that the refused execution
        // must leave alone.
        const auto planned = files();
        EXPECT_EQ(failure(plans), c.message);
        EXPECT_EQ(files(), planned);
        EXPECT_FALSE(exists_no_follow(staging));
        // Undoes the missing-source case; the write below then restores the content for the next
        // one.
        if (exists_no_follow(at("B.moved"))) {
            fs::rename(at("B.moved"), at("B.mov"));
        }
        write_file(at("B.mov"), "b");
    }
}

TEST_F(PlanExecutorTest, AFailedSwapReturnsBothFiles)
{
    write_file(at("A.mov"), "a");
    write_file(at("B.mov"), "b");
    write_file(at("C.mov"), "c");
    write_file(at("D.mov"), "taken");
    const std::vector<RenamePlan> plans = {plan("A.mov", "B.mov"), plan("B.mov", "A.mov"), plan("C.mov", "D.mov")};
    // The target is free when the plans are checked, so the failure can only come from the later
    // move.
    fs::remove(at("D.mov"));
    ExecutionHooks hooks;
    hooks.move = [&](const fs::path& from, const fs::path& to, const std::string& sha256) {
        // This holds only for the commit of C, since its staging move has a different target. The
        // swap of A and B comes earlier in the plan list.
        if (to == at("D.mov")) {
            write_file(at("D.mov"), "appeared");   // a target that appeared after the check
        }
        return move_file_no_replace(from, to, sha256);
    };
    EXPECT_EQ(failure(plans, hooks), "A file already exists at the destination: D.mov");
    // The file that appeared at D.mov keeps its content: a rollback must not remove what the
    // execution did not put there.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{
                           {"A.mov", "a"}, {"B.mov", "b"}, {"C.mov", "c"}, {"D.mov", "appeared"}}));
    EXPECT_FALSE(exists_no_follow(staging));
}

TEST_F(PlanExecutorTest, AFileWhosePlaceWasTakenStaysAndIsReported)
{
    write_file(at("A.mov"), "a");
    write_file(at("B.mov"), "b");
    int moves = 0;
    std::vector<fs::path> reported;
    ExecutionHooks hooks;
    hooks.move = [&](const fs::path& from, const fs::path& to, const std::string& sha256) {
        // The fourth move (B's commit) fails after someone took A's old place.
        if (++moves == 4) {
            write_file(at("A.mov"), "a stranger");
            throw UnsafeFileOperationError("Destination already exists: B2.mov");
        }
        return move_file_no_replace(from, to, sha256);
    };
    hooks.left_behind = [&](const std::vector<fs::path>& left) { reported = left; };
    // The original error comes first and the count of files that stayed behind is appended to it.
    EXPECT_EQ(failure({plan("A.mov", "A2.mov"), plan("B.mov", "B2.mov")}, hooks),
              "Destination already exists: B2.mov 1 file(s) could not be returned to their places; see the project "
              "events.");
    EXPECT_EQ(reported, std::vector<fs::path>{at("A2.mov")});
    // A stays at its new name rather than overwriting the stranger, and B still returns from
    // staging: one blocked file does not stop the others.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"A.mov", "a stranger"}, {"A2.mov", "a"}, {"B.mov", "b"}}));
}

TEST_F(PlanExecutorTest, CancelAndALateFailureRollBack)
{
    write_file(at("A.mov"), "a");
    write_file(at("B.mov"), "b");
    int asked = 0;
    ExecutionHooks hooks;
    hooks.cancel = [&] { return ++asked == 3; };   // before B's commit
    try {
        execute_plans(staging, {plan("A.mov", "A2.mov"), plan("B.mov", "B2.mov")}, hooks);
        ADD_FAILURE() << "not cancelled";
    } catch (const OperationCancelled& error) {
        EXPECT_STREQ(error.what(), "Rename cancelled by operator.");
    }
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"A.mov", "a"}, {"B.mov", "b"}}));

    // A failure once every file is at its target (the index commit) returns them all.
    ExecutionHooks failing_finish;
    bool all_at_targets = false;
    failing_finish.finish = [&](const ExecutionOutcome& outcome) {
        // Recorded inside the hook, since the rollback has already undone these moves when
        // execute_plans throws to the caller.
        all_at_targets = outcome.renames.size() == 2 && exists_no_follow(at("A2.mov")) && exists_no_follow(at("B2.mov"));
        throw std::runtime_error("database is locked");
    };
    EXPECT_EQ(failure({plan("A.mov", "A2.mov"), plan("B.mov", "B2.mov")}, failing_finish), "database is locked");
    EXPECT_TRUE(all_at_targets);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"A.mov", "a"}, {"B.mov", "b"}}));
}

TEST_F(PlanExecutorTest, APlannedBackupTakesTheDisplacedFile)
{
    write_file(at("A.mov"), "a");
    write_file(at("T.mov"), "old t");
    // T.mov is occupied, which without a backup path would be refused as an existing destination.
    const auto outcome = execute_plans(staging, {plan("A.mov", "T.mov", ".tsvo/overwrite-recovery/OP/T.mov")});
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{".tsvo/overwrite-recovery/OP/T.mov", "old t"},
                                                           {"T.mov", "a"}}));
    ASSERT_EQ(outcome.backups.size(), 1u);
    EXPECT_EQ(outcome.backups[0].to, at(".tsvo/overwrite-recovery/OP/T.mov"));
}

} // namespace
} // namespace tsvo::rename
