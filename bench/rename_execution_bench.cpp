// Measures what applying a grouped rename and undoing it cost per file, on
// a generated project of clips with sidecars: FOLDERS folders of FILES /
// FOLDERS files of 4 KiB, each with contents of its own, every clip a .mov
// with a .wav and an .xml beside it (about FILES / 3 groups). The project
// is scanned once before timing.
//
// One cycle, on the same files:
//   - execute_batch of every present indexed asset to "{project}_{serial}"
//     (prefix BEN), then undo_latest, which puts every file back;
//   - a bare loop of rename(2) doing the same renames forward and back,
//     names read from the items the batch recorded;
//   - mmv renaming every file of every folder forward and back in one
//     invocation each way (its names differ; what compares is the cost per
//     file). Skipped when mmv is not installed.
// Files move, so nothing is timed twice in a cycle; the whole cycle runs
// CYCLES times (two unless told) and the best of each row is reported.
//
// Printed besides the rates: the SQLite commits and rows written per file,
// counted by a commit hook and an update hook every connection of this
// process gets when it opens; the bytes the engine digests (computed from
// the file count); and, measured once before executing, where the time of
// one batch goes: grouping, preview, digesting every file, reading every
// file back from storage, and durable moves (link, folder sync, unlink,
// folder sync) on a sample of the files.
//
// Usage: rename_execution_bench [--files N] [--folders M] [--dir PARENT] [--cycles K]

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/native_bytes.hpp"
#include "database/project_database_foundation.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "utilities/verified_files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t FILE_SIZE = 4096;
// Reads of every file's content: apply digests it when planning, again
// when checking it before it moves, and reads it back after each of its
// two verified moves (into staging, then to its new name); undo plans from
// the recorded digests, so it skips the first.
constexpr int APPLY_READS = 4;
constexpr int UNDO_READS = 3;
constexpr double GOAL_FILES_PER_SECOND = 1000.0;
constexpr double AIM_FILES_PER_SECOND = 2000.0;

// ---- SQLite accounting ------------------------------------------------

// What the connections to one database file did.
struct DatabaseCounts {
    std::atomic<long long> connections{0};
    std::atomic<long long> commits{0};
    std::atomic<long long> rows{0};
};

std::mutex counts_mutex;

std::map<std::string, DatabaseCounts>& database_counts()
{
    static std::map<std::string, DatabaseCounts> counts;
    return counts;
}

int count_commit(void* counts)
{
    ++static_cast<DatabaseCounts*>(counts)->commits;
    return 0;   // let the commit go ahead
}

void count_row(void* counts, int, const char*, const char*, sqlite3_int64)
{
    ++static_cast<DatabaseCounts*>(counts)->rows;
}

// Run by SQLite for every connection this process opens.
int watch_connection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    const char* file = sqlite3_db_filename(db, "main");
    const std::string name = file != nullptr && *file != '\0' ? fs::path(file).filename().string() : "(memory)";
    DatabaseCounts* counts = nullptr;
    {
        const std::lock_guard lock(counts_mutex);
        counts = &database_counts()[name];
    }
    ++counts->connections;
    sqlite3_commit_hook(db, count_commit, counts);
    sqlite3_update_hook(db, count_row, counts);
    return SQLITE_OK;
}

struct CountSnapshot {
    std::map<std::string, long long> commits;
    long long connections = 0;
    long long total_commits = 0;
    long long rows = 0;
};

CountSnapshot snapshot_counts()
{
    const std::lock_guard lock(counts_mutex);
    CountSnapshot snapshot;
    for (const auto& [name, counts] : database_counts()) {
        snapshot.commits[name] = counts.commits;
        snapshot.connections += counts.connections;
        snapshot.total_commits += counts.commits;
        snapshot.rows += counts.rows;
    }
    return snapshot;
}

CountSnapshot difference(const CountSnapshot& after, const CountSnapshot& before)
{
    CountSnapshot delta;
    for (const auto& [name, commits] : after.commits) {
        const auto earlier = before.commits.find(name);
        const long long made = commits - (earlier == before.commits.end() ? 0 : earlier->second);
        if (made > 0) {
            delta.commits[name] = made;
        }
    }
    delta.connections = after.connections - before.connections;
    delta.total_commits = after.total_commits - before.total_commits;
    delta.rows = after.rows - before.rows;
    return delta;
}

std::string commits_by_database(const CountSnapshot& delta)
{
    std::string text;
    for (const auto& [name, commits] : delta.commits) {
        text += (text.empty() ? "" : ", ") + name + " " + std::to_string(commits);
    }
    return text.empty() ? "none" : text;
}

// ---- timing -------------------------------------------------------------

