// Measures `tsvo clone` against what an operator would otherwise script, on
// one realistic card offload made into a project, in one run:
//
//   the offload   three large clips (200, 350 and 500 MB; 20, 35 and 50 MB
//                 with --quick) and 5,000 small files of 4 to 256 KiB
//                 (sizes log-uniform, like sidecars, thumbnails and
//                 metadata) in 100 folders, all pseudo-random data, then
//                 `tsvo init` and `tsvo scan` on it.
//
//   copy, each into a fresh destination on the same file system:
//     (a) tsvo clone SRC DST_a
//     (b) cp -a --reflink=never SRC DST_b && sync, then sha256sum of every
//         source file into a list and sha256sum -c of that list inside
//         DST_b (copy, then verify every target)
//     (c) rsync -a --checksum SRC/ DST_c/ && sync
//
//   incremental re-sync of an unchanged clone, each on its own copy:
//     tsvo clone SRC DST_a --mode incremental
//     rsync -a SRC/ DST_c/              (size and time quick check)
//     rsync -a --checksum SRC/ DST_c/   (reads both sides)
//
// Every comparison runs cold and then warm. Cold: every file of the
// source and of every destination that exists is written out (fdatasync)
// and its pages dropped with posix_fadvise(POSIX_FADV_DONTNEED); no root
// needed, but directories and inodes stay cached. Warm: the source (and,
// for the re-syncs, that run's destination) is read once, untimed. Before
// every run the system is synced, untimed; after it, the time a further
// sync takes is shown, which is what a tool left unwritten. Before each
// timed rsync re-sync an untimed `rsync -a` brings DST_c up to date, since
// every tsvo run records itself in the source's project databases.
//
// Each run is timed once, or --runs N times keeping the fastest, with the
// same preparation before each (a copy always into a fresh destination).
// For each: the wall time, the CPU time of the programs started, MB/s and
// files/s over the whole source tree (MB = 10^6 bytes), then the ratios of
// tsvo's wall time to the others' (below 1 means tsvo is faster). Without
// rsync its runs are skipped. A tool that fails is reported with the end
// of its output, and the benchmark then exits non-zero.
//
// The data goes into a folder made under --dir PARENT; by default a temp
// folder on the current directory's file system (/var/tmp or /tmp when they
// share it, else the current directory), or a disk-backed /var/tmp or /tmp,
// never tmpfs when another choice exists. It is removed at the end. The
// tsvo measured is the one built beside this program; its application state
// goes into that folder too.
//
// Usage: clone_bench [--quick] [--dir PARENT] [--runs N]

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_places.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace bench;

struct Offload {
    std::vector<std::pair<fs::path, std::uint64_t>> files;   // relative path, size
    std::uint64_t large_bytes = 0;
    std::uint64_t small_bytes = 0;
    int large_count = 0;
    int small_count = 0;
};

// One camera card's offload: the clips, and 50 small files in each of 100
// folders with sizes log-uniform between 4 and 256 KiB.
Offload plan_offload(bool quick)
{
    Offload offload;
    const std::uint64_t mb = 1'000'000;
    const std::uint64_t clips[] = {200 * mb, 350 * mb, 500 * mb};
    const char* const clip_names[] = {"A001C001_240611_R2QK.mov", "A001C002_240611_R2QK.mov",
                                      "A001C003_240611_R2QK.mov"};
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t size = quick ? clips[i] / 10 : clips[i];
        offload.files.emplace_back(fs::path("CARD_A001") / "CLIPS" / clip_names[i], size);
        offload.large_bytes += size;
        ++offload.large_count;
    }
    const char* const extensions[] = {".xml", ".jpg", ".thm", ".json", ".ale", ".cdl", ".png", ".txt"};
    std::mt19937_64 random(20240611);
    for (int folder = 0; folder < 100; ++folder) {
        char folder_name[32];
        std::snprintf(folder_name, sizeof folder_name, "A001C%03d_M", folder + 1);
        for (int i = 0; i < 50; ++i) {
            const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;
            const auto size = static_cast<std::uint64_t>(4096.0 * std::pow(64.0, u));
            char name[48];
            std::snprintf(name, sizeof name, "A001C%03d_%02d%s", folder + 1, i, extensions[i % std::size(extensions)]);
            offload.files.emplace_back(fs::path("CARD_A001") / "META" / folder_name / name, size);
            offload.small_bytes += size;
            ++offload.small_count;
        }
    }
    return offload;
}

