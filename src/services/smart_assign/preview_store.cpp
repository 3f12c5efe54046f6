/*
 * Saves Smart Assign results in a project's asset.db. An analysis becomes a summary row, one row
 * per dependency and a report row, tied together by the analysis id. Proposals become preview
 * rows. Storing analyses adds to what is there, while storing proposals first clears the rows
 * still in preview state. The counting function works on the list in memory and needs no database.
 */
#include "services/smart_assign/preview_store.hpp"

#include <sys/stat.h>

#include <QUuid>

#include "core/native_bytes.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/time.hpp"

namespace tsvo::smart_assign {

namespace fs = std::filesystem;

namespace {

constexpr const char* ASSET_DB = "asset.db";
// The references of unfound dependencies an analysis keeps as warnings.
constexpr std::size_t WARNING_LIMIT = 500;

// Sorted keys give equal content equal text, whatever order its keys were added in. ASCII output
// writes other characters as escapes.
const JsonWriteOptions STORED_FORM{.sort_keys = true, .ensure_ascii = true};

QString new_id()
{
    // Gives the 36-character form, without the braces that Qt adds by default.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString path_text(const fs::path& path)
{
    return text_from_native_bytes(path.native());
}

// The bytes collecting the found files would copy.
std::int64_t estimated_bytes(const SmartProjectAnalysis& analysis)
{
    // Sizes are read from disk at this moment, following links. A dependency without a resolved
    // path, one whose stat fails and one that is not a regular file add nothing. A file referenced
    // twice counts twice.
    std::int64_t total = 0;
    for (const auto& dependency : analysis.dependencies) {
        struct stat status {};
        if (dependency.resolved_path && ::stat(dependency.resolved_path->c_str(), &status) == 0
            && S_ISREG(status.st_mode)) {
            total += status.st_size;
        }
    }
    return total;
}

std::string warnings(const SmartProjectAnalysis& analysis)
{
    nlohmann::ordered_json references = nlohmann::ordered_json::array();
    for (const auto& dependency : analysis.dependencies) {
        // The limit counts references kept, not dependencies looked at. With 800 online and 600
        // others, the first 500 of the others are stored.
        if (references.size() == WARNING_LIMIT) {
            break;
        }
        if (dependency.status != QLatin1String("Online")) {
            references.push_back(dependency.reference.toStdString());
        }
    }
    return write_json(references, STORED_FORM);
}

void insert_analysis(db::Connection& c, const SmartProjectAnalysis& analysis, const CollectionModes& modes,
                     const QString& created_at)
{
    const QString project_file = path_text(analysis.project_file);
    // Measured once and used for both the summary row and the report, so the two agree even if
    // files change in between.
    const std::int64_t bytes = estimated_bytes(analysis);
    const auto dependency_count = static_cast<std::int64_t>(analysis.dependencies.size());
    c.execute("INSERT INTO smart_project_analyses(id, created_at, project_file, parser, dependency_count, "
              "online_count, missing_count, collection_mode, relink_mode, estimated_bytes, warning_json) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {analysis.analysis_id, created_at, project_file, analysis.parser, dependency_count,
               analysis.online_count(), analysis.missing_count(), modes.collection_mode, modes.relink_mode, bytes,
               warnings(analysis)});
    for (const auto& dependency : analysis.dependencies) {
        // Each row gets a fresh id, so storing the same dependency again adds another row. An
        // unresolved dependency passes a default-built QString as its path.
        c.execute("INSERT INTO smart_dependencies(id, analysis_id, project_file, reference, resolved_path, category, "
                  "status, usage_context, parser, confidence, metadata_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {new_id(), analysis.analysis_id, project_file, dependency.reference,
                   dependency.resolved_path ? path_text(*dependency.resolved_path) : QString(), dependency.category,
                   dependency.status, dependency.usage, dependency.parser, dependency.confidence,
                   write_json(dependency.metadata.value(), STORED_FORM)});
    }
    // The report carries its own copy of the summary figures. A figure added to the summary row
    // above has to be added here too if the report is to show it.
    const nlohmann::ordered_json body = {
        {"collection_mode", modes.collection_mode.toStdString()},
        {"dependencies", dependency_count},
        {"estimated_bytes", bytes},
        {"missing", analysis.missing_count()},
        {"online", analysis.online_count()},
        {"parser", analysis.parser.toStdString()},
        {"project_file", project_file.toStdString()},
        {"relink_mode", modes.relink_mode.toStdString()},
    };
    c.execute("INSERT INTO smart_reports(id, created_at, report_type, analysis_id, title, body_json) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              {new_id(), created_at, QStringLiteral("Dependency Report"), analysis.analysis_id,
               QStringLiteral("Dependency Report - ") + path_text(analysis.project_file.filename()),
               write_json(body, STORED_FORM)});
}

} // namespace

void store_analyses(const db::ConnectionFactory& connect, const Project& project,
                    const std::vector<SmartProjectAnalysis>& analyses, const CollectionModes& modes)
{
    // Without analyses, no database connection is requested.
    if (analyses.empty()) {
        return;
    }
    const QString created_at = utc_now();
    connect.connect(project, ASSET_DB, [&](db::Connection& c) {
        for (const auto& analysis : analyses) {
            // An analysis keeps its own creation time if it has one. The others share the single
            // time taken above, and the summary row and its report get the same value.
            insert_analysis(c, analysis, modes, analysis.created_at.isEmpty() ? created_at : analysis.created_at);
        }
    });
}

void store_proposals(const db::ConnectionFactory& connect, const Project& project,
                     const std::vector<AssignProposal>& proposals)
{
    const QString created_at = utc_now();
    connect.connect(project, ASSET_DB, [&](db::Connection& c) {
        // Runs for an empty list too, so storing no proposals clears the last preview. Rows in any
        // other state are kept.
        c.execute("DELETE FROM assign_previews WHERE state = 'preview'");
        for (const auto& proposal : proposals) {
            // The state comes from the proposal itself. A row stored with a state other than
            // "preview" is therefore not removed by the next call.
            c.execute("INSERT INTO assign_previews(id, created_at, source_path, destination_rel, category, confidence, "
                      "action, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {proposal.proposal_id, created_at, path_text(proposal.source), proposal.destination_relative,
                       proposal.category, proposal.confidence, proposal.action, proposal.state});
        }
    });
}

JsonObject proposal_counts(const std::vector<AssignProposal>& proposals)
{
    std::int64_t moves = 0;
    std::int64_t copies = 0;
    std::int64_t missing = 0;
    std::int64_t blocked = 0;
    for (const auto& proposal : proposals) {
        // Each comparison adds 0 or 1.
        moves += proposal.action == QLatin1String("Move");
        copies += proposal.action == QLatin1String("Copy");
        missing += proposal.action == QLatin1String("Missing");
        blocked += proposal.action == QLatin1String("Conflict");
    }
    // "files" is the length of the whole list, including actions that have no total of their own.
    // Five proposals with two moves, one copy, one conflict and one other action give 5 files,
    // although the four totals add up to 4. Conflicts are reported as "blocked".
    return JsonObject{{"files", static_cast<std::int64_t>(proposals.size())},
                      {"move", moves},
                      {"copy", copies},
                      {"missing", missing},
                      {"blocked", blocked}};
}

} // namespace tsvo::smart_assign
