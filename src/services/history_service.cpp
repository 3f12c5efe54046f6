/*
 * Keeps the permanent record of operations in history.db and answers questions about it. An
 * operation starts as 'running' in begin, gets its items through add_item or add_items, and is
 * closed by complete or fail, which change only a row that is still running. mark_undone and
 * mark_redone later switch an operation between undone and available, which decides what the
 * latest_ queries return. The serial from begin ties all these rows together.
 */
#include "services/history_service.hpp"

#include <algorithm>
#include <stdexcept>

#include <QDateTime>
#include <QUuid>

#include "core/constants.hpp"
#include "utilities/identity.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* HISTORY_DB = "history.db";

// Empty columns read as nothing.
std::optional<QString> optional_text(const db::Value& value)
{
    if (value.is_null() || value.as_string().empty()) {
        return std::nullopt;
    }
    return value.as_text();
}

std::string metadata_text(const std::optional<JsonObject>& metadata)
{
    return metadata ? write_json(metadata->value(), JsonWriteOptions{}) : std::string("{}");
}

OperationItem item_from_row(const db::Row& row)
{
    // An empty column becomes an empty object without parsing, since an empty text is not valid
    // JSON.
    const std::string metadata = row["metadata_json"].as_string();
    return OperationItem{
        row["ordinal"].as_int(),
        row["source_rel"].as_text(),
        optional_text(row["target_rel"]),
        row["size"].as_optional_int(),
        optional_text(row["checksum"]),
        row["status"].as_text(),
        metadata.empty() ? JsonObject() : JsonObject::parse(metadata),
    };
}

// Takes an open connection so that complete can read the items inside its own transaction. The
// ordinal order matters: latest_reversible_item takes the last entry as the newest item, and the
// manifest keeps this order.
std::vector<OperationItem> read_items(db::Connection& c, const QString& serial)
{
    std::vector<OperationItem> items;
    for (const auto& row : c.query("SELECT ordinal, source_rel, target_rel, size, checksum, status, metadata_json "
                                   "FROM operation_items WHERE operation_serial = ? ORDER BY ordinal",
                                   {serial})) {
        items.push_back(item_from_row(row));
    }
    return items;
}

// Milliseconds between two stored timestamps; 0 when either cannot be read
// or the clock went backwards.
std::int64_t duration_ms(const QString& started_at, const QString& completed_at)
{
    const QDateTime start = QDateTime::fromString(started_at, Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(completed_at, Qt::ISODateWithMs);
    if (!start.isValid() || !end.isValid()) {
        return 0;
    }
    // From 10:00:00.000 to 10:00:01.250 gives 1250; an end before the start would be negative and
    // becomes 0.
    return std::max<std::int64_t>(0, start.msecsTo(end));
}

// Freezes the items into the JSON kept by a checkpoint. Absent values are written as null rather
// than left out, so each item has the same five keys. Item status and ordinal are not written; the
// list order stands in for the ordinal.
std::string manifest_json(const QString& serial, const QString& kind, const std::vector<OperationItem>& items)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) {
        list.push_back({
            {"source", item.source.toStdString()},
            {"target", item.target ? nlohmann::ordered_json(item.target->toStdString()) : nullptr},
            {"size", item.size ? nlohmann::ordered_json(*item.size) : nullptr},
            {"sha256", item.checksum ? nlohmann::ordered_json(item.checksum->toStdString()) : nullptr},
            {"metadata", item.metadata.value()},
        });
    }
    const nlohmann::ordered_json manifest = {
        {"operation", serial.toStdString()},
        {"kind", kind.toStdString()},
        {"items", list},
    };
    return write_json(manifest, JsonWriteOptions{});
}

// Stops after the table name so that callers can append their own WHERE, ORDER BY and LIMIT. It
// must name every column record_from_row reads.
constexpr std::string_view OPERATION_COLUMNS =
    "SELECT serial, kind, status, started_at, completed_at, summary, reversible, undone_by, error_message, "
    "user_name, machine_name, reason, affected_files, duration_ms FROM operations";

