/*
 * Interrupts real `tsvo` processes with signals and checks what they leave on disk and in the
 * project's databases. A restore is killed with SIGKILL at several moments, then run again in the
 * same destination with the skip policy until all 21 files are there. A scan is stopped with
 * SIGINT and must end in an orderly way. The fixture fingerprints the volume once before any
 * command runs; that map serves both to show that the source never changed and as the reference
 * for each restored file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "core/constants.hpp"
#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "support/tsvo_process.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using std::chrono::steady_clock;
using tsvo::testing::Exit;
using tsvo::testing::finish;
using tsvo::testing::start_process;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// Partial files are named with a dot, the final name, this marker and a further ending. The text
// has to match what the restore writes: otherwise the wait for the clip never sees its file, and
// leftovers are reported as unexpected.
const std::string PARTIAL_MARKER = ".tessivar-partial-";
// A multiple of 8, so the fixture's loop of 8-byte words ends on exactly this size after
// 20,000,000 rounds.
constexpr std::size_t CLIP_SIZE = 160'000'000;

// What identifies a file's bytes and its last change, to the nanosecond.
struct Fingerprint {
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    // The change time can't be set back by the usual calls that set file times, so it reveals a
    // write that restored the modification time afterwards. The access time is left out because
    // reading the file may move it.
    std::int64_t changed_ns = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(const fs::path& path)
{
    struct stat status {};
    // `lstat` describes a link itself, not its target. A path that can't be examined gives an
    // empty fingerprint, which equals no real file's.
    if (::lstat(path.c_str(), &status) != 0) {
        return {};
    }
    return {sha256_file(path), static_cast<std::int64_t>(status.st_size),
            status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec};
}

// Every regular file below `root`, by "/"-separated relative path.
std::map<std::string, Fingerprint> fingerprints(const fs::path& root)
{
    std::map<std::string, Fingerprint> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // `symlink_status` doesn't follow links, so a link to a regular file is passed over.
        if (entry.symlink_status().type() == fs::file_type::regular) {
            files[entry.path().lexically_relative(root).generic_string()] = fingerprint(entry.path());
        }
    }
    return files;
}

// A project, and a volume whose trash holds a 160 MB clip and twenty
// stills: a restore of it lasts long enough to be killed mid-file.
class RecoveryKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root());
        project = foundation.create(root(), "Kill Recovery");
        // The fixed seed gives the same clip bytes on each run.
        std::mt19937_64 random(20261218);
        std::string clip;
        clip.reserve(CLIP_SIZE);
        while (clip.size() < CLIP_SIZE) {
            const std::uint64_t word = random();
            clip.append(reinterpret_cast<const char*>(&word), sizeof word);
        }
        write_file(trash() / "A001_clip.mov", clip);
        for (int index = 1; index <= 20; ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "stills/S%02d.jpg", index);
            // Name and length both depend on the index, so no two stills are alike and swapped
            // contents would be noticed. S01 has 14 + 997 = 1,011 bytes, S20 has 14 + 19,940 =
            // 19,954.
            write_file(trash() / name, std::string(name) + std::string(static_cast<std::size_t>(index) * 997, 's'));
        }
        // Must come after the last write to the volume and before the first command, as all later
        // comparisons use it.
        source = fingerprints(volume());
    }

    fs::path root() const { return dir / "Project"; }
    fs::path volume() const { return dir / "Volume"; }
    fs::path trash() const { return volume() / ".Trashes"; }

    // Scans the volume's trash; returns the scan id.
    QString scan() const
    {
        const Result scanned = run_cli({"recover", "scan", text(root()), text(volume()), "--json"});
        EXPECT_EQ(scanned.status, 0) << scanned.err;
        // Returns an empty id on failure, which the test asserts against before going on.
        if (scanned.status != 0) {
            return {};
        }
        const Json result = Json::parse(scanned.out);
        EXPECT_EQ(result["candidates"].size(), 21u);
        return QString::fromStdString(result["scan_id"].get<std::string>());
    }

    QStringList restore_arguments(const QString& scan_id, const fs::path& destination) const
    {
        // Without `--flat`, files keep their paths relative to the trash, which
        // `expect_only_whole_files` relies on. The volume and the destination share a temporary
        // folder, hence the drive override.
        return {"recover", "restore", text(root()), text(destination), "--scan", scan_id, "--allow-same-drive"};
    }

    // The volume exactly as it was, bytes and times.
    void expect_source_untouched() const { EXPECT_TRUE(fingerprints(volume()) == source) << "the source changed"; }

    void expect_sound_project() const
    {
        Project opened;
        ASSERT_NO_THROW(opened = foundation.open(root()));
        for (const std::string_view database : DATABASE_FILENAMES) {
            const std::string check = foundation.connect(opened, database, [](db::Connection& c) {
                return c.query("PRAGMA integrity_check")[0][0].as_string();
            });
            EXPECT_EQ(check, "ok") << database;
        }
    }

    // Every file under a real name in `destination` is a whole copy of its
    // source; anything else is a hidden partial file of the restore or a
    // temporary of the copy it makes. Returns how many whole copies there are.
    int expect_only_whole_files(const fs::path& destination) const
    {
        int whole = 0;
        for (const auto& [relative, print] : fingerprints(destination)) {
            const std::string name = fs::path(relative).filename().string();
            if ((name.starts_with(".") && name.find(PARTIAL_MARKER) != std::string::npos)
                || is_copy_temporary_name(name)) {
                continue;
            }
            // A restored `stills/S01.jpg` is looked up as `.Trashes/stills/S01.jpg`, its path in
            // the volume.
            const auto original = source.find(".Trashes/" + relative);
            if (original == source.end()) {
                ADD_FAILURE() << "unexpected file " << relative;
                continue;
            }
            EXPECT_EQ(print.sha256, original->second.sha256) << relative << " is not complete";
            EXPECT_EQ(print.size, original->second.size) << relative;
            ++whole;
        }
        return whole;
    }

    // A killed restore can't close its own operation, so a row may stay "running" until a later
    // command settles it. The test expects none after the rerun.
    std::int64_t running_operations() const
    {
        return foundation.connect(project, "history.db", [](db::Connection& c) {
            return c.query("SELECT count(*) FROM operations WHERE status = 'running'")[0][0].as_int();
        });
    }

    // Whether the clip's partial file has appeared in `destination`.
    static bool clip_under_way(const fs::path& destination)
    {
        // With an error code, a folder that can't be opened gives an empty loop and the answer
        // false instead of an exception.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(destination, error)) {
            if (entry.path().filename().string().starts_with(".A001_clip.mov" + PARTIAL_MARKER)) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
    std::map<std::string, Fingerprint> source;
};

// `kill -9` while the clip is being written, then at moments spread over a
// whole run: the source never changes, no file appears under its name
// before it is whole, the project opens, and a rerun that skips what is
// already there completes the restore.
TEST_F(RecoveryKillTest, AKilledRestoreLeavesNoHalfFileAndCanBeRunAgain)
{
    const QString scan_id = scan();
    ASSERT_FALSE(scan_id.isEmpty());

    const fs::path whole = dir / "Whole";
    fs::create_directories(whole);
    const auto started = steady_clock::now();
    const Exit complete = finish(*start_process(restore_arguments(scan_id, whole)));
    // The length of an undisturbed run sets the moments of the later kills.
    const auto run = steady_clock::now() - started;
    ASSERT_EQ(complete.status, 0) << complete.err;
    EXPECT_EQ(expect_only_whole_files(whole), 21);
    fs::remove_all(whole);

    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        const fs::path destination = dir / ("Killed" + std::to_string(round));
        fs::create_directories(destination);
        auto process = start_process(restore_arguments(scan_id, destination));
        const auto pid = static_cast<pid_t>(process->processId());
        ASSERT_GT(pid, 0);
        if (round == 0) {
            // The first kill lands while the clip is being written.
            const auto deadline = steady_clock::now() + std::chrono::seconds(60);
            // Ends on the partial file, the deadline or the end of the process.
            // `waitForFinished(0)` doesn't block, but lets `QProcess` notice an exit, so that the
            // state checked below is current.
            while (!clip_under_way(destination) && steady_clock::now() < deadline && !process->waitForFinished(0)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(process->state(), QProcess::Running) << "the restore ended before the kill";
        } else {
            // Rounds 1 to 4 wait one to four fifths of a full run: 0.4, 0.8, 1.2 and 1.6 seconds
            // if it took 2. A faster run may already be over, and the checks below hold for that
            // too.
            std::this_thread::sleep_for(run * round / rounds);
        }
        ::kill(pid, SIGKILL);
        // Waits for the process to be gone, so nothing is still writing when the files are
        // examined.
        finish(*process);

        expect_source_untouched();
        const int before_rerun = expect_only_whole_files(destination);
        if (round == 0) {
            EXPECT_FALSE(fs::exists(destination / "A001_clip.mov"));
        }
        expect_sound_project();

        const Result rerun =
            run_cli(restore_arguments(scan_id, destination) + QStringList{"--policy", "skip", "--json"});
        ASSERT_EQ(rerun.status, 0) << rerun.err;
        const Json result = Json::parse(rerun.out);
        // Whole files are skipped and the rest restored: with 8 found after the kill, 8 skipped
        // and 13 recovered.
        EXPECT_EQ(result["skipped_files"], before_rerun);
        EXPECT_EQ(result["recovered_files"], 21 - before_rerun);
        EXPECT_EQ(result["failed_files"], 0);
        EXPECT_EQ(expect_only_whole_files(destination), 21);
        EXPECT_EQ(running_operations(), 0);
        expect_source_untouched();
        // Frees the 160 MB copy before the next round.
        fs::remove_all(destination);
    }
    std::cout << "[ kill     ] a restore lasts " << std::chrono::duration<double>(run).count() << " s\n";
}

// Ctrl-C during the carving of a large image stops the scan at its next
// block; the scan is recorded as cancelled, with no candidates.
TEST_F(RecoveryKillTest, CtrlCCancelsAScan)
{
    const fs::path image = dir / "disk.img";
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // A sparse file of 64 GiB takes hardly any disk space, yet keeps the scan busy long enough
        // to be interrupted.
        ASSERT_EQ(::ftruncate(fd, 64LL * 1024 * 1024 * 1024), 0);
        // A complete JPEG near the start gives the scan something to find early, so the count of 0
        // candidates at the end means that findings of a cancelled scan aren't stored.
        const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'J') + "\xFF\xD9";
        ASSERT_EQ(::pwrite(fd, jpeg.data(), jpeg.size(), 4096), static_cast<ssize_t>(jpeg.size()));
        ::close(fd);
    }
    // The condition is pasted into the query; `1` holds for each row and so counts the whole
    // table.
    const auto scans = [&](const std::string& where) {
        return foundation.connect(project, "recovery.db", [&](db::Connection& c) {
            return c.query("SELECT count(*) FROM recovery_scans WHERE " + where)[0][0].as_int();
        });
    };

    auto process = start_process({"recover", "scan", text(root()), text(image)});
    const auto pid = static_cast<pid_t>(process->processId());
    ASSERT_GT(pid, 0);
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    // Waits for the scan's row, which shows that it has been recorded, so that the signal doesn't
    // arrive while the program is still starting.
    while (scans("status = 'running'") == 0 && steady_clock::now() < deadline && !process->waitForFinished(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Gives the scan a moment to get from recording its row to reading the image.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(process->state(), QProcess::Running) << "the scan ended before Ctrl-C";
    ::kill(pid, SIGINT);
    const Exit stopped = finish(*process);

    // A normal exit means the program handled the signal and ended itself instead of being
    // terminated by it.
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stopped.status, 1) << stopped.err;
    EXPECT_EQ(stopped.err, "Recovery cancelled by operator.\n");
    EXPECT_TRUE(stopped.out.empty()) << stopped.out;
    EXPECT_EQ(scans("status = 'cancelled'"), 1);
    // One row in total: the running scan's own row was changed to cancelled, with no second one
    // added.
    EXPECT_EQ(scans("1"), 1);
    EXPECT_EQ(foundation.connect(project, "recovery.db",
                                 [](db::Connection& c) {
                                     return c.query("SELECT count(*) FROM recovery_candidates")[0][0].as_int();
                                 }),
              0);
}

} // namespace
} // namespace tsvo::cli