void write_offload(const fs::path& root, const Offload& offload)
{
    std::uint64_t seed = 1;
    for (const auto& [relative, size] : offload.files) {
        fs::create_directories((root / relative).parent_path());
        bench::write_random_file(root / relative, size, seed++ * 0x9E3779B97F4A7C15ull);
        stop_if_interrupted();
    }
}

// Whether every visible source file is in the clone with its size; the
// project's own .tsvo folder is left out.
std::int64_t files_missing_from_clone(const fs::path& source, const fs::path& clone)
{
    std::int64_t missing = 0;
    for_each_file(source, [&](const fs::path& path) {
        const fs::path relative = path.lexically_relative(source);
        if (relative.begin()->string() == ".tsvo") {
            return;
        }
        std::error_code error;
        if (fs::file_size(clone / relative, error) != fs::file_size(path, error) || error) {
            ++missing;
        }
    });
    return missing;
}

// ---------------------------------------------------------------- running

struct Run {
    std::string tool;
    std::string cache;
    double wall = 0.0;
    double cpu = 0.0;
    double sync_after = 0.0;
    double source_cached = 0.0;   // percent of the source in the page cache at the start
    bool ran = false;
    bool ok = false;
    std::string note;
};

std::string describe_status(int status)
{
    if (status == -1) {
        return "could not be started";
    }
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

std::string tail_of(const fs::path& log, std::size_t lines)
{
    std::ifstream in(log);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        kept.push_back(line);
        if (kept.size() > lines) {
            kept.erase(kept.begin());
        }
    }
    std::string text;
    for (const std::string& line : kept) {
        text += "      | " + line + "\n";
    }
    return text;
}

class Runner {
public:
    explicit Runner(fs::path logs) : logs_(std::move(logs)) { fs::create_directories(logs_); }

    // Runs one shell command with its output into a log and adds its time
    // to the run; false, after saying so, when it fails.
    bool step(Run& run, const std::string& name, const std::string& command)
    {
        const fs::path log = logs_ / (name + ".log");
        const double cpu_start = bench::children_cpu_seconds();
        const auto start = bench::Clock::now();
        const int status = std::system(("( " + command + " ) > " + bench::quoted(log) + " 2>&1").c_str());
        run.wall += bench::seconds_since(start);
        run.cpu += bench::children_cpu_seconds() - cpu_start;
        run.ran = true;
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM)) {
            interrupted = 1;
        }
        stop_if_interrupted();
        if (status != 0) {
            run.ok = false;
            ++failures_;
            std::printf("\n  FAILED: %s (%s, %s): %s\n    command: %s\n    end of its output:\n%s", run.tool.c_str(),
                        run.cache.c_str(), name.c_str(), describe_status(status).c_str(), command.c_str(),
                        tail_of(log, 15).c_str());
            std::fflush(stdout);
            return false;
        }
        run.ok = true;
        last_log_ = log;
        return true;
    }

    // Ends a run: the time a sync right after it takes.
    void finish(Run& run)
    {
        const auto start = bench::Clock::now();
        ::sync();
        run.sync_after = bench::seconds_since(start);
    }

    // Runs a command that prepares or checks, untimed.
    bool untimed(const std::string& what, const std::string& command)
    {
        Run scratch{what, "untimed"};
        return step(scratch, "untimed", command);
    }

    const fs::path& last_log() const { return last_log_; }
    int failures() const { return failures_; }
    void count_failure() { ++failures_; }

