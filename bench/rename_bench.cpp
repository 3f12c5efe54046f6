// Measures the rename preview against the cost of merely listing the same
// tree, on a generated project of clips with sidecars: FOLDERS folders of
// FILES / FOLDERS files, every clip a .mov with a .wav and an .xml beside
// it (about FILES / 3 groups). The project is scanned once before timing.
//
// Timed, each against `find ROOT -type f` and a status walk
// (`find ROOT -type f -printf '%s %T@ %i\n'`):
//   - preview of every present indexed asset, first run (it writes the
//     relationship rows) and second run (it refreshes them);
//   - preview with every top-level folder of the project as a source (the
//     engine walks them; the project root itself is not a valid source);
// then where the time of one preview goes: reading the index, reading the
// stored metadata, grouping, existence checks of the members, relationship
// writes, peeking the serials and building the preview.
//
// Usage: rename_bench [--files N] [--folders M] [--dir PARENT]

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/project_database_foundation.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/asset_relationships.hpp"
#include "services/rename/rename_preview_builder.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "utilities/time.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double best_of(int runs, const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, seconds_of(work));
    }
    return best;
}

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void make_tree(const std::filesystem::path& root, int files, int folders)
{
    const char* extensions[] = {".mov", ".wav", ".xml"};
    const int per_folder = std::max(1, files / folders);
    int made = 0;
    for (int f = 0; f < folders && made < files; ++f) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "DAY%03d", f + 1);
        std::filesystem::create_directories(root / folder);
        for (int i = 0; i < per_folder && made < files; ++i, ++made) {
            char name[64];
            std::snprintf(name, sizeof name, "A%03dC%04d%s", f + 1, i / 3 + 1, extensions[i % 3]);
            std::ofstream(root / folder / name) << name;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000;
    int folders = 100;
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--files" && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (argument == "--folders" && i + 1 < argc) {
            folders = std::atoi(argv[++i]);
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else {
            std::fprintf(stderr, "Usage: rename_bench [--files N] [--folders M] [--dir PARENT]\n");
            return 2;
        }
    }
    std::string pattern = (parent / "tsvo-rename-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path root = pattern;
    make_tree(root, files, folders);

    using namespace tsvo;
    db::ProjectDatabaseFoundation foundation;
    const Project project = foundation.create(root, "Rename Bench");
    const auto connect = foundation.connection_factory();
    const auto events = std::make_shared<ProjectEventLog>(connect);
    const auto serials = std::make_shared<SerialService>(connect);
    const auto history = std::make_shared<HistoryService>(connect, serials);
    const auto intelligence = std::make_shared<IntelligenceService>(connect, events);
    ScannerService scanner(connect, history, events, intelligence);
    RenameService rename(connect, history, serials, events);
    const ScanSummary summary = scanner.scan(project);
    std::printf("project: %lld files in %d folders, scanned once\n", static_cast<long long>(summary.files),
                folders);

    const std::string listing = "find '" + root.string() + "' -type f > /dev/null";
    const std::string status_walk = "find '" + root.string() + "' -type f -printf '%s %T@ %i\\n' > /dev/null";
    shell(status_walk);   // warm the cache
    const double find_list = best_of(5, [&] { shell(listing); });
    const double find_status = best_of(5, [&] { shell(status_walk); });

    const RenamePattern default_pattern;
    RenameBatchPreview preview;
    const double first = seconds_of([&] { preview = rename.preview_batch(project, {}, default_pattern); });
    const double second = best_of(5, [&] { preview = rename.preview_batch(project, {}, default_pattern); });
    std::vector<std::filesystem::path> top_folders;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_directory() && entry.path().filename() != ".tsvo") {
            top_folders.push_back(entry.path());
        }
    }
    RenameBatchPreview walked;
    const double by_sources = best_of(5, [&] { walked = rename.preview_batch(project, top_folders, default_pattern); });

    std::printf("preview: %lld files, %lld groups, %lld conflicts, %lld warnings (walked: %lld files)\n",
                static_cast<long long>(preview.total_files), static_cast<long long>(preview.affected_assets),
                static_cast<long long>(preview.conflict_count), static_cast<long long>(preview.warning_count),
                static_cast<long long>(walked.total_files));
    std::printf("find -type f                     %8.1f ms\n", find_list * 1000);
    std::printf("find -type f -printf (status)    %8.1f ms\n", find_status * 1000);
    const auto row = [&](const char* what, double seconds) {
        std::printf("%-32s %8.1f ms   %5.2fx listing   %5.2fx status walk   goal < 250 ms: %s\n", what,
                    seconds * 1000, seconds / find_list, seconds / find_status, seconds < 0.25 ? "met" : "MISSED");
    };
    row("preview, every asset, first run", first);
    row("preview, every asset, again", second);
    row("preview, top folders as sources", by_sources);
    std::printf("aim: within 5x of the status walk\n");

    // Where one preview of every asset spends its time, phase by phase.
    std::vector<rename::SourceFile> indexed;
    std::vector<nlohmann::json> metadata;
    std::vector<rename::AssetGroup> groups;
    std::vector<std::int64_t> numbers;
    const double read_index = seconds_of([&] {
        const auto rows = connect.connect(project, "asset.db", [](db::Connection& c) {
            return c.query("SELECT relative_path FROM assets WHERE is_present = 1 ORDER BY relative_path");
        });
        for (const auto& r : rows) {
            indexed.push_back({r[0].as_text(), root / r[0].as_string()});
        }
    });
    const double read_metadata = seconds_of([&] {
        metadata = connect.connect(project, "asset.db",
                                   [&](db::Connection& c) { return rename::read_asset_metadata(c, indexed); });
    });
    const double existence = seconds_of([&] {
        for (const auto& file : indexed) {
            struct stat status {};
            ::lstat(file.absolute_path.c_str(), &status);
        }
    });
    const double grouping = seconds_of([&] { groups = rename::group_files(project.project_id, indexed, metadata); });
    const double writes = seconds_of([&] {
        connect.connect(project, "asset.db",
                        [&](db::Connection& c) { rename::store_relationships(c, groups, utc_now()); });
    });
    const double peek = seconds_of([&] {
        numbers = serials->peek_batch(project, static_cast<std::int64_t>(groups.size()),
                                      RenameService::serial_options(default_pattern));
    });
    const double build = seconds_of([&] { rename::build_rename_preview(groups, default_pattern, numbers); });
    std::printf("phases: index %.1f ms, metadata %.1f ms, existence %.1f ms, grouping %.1f ms, "
                "relationship writes %.1f ms, serial peek %.1f ms, build (names, conflicts) %.1f ms\n",
                read_index * 1000, read_metadata * 1000, existence * 1000, grouping * 1000, writes * 1000,
                peek * 1000, build * 1000);

    std::filesystem::remove_all(root);
    return 0;
}
