/*
 * Keeps scans and their candidates in the project's "recovery.db". A scan's row is inserted as
 * 'running' and later updated by its id: complete_scan does so along with the candidates, end_scan
 * without them. The insert must therefore come first, since an UPDATE for an unknown id changes
 * nothing. No state is held between calls; each one goes through connect.connect with its own
 * lambda. bind_candidate and read_candidates are two halves of one column mapping, so a new
 * candidate field needs both of them and the INSERT text changed together.
 */
#include "services/recovery/recovery_scan_store.hpp"

#include "services/scan/prepared_statement.hpp"
#include "utilities/time.hpp"

namespace tsvo::recovery {

// The columns known only at the end (completed_at, scanned_bytes, candidate_count, error) are not
// named here, so they hold the table's defaults until complete_scan or end_scan sets them.
void insert_running_scan(const db::ConnectionFactory& connect, const Project& project, const ScanStart& scan)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        // Seven columns but six parameters: the status is a literal in the SQL, so filters_json is
        // the seventh column yet the sixth value.
        connection.execute("INSERT INTO recovery_scans (id, mode, source, source_drive, started_at, status, "
                           "filters_json) VALUES (?, ?, ?, ?, ?, 'running', ?)",
                           {scan.scan_id, scan.mode, scan.source, scan.source_drive, scan.started_at,
                            scan.filters_json});
    });
}

namespace {

// The candidate's fields in the order of the insert below.
void bind_candidate(scan::PreparedStatement& insert, const RecoveryCandidate& c)
{
    // SQLite numbers placeholders from 1, so the index is raised before each bind: the first value
    // goes to 1, the last to 20.
    int index = 0;
    const auto text = [&](const QString& value) { insert.bind(++index, value.toStdString()); };
    const auto integer = [&](std::int64_t value) { insert.bind(++index, value); };
    // An absent value still uses up its placeholder. Skipping it would shift every later value by
    // one column, and binding NULL outright means a value from the previous candidate cannot
    // linger in the reused statement.
    const auto optional_text = [&](const std::optional<QString>& value) {
        if (value) {
            text(*value);
        } else {
            insert.bind_null(++index);
        }
    };
    const auto optional_integer = [&](const std::optional<std::int64_t>& value) {
        if (value) {
            integer(*value);
        } else {
            insert.bind_null(++index);
        }
    };
    // Only the order of these twenty calls ties a value to its column; swapping two texts would
    // still run and store them in the wrong places.
    text(c.candidate_id);
    text(c.scan_id);
    text(c.mode);
    text(c.source_path);
    text(c.source_drive);
    text(c.original_name);
    text(c.recovered_name);
    text(c.original_folder);
    text(c.hierarchy_relative);
    optional_text(c.deleted_at);
    integer(c.size);
    text(c.extension);
    text(c.file_type);
    text(c.quality);
    integer(c.probability);
    integer(c.health_score);
    integer(c.integrity_score);
    text(c.status);
    // A missing offset must stay NULL and not become 0: the restore takes no offset as "copy the
    // whole file", while 0 is a carved item at the very start of its source.
    optional_integer(c.offset);
    optional_integer(c.length);
}

} // namespace

// The rows are stored under each candidate's own scan_id, while the final update uses the
// parameter. The two must agree, or read_candidates will not find the rows for this scan.
void complete_scan(const db::ConnectionFactory& connect, const Project& project, const QString& scan_id,
                   const std::vector<RecoveryCandidate>& candidates, std::int64_t scanned_bytes)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        // Takes SQLite's write lock before the first insert, so another writer is met here and not
        // halfway through the rows. It also spares a commit for each row.
        connection.begin_immediate();
        {
            // Prepared once: a carved image may give up to a million rows.
            scan::PreparedStatement insert(
                connection.handle(),
                "INSERT INTO recovery_candidates (id, scan_id, mode, source_path, source_drive, original_name, "
                "recovered_name, original_folder, hierarchy_relative, deleted_at, size, extension, file_type, "
                "quality, probability, health_score, integrity_score, status, byte_offset, byte_length) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const RecoveryCandidate& candidate : candidates) {
                bind_candidate(insert, candidate);
                insert.run();
            }
        }
        // The prepared insert is destroyed by now, as its block has ended. An empty candidate list
        // is a valid result: the loop runs zero times and the scan is completed with a count of 0.
        connection.execute("UPDATE recovery_scans SET status = 'completed', completed_at = ?, scanned_bytes = ?, "
                           "candidate_count = ? WHERE id = ?",
                           {utc_now(), static_cast<long long>(scanned_bytes),
                            static_cast<long long>(candidates.size()), scan_id});
    });
}

// The status is stored as given, without a check, and candidate_count is left as it was.
void end_scan(const db::ConnectionFactory& connect, const Project& project, const QString& scan_id,
              const QString& status, std::int64_t scanned_bytes, const QString& error)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.execute(
            "UPDATE recovery_scans SET status = ?, completed_at = ?, scanned_bytes = ?, error = ? WHERE id = ?",
            {status, utc_now(), static_cast<long long>(scanned_bytes), error, scan_id});
    });
}

std::vector<RecoveryCandidate> read_candidates(const db::ConnectionFactory& connect, const Project& project,
                                               const QString& scan_id)
{
    return connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        std::vector<RecoveryCandidate> candidates;
        // rowid settles ties between items of the same folder and name, so repeated reads agree.
        // Binary collation puts "Zebra" before "apple".
        for (const db::Row& r : connection.query(
                 "SELECT * FROM recovery_candidates WHERE scan_id = ? "
                 "ORDER BY original_folder COLLATE BINARY, original_name COLLATE BINARY, rowid",
                 {scan_id})) {
            // Values are fetched by column name, so the table's column order does not matter to
            // SELECT *. Three names differ from their fields: id, byte_offset and byte_length.
            candidates.push_back(RecoveryCandidate{
                .candidate_id = r["id"].as_text(),
                .scan_id = r["scan_id"].as_text(),
                .mode = r["mode"].as_text(),
                .source_path = r["source_path"].as_text(),
                .source_drive = r["source_drive"].as_text(),
                .original_name = r["original_name"].as_text(),
                .recovered_name = r["recovered_name"].as_text(),
                .original_folder = r["original_folder"].as_text(),
                .hierarchy_relative = r["hierarchy_relative"].as_text(),
                .deleted_at = r["deleted_at"].as_optional_text(),
                .size = r["size"].as_int(),
                .extension = r["extension"].as_text(),
                .file_type = r["file_type"].as_text(),
                .quality = r["quality"].as_text(),
                .probability = r["probability"].as_int(),
                .health_score = r["health_score"].as_int(),
                .integrity_score = r["integrity_score"].as_int(),
                .status = r["status"].as_text(),
                .offset = r["byte_offset"].as_optional_int(),
                .length = r["byte_length"].as_optional_int(),
            });
        }
        return candidates;
    });
}

} // namespace tsvo::recovery
