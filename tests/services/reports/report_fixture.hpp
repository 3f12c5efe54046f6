/*
 * Builds a report engine on a test project with a fixed time, user and machine name, so that
 * reports can be compared byte for byte. Tests fill asset.db through add_asset, generate into
 * out_dir and look at the results with read_all and out_listing. The report engine and the project
 * service share one event log.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "database/project_database_foundation.hpp"
#include "services/project_event_log.hpp"
#include "services/project_service.hpp"
#include "services/report_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo::testing {

// A project with a report engine whose clock, user and machine are frozen,
// and helpers to give it assets and history.
class ReportFixture : public ProjectFixture {
protected:
    // The foundation is passed in a shared_ptr that owns nothing, so it must outlive projects.
    ReportFixture()
        : events(std::make_shared<ProjectEventLog>(connect())),
          projects(std::make_shared<ProjectService>(
              std::shared_ptr<const db::ProjectDatabaseFoundation>(std::shared_ptr<void>{}, &foundation), events)),
          reports(connect(), projects, std::make_shared<SerialService>(connect()), events,
                  ReportEnvironment{[] { return QStringLiteral("2026-03-04T05:06:07.000000Z"); },
                                    [] { return QStringLiteral("editor"); }, [] { return QStringLiteral("bay-3"); }})
    {
        std::filesystem::create_directory(out_dir());
    }

    std::filesystem::path out_dir() const { return dir / "out"; }

    // Writes only a row, no file on disk. The parent folder is left empty whatever the path, so
    // "b/x.mov" and "a.wav" count as one folder.
    void add_asset(const std::string& path, std::int64_t size, std::int64_t modified_ns,
                   std::optional<std::string> mime = std::nullopt, std::optional<std::string> sha = std::nullopt,
                   bool present = true)
    {
        connect().connect(project, "asset.db", [&](db::Connection& c) {
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, "
                      "created_ns, content_sha256, mime_type, is_present, first_seen_at, last_seen_at, "
                      "scan_generation) VALUES (?, ?, '', '', ?, ?, 0, ?, ?, ?, 't', 't', 'g')",
                      {path, path, size, modified_ns, sha, mime, present ? 1 : 0});
        });
    }

    static std::string read_all(const std::filesystem::path& path)
    {
        // Binary mode keeps \r\n as written. A missing file reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The names in the output folder, sorted, joined by blanks.
    std::string out_listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out_dir())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified. Hidden names are listed too, so a leftover temporary
        // shows up.
        std::sort(names.begin(), names.end());
        std::string listing;
        for (const auto& name : names) {
            listing += (listing.empty() ? "" : " ") + name;
        }
        return listing;
    }

    // Initialised in this order: projects and reports are built from members declared above them.
    std::shared_ptr<ProjectEventLog> events;
    std::shared_ptr<ProjectService> projects;
    ReportService reports;
};

} // namespace tsvo::testing
