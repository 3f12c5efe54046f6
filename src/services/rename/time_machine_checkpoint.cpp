/*
 * Writes one row that describes a finished rename, with the files packed into a JSON manifest. The
 * list is built first and moved into the manifest, which is then written as text together with a
 * new id and the current time.
 */
#include "services/rename/time_machine_checkpoint.hpp"

#include <QUuid>

#include <nlohmann/json.hpp>

#include "utilities/json_writer.hpp"
#include "utilities/time.hpp"

namespace tsvo::rename {

void write_rename_checkpoint(db::Connection& recovery_db, const QString& operation_serial,
                             const std::vector<CheckpointItem>& items)
{
    // Starting from an explicit array makes an empty batch appear as [] and not as null.
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    for (const CheckpointItem& item : items) {
        listed.push_back({{"source", item.source.toStdString()},
                          {"target", item.target.toStdString()},
                          {"size", item.size},
                          {"sha256", item.sha256.toStdString()}});
    }
    // Calling front() on an empty vector is undefined, so without items the leading source and
    // target are empty strings.
    nlohmann::ordered_json manifest = {
        {"type", "rename_batch"},
        {"source", items.empty() ? std::string() : items.front().source.toStdString()},
        {"target", items.empty() ? std::string() : items.front().target.toStdString()},
        {"items", std::move(listed)},
    };
    recovery_db.execute(
        "INSERT INTO checkpoints (id, created_at, label, operation_serial, manifest_json) VALUES (?, ?, ?, ?, ?)",
        {QUuid::createUuid().toString(QUuid::WithoutBraces), utc_now(),
         QStringLiteral("Time Machine checkpoint ") + operation_serial, operation_serial,
         write_json(manifest, JsonWriteOptions{.sort_keys = true, .ensure_ascii = true})});
}

} // namespace tsvo::rename
