// Measures the incremental scanner against the cost of merely walking the
// tree and reading every file's status (find -printf with %s %T@ %i), on a
// generated tree of small files:
//
//   first scan, the closing analysis that a completed first scan runs (as a
//   phase of its own, and the two together as `tsvo scan` runs them),
//   unchanged rescan, rescan after touching 1 % of the files (once with the
//   touched files in 1 % of the folders, once spread over every folder),
//   and the unchanged rescan again on a cold cache (the page cache dropped
//   before the walk and before the rescan; only as root, "cold cache:
//   skipped" otherwise), each with its wall time, its CPU time (user +
//   system), the walk's time and the ratio; the peak RSS; the longest time a
//   side thread had to wait for asset.db's write lock (BEGIN IMMEDIATE every
//   100 ms) while the scan ran. Each size ends with the ratios against
//   their goals.
//
// Each tree size runs in its own child process so that the peak RSS
// belongs to that size alone: by default 50,000 files in 500 folders and
// 200,000 files in 2,000 folders; --quick uses 5,000 and 20,000.
//
// Usage: scan_bench [--quick] [--files N] [--folders M] [--dir PARENT]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/project_database_foundation.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User plus system CPU seconds of this process so far.
double cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peak_rss_mb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;   // ru_maxrss is in KiB on Linux
}

struct Tree {
    std::filesystem::path root;
    std::vector<std::filesystem::path> folders;   // folders[0] is the root
    std::int64_t files_per_folder = 0;
};

const char* const EXTENSIONS[] = {".mov", ".wav", ".png", ".dpx", ".r3d", ".txt", ".exr", ".mxf"};

std::filesystem::path file_path(const Tree& tree, std::size_t folder, std::int64_t index)
{
    char name[64];
    std::snprintf(name, sizeof name, "clip_%06lld%s", static_cast<long long>(index),
                  EXTENSIONS[static_cast<std::size_t>(index) % std::size(EXTENSIONS)]);
    return tree.folders[folder] / name;
}

// Folders form a tree with ten children per folder (depth 4 for 2,000
// folders); every folder holds the same number of small files.
Tree build_tree(const std::filesystem::path& root, std::int64_t files, std::int64_t folders)
{
    Tree tree;
    tree.root = root;
    tree.folders.push_back(root);
    for (std::int64_t i = 1; i < folders; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "reel_%04lld", static_cast<long long>(i));
        tree.folders.push_back(tree.folders[static_cast<std::size_t>((i - 1) / 10)] / name);
        std::filesystem::create_directories(tree.folders.back());
    }
    tree.files_per_folder = std::max<std::int64_t>(1, files / folders);
    const std::string content(48, 'x');
    for (std::size_t folder = 0; folder < tree.folders.size(); ++folder) {
        for (std::int64_t i = 0; i < tree.files_per_folder; ++i) {
            const std::filesystem::path path = file_path(tree, folder, i);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, content.data(), 1 + static_cast<std::size_t>(i % 48)) < 0) {
                std::perror(path.c_str());
                std::exit(1);
            }
            ::close(fd);
        }
    }
    return tree;
}

void touch(const std::filesystem::path& path, std::int64_t seconds_ahead)
{
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += seconds_ahead;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Writes every dirty page out and drops the page cache; false when this
// process may not (not root, or /proc/sys read-only).
bool drop_page_cache()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool dropped = ::write(fd, "3\n", 2) == 2;
    ::close(fd);
    return dropped;
}

