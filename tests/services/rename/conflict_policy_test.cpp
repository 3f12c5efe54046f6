/*
 * Checks the conflict policy rules without running a rename. A policy text is parsed first; the
 * policy then decides which conflicts in a preview block the batch and which items stay in it.
 * Automatic renaming is tried separately against real files, since it must look at the disk as
 * well as at the names already handed out in the same batch.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "services/rename/conflict_policy.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::rename {
namespace {

using tsvo::testing::write_file;

// Builds a preview item whose status follows from its lists: a conflict outweighs a warning, and
// READY needs both lists empty.
RenamePreviewItem item(const char* group, const char* source, const char* new_name, QStringList conflicts = {},
                       QStringList warnings = {})
{
    RenamePreviewItem result;
    result.group_id = group;
    result.source_relative = source;
    result.new_name = new_name;
    result.conflicts = conflicts;
    result.warnings = warnings;
    result.status = conflicts.isEmpty() ? (warnings.isEmpty() ? "READY" : "WARNING") : "CONFLICT";
    return result;
}

// Case and outer spaces do not matter, and a single space may stand for the underscore. A hyphen,
// a double space or an empty text is refused rather than guessed at.
TEST(ConflictPolicyTest, PolicyTextsAreNormalisedOrRefused)
{
    EXPECT_EQ(parse_conflict_policy(" Rename Automatically "), ConflictPolicy::rename_automatically);
    EXPECT_EQ(parse_conflict_policy("rename_automatically"), ConflictPolicy::rename_automatically);
    EXPECT_EQ(parse_conflict_policy("SKIP"), ConflictPolicy::skip);
    EXPECT_EQ(parse_conflict_policy("Overwrite"), ConflictPolicy::overwrite);
    EXPECT_EQ(parse_conflict_policy("cancel"), ConflictPolicy::cancel);
    EXPECT_EQ(policy_name(parse_conflict_policy("Rename Automatically")), "rename_automatically");
    for (const char* text : {"", "rename-automatically", "replace", "Rename  Automatically"}) {
        SCOPED_TRACE(text);
        try {
            parse_conflict_policy(text);
            // Reached only when no exception came, so an accepted text fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const UnsafeFileOperationError& error) {
            EXPECT_STREQ(error.what(), "Choose Skip, Overwrite, Rename Automatically, or Cancel.");
        }
    }
}

TEST(ConflictPolicyTest, EachPolicyToleratesItsConflictsAndSkipDropsWholeGroups)
{
    RenameBatchPreview preview;
    // g1 has one clean and one conflicting file, g2 only a warning, g3 two files after the same
    // name, and g4 a file that already has its new name.
    preview.items = {
        item("g1", "A.mov", "P_1.mov"),
        item("g1", "A.wav", "P_1.wav", {"Existing file"}),
        item("g2", "B.mov", "P_2.mov", {}, {"Missing relationship metadata"}),
        item("g3", "C.WAV", "P_3.wav", {"Duplicate name"}),
        item("g3", "C.wav", "P_3.wav", {"Duplicate name", "Long path"}),
        item("g4", "P_4.mov", "P_4.mov", {"Name unchanged"}),
    };
    struct Case {
        const char* policy;
        QStringList untolerated;
        // Compared only for skip; the other policies must keep all six items.
        QStringList kept;
    };
    // Cancel tolerates no conflict and skip tolerates all of these. Overwrite accepts only an
    // existing file, and automatic renaming accepts whatever another name can cure, which a long
    // path is not. The conflicts come back sorted and once each, though "Duplicate name" occurs
    // twice in the preview.
    const Case cases[] = {
        {"cancel", {"Duplicate name", "Existing file", "Long path", "Name unchanged"}, {}},
        {"skip", {}, {"B.mov"}},
        {"overwrite", {"Duplicate name", "Long path", "Name unchanged"}, {}},
        {"rename automatically", {"Long path"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        const ConflictPolicy policy = parse_conflict_policy(c.policy);
        EXPECT_EQ(untolerated_conflicts(preview, policy), c.untolerated);
        QStringList kept;
        // Under skip A.mov goes too, although it is clean, because A.wav in the same group
        // conflicts. A warning alone does not drop B.mov.
        for (const auto& selected : select_items(preview, policy)) {
            kept.append(selected.source_relative);
        }
        const QStringList all = {"A.mov", "A.wav", "B.mov", "C.WAV", "C.wav", "P_4.mov"};
        EXPECT_EQ(kept, policy == ConflictPolicy::skip ? c.kept : all);
    }
}

TEST(ConflictPolicyTest, AutomaticNamesCountPastTakenAndReservedNames)
{
    const tsvo::testing::TempDir dir;
    // The stem has 236 bytes and ".wav" adds 4. A suffix of "_01" makes it 243, past the limit, so
    // this name has no automatic way out.
    const QString long_stem(236, QLatin1Char('a'));   // with ".wav", 240 bytes: the longest valid name
    for (const std::string& name : {std::string("d/A.wav"), std::string("d/B.wav"), std::string("d/X.wav"),
                                    std::string("d/C.mov"), "d/" + long_stem.toStdString() + ".wav",
                                    std::string("d/L.wav")}) {
        write_file(dir / name, name);
    }
    const QString long_name = long_stem + ".wav";
    // X.wav keeps its own name. A.wav then finds it taken and gets X_01, and B.wav gets X_02
    // because X_01 is already promised, though not yet on disk. Of the two Y.mov items the first
    // keeps the name and the second counts on to Y_01.
    const auto resolved = resolve_automatic_names(
        dir.path(), {
                        item("g0", "d/X.wav", "X.wav", {"Name unchanged"}),
                        item("g1", "d/A.wav", "X.wav", {"Existing file"}, {"Missing relationship metadata"}),
                        item("g2", "d/B.wav", "X.wav", {"Existing file"}),
                        item("g3", "d/C.mov", "Y.mov", {"Duplicate name"}),
                        item("g3", "d/C.MOV", "Y.mov", {"Duplicate name"}),
                        item("g4", "d/L.wav", long_name.toUtf8().constData(), {"Existing file"}),
                    });
    QStringList names;
    for (const auto& result : resolved) {
        // Empty lists still leave their separators, so the trailing spaces in the expected texts
        // count.
        names.append(result.new_name + " " + result.status + " " + result.conflicts.join(";") + " " +
                     result.warnings.join(";"));
    }
    // A resolved item becomes READY even when it carries a warning, and the warning itself is
    // kept.
    EXPECT_EQ(names, (QStringList{
                         "X.wav READY  ",
                         "X_01.wav READY  Missing relationship metadata",
                         "X_02.wav READY  ",
                         "Y.mov READY  ",
                         "Y_01.mov READY  ",
                         long_stem + "_01.wav CONFLICT The file name is too long for safe interchange. ",
                     }));
}

} // namespace
} // namespace tsvo::rename
