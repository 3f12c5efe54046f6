/*
 * Holds the steps that running a rename and recovering one have in common: where staged files
 * wait, how the project lock is taken, and how stored history items are read. When an operation
 * stops, record_stop takes moved index rows back through return_index_rows, which replays the list
 * from reversed, and then marks the operation failed. The functions keep no state between calls.
 */
#include "services/rename/execution_support.hpp"

#include <QStringList>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/sha256.hpp"
#include "utilities/time.hpp"

namespace tsvo::rename {

// The serial becomes one path component, so it must be a plain name; recovery checks that before
// it calls this.
std::filesystem::path staging_folder(const Project& project, const QString& serial)
{
    return project.vexo_root() / "rename-staging" / native_bytes(serial);
}

db::ProjectOperationLock execution_lock(const Project& project, const db::ConnectionFactory& connect,
                                        const std::function<bool()>& cancel)
{
    const std::chrono::milliseconds wait(static_cast<std::int64_t>(connect.timeout_seconds() * 1000));
    // Cancelling throws OperationCancelled, the type record_stop later uses to tell a cancel from
    // a failure. An empty `cancel` is allowed.
    return db::ProjectOperationLock(project, wait, [&] {
        if (cancel && cancel()) {
            throw OperationCancelled("Rename cancelled by operator.");
        }
    });
}

// A missing or non-text entry gives an empty string, which recovery takes as no backup.
QString overwrite_backup_of(const OperationItem& item)
{
    const auto* backup = item.metadata.find("overwrite_backup");
    return backup && backup->is_string() ? QString::fromStdString(backup->get<std::string>()) : QString();
}

// Recovery dereferences target, size and checksum on the strength of this check.
bool records_verified_move(const OperationItem& item)
{
    return item.target && item.size && item.checksum && is_sha256_hex(item.checksum->toStdString());
}

// Last move first, so chains unwind: A to B, B to C becomes C to B, B to A.
std::vector<IndexMove> reversed(const std::vector<IndexMove>& moves)
{
    std::vector<IndexMove> back;
    back.reserve(moves.size());
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        back.push_back({move->to, move->from, move->sha256});
    }
    return back;
}

void return_index_rows(const db::ConnectionFactory& connect, const Project& project, const QString& serial,
                       const std::vector<IndexMove>& moves)
{
    try {
        connect.connect(project, "asset.db", [&](db::Connection& c) {
            move_index_rows(c, project.root, {}, reversed(moves), utc_now());
        });
    } catch (const std::exception& error) {
        // Only logged, so that record_stop still gets to mark the operation failed.
        logging::logger().warning(QStringLiteral("Index rows of %1 stay where the rename put them: %2")
                                      .arg(serial, QString::fromUtf8(error.what())));
    }
}

void record_stop(const db::ConnectionFactory& connect, const HistoryService& history, const Project& project,
                 const QString& serial, const std::exception& error, const std::vector<IndexMove>* moved_rows)
{
    // Null means there are no rows to take back.
    if (moved_rows) {
        return_index_rows(connect, project, serial, *moved_rows);
    }
    history.fail(project, serial, QString::fromUtf8(error.what()),
                 dynamic_cast<const OperationCancelled*>(&error) != nullptr);
}

std::function<void(const std::vector<std::filesystem::path>&)> report_left_behind(const ProjectEventLog& events,
                                                                                 const Project& project,
                                                                                 const QString& serial)
{
    // `events` is held by reference and must outlive the returned function; project and serial are
    // copied.
    return [&events, project, serial](const std::vector<std::filesystem::path>& left) {
        QStringList paths;
        for (const auto& path : left) {
            paths.append(text_from_native_bytes(path.native()));
        }
        events.write_after_commit(project, "WARNING", "Rename Vexo", "Files could not be returned to their places",
                                  JsonObject{{"serial", serial.toStdString()},
                                             {"left", paths.join(QStringLiteral("\n")).toStdString()}});
    };
}

// Works on the path text alone, so the file need not exist any more.
QString relative_to(const Project& project, const std::filesystem::path& path)
{
    return text_from_native_bytes(path.lexically_relative(project.root).generic_string());
}

} // namespace tsvo::rename