// The walk every scan is compared with: the best of two runs on a warm
// cache, one run right after dropping the cache on a cold one.
double find_seconds(const std::filesystem::path& root, bool cold = false)
{
    const std::string command = "find '" + root.string() + "' -printf '%s %T@ %i\\n' > /dev/null";
    double best = 1e9;
    for (int run = 0; run < (cold ? 1 : 2); ++run) {
        if (cold) {
            drop_page_cache();
        }
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "find failed\n");
        }
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// Tries to take asset.db's write lock every 100 ms while a scan runs and
// keeps the longest wait.
class LockProbe {
public:
    explicit LockProbe(std::filesystem::path database) : database_(std::move(database))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~LockProbe() { stop(); }

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    double longest_wait_ms() const { return longest_ms_; }
    int timeouts() const { return timeouts_; }
    int attempts() const { return attempts_; }

private:
    void run()
    {
        auto connection = tsvo::db::Connection::open(database_, tsvo::db::ConnectionSettings{false, 5000, {}});
        while (!stopping_) {
            const auto start = Clock::now();
            try {
                connection.begin_immediate();
                connection.commit();
            } catch (const std::exception&) {
                ++timeouts_;
            }
            ++attempts_;
            longest_ms_ = std::max(longest_ms_, seconds_since(start) * 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::filesystem::path database_;
    std::atomic<bool> stopping_{false};
    double longest_ms_ = 0.0;
    int timeouts_ = 0;
    int attempts_ = 0;
    std::thread thread_;
};

void report(const char* phase, const tsvo::ScanSummary& summary, double scan_s, double cpu_s, double find_s,
            const LockProbe& probe)
{
    std::printf("  %-32s %9.3f %9.3f %9.3f %7.2fx %11.1f %10.1f (%d tries, %d timeouts)  files=%lld missing=%lld\n",
                phase, scan_s, cpu_s, find_s, scan_s / find_s, peak_rss_mb(), probe.longest_wait_ms(), probe.attempts(),
                probe.timeouts(), static_cast<long long>(summary.files), static_cast<long long>(summary.missing));
    std::fflush(stdout);
}

// One measured ratio against its goal.
struct Goal {
    const char* name;
    double ratio;
    double limit;
};

void report_goals(const std::vector<Goal>& goals, double longest_lock_wait_ms)
{
    std::printf("  goals:\n");
    for (const Goal& goal : goals) {
        std::printf("    %-44s %6.2fx  (goal %.1fx)  %s\n", goal.name, goal.ratio, goal.limit,
                    goal.ratio <= goal.limit ? "met" : "missed");
    }
    std::printf("    %-44s %6.0f ms (goal 500 ms)  %s\n", "longest wait of the side writer", longest_lock_wait_ms,
                longest_lock_wait_ms <= 500.0 ? "met" : "missed");
    std::fflush(stdout);
}

int run_size(const std::filesystem::path& parent, std::int64_t files, std::int64_t folders)
{
    std::string pattern = (parent / "tsvo-scan-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path root = pattern;
    const tsvo::db::ProjectDatabaseFoundation foundation;
    const tsvo::Project project = foundation.create(root, "Scan Bench");
    const auto& connect = foundation.connection_factory();
    auto events = std::make_shared<const tsvo::ProjectEventLog>(connect);
    auto history =
        std::make_shared<const tsvo::HistoryService>(connect, std::make_shared<const tsvo::SerialService>(connect));
    const tsvo::ScannerService scanner(connect, history, events);
    // The closing analysis is measured on its own; `tsvo scan` runs it
    // after every completed scan.
    const tsvo::IntelligenceService intelligence(connect, events);
    const auto asset_db = tsvo::db::ConnectionFactory::database_path(project, "asset.db");

    // What every scan costs whatever the tree: the history operation, the
    // run row, the closing commits and events.
    auto start = Clock::now();
    scanner.scan(project);
    const double fixed_s = seconds_since(start);

    start = Clock::now();
    const Tree tree = build_tree(root, files, folders);
    const std::int64_t total = tree.files_per_folder * static_cast<std::int64_t>(tree.folders.size());
    std::printf("\n%lld files in %zu folders under %s (built in %.1f s)\n", static_cast<long long>(total),
                tree.folders.size(), root.c_str(), seconds_since(start));
    std::printf("  scan of the empty project (fixed cost of any scan): %.3f s\n", fixed_s);
    std::printf("  peak RSS before scanning the tree: %.1f MB\n", peak_rss_mb());
    std::printf("  %-32s %9s %9s %9s %8s %11s %10s\n", "phase", "scan s", "cpu s", "find s", "ratio",
                "peak RSS MB", "lock ms");

    double longest_wait_ms = 0.0;
    // Runs `phase` with the lock probe beside it and returns its ratio to the walk.
    const auto measured = [&](const char* phase, const auto& run, bool cold = false) {
        const double find_s = find_seconds(root, cold);
        if (cold) {
            drop_page_cache();
        }
        LockProbe probe(asset_db);
        const double cpu_start = cpu_seconds();
        const auto scan_start = Clock::now();
        const tsvo::ScanSummary summary = run();
        const double scan_s = seconds_since(scan_start);
        const double cpu_s = cpu_seconds() - cpu_start;
        probe.stop();
        longest_wait_ms = std::max(longest_wait_ms, probe.longest_wait_ms());
        report(phase, summary, scan_s, cpu_s, find_s, probe);
        return std::pair{scan_s, scan_s / find_s};
    };
    const auto scan = [&] { return scanner.scan(project); };
    const auto analyse = [&] {
        tsvo::ScanSummary analysed;
        analysed.files = intelligence.analyze_changed_assets(project);
        return analysed;
    };

    const auto [first_s, first] = measured("first scan", scan);
    const auto [analysis_s, analysis] = measured("closing analysis (first scan)", analyse);
    const double first_with_analysis = (first_s + analysis_s) / (first_s / first);
    std::printf("  %-32s %9.3f %9s %9s %7.2fx\n", "first scan with its analysis", first_s + analysis_s, "", "",
                first_with_analysis);
    const double unchanged = measured("unchanged rescan", scan).second;

    // 1 % of the files, all in 1 % of the folders.
    const std::size_t touched_folders = std::max<std::size_t>(1, tree.folders.size() / 100);
    for (std::size_t folder = 0; folder < touched_folders; ++folder) {
        for (std::int64_t i = 0; i < tree.files_per_folder; ++i) {
            touch(file_path(tree, folder * 100 % tree.folders.size(), i), 5);
        }
    }
    const double touched = measured("1% touched, in 1% of folders", scan).second;

    // 1 % of the files, one in every folder: every folder changes.
    for (std::size_t folder = 0; folder < tree.folders.size(); ++folder) {
        for (std::int64_t i = 0; i < tree.files_per_folder; i += 100) {
            touch(file_path(tree, folder, i), 10);
        }
    }
    const double spread = measured("1% touched, spread over all", scan).second;
    scanner.scan(project);   // settles the touched folders: the next rescan changes nothing

    std::vector<Goal> goals = {
        {"first scan", first, 2.0},
        {"first scan with its analysis (tsvo scan)", first_with_analysis, 3.0},
        {"unchanged rescan, warm cache", unchanged, 1.0},
        {"1% touched rescan, in 1% of folders", touched, 1.2},
        {"1% touched rescan, spread over all", spread, 1.2},
    };
    if (drop_page_cache()) {
        goals.push_back({"unchanged rescan, cold cache", measured("unchanged rescan, cold cache", scan, true).second, 1.0});
    } else {
        std::printf("  cold cache: skipped\n");
    }
    report_goals(goals, longest_wait_ms);

    start = Clock::now();
    std::filesystem::remove_all(root);
    std::printf("  (tree removed in %.1f s)\n", seconds_since(start));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t files = 200'000;
    std::int64_t folders = 2'000;
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            files = 20'000;
            folders = 200;
        } else if (argument == "--files" && i + 1 < argc) {
            files = std::atoll(argv[++i]);
        } else if (argument == "--folders" && i + 1 < argc) {
            folders = std::atoll(argv[++i]);
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else {
            std::fprintf(stderr, "usage: scan_bench [--quick] [--files N] [--folders M] [--dir PARENT]\n");
            return 2;
        }
    }
    if (files < 1 || folders < 1) {
        std::fprintf(stderr, "--files and --folders must be positive\n");
        return 2;
    }
    std::printf("scan_bench: scanner vs find -printf '%%s %%T@ %%i\\n'; times are wall seconds\n");
    // A quarter-size tree first, in its own process, so the peak RSS of the
    // two sizes can be compared.
    for (const std::int64_t divisor : {4, 1}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            const int result = run_size(parent, files / divisor, std::max<std::int64_t>(1, folders / divisor));
            std::fflush(stdout);
            std::_Exit(result);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "benchmark run failed\n");
            return 1;
        }
    }
    return 0;
}