private:
    fs::path logs_;
    fs::path last_log_;
    int failures_ = 0;
};

// The counts a tsvo clone report printed with --json, as "copied 12,
// skipped 0, ...", or "" when the output holds none.
std::string clone_counts(const fs::path& log)
{
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) {
        return "";
    }
    const nlohmann::json* report = nullptr;
    const auto find = [&](const auto& self, const nlohmann::json& node) -> void {
        if (report != nullptr) {
            return;
        }
        if (node.is_object()) {
            if (node.contains("copied_files") || node.contains("skipped_files")) {
                report = &node;
                return;
            }
            for (const auto& item : node.items()) {
                self(self, item.value());
            }
        } else if (node.is_array()) {
            for (const auto& item : node) {
                self(self, item);
            }
        }
    };
    find(find, document);
    if (report == nullptr) {
        return "";
    }
    std::string counts;
    for (const char* key : {"total_files", "copied_files", "skipped_files", "verified_files", "failed_files"}) {
        if (report->contains(key) && (*report)[key].is_number()) {
            std::string name = key;
            name = name.substr(0, name.find('_'));
            counts += (counts.empty() ? "" : ", ") + name + " " + std::to_string((*report)[key].get<long long>());
        }
    }
    return counts;
}

std::int64_t line_count(const fs::path& log)
{
    std::ifstream in(log);
    std::int64_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        lines += line.empty() ? 0 : 1;
    }
    return lines;
}

// Runs `attempt` `runs` times, each after an untimed `setup`, and keeps
// the fastest; a failing attempt ends the repetitions and is what is kept.
template <typename Setup, typename Attempt>
Run best_run(const Run& proto, int runs, const Setup& setup, const Attempt& attempt)
{
    Run best = proto;
    for (int i = 0; i < runs; ++i) {
        Run run = proto;
        setup(run);
        attempt(run);
        if (!run.ok) {
            return run;
        }
        if (!best.ran || run.wall < best.wall) {
            best = run;
        }
    }
    return best;
}

// ---------------------------------------------------------------- output

void print_table(const char* title, const std::vector<Run>& runs, const TreeSize& tree, const char* extra)
{
    std::printf("\n%s\n", title);
    std::printf("  %-36s %-5s %8s %8s %9s %9s %7s %7s  %s\n", "run", "cache", "wall s", "cpu s", "MB/s", "files/s",
                "cached%", "sync s", extra);
    for (const Run& run : runs) {
        if (!run.ran) {
            std::printf("  %-36s %-5s %8s %8s %9s %9s %7s %7s  %s\n", run.tool.c_str(), run.cache.c_str(), "-", "-",
                        "-", "-", "-", "-", run.note.empty() ? "skipped" : run.note.c_str());
            continue;
        }
        if (!run.ok) {
            std::printf("  %-36s %-5s %8s %8s %9s %9s %7.0f %7s  %s\n", run.tool.c_str(), run.cache.c_str(), "FAILED",
                        "-", "-", "-", run.source_cached, "-", run.note.c_str());
            continue;
        }
        std::printf("  %-36s %-5s %8.3f %8.3f %9.1f %9.0f %7.0f %7.3f  %s\n", run.tool.c_str(), run.cache.c_str(),
                    run.wall, run.cpu, static_cast<double>(tree.bytes) / run.wall / 1e6,
                    static_cast<double>(tree.files) / run.wall, run.source_cached, run.sync_after, run.note.c_str());
    }
    std::fflush(stdout);
}

