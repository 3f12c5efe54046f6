#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "core/records/history_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

// Which serial scope a batch is drawn from, and how its numbers are written.
struct SerialBatchOptions {
    QString department;
    QString camera;
    // Empty: the project name in upper case, blanks replaced by the separator.
    QString prefix;
    std::int64_t padding = 6;
    QString separator = QStringLiteral("_");
    std::optional<QString> operation_serial;

    bool operator==(const SerialBatchOptions&) const = default;
};

// What the serial engine offers through its module.
class PersistentSerialService {
public:
    virtual ~PersistentSerialService() = default;
    virtual std::vector<SerialProfile> profiles(const Project& project, std::int64_t limit = 250) const = 0;
};

// Hands out numbers that are never handed out twice within a project: every
// number is taken inside an immediate write transaction of serial.db, so
// threads and processes drawing from one project are serialised by SQLite.
class SerialService : public PersistentSerialService {
public:
    explicit SerialService(db::ConnectionFactory connect);

    // The next serial of a named counter: "PREFIX-00000001".
    QString next(const Project& project, const QString& counter, const QString& prefix) const;
    QString next_operation_serial(const Project& project) const { return next(project, "operation", "TSVO-OP"); }
    QString next_report_serial(const Project& project) const { return next(project, "report", "TSVO-REPORT"); }

    static QString scope_key(const Project& project, const QString& department, const QString& camera,
                             const QString& prefix);
    // The prefix a batch is filed under: the trimmed prefix, or the project
    // name in upper case with every blank replaced by the separator.
    static QString scope_prefix(const Project& project, const QString& prefix, const QString& separator);

    // The numbers a reservation with the same options would get now, without
    // taking them; another reservation may take them first.
    std::vector<std::int64_t> peek_batch(const Project& project, std::int64_t count,
                                         const SerialBatchOptions& options = {}) const;
    // Takes count consecutive numbers of the scope for good.
    std::vector<std::int64_t> reserve_batch(const Project& project, std::int64_t count,
                                            const SerialBatchOptions& options = {}) const;

    std::vector<SerialProfile> profiles(const Project& project, std::int64_t limit = 250) const override;

private:
    db::ConnectionFactory connect_;
};

} // namespace tsvo
