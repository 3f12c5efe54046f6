/*
 * Creates and opens projects through the database foundation and answers questions about them with
 * short queries. The service holds only the foundation and the event log, so everything it reports
 * is read from the project's own databases on each call. Creating and opening follow one order:
 * the foundation does its work, the buffered application records are moved into the project, then
 * the events are written. Metrics draw on both asset.db and project.db, while the profile and the
 * note live in project.db alone.
 */
#include "services/project_service.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo {

ProjectService::ProjectService(std::shared_ptr<const db::ProjectDatabaseFoundation> foundation,
                               std::shared_ptr<const ProjectEventLog> events)
    : foundation_(std::move(foundation)), events_(std::move(events))
{
}

void ProjectService::flush_buffer(const Project& project) const
{
    // Swallowing the exception lets create, open and create_structured still return a project that
    // is already usable on disk. Only exceptions derived from std::exception are caught.
    try {
        events_->flush_application_buffer(project);
    } catch (const std::exception& error) {
        logging::logger().warning(
            QStringLiteral("Buffered application records stay in memory; they could not be moved into the project "
                           "event log: %1")
                .arg(QString::fromUtf8(error.what())));
    }
}

Project ProjectService::create(const std::filesystem::path& root, const QString& name) const
{
    // If this throws, nothing is flushed or logged, since there is no project to hold the records.
    const Project project = foundation_->create(root, name);
    // Runs before the events below, so records from before the project existed are moved first. If
    // it fails, the events are still attempted.
    flush_buffer(project);
    events_->write_after_commit(project, "INFO", "Project Vexo", "Portable project Vexo created",
                                JsonObject{{"project_id", project.project_id.toStdString()},
                                           {"format_version", project.format_version}});
    events_->write_after_commit(project, "INFO", "Database", "Seven-database project foundation created and committed",
                                JsonObject{{"format_version", project.format_version}});
    return project;
}

Project ProjectService::open(const std::filesystem::path& root) const
{
    const Project project = foundation_->open(root);
    flush_buffer(project);
    events_->write_after_commit(project, "INFO", "Project Vexo", "Project opened and validated");
    events_->write_after_commit(project, "INFO", "Database",
                                "All portable project databases passed version and integrity validation",
                                JsonObject{{"format_version", project.format_version}});
    return project;
}

ProjectMetrics ProjectService::metrics(const Project& project) const
{
    ProjectMetrics metrics;
    std::int64_t indexed_folders = 0;
    foundation_->connect(project, "asset.db", [&](db::Connection& c) {
        // An aggregate without GROUP BY gives exactly one row even for an empty table, so counts
        // can be dereferenced; coalesce turns the NULL sum of no rows into 0. With present files
        // of 10 and 20 bytes and one absent file, assets is 3, bytes_total 30 and missing 1.
        const auto counts = c.query_one(
            "SELECT count(*) AS assets, count(DISTINCT parent_path) AS folders, "
            "coalesce(sum(CASE WHEN is_present = 1 THEN size END), 0) AS bytes_total, "
            "coalesce(sum(CASE WHEN is_present = 0 THEN 1 END), 0) AS missing FROM assets");
        metrics.assets = (*counts)["assets"].as_int();
        indexed_folders = (*counts)["folders"].as_int();
        metrics.bytes_total = (*counts)["bytes_total"].as_int();
        metrics.missing = (*counts)["missing"].as_int();
        // The newest completed run is chosen by id, not by time. Without one, last_scan_at keeps
        // its default.
        const auto last_scan = c.query_one(
            "SELECT completed_at FROM scan_runs WHERE status = 'completed' ORDER BY id DESC LIMIT 1");
        if (last_scan) {
            metrics.last_scan_at = (*last_scan)["completed_at"].as_optional_text();
        }
    });
    const std::int64_t structure_folders = foundation_->connect(project, "project.db", [](db::Connection& c) {
        return (*c.query_one("SELECT count(*) FROM project_folders"))[0].as_int();
    });
    // The two counts can cover the same folders, so the larger is taken rather than the sum: 12
    // folders with assets and 30 in the structure give 30. Before anything is indexed the
    // structure count stands.
    metrics.folders = std::max(indexed_folders, structure_folders);
    return metrics;
}

JsonObject ProjectService::profile(const Project& project) const
{
    return foundation_->connect(project, "project.db", [&](db::Connection& c) {
        // A project may have no profile row; the fallback texts below then stand in for its type
        // and mode.
        const auto row = c.query_one(
            "SELECT project_type, creation_mode, template_name FROM project_profile WHERE project_id = ?",
            {project.project_id});
        // create_structured stores a row for every known department, selected or not, so the
        // enabled filter is what makes this a count of the selected ones.
        const std::int64_t departments =
            (*c.query_one("SELECT count(*) FROM departments WHERE enabled = 1"))[0].as_int();
        const std::int64_t folders = (*c.query_one("SELECT count(*) FROM project_folders"))[0].as_int();
        std::string template_name = "\u2014";
        if (row && !(*row)["template_name"].as_string().empty()) {
            template_name = (*row)["template_name"].as_string();
        }
        return JsonObject{
            {"project_type", row ? (*row)["project_type"].as_string() : "Existing Project"},
            {"creation_mode", row ? (*row)["creation_mode"].as_string() : "Legacy / Existing"},
            {"template_name", template_name},
            {"departments", departments},
            {"folders", folders},
        };
    });
}

QString ProjectService::note(const Project& project) const
{
    return foundation_->connect(project, "project.db", [](db::Connection& c) {
        // A project without a saved note gives a null QString rather than an error.
        const auto row = c.query_one("SELECT value FROM metadata WHERE key = 'project_note'");
        return row ? (*row)["value"].as_text() : QString();
    });
}

void ProjectService::save_note(const Project& project, const QString& value) const
{
    QString cleaned = value;
    // NULs go before the trim, so that white space in front of a trailing NUL is trimmed as well.
    cleaned.remove(QChar(u'\0'));
    cleaned = cleaned.trimmed();
    const qsizetype characters = code_point_count(cleaned);
    // The limit applies to the cleaned text: exactly 100,000 characters pass, and one more throws
    // before anything is written.
    if (characters > MAX_NOTE_CHARACTERS) {
        throw std::invalid_argument("Project notes are limited to 100,000 characters.");
    }
    foundation_->connect(project, "project.db", [&](db::Connection& c) {
        // Inserts the first note and overwrites later ones, so there is a single row. An empty
        // note is stored as an empty value and does not delete the row.
        c.execute("INSERT INTO metadata(key, value) VALUES ('project_note', ?) "
                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                  {cleaned});
    });
    // The event records the length only, never the text of the note.
    events_->write_after_commit(project, "INFO", "Project Vexo", "Portable project note saved",
                                JsonObject{{"characters", static_cast<std::int64_t>(characters)}});
}

} // namespace tsvo