std::string ratio_text(const Run& tsvo, const Run& other)
{
    if (!tsvo.ran || !other.ran) {
        return "n/a (not run)";
    }
    if (!tsvo.ok || !other.ok) {
        return "n/a (failed)";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", tsvo.wall / other.wall);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    fs::path parent;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            quick = true;
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: clone_bench [--quick] [--dir PARENT] [--runs N]\n");
            return 2;
        }
    }
    const fs::path tsvo_path = bench::tsvo_program();
    if (!fs::exists(tsvo_path)) {
        std::fprintf(stderr, "%s not found: build the tsvo target first\n", tsvo_path.c_str());
        return 1;
    }
    const bool chosen = !parent.empty();
    if (!chosen) {
        parent = default_parent();
    }
    if (!usable(parent)) {
        std::fprintf(stderr, "%s is not a writable folder\n", parent.c_str());
        return 1;
    }
    parent = fs::canonical(parent);
    const bool have_rsync = std::system("command -v rsync > /dev/null 2>&1") == 0;

    const Offload offload = plan_offload(quick);
    const std::uint64_t source_bytes = offload.large_bytes + offload.small_bytes;
    // The source and three copies at once, their folders and the project
    // databases, with some room to spare.
    const std::uint64_t needed = source_bytes * 4 + source_bytes / 20 + (256ull << 20);
    const std::uint64_t available = bench::free_bytes(parent);
    std::printf("clone_bench: tsvo clone vs cp -a + sha256sum -c vs rsync --checksum%s, %s\n",
                quick ? " (--quick)" : "", runs == 1 ? "one run each" : ("best of " + std::to_string(runs)).c_str());
    std::printf("  data under %s (%s, %s; %s); %.0f MB needed, %.0f MB free\n", parent.c_str(),
                chosen ? "--dir" : "default", file_system_name(file_system_type(parent)),
                memory_backed(parent) ? "MEMORY-BACKED: cold runs mean little" : "disk-backed",
                static_cast<double>(needed) / 1e6, static_cast<double>(available) / 1e6);
    if (available < needed) {
        std::fprintf(stderr, "not enough free space under %s\n", parent.c_str());
        return 1;
    }
    if (!have_rsync) {
        std::printf("  rsync not found: the rsync comparisons are skipped\n");
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    const fs::path root = bench::make_work_folder(parent, "tsvo-clone-bench");
    work_root = root;
    std::atexit(remove_work_root);
    ::setenv("TESSIVAR_FILE_VEXO_DATA_ROOT", (root / "state").c_str(), 1);

    const fs::path source = root / "A001_Offload";
    const fs::path dest_a = root / "clone_a";
    const fs::path dest_b = root / "copy_b";
    const fs::path dest_c = root / "rsync_c";
    const fs::path sums = root / "source.sha256";
    const std::string tsvo = bench::quoted(tsvo_path);
    const std::string src = bench::quoted(source);
    Runner runner(root / "logs");

    auto start = bench::Clock::now();
    write_offload(source, offload);
    ::sync();
    const double written_s = bench::seconds_since(start);
    start = bench::Clock::now();
    if (!runner.untimed("tsvo init", tsvo + " init " + src + " --name 'A001 Offload'")
        || !runner.untimed("tsvo scan", tsvo + " scan " + src)) {
        return 1;
    }
    ::sync();
    const TreeSize tree = measure_tree(source);
    const TreeSize project_data = measure_tree(source / ".tsvo");
    std::printf("  source: %lld files, %.1f MB: %d clips (%.0f MB), %d small files in 100 folders (%.1f MB), "
                "project databases %lld files (%.1f MB)\n",
                static_cast<long long>(tree.files), static_cast<double>(tree.bytes) / 1e6, offload.large_count,
                static_cast<double>(offload.large_bytes) / 1e6, offload.small_count,
                static_cast<double>(offload.small_bytes) / 1e6, static_cast<long long>(project_data.files),
                static_cast<double>(project_data.bytes) / 1e6);
    std::printf("  written in %.1f s, made a project (init + scan) in %.1f s\n", written_s,
                bench::seconds_since(start));
    std::printf("  cold: fdatasync + POSIX_FADV_DONTNEED on every file of the source and of every existing "
                "destination; warm: the source read once before\n");
    std::printf("  cached%%: share of the source in the page cache as the run starts; sync s: a sync right "
                "after the run (what it left unwritten)\n");
    std::fflush(stdout);
    runner.untimed("tsvo --help", tsvo + " --help");   // the program itself in the cache

    // Cold or warm as the run starts; `destinations` are the trees the run
    // reads besides the source.
    const auto prepare = [&](Run& run, bool cold, const std::vector<fs::path>& destinations) {
        ::sync();
        if (cold) {
            drop_tree(source);
            for (const fs::path& tree_root : {dest_a, dest_b, dest_c}) {
                if (fs::exists(tree_root)) {
                    drop_tree(tree_root);
                }
            }
        } else {
            read_tree(source);
            for (const fs::path& destination : destinations) {
                read_tree(destination);
            }
        }
        run.source_cached = cached_percent(source);
        stop_if_interrupted();
    };
    // A destination used before is moved out of the way, not deleted:
    // ext4 makes creating files slow for a while after many were deleted
    // (it passes over recently freed inodes), which would tax whichever
    // tool runs next. Everything goes when the benchmark ends.
    const fs::path set_aside = root / "set-aside";
    fs::create_directories(set_aside);
    int set_aside_count = 0;
    const auto fresh = [&](const fs::path& destination) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(destination))) {
            fs::rename(destination, set_aside / std::to_string(++set_aside_count), error);
        }
        fs::remove(sums, error);
        ::sync();
    };

    // ------------------------------------------------------------ copy
    std::vector<Run> copies;
    bool clone_complete = false;
    bool rsync_copy_complete = false;
    for (const bool cold : {true, false}) {
        const char* cache = cold ? "cold" : "warm";

        copies.push_back(best_run(
            Run{"(a) tsvo clone", cache}, runs,
            [&](Run& run) {
                fresh(dest_a);
                prepare(run, cold, {});
            },
            [&](Run& run) {
                clone_complete = false;
                if (!runner.step(run, std::string("clone_a_") + cache,
                                 tsvo + " clone " + src + " " + bench::quoted(dest_a) + " --json")) {
                    return;
                }
                run.note = clone_counts(runner.last_log());
                runner.finish(run);
                const std::int64_t missing = files_missing_from_clone(source, dest_a);
                if (missing != 0) {
                    run.note += (run.note.empty() ? "" : "; ") + std::to_string(missing)
                                + " visible files MISSING or of another size in the clone";
                    runner.count_failure();
                }
                clone_complete = missing == 0;
            }));

        copies.push_back(best_run(
            Run{"(b) cp -a + sync, sha256sum -c", cache}, runs,
            [&](Run& run) {
                fresh(dest_b);
                prepare(run, cold, {});
            },
            [&](Run& run) {
                if (runner.step(run, std::string("copy_b_") + cache,
                                "cp -a --reflink=never " + src + " " + bench::quoted(dest_b) + " && sync")) {
                    const double copy_s = run.wall;
                    if (runner.step(run, std::string("verify_b_") + cache,
                                    "cd " + src + " && find . -type f -exec sha256sum -- {} + > "
                                        + bench::quoted(sums) + " && cd " + bench::quoted(dest_b)
                                        + " && sha256sum -c --quiet --strict " + bench::quoted(sums))) {
                        runner.finish(run);
                        char note[96];
                        std::snprintf(note, sizeof note, "copy + sync %.3f s, hash both sides %.3f s", copy_s,
                                      run.wall - copy_s);
                        run.note = note;
                    }
                }
                fresh(dest_b);
            }));

        if (have_rsync) {
            copies.push_back(best_run(
                Run{"(c) rsync -a --checksum + sync", cache}, runs,
                [&](Run& run) {
                    fresh(dest_c);
                    prepare(run, cold, {});
                },
                [&](Run& run) {
                    if (runner.step(run, std::string("rsync_c_") + cache,
                                    "rsync -a --checksum " + src + "/ " + bench::quoted(dest_c) + "/ && sync")) {
                        runner.finish(run);
                    }
                    rsync_copy_complete = run.ok;
                }));
        } else {
            copies.push_back(Run{"(c) rsync -a --checksum + sync", cache});
            copies.back().note = "skipped: rsync not found";
        }
    }
    print_table("copy into a fresh destination", copies, tree, "notes");
    std::printf("  ratios of wall times (tsvo / other; below 1: tsvo faster):\n");
    for (std::size_t i = 0; i + 2 < copies.size(); i += 3) {
        std::printf("    %-5s a/b %-16s a/c %s\n", copies[i].cache.c_str(), ratio_text(copies[i], copies[i + 1]).c_str(),
                    ratio_text(copies[i], copies[i + 2]).c_str());
    }
    std::fflush(stdout);

    // ------------------------------------------------------ incremental
    std::vector<Run> resyncs;
    for (const bool cold : {true, false}) {
        const char* cache = cold ? "cold" : "warm";

        if (clone_complete) {
            resyncs.push_back(best_run(
                Run{"tsvo clone --mode incremental", cache}, runs,
                [&](Run& run) { prepare(run, cold, {dest_a}); },
                [&](Run& run) {
                    if (runner.step(run, std::string("incremental_a_") + cache,
                                    tsvo + " clone " + src + " " + bench::quoted(dest_a)
                                        + " --mode incremental --json")) {
                        run.note = clone_counts(runner.last_log());
                        runner.finish(run);
                    }
                }));
        } else {
            resyncs.push_back(Run{"tsvo clone --mode incremental", cache});
            resyncs.back().note = "skipped: no complete clone from the copy runs";
        }

        for (const bool checksum : {false, true}) {
            Run proto{checksum ? "rsync -a --checksum" : "rsync -a", cache};
            if (!have_rsync) {
                proto.note = "skipped: rsync not found";
                resyncs.push_back(proto);
                continue;
            }
            if (!rsync_copy_complete) {
                proto.note = "skipped: no complete rsync copy from the copy runs";
                resyncs.push_back(proto);
                continue;
            }
            resyncs.push_back(best_run(
                proto, runs,
                [&](Run& run) {
                    // Every tsvo run records itself in the source's databases.
                    if (!runner.untimed("rsync -a (bringing the copy up to date)",
                                        "rsync -a " + src + "/ " + bench::quoted(dest_c) + "/")) {
                        run.note = "the untimed rsync -a before it failed";
                    }
                    prepare(run, cold, {dest_c});
                },
                [&](Run& run) {
                    if (runner.step(run, std::string(checksum ? "resync_checksum_" : "resync_") + cache,
                                    std::string("rsync -a -i") + (checksum ? " --checksum " : " ") + src + "/ "
                                        + bench::quoted(dest_c) + "/")) {
                        runner.finish(run);
                        run.note = std::to_string(line_count(runner.last_log())) + " items changed";
                    }
                }));
        }
    }
    print_table("incremental re-sync of an unchanged clone (MB/s and files/s over the whole tree)", resyncs, tree,
                "notes");
    std::printf("  ratios of wall times (tsvo / other; below 1: tsvo faster):\n");
    for (std::size_t i = 0; i + 2 < resyncs.size(); i += 3) {
        std::printf("    %-5s tsvo/rsync -a %-16s tsvo/rsync -a --checksum %s\n", resyncs[i].cache.c_str(),
                    ratio_text(resyncs[i], resyncs[i + 1]).c_str(), ratio_text(resyncs[i], resyncs[i + 2]).c_str());
    }

    start = bench::Clock::now();
    remove_work_root();
    std::printf("  (data removed in %.1f s)\n", bench::seconds_since(start));
    if (runner.failures() != 0) {
        std::printf("\n%d run(s) FAILED; see above\n", runner.failures());
        return 1;
    }
    return 0;
}
