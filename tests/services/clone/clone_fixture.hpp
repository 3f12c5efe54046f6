#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "database/project_database_foundation.hpp"
#include "database/sqlite_connection.hpp"
#include "services/clone_service.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/serial_service.hpp"
#include "support/file_layout.hpp"
#include "support/query_text.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::testing {

namespace clone_support {

namespace fs = std::filesystem;

inline fs::path made_folder(const fs::path& folder)
{
    fs::create_directories(folder);
    return folder;
}

// The path an open descriptor stands for ("" once it cannot be told).
inline fs::path path_of(int fd)
{
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

inline bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

inline bool is_below(const fs::path& path, const fs::path& folder)
{
    const std::string text = path.string();
    const std::string prefix = folder.string() + "/";
    return text.starts_with(prefix);
}

inline std::int64_t mtime_ns(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

inline mode_t mode_of(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

inline void set_mtime(const fs::path& path, std::int64_t ns)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The names directly in a folder.
inline std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Everything below `root`, never following a link: folders as "<folder>",
// links as "-> target", regular files with their content, anything else as
// "<special>". With skip_top_tsvo, the root's own .tsvo folder is left out
// (its databases change with every recorded run). Nothing for a missing
// folder.
inline std::map<std::string, std::string> tree_of(const fs::path& root, bool skip_top_tsvo = false)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error))) {
        return tree;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (skip_top_tsvo && relative == ".tsvo") {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_type type = it->symlink_status().type();
        if (type == fs::file_type::directory) {
            tree[relative] = "<folder>";
        } else if (type == fs::file_type::symlink) {
            tree[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (type == fs::file_type::regular) {
            tree[relative] = read_all(it->path());
        } else {
            tree[relative] = "<special>";
        }
    }
    return tree;
}

// Every row of one SQLite file: columns joined by "|" (NULL as "NULL"), one
// row a line, in the query's order.
inline std::string rows_of(const fs::path& database, const std::string& sql, const db::Params& params = {})
{
    return db::with_connection(database, db::ConnectionSettings{}, [&](db::Connection& c) {
        std::string joined;
        for (const auto& row : c.query(sql, params)) {
            for (std::size_t column = 0; column < row.size(); ++column) {
                joined += (column ? "|" : "") + (row[column].is_null() ? "NULL" : row[column].as_string());
            }
            joined += "\n";
        }
        return joined;
    });
}

// Every table of one SQLite file (SQLite's own left out) with its rows,
// sorted, so that two files holding the same data compare equal.
inline std::map<std::string, std::multiset<std::string>> tables_of(const fs::path& database)
{
    std::map<std::string, std::multiset<std::string>> tables;
    db::with_connection(database, db::ConnectionSettings{}, [&](db::Connection& c) {
        for (const auto& table :
             c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
            std::multiset<std::string>& rows = tables[table[0].as_string()];
            for (const auto& row : c.query("SELECT * FROM \"" + table[0].as_string() + "\"")) {
                std::string joined;
                for (std::size_t column = 0; column < row.size(); ++column) {
                    joined += (column ? "|" : "") + (row[column].is_null() ? "NULL" : row[column].as_string());
                }
                rows.insert(joined);
            }
        }
    });
    return tables;
}

} // namespace clone_support

// A project folder ("Night Shoot") beside a folder for its clones, both in
// one temporary folder, and the clone engine with its collaborators.
class CloneFixture : public ::testing::Test {
protected:
    using Path = std::filesystem::path;

    CloneFixture() : project(foundation.create(clone_support::made_folder(base / "Night Shoot"), "Night Shoot")) {}

    const db::ConnectionFactory& connect() const { return foundation.connection_factory(); }
    const Path& root() const { return project.root; }

    // Everything in the temporary folder but the project's own databases.
    std::map<std::string, std::string> outside_databases() const
    {
        std::map<std::string, std::string> tree = clone_support::tree_of(base.path());
        std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("Night Shoot/.tsvo/"); });
        return tree;
    }

    std::string text(std::string_view database, const std::string& sql, const db::Params& params = {}) const
    {
        return clone_support::rows_of(project.vexo_root() / std::string(database), sql, params);
    }

    std::int64_t operation_count() const
    {
        return connect().connect(project, "history.db", [](db::Connection& c) {
            return (*c.query_one("SELECT COUNT(*) FROM operations"))[0].as_int();
        });
    }

    // Rows of clone_runs: one for every run that completed.
    std::int64_t report_rows() const
    {
        return connect().connect(project, "history.db", [](db::Connection& c) {
            return (*c.query_one("SELECT COUNT(*) FROM clone_runs"))[0].as_int();
        });
    }

    // The newest operation of the project.
    OperationRecord last_operation() const
    {
        const std::vector<OperationRecord> recent = history->recent(project, 1);
        if (recent.empty()) {
            ADD_FAILURE() << "no operation recorded";
            return {};
        }
        return recent.front();
    }

    // The clone engine's events, oldest first: level | module | message.
    std::vector<std::string> clone_events() const
    {
        std::vector<std::string> found;
        for (const ProjectEvent& event : events_of_clone()) {
            found.push_back((event.level + "|" + event.module + "|" + event.message).toStdString());
        }
        return found;
    }

    std::vector<ProjectEvent> events_of_clone() const
    {
        std::vector<ProjectEvent> found;
        for (const ProjectEvent& event : events->recent(project, 10000)) {
            if (event.module == "Clone Vexo" || event.module == "Verified Clone Vexo"
                || event.module == "Performance") {
                found.insert(found.begin(), event);
            }
        }
        return found;
    }

    // What a call threw, or "(no failure)".
    template <typename Fn>
    static std::string failure(Fn&& fn)
    {
        return failure_text(std::forward<Fn>(fn));
    }

    // The kind of what a call threw.
    enum class Thrown { nothing, unsafe, cancelled, os_error, other };
    template <typename Fn>
    static Thrown thrown_by(Fn&& fn)
    {
        try {
            fn();
        } catch (const UnsafeFileOperationError&) {
            return Thrown::unsafe;
        } catch (const OperationCancelled&) {
            return Thrown::cancelled;
        } catch (const OsError&) {
            return Thrown::os_error;
        } catch (...) {
            return Thrown::other;
        }
        return Thrown::nothing;
    }

    void write(const std::string& relative, const std::string& content) const
    {
        write_file(root() / relative, content);
    }

    // A clone made in copy mode as clones/name.
    Path copy_clone(const QString& name)
    {
        return service.clone(project, clones, name, CloneCallbacks{});
    }

    CloneReport run(const QString& mode, const QString& name, const QStringList& selected = {},
                    bool delete_extraneous = false, const CloneCallbacks& callbacks = {})
    {
        CloneOptions options;
        options.mode = mode;
        options.selected_paths = selected;
        options.delete_extraneous = delete_extraneous;
        return service.clone_with_options(project, clones, name, options, callbacks);
    }

    TempDir base;
    db::ProjectDatabaseFoundation foundation;
    Project project;
    Path clones = clone_support::made_folder(base / "clones");
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    CloneService service{connect(), history, events};
};

} // namespace tsvo::testing
