/*
 * Reports what a project's recovery journal holds and whether its files are still there. A
 * checkpoint's state is not read from the database: it is worked out at each call from the two
 * paths in its manifest and what is on disk now. journal_activity merges checkpoints with recovery
 * operations into one timeline, and verify_journal counts the states, stamps the checkpoints it
 * examined and writes an event.
 */
#include "services/recovery/recovery_journal.hpp"

#include <algorithm>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/json_object.hpp"
#include "core/native_bytes.hpp"
#include "services/project_event_log.hpp"
#include "services/recovery/recovery_run.hpp"
#include "utilities/time.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// Journal reads never take more rows than this.
constexpr std::int64_t JOURNAL_ROW_LIMIT = 1000;

// Zero and negative limits become 1 and 5000 becomes 1000. The lower bound matters because SQLite
// takes a negative LIMIT as no limit.
std::int64_t clamped(std::int64_t limit)
{
    return std::clamp<std::int64_t>(limit, 1, JOURNAL_ROW_LIMIT);
}

// The manifest's "source" and "target"; empty when missing, not text, or
// when the manifest is not a JSON object at all.
std::pair<QString, QString> manifest_paths(const std::string& manifest)
{
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is not an object, so one bad manifest does not stop the whole listing.
    const auto parsed = nlohmann::json::parse(manifest, nullptr, false);
    if (!parsed.is_object()) {
        return {};
    }
    const auto text = [&](const char* key) {
        const auto found = parsed.find(key);
        return found != parsed.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                            : QString();
    };
    return {text("source"), text("target")};
}

// Whether something is at the project-relative path (the root itself when
// empty); a link counts as itself.
bool present(const fs::path& root, const QString& relative)
{
    const fs::path path = relative.isEmpty() ? root : root / native_bytes(relative);
    struct stat status {};
    // lstat looks at the link itself, so a link whose target is gone still counts as present. Any
    // failure of the call counts as absent.
    return ::lstat(path.c_str(), &status) == 0;
}

// Only the source there means "Restored", neither there means "Needs attention", and a target that
// is there means "Recoverable" whether or not the source is too. With source "a.mov" present and
// target "trash/a.mov" gone, the state is "Restored". verify_journal compares these texts, so a
// change of wording has to be made there as well.
QString state_of(const fs::path& root, const std::string& manifest)
{
    const auto [source, target] = manifest_paths(manifest);
    const bool source_present = present(root, source);
    const bool target_present = present(root, target);
    if (source_present && !target_present) {
        return QStringLiteral("Restored");
    }
    if (!source_present && !target_present) {
        return QStringLiteral("Needs attention");
    }
    return QStringLiteral("Recoverable");
}

QString with_initial_capital(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

std::vector<RecoveryCheckpoint> journal_recent(const db::ConnectionFactory& connect, const Project& project,
                                               std::int64_t limit)
{
    const auto rows = connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        // Checkpoints with the same created_at are ordered by rowid, the higher first, so that the
        // order is the same at each call.
        return connection.query("SELECT id, created_at, label, operation_serial, manifest_json FROM checkpoints "
                                "ORDER BY created_at DESC, rowid DESC LIMIT ?",
                                {clamped(limit)});
    });
    std::vector<RecoveryCheckpoint> checkpoints;
    checkpoints.reserve(rows.size());
    for (const db::Row& row : rows) {
        checkpoints.push_back(RecoveryCheckpoint{
            .checkpoint_id = row["id"].as_text(),
            .created_at = row["created_at"].as_text(),
            .label = row["label"].as_text(),
            .operation_serial = row["operation_serial"].as_optional_text(),
            .state = state_of(project.root, row["manifest_json"].as_string()),
        });
    }
    return checkpoints;
}

std::vector<RecoveryActivityRow> journal_activity(const db::ConnectionFactory& connect, const Project& project,
                                                  std::int64_t limit)
{
    // Taking this many rows from each table is enough: a row beyond the newest count of its own
    // table cannot be among the newest count of both together.
    const std::int64_t count = clamped(limit);
    const auto operations = connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        return connection.query("SELECT operation_serial, method, status, started_at FROM recovery_operations "
                                "ORDER BY started_at DESC, rowid DESC LIMIT ?",
                                {count});
    });
    std::vector<RecoveryActivityRow> rows;
    for (const db::Row& operation : operations) {
        rows.push_back(RecoveryActivityRow{
            .time = operation["started_at"].as_text(),
            .serial = operation["operation_serial"].as_text(),
            .title = with_initial_capital(operation["method"].as_text()) + QStringLiteral(" Recovery"),
            .state = with_initial_capital(operation["status"].as_text()),
        });
    }
    for (const RecoveryCheckpoint& checkpoint : journal_recent(connect, project, count)) {
        rows.push_back(RecoveryActivityRow{
            .time = checkpoint.created_at,
            .serial = checkpoint.operation_serial.value_or(QStringLiteral("—")),
            .title = checkpoint.label,
            .state = checkpoint.state,
        });
    }
    // Times are compared as text, which needs both tables to write them in one format. The sort is
    // stable, so at equal times operations stay ahead of checkpoints and each table keeps its own
    // order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RecoveryActivityRow& a, const RecoveryActivityRow& b) { return a.time > b.time; });
    // The cut comes after the sort: with a count of 10, up to 20 merged rows are reduced to the
    // newest 10.
    if (static_cast<std::int64_t>(rows.size()) > count) {
        rows.resize(static_cast<std::size_t>(count));
    }
    return rows;
}

RecoveryJournalCounts verify_journal(const db::ConnectionFactory& connect, const ProjectEventLog& events,
                                     const Project& project)
{
    const std::vector<RecoveryCheckpoint> examined = journal_recent(connect, project, JOURNAL_ROW_LIMIT);
    RecoveryJournalCounts counts;
    for (const RecoveryCheckpoint& checkpoint : examined) {
        // The conditional picks the counter to raise; "Restored" and "Recoverable" both count as
        // verified.
        ++(checkpoint.state == QLatin1String("Needs attention") ? counts.needs_attention : counts.verified);
    }
    // Only the rows looked at are stamped: an older row was not verified.
    const QString now = utc_now();
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        for (const RecoveryCheckpoint& checkpoint : examined) {
            // Checkpoints that need attention are stamped too: verified_at tells when a row was
            // examined, not that its files were found.
            connection.execute("UPDATE checkpoints SET verified_at = ? WHERE id = ?", {now, checkpoint.checkpoint_id});
        }
    });
    // A single checkpoint that needs attention is enough to raise the event to a warning.
    events.write_after_commit(project, counts.needs_attention == 0 ? QStringLiteral("INFO") : QStringLiteral("WARNING"),
                              QString::fromLatin1(EVENT_MODULE), QStringLiteral("Recovery journal verified"),
                              JsonObject{{"verified", counts.verified}, {"needs_attention", counts.needs_attention}});
    return counts;
}

} // namespace tsvo::recovery