// User and system CPU seconds of this process so far.
std::pair<double, double> cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Wall and CPU seconds of this process, and what SQLite did meanwhile.
struct Measured {
    double wall = 1e9;
    double user = 0.0;
    double system = 0.0;
    CountSnapshot counts;
};

Measured measure(const std::function<void()>& work)
{
    const CountSnapshot before = snapshot_counts();
    const auto [user_start, system_start] = cpu_seconds();
    const auto start = bench::Clock::now();
    work();
    Measured measured;
    measured.wall = bench::seconds_since(start);
    const auto [user_end, system_end] = cpu_seconds();
    measured.user = user_end - user_start;
    measured.system = system_end - system_start;
    measured.counts = difference(snapshot_counts(), before);
    return measured;
}

void keep_best(Measured& best, const Measured& run)
{
    if (run.wall < best.wall) {
        best = run;
    }
}

// ---- the project ------------------------------------------------------

// Project-relative paths of the files made.
std::vector<std::string> make_tree(const fs::path& root, int files, int folders)
{
    const char* extensions[] = {".mov", ".wav", ".xml"};
    const int per_folder = std::max(1, files / folders);
    std::vector<std::string> made;
    for (int f = 0; f < folders && static_cast<int>(made.size()) < files; ++f) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "DAY%03d", f + 1);
        fs::create_directories(root / folder);
        for (int i = 0; i < per_folder && static_cast<int>(made.size()) < files; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "A%03dC%04d%s", f + 1, i / 3 + 1, extensions[i % 3]);
            const std::string relative = std::string(folder) + "/" + name;
            // Seeded by the file's position: every file has contents of its own.
            bench::write_random_file(root / relative, FILE_SIZE, 0x5EED0000ull + made.size());
            made.push_back(relative);
        }
    }
    return made;
}

bool all_present(const fs::path& root, const std::vector<std::string>& relatives)
{
    for (const auto& relative : relatives) {
        struct stat status {};
        if (::lstat((root / relative).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            std::fprintf(stderr, "not in place: %s\n", relative.c_str());
            return false;
        }
    }
    return true;
}

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::exit(1);
    }
}

void rename_or_die(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        std::fprintf(stderr, "rename %s -> %s: %s\n", from.c_str(), to.c_str(), std::strerror(errno));
        std::exit(1);
    }
}