// duration_ms stays optional because only complete computes it; begin and fail write none.
OperationRecord record_from_row(const db::Row& row)
{
    return OperationRecord{
        row["serial"].as_text(),
        row["kind"].as_text(),
        row["status"].as_text(),
        row["started_at"].as_text(),
        optional_text(row["completed_at"]),
        row["summary"].as_text(),
        row["reversible"].as_int() == 1,
        optional_text(row["undone_by"]),
        optional_text(row["error_message"]),
        row["user_name"].as_text(),
        row["machine_name"].as_text(),
        row["reason"].as_text(),
        row["affected_files"].as_int(),
        row["duration_ms"].as_optional_int(),
    };
}

// Keeps the limit between 1 and 10000: 0 and -5 become 1, 50000 becomes 10000. SQLite would take a
// negative LIMIT as no limit at all.
std::int64_t clamp_limit(std::int64_t limit)
{
    return std::clamp<std::int64_t>(limit, 1, 10000);
}

} // namespace

HistoryService::HistoryService(db::ConnectionFactory connect, std::shared_ptr<const SerialService> serials)
    : connect_(std::move(connect)), serials_(std::move(serials))
{
}

// Takes a serial first, then inserts the row with it. User and machine are stored now and copied
// into the audit rows by complete, so they name who started the operation, not who finished it.
QString HistoryService::begin(const Project& project, const QString& kind, const QString& summary,
                              const BeginOptions& options) const
{
    const QString serial = serials_->next_operation_serial(project);
    const QString user = os_user_name();
    const QString machine = host_name();
    connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        c.execute("INSERT INTO operations(serial, kind, status, started_at, summary, user_name, machine_name, reason, "
                  "undo_of, redo_of) VALUES (?, ?, 'running', ?, ?, ?, ?, ?, ?, ?)",
                  {serial, kind, utc_now(), summary, user, machine, options.reason, options.undo_of, options.redo_of});
    });
    return serial;
}

void HistoryService::add_item(const Project& project, const QString& serial, const QString& source,
                              const std::optional<QString>& target, std::optional<std::int64_t> size,
                              const std::optional<QString>& checksum, const QString& status,
                              const std::optional<JsonObject>& metadata) const
{
    // The next ordinal is read by the insert itself, which holds the write
    // lock from its start, so two writers can never take the same one.
    connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        // coalesce turns the missing maximum of an operation without items into 0, so its first
        // item gets ordinal 1.
        c.execute("INSERT INTO operation_items(operation_serial, ordinal, source_rel, target_rel, size, checksum, "
                  "status, metadata_json) VALUES (?, (SELECT coalesce(max(ordinal), 0) + 1 FROM operation_items "
                  "WHERE operation_serial = ?), ?, ?, ?, ?, ?, ?)",
                  {serial, serial, source, target, size, checksum, status, metadata_text(metadata)});
    });
}

void HistoryService::add_items(const Project& project, const QString& serial,
                               const std::vector<NewOperationItem>& items) const
{
    if (items.empty()) {
        return;
    }
    connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        // Here the highest ordinal is read by one statement and used by later ones. The write lock
        // must be held before that read, or another writer could add items in between and the same
        // ordinals would be given out twice.
        c.begin_immediate();
        const auto last =
            c.query_one("SELECT coalesce(max(ordinal), 0) FROM operation_items WHERE operation_serial = ?", {serial});
        // An aggregate without GROUP BY returns exactly one row, so the result is dereferenced
        // without a check. If the highest ordinal is 3, two new items get 4 and 5.
        std::int64_t ordinal = (*last)[0].as_int();
        for (const NewOperationItem& item : items) {
            c.execute("INSERT INTO operation_items(operation_serial, ordinal, source_rel, target_rel, size, checksum, "
                      "status, metadata_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {serial, ++ordinal, item.source, item.target, item.size, item.checksum, item.status,
                       metadata_text(item.metadata)});
        }
    });
}

