#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "core/json_object.hpp"
#include "core/records/history_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/serial_service.hpp"

namespace tsvo {

struct BeginOptions {
    QString reason = QStringLiteral("Operator action");
    std::optional<QString> undo_of;
    std::optional<QString> redo_of;

    bool operator==(const BeginOptions&) const = default;
};

// One item to add to an operation, as add_item takes it.
struct NewOperationItem {
    QString source{};
    std::optional<QString> target{};
    std::optional<std::int64_t> size{};
    std::optional<QString> checksum{};
    QString status = QStringLiteral("planned");
    std::optional<JsonObject> metadata{};

    bool operator==(const NewOperationItem&) const = default;
};

// An operation of the undo timeline with its items in ordinal order.
struct OperationWithItems {
    QString serial;
    std::vector<OperationItem> items;

    bool operator==(const OperationWithItems&) const = default;
};

// The last item of the latest reversible operation, when it carries
// everything needed to reverse it.
struct ReversibleItem {
    QString serial;
    QString source;
    QString target;
    std::int64_t size = 0;
    QString checksum;

    bool operator==(const ReversibleItem&) const = default;
};

// What the history module offers.
class HistoryVexoService {
public:
    virtual ~HistoryVexoService() = default;
    virtual std::vector<OperationRecord> recent(const Project& project, std::int64_t limit = 100) const = 0;
    virtual std::vector<TimelineCheckpoint> checkpoints(const Project& project, std::int64_t limit = 250) const = 0;
};

// The project's permanent memory. Every engine that changes or indexes the
// project records each run: begin before touching anything, one item per
// file, then complete or fail. Completed operations are frozen into a
// timeline checkpoint and audit rows; nothing is ever deleted.
class HistoryService : public HistoryVexoService {
public:
    HistoryService(db::ConnectionFactory connect, std::shared_ptr<const SerialService> serials);

    // Allocates a new operation serial and records the operation as running.
    QString begin(const Project& project, const QString& kind, const QString& summary,
                  const BeginOptions& options = {}) const;

    // One item with the next ordinal of the operation.
    void add_item(const Project& project, const QString& serial, const QString& source,
                  const std::optional<QString>& target = std::nullopt, std::optional<std::int64_t> size = std::nullopt,
                  const std::optional<QString>& checksum = std::nullopt, const QString& status = QStringLiteral("planned"),
                  const std::optional<JsonObject>& metadata = std::nullopt) const;

    // The items with the next ordinals of the operation, in their order, in
    // one transaction: every item is recorded before the caller acts on any.
    void add_items(const Project& project, const QString& serial, const std::vector<NewOperationItem>& items) const;

    // The operation a given undo or redo reversed or reapplied (its
    // `undo_of` or `redo_of`), or nothing.
    std::optional<QString> undo_of(const Project& project, const QString& serial) const;
    std::optional<QString> redo_of(const Project& project, const QString& serial) const;
    // The newest completed undo of an operation, or nothing.
    std::optional<QString> newest_completed_undo(const Project& project, const QString& serial) const;

    // Completes a running operation; an operation no longer running is left
    // exactly as it is.
    void complete(const Project& project, const QString& serial, const QString& summary, bool reversible = false) const;
    // Marks a running operation failed (or cancelled); otherwise nothing.
    void fail(const Project& project, const QString& serial, const QString& error, bool cancelled = false) const;

    void mark_undone(const Project& project, const QString& serial, const QString& undo_serial) const;
    void mark_redone(const Project& project, const QString& serial) const;

    std::vector<OperationRecord> recent(const Project& project, std::int64_t limit = 100) const override;
    // Every operation still marked running, oldest first.
    std::vector<OperationRecord> running(const Project& project) const;
    // One operation by its serial, or nothing.
    std::optional<OperationRecord> find_operation(const Project& project, const QString& serial) const;
    std::vector<OperationItem> operation_items(const Project& project, const QString& serial) const;
    std::optional<OperationWithItems> latest_reversible_operation(const Project& project) const;
    std::optional<OperationWithItems> latest_undone_operation(const Project& project) const;
    std::optional<ReversibleItem> latest_reversible_item(const Project& project) const;
    std::vector<TimelineCheckpoint> checkpoints(const Project& project, std::int64_t limit = 250) const override;

private:
    std::optional<OperationWithItems> latest_completed_reversible(const Project& project, bool undone) const;

    db::ConnectionFactory connect_;
    std::shared_ptr<const SerialService> serials_;
};

} // namespace tsvo