void sync_folder_or_die(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::perror(folder.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// The first three fields of /proc/loadavg: the syncs measured here share
// the device with everything else the machine writes.
std::string load_average()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return file ? one + " " + five + " " + fifteen : std::string("unknown");
}

bool mmv_installed()
{
    return std::system("command -v mmv > /dev/null 2>&1") == 0;
}

double files_per_second(double files, double seconds)
{
    return seconds > 0 ? files / seconds : 0.0;
}

const char* verdict(double rate, double goal)
{
    return rate >= goal ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000;
    int folders = 100;
    // A cycle moves every file four times through the engine, with the
    // syncs that takes: a minute or more at the default size.
    int cycles = 2;
    fs::path parent = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--files" && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (argument == "--folders" && i + 1 < argc) {
            folders = std::atoi(argv[++i]);
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else if (argument == "--cycles" && i + 1 < argc) {
            cycles = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "Usage: rename_execution_bench [--files N] [--folders M] [--dir PARENT] [--cycles K]\n");
            return 2;
        }
    }
    // Before the first connection opens: every one is counted.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch_connection));

    const fs::path root = bench::make_work_folder(parent, "tsvo-rename-execution-bench");
    const std::vector<std::string> originals = make_tree(root, files, folders);

    using namespace tsvo;
    db::ProjectDatabaseFoundation foundation;
    const Project project = foundation.create(root, "Rename Execution Bench");
    const auto connect = foundation.connection_factory();
    const auto events = std::make_shared<ProjectEventLog>(connect);
    const auto serials = std::make_shared<SerialService>(connect);
    const auto history = std::make_shared<HistoryService>(connect, serials);
    const auto intelligence = std::make_shared<IntelligenceService>(connect, events);
    ScannerService scanner(connect, history, events, intelligence);
    RenameService rename(connect, history, serials, events);
    const ScanSummary summary = scanner.scan(project);
    // Written out now: nothing measured below pays for the tree being made.
    ::sync();
    std::printf("project: %lld files of %llu bytes, distinct contents, in %d folders, scanned once; %s\n",
                static_cast<long long>(summary.files), static_cast<unsigned long long>(FILE_SIZE), folders,
                root.c_str());
    std::printf("load average at start: %s\n", load_average().c_str());

    RenamePattern pattern;
    pattern.name_template = QStringLiteral("{project}_{serial}");
    pattern.project_prefix = QStringLiteral("BEN");

    // ---- where one batch spends its time, measured from outside --------
    std::vector<rename::AssetGroup> groups;
    const Measured grouping = measure([&] { groups = rename.detect_groups(project, {}); });
    RenameBatchPreview preview;
    const Measured previewing = measure([&] { preview = rename.preview_batch(project, {}, pattern); });
    require(preview.conflict_count == 0, "the preview has no conflicts");
    std::vector<FileDigest> digests(originals.size());
    const Measured digesting = measure([&] {
        for (std::size_t i = 0; i < originals.size(); ++i) {
            digests[i] = digest_file(root / originals[i]);
        }
    });
    const Measured reading_back = measure([&] {
        for (std::size_t i = 0; i < originals.size(); ++i) {
            verify_from_storage(root / originals[i], digests[i].size, digests[i].sha256);
        }
    });
    // The durability every verified move pays: the new name synced in its
    // folder before the old one goes, and the removal synced too.
    const std::size_t sample = std::min<std::size_t>(originals.size(), 1000);
    const Measured durable_moves = measure([&] {
        for (std::size_t i = 0; i < sample; ++i) {
            const fs::path from = root / originals[i];
            const fs::path to = root / (originals[i] + ".moving");
            require(::link(from.c_str(), to.c_str()) == 0, "link");
            sync_folder_or_die(to.parent_path());
            require(::unlink(from.c_str()) == 0, "unlink");
            sync_folder_or_die(from.parent_path());
        }
    });
    for (std::size_t i = 0; i < sample; ++i) {
        rename_or_die(root / (originals[i] + ".moving"), root / originals[i]);
    }
    require(all_present(root, originals), "files back after the durable-move sample");

    std::printf("preview: %lld files, %lld groups, %lld conflicts, %lld warnings\n",
                static_cast<long long>(preview.total_files), static_cast<long long>(preview.affected_assets),
                static_cast<long long>(preview.conflict_count), static_cast<long long>(preview.warning_count));

    // ---- the cycles -----------------------------------------------------
    const bool with_mmv = mmv_installed();
    Measured apply, undo, loop_forward, loop_back;
    bench::Timing mmv_forward{1e9, 0.0}, mmv_back{1e9, 0.0};
    std::size_t batch_files = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        QString serial;
        keep_best(apply, measure([&] {
            serial = rename.execute_batch(project, {}, pattern, QStringLiteral("cancel"),
                                          QStringLiteral("Intelligent grouped rename"));
        }));
        const std::vector<OperationItem> items = history->operation_items(project, serial);
        batch_files = items.size();
        require(batch_files == originals.size(), "the batch renamed every file");
        std::vector<std::pair<fs::path, fs::path>> moves;
        moves.reserve(items.size());
        for (const OperationItem& item : items) {
            require(item.target.has_value(), "every item has a target");
            moves.emplace_back(root / native_bytes(item.source), root / native_bytes(*item.target));
        }
        require(::access(moves.front().second.c_str(), F_OK) == 0, "the batch moved its files");

        keep_best(undo, measure([&] { rename.undo_latest(project); }));
        require(all_present(root, originals), "every file back after undo");

        keep_best(loop_forward, measure([&] {
            for (const auto& [source, target] : moves) {
                rename_or_die(source, target);
            }
        }));
        keep_best(loop_back, measure([&] {
            for (const auto& [source, target] : moves) {
                rename_or_die(target, source);
            }
        }));
        require(all_present(root, originals), "every file back after the rename(2) loop");

        if (with_mmv) {
            const std::string in_root = "cd " + bench::quoted(root) + " && ";
            const bench::Timing forward = bench::run_timed(in_root + "mmv -r -t '*/*' '#2.renamed'");
            const bench::Timing back = bench::run_timed(in_root + "mmv -r -t '*/*.renamed' '#2'");
            mmv_forward = forward.wall < mmv_forward.wall ? forward : mmv_forward;
            mmv_back = back.wall < mmv_back.wall ? back : mmv_back;
            require(all_present(root, originals), "every file back after mmv");
        }
    }

    // ---- report -----------------------------------------------------------
    std::printf("load average after the cycles: %s\n", load_average().c_str());
    const double per_file = static_cast<double>(batch_files);
    const double apply_rate = files_per_second(per_file, apply.wall);
    const double undo_rate = files_per_second(per_file, undo.wall);
    std::printf("best of %d cycle(s), %zu files each way:\n", cycles, batch_files);
    const auto row = [&](const char* what, double seconds, const std::string& cpu) {
        std::printf("  %-26s %9.1f ms  %8.0f files/s  %8.1f us/file  cpu %s\n", what, seconds * 1000,
                    files_per_second(per_file, seconds), seconds / per_file * 1e6, cpu.c_str());
    };
    const auto cpu_of = [](const Measured& m) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f ms user + %.1f ms sys", m.user * 1000, m.system * 1000);
        return std::string(text);
    };
    const auto child_cpu = [](const bench::Timing& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f ms (child)", t.cpu * 1000);
        return std::string(text);
    };
    row("execute_batch (apply)", apply.wall, cpu_of(apply));
    row("undo_latest (undo)", undo.wall, cpu_of(undo));
    row("rename(2) loop, forward", loop_forward.wall, cpu_of(loop_forward));
    row("rename(2) loop, back", loop_back.wall, cpu_of(loop_back));
    if (with_mmv) {
        row("mmv -r, forward", mmv_forward.wall, child_cpu(mmv_forward));
        row("mmv -r, back", mmv_back.wall, child_cpu(mmv_back));
    } else {
        std::printf("  mmv: not installed, row skipped\n");
    }

    const double loop_per_direction = (loop_forward.wall + loop_back.wall) / 2;
    std::printf("ratios (ours / peer, time per file):\n");
    std::printf("  apply / rename(2)   %9.1fx     undo / rename(2)   %9.1fx\n", apply.wall / loop_per_direction,
                undo.wall / loop_per_direction);
    if (with_mmv) {
        const double mmv_per_direction = (mmv_forward.wall + mmv_back.wall) / 2;
        std::printf("  apply / mmv         %9.1fx     undo / mmv         %9.1fx\n", apply.wall / mmv_per_direction,
                    undo.wall / mmv_per_direction);
    }

    std::printf("goals (files/s, at least %.0f, aiming at %.0f):\n", GOAL_FILES_PER_SECOND, AIM_FILES_PER_SECOND);
    std::printf("  apply %8.0f files/s   goal: %s   aim: %s\n", apply_rate, verdict(apply_rate, GOAL_FILES_PER_SECOND),
                verdict(apply_rate, AIM_FILES_PER_SECOND));
    std::printf("  undo  %8.0f files/s   goal: %s   aim: %s\n", undo_rate, verdict(undo_rate, GOAL_FILES_PER_SECOND),
                verdict(undo_rate, AIM_FILES_PER_SECOND));

    std::printf("SQLite (counted by a commit hook and an update hook on every connection this process opened;\n"
                "       rows are those of rowid tables):\n");
    const auto database_row = [&](const char* what, const Measured& m) {
        std::printf("  %-6s %6lld commits (%.4f per file), %7lld rows written (%.2f per file), %lld connections "
                    "opened\n         commits by database: %s\n",
                    what, m.counts.total_commits, m.counts.total_commits / per_file, m.counts.rows,
                    m.counts.rows / per_file, m.counts.connections, commits_by_database(m.counts).c_str());
    };
    database_row("apply", apply);
    database_row("undo", undo);

    const double bytes = per_file * static_cast<double>(FILE_SIZE);
    std::printf("bytes digested (computed: files x %llu bytes x reads per file, not counted):\n",
                static_cast<unsigned long long>(FILE_SIZE));
    std::printf("  apply %d reads per file (planning, check before moving, read-back after each of 2 moves): "
                "%.1f MiB\n",
                APPLY_READS, bytes * APPLY_READS / (1 << 20));
    std::printf("  undo  %d reads per file (check before moving, read-back after each of 2 moves): %.1f MiB\n",
                UNDO_READS, bytes * UNDO_READS / (1 << 20));

    std::printf("where one apply goes, measured apart before executing (same project):\n");
    std::printf("  detect_groups (index, metadata, grouping, relationship writes)  %8.1f ms\n", grouping.wall * 1000);
    std::printf("  preview_batch (the same plus serial peek and names)             %8.1f ms\n",
                previewing.wall * 1000);
    std::printf("  digest of every file from the page cache, once                  %8.1f ms  (planning and check "
                "before moving, x2 = %.1f ms computed)\n",
                digesting.wall * 1000, digesting.wall * 2000);
    std::printf("  read back from storage of every file (sync, drop, digest), once %8.1f ms  (after each of 2 "
                "moves, x2 = %.1f ms computed)\n",
                reading_back.wall * 1000, reading_back.wall * 2000);
    const double durable_per_move = durable_moves.wall / static_cast<double>(sample);
    std::printf("  durable move (link, sync folder, unlink, sync folder), %zu files %8.1f ms  (%.1f us/move; x2 "
                "moves x %zu files = %.1f ms computed)\n",
                sample, durable_moves.wall * 1000, durable_per_move * 1e6, batch_files,
                durable_per_move * 2 * per_file * 1000);
    std::printf("  apply in all                                                    %8.1f ms  (cpu %s)\n",
                apply.wall * 1000, cpu_of(apply).c_str());

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