namespace {

// Reads one link column of an operation. SQL cannot bind a column name, so it is joined into the
// text and must be a fixed name from the code, as both callers pass. An unknown serial and an
// empty column both give nothing.
std::optional<QString> link_of(const db::ConnectionFactory& connect, const Project& project, const QString& serial,
                               const char* column)
{
    return connect.connect(project, HISTORY_DB, [&](db::Connection& c) -> std::optional<QString> {
        const auto row = c.query_one(std::string("SELECT ") + column + " FROM operations WHERE serial = ?", {serial});
        return row ? optional_text((*row)[0]) : std::nullopt;
    });
}

} // namespace

std::optional<QString> HistoryService::undo_of(const Project& project, const QString& serial) const
{
    return link_of(connect_, project, serial, "undo_of");
}

std::optional<QString> HistoryService::redo_of(const Project& project, const QString& serial) const
{
    return link_of(connect_, project, serial, "redo_of");
}

// Looks among undo operations whose undo_of names this serial. Undos that are running, failed or
// cancelled are passed over, and the highest id wins when an operation was undone more than once.
std::optional<QString> HistoryService::newest_completed_undo(const Project& project, const QString& serial) const
{
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) -> std::optional<QString> {
        const auto row = c.query_one("SELECT serial FROM operations WHERE kind = 'undo' AND status = 'completed' "
                                     "AND undo_of = ? ORDER BY id DESC LIMIT 1",
                                     {serial});
        return row ? optional_text((*row)[0]) : std::nullopt;
    });
}

// Closes the operation in one transaction on history.db that covers the row, its items, the
// checkpoint and the audit rows, so these appear together. asset.db and logs.db are written only
// after that transaction has succeeded.
void HistoryService::complete(const Project& project, const QString& serial, const QString& summary,
                              bool reversible) const
{
    // Taken once, so the operation, its checkpoint, audit rows and mirrors share the same time.
    const QString completed_at = utc_now();
    const bool completed = connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        // Takes the write lock before reading, so no item can be added between reading the items
        // and storing their count and manifest.
        c.begin_immediate();
        const auto operation = c.query_one(
            "SELECT started_at, kind, user_name, machine_name, status FROM operations WHERE serial = ?", {serial});
        if (!operation) {
            throw std::invalid_argument("Unknown operation serial: " + serial.toStdString());
        }
        const std::vector<OperationItem> items = read_items(c, serial);
        // The status condition makes this update the test for a running operation. affected_files
        // is the number of recorded items, whatever their status.
        c.execute("UPDATE operations SET status = 'completed', completed_at = ?, summary = ?, reversible = ?, "
                  "affected_files = ?, duration_ms = ? WHERE serial = ? AND status = 'running'",
                  {completed_at, summary, reversible, static_cast<std::int64_t>(items.size()),
                   duration_ms((*operation)["started_at"].as_text(), completed_at), serial});
        // Refers to the update just above, so no other write may come between them.
        if (c.changes() == 0) {
            // Already completed, failed or cancelled: the history keeps
            // what it recorded then.
            return false;
        }
        // Items that were added with a status other than 'planned' keep it.
        c.execute("UPDATE operation_items SET status = 'completed' WHERE operation_serial = ? AND status = 'planned'",
                  {serial});
        const QString kind = (*operation)["kind"].as_text();
        // Written even for an operation without items, whose manifest then has an empty list. The
        // checkpoint stays 'available' until mark_undone changes it.
        c.execute("INSERT OR REPLACE INTO timeline_checkpoints(id, operation_serial, created_at, label, scope, "
                  "manifest_json, status, restored_at) VALUES (?, ?, ?, ?, 'project', ?, 'available', NULL)",
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), serial, completed_at, summary,
                   manifest_json(serial, kind, items)});
        // One audit row per item. The source path serves as both location and old value, and the
        // target as the new value.
        for (const auto& item : items) {
            c.execute("INSERT INTO audit_trail(operation_serial, at, user_name, machine_name, action, location, method, "
                      "old_value, new_value, detail_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {serial, completed_at, (*operation)["user_name"].as_text(),
                       (*operation)["machine_name"].as_text(), kind, item.source, APP_NAME, item.source,
                       item.target, write_json(item.metadata.value(), JsonWriteOptions{})});
        }
        return true;
    });
    if (!completed) {
        return;
    }

    // The operation is committed; the mirrors only report it. A failure here
    // must not make a caller roll back work the history records as done.
    const auto mirror = [&](const char* database, bool with_event) {
        // The try block is inside the helper, so a failure in one database does not keep the other
        // from being written.
        try {
            connect_.connect(project, database, [&](db::Connection& c) {
                c.execute("INSERT INTO operation_sync(operation_serial, updated_at, state) VALUES (?, ?, 'completed') "
                          "ON CONFLICT(operation_serial) DO UPDATE SET updated_at = excluded.updated_at, "
                          "state = excluded.state",
                          {serial, completed_at});
                if (with_event) {
                    c.execute("INSERT INTO events(at, level, logger, module, message, context_json) "
                              "VALUES (?, 'INFO', 'tessivar_file_vexo', 'History Vexo', "
                              "'Operation committed to permanent history', ?)",
                              {completed_at, write_json(nlohmann::ordered_json{{"serial", serial.toStdString()}})});
                }
            });
        } catch (const std::exception& error) {
            logging::logger().warning(
                QStringLiteral("Operation %1 is committed to the permanent history, but %2 could not record it: %3")
                    .arg(serial, QString::fromLatin1(database), QString::fromUtf8(error.what())));
        }
    };
    mirror("asset.db", false);
    mirror("logs.db", true);
}

