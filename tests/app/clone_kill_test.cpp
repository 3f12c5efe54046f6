/*
 * Runs the real tsvo program as a child process, stops it with SIGINT or SIGKILL in mid-clone, and
 * checks what is left on disk and in the project's history. The fixture builds one source project
 * and records its layout; the tests clone it into a sibling folder, signal the child, and compare
 * the source and the finished clones with that layout. Two tests take the appearance of a staging
 * folder as the sign that work has begun, while the third measures a full run and spreads its
 * kills over that time.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/constants.hpp"
#include "database/project_database_foundation.hpp"
#include "support/file_layout.hpp"
#include "support/temp_dir.hpp"
#include "support/tsvo_process.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using tsvo::testing::Exit;
using tsvo::testing::finish;
using tsvo::testing::Layout;
using tsvo::testing::layout_of;
using tsvo::testing::start_process;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

const std::string STAGING_MARKER = ".tessivar-cloning-";

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Names in `folder` that belong to a clone named `name`: the clone folder
// itself or one of its staging folders.
std::vector<std::string> entries_for(const fs::path& folder, const std::string& name)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string entry_name = entry.path().filename().string();
        // For a clone named "Killed1" this matches "Killed1" and ".Killed1.tessivar-cloning-" plus
        // any ending. The marker follows the name directly, so the staging folder of "Killed10" is
        // not taken for one of "Killed1".
        if (entry_name == name || entry_name.starts_with("." + name + STAGING_MARKER)) {
            found.push_back(entry_name);
        }
    }
    return found;
}

// A project of four 12 MB clips and 120 small files in a few folders, and
// a folder its clones go to: enough for a run to last a while.
class CloneKillTest : public ::testing::Test {
protected:
    // The layout is taken last, once the project and its files are in place, because later checks
    // compare against it.
    void SetUp() override
    {
        std::mt19937_64 random(20250101);
        fs::create_directories(source());
        fs::create_directories(clones());
        project = foundation.create(source(), "Kill Clone");
        for (int index = 0; index < 124; ++index) {
            // Remainder 5 picks the indexes 5, 36, 67 and 98, which are the four clips. The other
            // 120 go to SOUND when odd and to DOCS/notes when even.
            const bool clip = index % 31 == 5;
            char name[48];
            std::snprintf(name, sizeof name, "%s/F%03d.%s", clip ? "CAMERA" : (index % 2 ? "SOUND" : "DOCS/notes"),
                          index, clip ? "mov" : "dat");
            // Starting with the file's own name makes each file's content differ from the others.
            std::string content = std::string(name) + "\n";
            const std::size_t size = clip ? 12'000'000 : 1'000 + static_cast<std::size_t>(index) * 41;
            while (content.size() < size) {
                const std::uint64_t word = random();
                // The last word is cut to fit: with 3 bytes to go, only 3 of its 8 are appended,
                // so the file gets exactly the intended size.
                content.append(reinterpret_cast<const char*>(&word), std::min<std::size_t>(8, size - content.size()));
            }
            write_file(source() / name, content);
        }
        original = layout_of(source());
    }

    fs::path source() const { return dir / "Source"; }
    fs::path clones() const { return dir / "Clones"; }

    Exit clone_to(const std::string& name) const
    {
        return finish(*start_process({"clone", text(source()), text(clones() / name)}));
    }

    // The source as it was; the project opens and its databases are sound.
    void expect_source_intact() const
    {
        EXPECT_TRUE(layout_of(source()) == original) << "the source changed";
        expect_sound_project(source());
    }

    void expect_sound_project(const fs::path& root) const
    {
        Project opened;
        // A failed ASSERT returns from this helper only, so the calling test goes on with its
        // remaining checks.
        ASSERT_NO_THROW(opened = foundation.open(root)) << root;
        for (const std::string_view database : DATABASE_FILENAMES) {
            // SQLite answers with the single row "ok" for a sound database and with descriptions
            // of the damage otherwise, so the first cell both decides the check and explains a
            // failure.
            const std::string check = foundation.connect(opened, database, [](db::Connection& c) {
                return c.query("PRAGMA integrity_check")[0][0].as_string();
            });
            EXPECT_EQ(check, "ok") << root << " " << database;
        }
    }

    // A whole clone: the source's files, and a project of its own.
    void expect_complete_clone(const fs::path& clone) const
    {
        EXPECT_TRUE(layout_of(clone) == original) << clone << " is not a complete clone";
        expect_sound_project(clone);
    }

    // Looks in the history of the source project, not of a clone, because that is where a clone
    // run is recorded.
    std::int64_t running_operations() const
    {
        return foundation.connect(project, "history.db", [](db::Connection& c) {
            return c.query("SELECT count(*) FROM operations WHERE status = 'running'")[0][0].as_int();
        });
    }

    TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
    Layout original;
};

// Ctrl-C in the middle of a copy: the run stops at its next checkpoint and
// takes its staging folder away.
TEST_F(CloneKillTest, CtrlCCancelsAndLeavesNothing)
{
    auto process = start_process({"clone", text(source()), text(clones() / "Stopped")});
    const auto pid = static_cast<pid_t>(process->processId());
    // QProcess reports 0 for a process that isn't running, and kill(0, ...) would signal the
    // test's own process group.
    ASSERT_GT(pid, 0);
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    // Waiting ends when the staging folder shows up, when the minute is over, or when the child
    // exits; waitForFinished(0) polls without blocking.
    while (entries_for(clones(), "Stopped").empty() && steady_clock::now() < deadline
           && !process->waitForFinished(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(process->state(), QProcess::Running) << "the clone ended before Ctrl-C";
    ::kill(pid, SIGINT);
    const Exit stopped = finish(*process);

    // A normal exit with status 1 means the program handled the signal and ended by itself; death
    // by SIGINT would be reported as a crash exit.
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stopped.status, 1) << stopped.err;
    EXPECT_EQ(stopped.err, "Clone cancelled by operator.\n");
    EXPECT_TRUE(stopped.out.empty()) << stopped.out;
    EXPECT_TRUE(entries_for(clones(), "Stopped").empty());
    expect_source_intact();
    // The cancelled run must also have closed its history record, not just removed its folder.
    EXPECT_EQ(running_operations(), 0);
}

// `kill -9` at moments spread over one uninterrupted run: the source is
// never touched, the clone's name holds a whole clone or nothing, and the
// next run makes a whole clone.
TEST_F(CloneKillTest, AKilledCloneLeavesTheSourceWholeAndNoHalfClone)
{
    // The duration of this undisturbed run sets the time scale for the kills below.
    const auto started = steady_clock::now();
    const Exit whole = clone_to("Whole");
    const auto run = steady_clock::now() - started;
    ASSERT_EQ(whole.status, 0) << whole.err;
    expect_complete_clone(clones() / "Whole");
    fs::remove_all(clones() / "Whole");

    constexpr int rounds = 8;
    int published = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "Killed" + std::to_string(round);
        SCOPED_TRACE("kill " + std::to_string(round) + " of " + std::to_string(rounds));
        auto process = start_process({"clone", text(source()), text(clones() / name)});
        const auto pid = static_cast<pid_t>(process->processId());
        ASSERT_GT(pid, 0);
        // Sleeps to the middle of one of eight equal slices of the run: 1/16 of it in round 0,
        // 3/16 in round 1 and 15/16 in round 7. Multiplying before dividing keeps the integer
        // duration from losing precision.
        std::this_thread::sleep_for(run * (2 * round + 1) / (2 * rounds));
        ::kill(pid, SIGKILL);
        finish(*process);

        expect_source_intact();
        // No entries at all is a valid outcome too, when the kill lands before the staging folder
        // is made. Anything under the final name must be a whole clone.
        for (const std::string& entry : entries_for(clones(), name)) {
            if (entry == name) {
                ++published;
                expect_complete_clone(clones() / name);
            } else {
                EXPECT_TRUE(entry.starts_with(".")) << entry;
            }
        }

        // The rerun gets a fresh name while the killed run's leftovers are still in the folder, so
        // it must succeed beside them.
        const std::string again = "Rerun" + std::to_string(round);
        const Exit rerun = clone_to(again);
        ASSERT_EQ(rerun.status, 0) << rerun.err;
        expect_complete_clone(clones() / again);
        for (const auto& entry : fs::directory_iterator(clones())) {
            fs::remove_all(entry.path());
        }
    }
    // The count is printed and not asserted, since it depends on timing from run to run.
    std::cout << "[ kill     ] a run lasts " << std::chrono::duration<double>(run).count() << " s; " << published
              << " of " << rounds << " kills came after the clone was published\n";
}

// A copy killed once its operation is recorded is closed as interrupted by
// the next run that takes the project's lock.
TEST_F(CloneKillTest, TheNextRunClosesAKilledCopyAsInterrupted)
{
    auto process = start_process({"clone", text(source()), text(clones() / "Killed")});
    const auto pid = static_cast<pid_t>(process->processId());
    ASSERT_GT(pid, 0);
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    while (entries_for(clones(), "Killed").empty() && steady_clock::now() < deadline
           && !process->waitForFinished(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(process->state(), QProcess::Running) << "the clone ended before the kill";
    ::kill(pid, SIGKILL);
    finish(*process);
    // SIGKILL can't be caught, so the child had no chance to close its record. This relies on the
    // operation being recorded before the staging folder appears.
    ASSERT_EQ(running_operations(), 1);

    const Exit next = clone_to("Next");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(running_operations(), 0);
    // The lowest id is the killed run, as it was recorded before "Next".
    const auto killed = foundation.connect(project, "history.db", [](db::Connection& c) {
        return c.query("SELECT kind, status, error_message FROM operations ORDER BY id LIMIT 1");
    });
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0][0].as_string(), "clone");
    EXPECT_EQ(killed[0][1].as_string(), "failed");
    EXPECT_EQ(killed[0][2].as_string(), "Interrupted before it finished.");
}

} // namespace
} // namespace tsvo::cli
