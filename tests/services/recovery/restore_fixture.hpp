#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "database/project_database_foundation.hpp"
#include "database/sqlite_connection.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/recovery_service.hpp"
#include "services/serial_service.hpp"
#include "support/file_layout.hpp"
#include "support/query_text.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::testing {

// A project ("Night Shoot"), a source folder with a trash folder, a
// destination folder and an image folder, all in one temporary folder, and
// the recovery engine with its collaborators. Candidates are built by hand,
// as discovery would store them.
class RestoreFixture : public ::testing::Test {
protected:
    using Path = std::filesystem::path;

    RestoreFixture() : project(foundation.create(made(base / "Night Shoot"), "Night Shoot")) {}

    static Path made(const Path& folder)
    {
        std::filesystem::create_directories(folder);
        return folder;
    }

    const db::ConnectionFactory& connect() const { return foundation.connection_factory(); }

    // A deleted file in the source's trash, as a trash walk finds it.
    RecoveryCandidate trash_file(const std::string& relative, const std::string& content,
                                 const QString& id = {}) const
    {
        const Path file = trash / relative;
        write_file(file, content);
        RecoveryCandidate candidate;
        candidate.candidate_id = id.isEmpty() ? QString::fromStdString("trash:" + relative) : id;
        candidate.scan_id = QStringLiteral("scan-1");
        candidate.mode = QStringLiteral("quick");
        candidate.source_path = QString::fromStdString(file.string());
        candidate.source_drive = QStringLiteral("/ [device 1]");
        candidate.original_name = QString::fromStdString(file.filename().string());
        candidate.recovered_name = candidate.original_name;
        candidate.original_folder = QString::fromStdString(Path(relative).parent_path().generic_string());
        candidate.hierarchy_relative = QString::fromStdString(relative);
        candidate.size = static_cast<std::int64_t>(content.size());
        candidate.status = QStringLiteral("Recoverable");
        return candidate;
    }

    // An item carved out of `image` at `offset`, `length` bytes long.
    static RecoveryCandidate carved(const Path& image, std::int64_t offset, std::int64_t length,
                                    const QString& name = QStringLiteral("Recovered_000000100007.jpg"))
    {
        RecoveryCandidate candidate;
        candidate.candidate_id = QStringLiteral("carved:") + name;
        candidate.scan_id = QStringLiteral("scan-2");
        candidate.mode = QStringLiteral("deep");
        candidate.source_path = QString::fromStdString(image.string());
        candidate.source_drive = QStringLiteral("/ [device 1]");
        candidate.original_name = name;
        candidate.recovered_name = name;
        candidate.original_folder = QStringLiteral("Signature Scan");
        candidate.hierarchy_relative = QStringLiteral("Recovered/JPG/") + name;
        candidate.size = length;
        candidate.status = QStringLiteral("Carved");
        candidate.offset = offset;
        candidate.length = length;
        return candidate;
    }

    // An asset that smart search found nowhere.
    static RecoveryCandidate missing(const QString& name)
    {
        RecoveryCandidate candidate;
        candidate.candidate_id = QStringLiteral("missing:") + name;
        candidate.mode = QStringLiteral("smart");
        candidate.original_name = name;
        candidate.recovered_name = name;
        candidate.hierarchy_relative = QStringLiteral("Footage/") + name;
        candidate.size = 100;
        candidate.status = QStringLiteral("Missing Source");
        return candidate;
    }

    // A sparse image of `size` bytes holding `items` at their offsets.
    static void write_image(const Path& image, std::uint64_t size, const std::map<std::uint64_t, std::string>& items)
    {
        std::filesystem::create_directories(image.parent_path());
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        for (const auto& [offset, bytes] : items) {
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                      static_cast<ssize_t>(bytes.size()));
        }
        ::close(fd);
    }

    // Bytes that differ along their length, so a misplaced block shows.
    static std::string pattern(std::size_t size, char seed)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(seed + static_cast<char>((i * 7) % 251));
        }
        return bytes;
    }

    // Everything in the temp folders lives on one device: most tests
    // allow that.
    static RecoverOptions same_drive(const QString& policy = QStringLiteral("cancel"))
    {
        RecoverOptions options;
        options.conflict_policy = policy;
        options.allow_same_drive = true;
        return options;
    }

    RecoveryOperationResult recover(const std::vector<RecoveryCandidate>& candidates,
                                    const RecoverOptions& options = same_drive(),
                                    const RecoveryCallbacks& callbacks = {}) const
    {
        return service.recover(project, candidates, destination, options, callbacks);
    }

    // Rows of recovery.db or another project database, columns joined by
    // "|" (NULL as "NULL"), one row a line.
    std::string rows(std::string_view database, const std::string& sql) const
    {
        return query_text(connect(), project, database, sql);
    }

    std::int64_t count(std::string_view database, const std::string& sql) const
    {
        return connect().connect(project, database, [&](db::Connection& c) { return (*c.query_one(sql))[0].as_int(); });
    }

    // The newest operation of the project's history.
    OperationRecord last_operation() const
    {
        const std::vector<OperationRecord> recent = history->recent(project, 1);
        if (recent.empty()) {
            ADD_FAILURE() << "no operation recorded";
            return {};
        }
        return recent.front();
    }

    // The engine's events, newest first.
    std::vector<ProjectEvent> recovery_events() const
    {
        std::vector<ProjectEvent> found;
        for (const ProjectEvent& event : events->recent(project, 1000)) {
            if (event.module == "Recovery Vexo") {
                found.push_back(event);
            }
        }
        return found;
    }

    // Every regular file below `folder` with its content, links as
    // "-> target"; folders are left out.
    static Layout files_below(const Path& folder)
    {
        Layout files;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const std::string relative = it->path().lexically_relative(folder).generic_string();
            if (it->symlink_status().type() == std::filesystem::file_type::symlink) {
                files[relative] = "-> " + std::filesystem::read_symlink(it->path()).string();
            } else if (it->symlink_status().type() == std::filesystem::file_type::regular) {
                files[relative] = read_all(it->path());
            }
        }
        return files;
    }

    // What a call threw, or "(no failure)".
    template <typename Fn>
    static std::string failure(Fn&& fn)
    {
        return failure_text(std::forward<Fn>(fn));
    }

    TempDir base;
    db::ProjectDatabaseFoundation foundation;
    Project project;
    Path source = made(base / "source");
    Path trash = made(source / ".Trashes");
    Path destination = made(base / "dest");
    Path images = made(base / "images");
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    RecoveryService service{connect(), history, events};
};

} // namespace tsvo::testing