// Changes the operation and its planned items together. It writes no checkpoint, audit rows or
// mirrors, and an unknown serial passes without an error, unlike in complete.
void HistoryService::fail(const Project& project, const QString& serial, const QString& error, bool cancelled) const
{
    const QString state = cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed");
    connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        c.execute("UPDATE operations SET status = ?, completed_at = ?, error_message = ? "
                  "WHERE serial = ? AND status = 'running'",
                  {state, utc_now(), error, serial});
        // Without this test, a late call could mark planned items of an operation that had already
        // been closed.
        if (c.changes() > 0) {
            c.execute("UPDATE operation_items SET status = ? WHERE operation_serial = ? AND status = 'planned'",
                      {state, serial});
        }
    });
}

// The first undo wins: if undone_by is already set, neither it nor the checkpoint's restored_at
// changes. NULL and empty text both count as not undone, as they do in optional_text.
void HistoryService::mark_undone(const Project& project, const QString& serial, const QString& undo_serial) const
{
    connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        c.execute("UPDATE operations SET undone_by = ? WHERE serial = ? AND (undone_by IS NULL OR undone_by = '')",
                  {undo_serial, serial});
        if (c.changes() > 0) {
            c.execute("UPDATE timeline_checkpoints SET status = 'restored', restored_at = ? WHERE operation_serial = ?",
                      {utc_now(), serial});
        }
    });
}

// Reverses mark_undone. With undone_by cleared, a completed reversible operation can again be
// found by latest_reversible_operation, and its checkpoint is available once more.
void HistoryService::mark_redone(const Project& project, const QString& serial) const
{
    connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        c.execute("UPDATE operations SET undone_by = NULL WHERE serial = ?", {serial});
        c.execute("UPDATE timeline_checkpoints SET status = 'available', restored_at = NULL WHERE operation_serial = ?",
                  {serial});
    });
}

std::vector<OperationRecord> HistoryService::recent(const Project& project, std::int64_t limit) const
{
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        std::vector<OperationRecord> records;
        // Orders by id rather than by started_at, so a changed system clock does not alter the
        // order.
        for (const auto& row : c.query(std::string(OPERATION_COLUMNS) + " ORDER BY id DESC LIMIT ?", {clamp_limit(limit)})) {
            records.push_back(record_from_row(row));
        }
        return records;
    });
}

