/*
 * Checks that restoring a project to an earlier checkpoint undoes the batch renames recorded after
 * it. Every test starts from three small files that have been written and then scanned, and the
 * scan's serial serves as the earliest checkpoint. The tests rename files in batches, call
 * restore_to, and compare the names on disk, the undo links in the history and the restore event
 * in logs.db. The history, rename and event services are shared with the machine under test, so
 * the assertions read the same records it works on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "services/time_machine_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

class TimeMachineServiceTest : public tsvo::testing::ProjectFixture {
protected:
    TimeMachineServiceTest()
    {
        for (const char* name : {"Camera/A001.mov", "Camera/A001.wav", "Sound/S001.wav"}) {
            write_file(dir / name, name);
        }
        // The files must exist before the scan, and the serial is read before any test adds
        // operations, so the single entry returned is the scan.
        scanner.scan(project);
        scan = history->recent(project, 1).front().serial;
    }

    // Renames with the shared pattern, changing only its prefix, and returns the serial of the
    // batch. A second call needs a different prefix to give the files new names.
    QString batch(const char* prefix)
    {
        pattern.project_prefix = prefix;
        return rename.execute_batch(project, {}, pattern);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const char* folder : {"Camera", "Sound"}) {
            for (const auto& entry : fs::directory_iterator(dir / folder)) {
                result.push_back(std::string(folder) + "/" + entry.path().filename().string());
            }
        }
        // Directory iteration has no guaranteed order, so sorting is what makes two snapshots
        // comparable with ==.
        std::sort(result.begin(), result.end());
        return result;
    }

    // The serial must name a recorded operation, because the lookup result is dereferenced
    // directly.
    bool undone(const QString& serial) const { return history->find_operation(project, serial)->undone_by.has_value(); }

    nlohmann::json last_event() const
    {
        // Takes the restore event with the highest id, so a test that restores twice reads the
        // latter. At least one restore must have been recorded first.
        return nlohmann::json::parse(connect().connect(project, "logs.db", [](db::Connection& c) {
            return (*c.query_one("SELECT context_json FROM events WHERE message = "
                                 "'Project state restored to checkpoint' ORDER BY id DESC"))[0]
                .as_string();
        }));
    }

    RenamePattern pattern{.name_template = "{project}_{serial}", .padding = 2};
    // Members are constructed in declaration order and the later ones take pointers made here, so
    // this order must be kept.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    ScannerService scanner{connect(), history, events, std::make_shared<IntelligenceService>(connect(), events)};
    std::shared_ptr<const RenameService> rename_engine = std::make_shared<RenameService>(connect(), history, serials, events);
    const RenameService& rename = *rename_engine;
    TimeMachineService machine{connect(), history, rename_engine, events};
    QString scan;
};

TEST_F(TimeMachineServiceTest, RestoringUndoesLaterOperationsNewestFirst)
{
    const auto original = names();
    const QString first = batch("X");
    const QString second = batch("Y");

    // The newest checkpoint reverses nothing, yet the restore is recorded.
    EXPECT_TRUE(machine.restore_to(project, second).isEmpty());
    // An empty array is expected, which differs from the null a missing key would give.
    EXPECT_EQ(last_event()["undo_operations"], nlohmann::json::array());

    // Back to the scan: the second batch first, then the first.
    const QStringList undos = machine.restore_to(project, scan, "Project");
    ASSERT_EQ(undos.size(), 2);
    // The files carry the names given by the second batch at this point, so that batch has to be
    // reversed before the first one's names exist again.
    EXPECT_EQ(history->undo_of(project, undos[0]), second);
    EXPECT_EQ(history->undo_of(project, undos[1]), first);
    EXPECT_EQ(names(), original);
    EXPECT_TRUE(undone(first) && undone(second));
    const auto event = last_event();
    EXPECT_EQ(event["checkpoint"], scan.toStdString());
    EXPECT_EQ(event["scope"], "Project");
    EXPECT_EQ(event["selector"], "");
    // The list of two strings becomes a JSON array, so the comparison covers order as well as
    // content.
    EXPECT_EQ(event["undo_operations"], nlohmann::json({undos[0].toStdString(), undos[1].toStdString()}));

    // Undone operations and the undos themselves are never reversed again.
    EXPECT_TRUE(machine.restore_to(project, scan).isEmpty());
}

TEST_F(TimeMachineServiceTest, AFolderRestoreReturnsOnlyThatFolder)
{
    const QString renamed = batch("X");
    // The camera files keep their new names, the sound file gets its own back.
    std::vector<std::string> expected = names();
    // Only one entry matches and it sorts last, so the edited list stays in the order names()
    // returns.
    std::replace_if(expected.begin(), expected.end(), [](const std::string& name) { return name.starts_with("Sound/"); },
                    "Sound/S001.wav");
    const QStringList undos = machine.restore_to(project, scan, "Department", "Sound");
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(names(), expected);
    // A partial undo leaves the batch without an undone_by mark, so later restores still consider
    // it.
    EXPECT_FALSE(undone(renamed));
    // Its change is already returned: the same restore now fails on it.
    EXPECT_THROW(machine.restore_to(project, scan, "Department", "Sound"), UnsafeFileOperationError);
    EXPECT_EQ(names(), expected);
    // A scope none of its changes fall in passes the operation over.
    EXPECT_TRUE(machine.restore_to(project, scan, "Folder", "Elsewhere").isEmpty());
}

TEST_F(TimeMachineServiceTest, OnlyACompletedCheckpointCanBeChosen)
{
    const QString running = history->begin(project, "scan", "Scan");
    const QString failed = history->begin(project, "scan", "Scan");
    history->fail(project, failed, "disk gone");
    const QString cancelled = history->begin(project, "scan", "Scan");
    history->fail(project, cancelled, "stopped", true);
    // Gives a restore something to reverse: if one of the checkpoints below were accepted, the
    // names could change and the final comparison would catch it.
    batch("X");
    const auto before = names();
    for (const QString& serial : {running, failed, cancelled, QStringLiteral("TSVO-OP-99999999")}) {
        try {
            machine.restore_to(project, serial);
            // Reached only when nothing was thrown. The failure is non-fatal, so the remaining
            // serials are still tried.
            ADD_FAILURE() << serial.toStdString();
        } catch (const UnsafeFileOperationError& error) {
            EXPECT_STREQ(error.what(), "The selected Time Machine checkpoint is unavailable.");
        }
    }
    EXPECT_EQ(names(), before);
}

} // namespace
} // namespace tsvo
