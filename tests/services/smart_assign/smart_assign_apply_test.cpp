/*
 * Runs previewed proposals through apply and checks the files in the project and on the card, the
 * operation in history.db and the newest project event. A preview comes first, because apply takes
 * its proposals and checks them against their sources again. Several failure tests replace single
 * file system calls with fakes that act up on one chosen file. They then compare both folder trees
 * with a snapshot taken before apply, so a leftover or a lost file shows up as a difference.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <unistd.h>

#include "core/errors.hpp"
#include "services/interrupted_operations.hpp"
#include "smart_assign_fixture.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

// Lets a fake call tell which file a bare descriptor belongs to, from the link Linux keeps under
// /proc. If the link can't be read the result is an empty path, which matches none of the fakes'
// conditions, so the call passes through.
fs::path path_of(int fd)
{
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

class SmartAssignApplyTest : public tsvo::testing::SmartAssignFixture {
protected:
    // Turns the exception into its message, so one comparison covers both the failure and its
    // wording. An unexpected success gives "(applied)", which equals no expected message.
    std::string failure(const std::vector<AssignProposal>& proposals, const AssignCallbacks& callbacks = {})
    {
        try {
            assign.apply(project, proposals, callbacks);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(applied)";
    }

    std::string operations() const { return text("history.db", "SELECT kind, status, summary FROM operations"); }
};

TEST_F(SmartAssignApplyTest, CopiesAndMovesArePlacedVerifiedAndRecorded)
{
    write_file(card / "A001.wav", "take one");
    write_file(card / "still.gif", "gif");
    write_file(dir / "DAY1/inside.wav", "inside");
    // Registered before apply runs, with a department of its own. The later query still finds
    // "Sound" and no subdepartment, so apply adds rows for new folders but leaves an existing row
    // alone.
    connect().connect(project, "project.db", [](db::Connection& c) {
        c.execute("INSERT INTO project_folders VALUES ('f1', '05_AUDIO/IMPORTS', 'Sound', NULL, 'then')");
    });
    // What a killed application left running is closed by the next one.
    const QString killed = history->begin(project, "smart-assign", "Smart Assign prepared 9 assets");

    const auto proposals = assign.preview(project, {card.path(), dir / "DAY1"});
    ASSERT_EQ(proposals.size(), 3u);
    const QString serial = assign.apply(project, proposals);

    EXPECT_EQ(read(dir / "05_AUDIO/IMPORTS/A001.wav"), "take one");
    EXPECT_EQ(read(card / "A001.wav"), "take one") << "a copy leaves the card alone";
    EXPECT_EQ(read(dir / "14_DOCUMENTS/REFERENCE/still.gif"), "gif");
    EXPECT_EQ(read(dir / "05_AUDIO/IMPORTS/inside.wav"), "inside");
    EXPECT_FALSE(fs::exists(dir / "DAY1/inside.wav"));

    const auto operation = history->find_operation(project, serial);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->kind, "smart-assign");
    EXPECT_EQ(operation->status, "completed");
    EXPECT_EQ(operation->summary, "Smart Assign applied 3 verified assets");
    EXPECT_FALSE(operation->reversible);
    EXPECT_EQ(history->find_operation(project, killed)->error_message, INTERRUPTED_MESSAGE);
    // Keyed by target, so the order of the items doesn't matter. A source inside the project is
    // recorded relative to it, one on the card by its canonical path.
    std::map<QString, OperationItem> items;
    for (const auto& item : history->operation_items(project, serial)) {
        items[item.target.value_or("")] = item;
    }
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items["05_AUDIO/IMPORTS/inside.wav"].source, "DAY1/inside.wav");
    EXPECT_EQ(items["05_AUDIO/IMPORTS/A001.wav"].source, QString::fromStdString(fs::canonical(card / "A001.wav")));
    EXPECT_EQ(items["05_AUDIO/IMPORTS/A001.wav"].size, 8);
    EXPECT_EQ(items["05_AUDIO/IMPORTS/A001.wav"].checksum, QString::fromStdString(sha256_file(card / "A001.wav")));

    EXPECT_EQ(text("project.db", "SELECT relative_path, department, subdepartment FROM project_folders "
                                 "ORDER BY relative_path"),
              "05_AUDIO/IMPORTS|Sound|NULL\n14_DOCUMENTS/REFERENCE|Documents|Imports\n");
    EXPECT_EQ(text("asset.db", "SELECT DISTINCT state FROM assign_previews"), "applied\n");
    const auto event = events->recent(project, 1).front();
    EXPECT_EQ(event.message, "Previewed changes confirmed and applied");
    EXPECT_EQ(event.context, (JsonObject{{"operation", serial.toStdString()}, {"files", 3}}));
}

TEST_F(SmartAssignApplyTest, ListsThatCannotBeAppliedAsTheyStandAreRefusedWithNothingRecorded)
{
    write_file(card / "A001.wav", "take one");
    write_file(dir / "DAY1/inside.wav", "inside");
    const auto copy = assign.preview(project, {card / "A001.wav"}).front();
    const auto move = assign.preview(project, {dir / "DAY1/inside.wav"}).front();
    // A null destination, the default, keeps the one from the preview. The check is for null and
    // not for empty, so a case can still put in an empty destination.
    const auto with = [](AssignProposal proposal, const QString& action, const QString& destination = {}) {
        proposal.action = action;
        if (!destination.isNull()) {
            proposal.destination_relative = destination;
        }
        return proposal;
    };
    AssignProposal database = copy;
    database.source = dir / ".tsvo/project.db";
    database.action = "Move";
    // A file outside the project is to be copied and one inside it moved; the third and fourth
    // cases swap the two. Where a valid copy stands first, it must not be placed either, so the
    // whole list is checked before an operation begins.
    const struct {
        std::vector<AssignProposal> proposals;
        const char* message;
    } cases[] = {
        {{copy, with(copy, "Conflict")}, "Resolve destination conflicts before applying Smart Assign."},
        {{with(copy, "Ignore"), with(move, "Missing")}, "There are no move or copy changes to apply."},
        {{with(copy, "Move")}, "Smart Assign proposal no longer matches its source: A001.wav."},
        {{copy, with(move, "Copy")}, "Smart Assign proposal no longer matches its source: inside.wav."},
        {{database}, "Smart Assign proposal no longer matches its source: project.db."},
        {{copy, with(copy, "Copy", "../escape.wav")}, "Smart Assign destination escaped the project."},
        {{with(copy, "Copy", QString::fromStdString((card / "x.wav").string()))},
         "Smart Assign destination escaped the project."},
        {{with(copy, "Copy", ".tsvo/x.wav")}, "Smart Assign destination escaped the project."},
        {{with(copy, "Copy", "")}, "Smart Assign destination escaped the project."},
    };
    const auto before = files_under(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.proposals), c.message);
    }
    EXPECT_EQ(files_under(dir.path()), before);
    EXPECT_EQ(operations(), "");
}

// Five files placed in order; the third one's step fails.
class SmartAssignRollbackTest : public SmartAssignApplyTest {
protected:
    // Copies from the card (the third a still, placed in another folder).
    std::vector<AssignProposal> copies()
    {
        for (const char* name : {"a1.wav", "a2.wav", "a3.gif", "a4.wav", "a5.wav"}) {
            // name[1] is the digit, so a3.gif holds 5000 times '3' and a file under a wrong name
            // is noticed by its content.
            write_file(card / name, std::string(5000, name[1]));
        }
        return assign.preview(project, {card.path()});
    }
    // Moves inside the project.
    std::vector<AssignProposal> moves()
    {
        for (const char* name : {"m1.wav", "m2.wav", "m3.wav", "m4.wav", "m5.wav"}) {
            write_file(dir / "DAY1" / name, std::string(5000, name[1]));
        }
        return assign.preview(project, {dir / "DAY1"});
    }

    // Needs snapshot() to have run after the sources were written and before apply. It reads the
    // whole operations table and expects one line, so a test that applies twice must empty the
    // table in between.
    void expect_rolled_back(const std::string& error)
    {
        EXPECT_EQ(files_under(dir.path()), project_before) << error;
        EXPECT_EQ(files_under(card.path()), card_before);
        const std::string recorded = text("history.db", "SELECT status, error_message FROM operations");
        EXPECT_EQ(recorded, "failed|" + error + "\n");
        const auto event = events->recent(project, 1).front();
        EXPECT_EQ(event.level, "ERROR");
        EXPECT_EQ(event.message, "Smart Assign rolled back after a failure");
        EXPECT_EQ(event.context["error"], error);
    }

    void snapshot()
    {
        project_before = files_under(dir.path());
        card_before = files_under(card.path());
    }

    std::map<std::string, std::string> project_before;
    std::map<std::string, std::string> card_before;
};

TEST_F(SmartAssignRollbackTest, ADiskThatFillsPartWayThroughTheThirdCopy)
{
    const auto proposals = copies();
    snapshot();
    const FileSystemCalls real = real_file_system_calls();
    FileSystemCalls calls;
    // Takes half of each larger write and fails once 100 bytes or fewer are left. If the 5000
    // bytes come in one call, the steps are 2500, 1250, 625, 312, 156 and 78, then the last 79
    // fail with ENOSPC, which leaves a partly written file to clean up. Only a3.gif goes to this
    // folder, so the other copies are written normally.
    calls.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (path_of(fd).string().find("/14_DOCUMENTS/REFERENCE/") == std::string::npos) {
            return real.write(fd, data, size);
        }
        if (size > 100) {
            return real.write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    };
    const ScopedFileSystemCalls scoped(calls);
    const std::string error = failure(proposals);
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    expect_rolled_back(error);
}

TEST_F(SmartAssignRollbackTest, TheThirdMoveFailsItsVerification)
{
    const auto proposals = moves();
    snapshot();
    const FileSystemCalls real = real_file_system_calls();
    FileSystemCalls calls;
    // Flips a bit in what is read back, not in the file: the leading '3' of m3.wav arrives as '2'.
    // The source under DAY1 still reads true, so the comparison fails, while the bytes on disk
    // stay intact for the rollback.
    calls.read = [&](int fd, void* buffer, std::size_t size) -> ssize_t {
        const ssize_t got = real.read(fd, buffer, size);
        if (got > 0 && path_of(fd).filename() == "m3.wav" && path_of(fd).parent_path().filename() == "IMPORTS") {
            static_cast<char*>(buffer)[0] ^= 1;
        }
        return got;
    };
    const ScopedFileSystemCalls scoped(calls);
    const std::string error = failure(proposals);
    EXPECT_NE(error.find("Destination verification failed"), std::string::npos) << error;
    expect_rolled_back(error);
}

TEST_F(SmartAssignRollbackTest, TheThirdTargetAppearsAfterItWasChecked)
{
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moves" : "copies");
        const auto proposals = moving ? moves() : copies();
        const fs::path third = dir / proposals[2].destination_relative.toStdString();
        const FileSystemCalls real = real_file_system_calls();
        FileSystemCalls calls;
        // The other file is written inside the publishing call, later than a check made before it,
        // so only the call's own refusal to overwrite can protect it. The fake for link does the
        // same for the other way of giving a file its final name.
        calls.publish = [&](const fs::path& from, const fs::path& to) {
            if (to == third) {
                write_file(third, "someone else's");
            }
            real.publish(from, to);
        };
        calls.link = [&](const char* from, const char* to) {
            if (fs::path(to) == third) {
                write_file(third, "someone else's");
            }
            return real.link(from, to);
        };
        snapshot();
        // The rollback must not remove a file it didn't place, so this one belongs to the expected
        // tree. The line has to follow snapshot(), which overwrites the map.
        project_before[proposals[2].destination_relative.toStdString()] = "someone else's";
        const ScopedFileSystemCalls scoped(calls);
        const std::string error = failure(proposals);
        EXPECT_FALSE(error.empty());
        expect_rolled_back(error);
        fs::remove(third);
        connect().connect(project, "history.db", [](db::Connection& c) { c.execute("DELETE FROM operations"); });
    }
}

TEST_F(SmartAssignRollbackTest, TheThirdFolderCannotBeMade)
{
    const auto proposals = copies();
    // Written after the preview, which therefore still proposes the folder, and before the
    // snapshot, so the rollback must leave this file in place too.
    write_file(dir / "14_DOCUMENTS/REFERENCE", "a file where the folder would go");
    snapshot();
    const std::string error = failure(proposals);
    expect_rolled_back(error);
}

TEST_F(SmartAssignRollbackTest, ARollbackStepThatFailsIsPassedOver)
{
    const auto proposals = moves();
    // Progress for number 3 comes when m1 and m2 have moved and m3 is not yet placed. The file at
    // the target makes m3 fail, and the one at DAY1/m1.wav then blocks the way back for m1.
    const AssignCallbacks callbacks{.progress = [&](std::size_t number, std::size_t, const fs::path&, std::uint64_t) {
        if (number == 3) {
            write_file(dir / "DAY1/m1.wav", "a new file where m1 was");
            write_file(dir / "05_AUDIO/IMPORTS/m3.wav", "in the way");
        }
    }};
    EXPECT_EQ(failure(proposals, callbacks), "Destination already exists: m3.wav");
    EXPECT_EQ(read(dir / "DAY1/m1.wav"), "a new file where m1 was");
    EXPECT_EQ(read(dir / "05_AUDIO/IMPORTS/m1.wav"), std::string(5000, '1')) << "could not go back";
    EXPECT_EQ(read(dir / "DAY1/m2.wav"), std::string(5000, '2')) << "went back all the same";
    EXPECT_FALSE(fs::exists(dir / "05_AUDIO/IMPORTS/m2.wav"));
}

TEST_F(SmartAssignRollbackTest, ACancelBetweenFilesRollsBack)
{
    const auto proposals = copies();
    snapshot();
    std::vector<std::string> seen;
    // Cancel says yes only while exactly two files have been reported. It must be asked before a
    // third report, or the count would pass 2 and the run would go on.
    const AssignCallbacks callbacks{
        .progress = [&](std::size_t number, std::size_t total, const fs::path& file, std::uint64_t bytes) {
            seen.push_back(std::to_string(number) + "/" + std::to_string(total) + " " + file.filename().string() + " "
                           + std::to_string(bytes));
        },
        .cancel = [&] { return seen.size() == 2; }};
    EXPECT_EQ(failure(proposals, callbacks), "Smart Assign cancelled by operator.");
    EXPECT_EQ(seen, (std::vector<std::string>{"1/5 a1.wav 5000", "2/5 a2.wav 5000"}));
    // Checked here and not through expect_rolled_back, which wants the status "failed", while a
    // cancel is recorded as "cancelled".
    EXPECT_EQ(files_under(dir.path()), project_before);
    EXPECT_EQ(text("history.db", "SELECT status FROM operations"), "cancelled\n");
}

TEST_F(SmartAssignApplyTest, AFolderReceivingManyCopiesIsSyncedOnceBeforeTheApplicationIsDone)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        write_file(card / name, name);
    }
    const auto proposals = assign.preview(project, {card.path()});
    // Canonical because the link under /proc names the real location. With a symbolic link in the
    // project's path the comparison would otherwise not match and the count would stay 0.
    const fs::path folder = fs::canonical(dir.path()) / "05_AUDIO/IMPORTS";
    int folder_syncs = 0;
    const FileSystemCalls real = real_file_system_calls();
    FileSystemCalls calls;
    calls.fsync = [&](int fd) {
        if (path_of(fd) == folder) {
            // The query runs inside the sync call and so shows the order: the folder's new entries
            // are synced while the operation is still running. A history that says completed must
            // not get ahead of names a power cut could lose.
            EXPECT_EQ(text("history.db", "SELECT status FROM operations"), "running\n") << "synced before done";
            ++folder_syncs;
        }
        return real.fsync(fd);
    };
    const ScopedFileSystemCalls scoped(calls);
    assign.apply(project, proposals);
    EXPECT_EQ(folder_syncs, 1);
    EXPECT_EQ(files_under(folder).size(), 4u);
}

TEST_F(SmartAssignApplyTest, AClosingEventThatCannotBeWrittenLeavesTheApplicationDone)
{
    write_file(card / "A001.wav", "take one");
    const auto proposals = assign.preview(project, {card.path()});
    // Has to come after the preview, which writes an event of its own. A directory can't be opened
    // as a database, not even by the superuser, whom file permissions wouldn't stop.
    fs::remove(project.vexo_root() / "logs.db");
    fs::create_directory(project.vexo_root() / "logs.db");
    const QString serial = assign.apply(project, proposals);
    EXPECT_EQ(history->find_operation(project, serial)->status, "completed");
    EXPECT_EQ(read(dir / "05_AUDIO/IMPORTS/A001.wav"), "take one");
}

} // namespace
} // namespace tsvo