// No limit applies here. An operation whose process ended before complete or fail was called stays
// in this list until one of them closes it.
std::vector<OperationRecord> HistoryService::running(const Project& project) const
{
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        std::vector<OperationRecord> records;
        for (const auto& row : c.query(std::string(OPERATION_COLUMNS) + " WHERE status = 'running' ORDER BY id")) {
            records.push_back(record_from_row(row));
        }
        return records;
    });
}

std::optional<OperationRecord> HistoryService::find_operation(const Project& project, const QString& serial) const
{
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) -> std::optional<OperationRecord> {
        const auto row = c.query_one(std::string(OPERATION_COLUMNS) + " WHERE serial = ?", {serial});
        return row ? std::optional(record_from_row(*row)) : std::nullopt;
    });
}

std::vector<OperationItem> HistoryService::operation_items(const Project& project, const QString& serial) const
{
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) { return read_items(c, serial); });
}

// Finds the completed reversible operation with the highest id on one side of the undo state. With
// operations 1, 2 and 3 all completed and reversible and only 3 undone, false gives 2 and true
// gives 3.
std::optional<OperationWithItems> HistoryService::latest_completed_reversible(const Project& project,
                                                                              bool undone) const
{
    const std::string condition = undone ? "undone_by IS NOT NULL AND undone_by != ''"
                                         : "(undone_by IS NULL OR undone_by = '')";
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) -> std::optional<OperationWithItems> {
        const auto row = c.query_one("SELECT serial FROM operations WHERE status = 'completed' AND reversible = 1 AND " +
                                     condition + " ORDER BY id DESC LIMIT 1");
        if (!row) {
            return std::nullopt;
        }
        const QString serial = (*row)["serial"].as_text();
        return OperationWithItems{serial, read_items(c, serial)};
    });
}

std::optional<OperationWithItems> HistoryService::latest_reversible_operation(const Project& project) const
{
    return latest_completed_reversible(project, false);
}

std::optional<OperationWithItems> HistoryService::latest_undone_operation(const Project& project) const
{
    return latest_completed_reversible(project, true);
}

// Considers only the last item of that one operation. If it lacks a target, size or checksum the
// answer is nothing; earlier items and older operations are not tried.
std::optional<ReversibleItem> HistoryService::latest_reversible_item(const Project& project) const
{
    const auto operation = latest_reversible_operation(project);
    if (!operation || operation->items.empty()) {
        return std::nullopt;
    }
    const OperationItem& last = operation->items.back();
    if (!last.target || !last.size || !last.checksum) {
        return std::nullopt;
    }
    return ReversibleItem{operation->serial, last.source, *last.target, *last.size, *last.checksum};
}

// The join supplies affected_files, which is kept on the operation, and leaves out a checkpoint
// whose operation does not exist. Checkpoints with the same created_at are ordered by operation
// id, highest first.
std::vector<TimelineCheckpoint> HistoryService::checkpoints(const Project& project, std::int64_t limit) const
{
    return connect_.connect(project, HISTORY_DB, [&](db::Connection& c) {
        std::vector<TimelineCheckpoint> result;
        for (const auto& row : c.query("SELECT c.id, c.operation_serial, c.created_at, c.label, c.scope, c.status, "
                                       "o.affected_files FROM timeline_checkpoints c JOIN operations o "
                                       "ON o.serial = c.operation_serial ORDER BY c.created_at DESC, o.id DESC LIMIT ?",
                                       {clamp_limit(limit)})) {
            result.push_back(TimelineCheckpoint{
                row["id"].as_text(),
                row["operation_serial"].as_text(),
                row["created_at"].as_text(),
                row["label"].as_text(),
                row["scope"].as_text(),
                row["status"].as_text(),
                row["affected_files"].as_int(),
            });
        }
        return result;
    });
}

} // namespace tsvo
