#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/scanner_service.hpp"

namespace tsvo {

class ProjectEventLog;

// (asset number, assets counted at the start, relative path).
using HealthProgress = std::function<void(std::int64_t current, std::int64_t total, const QString& relative_path)>;
// (bytes hashed so far, summed index sizes of the assets with a stored digest).
using HealthByteObserver = std::function<void(std::uint64_t bytes_hashed, std::uint64_t bytes_expected)>;

inline constexpr const char* HEALTH_CANCEL_MESSAGE = "Health verification cancelled by operator.";

// What the health module offers.
class HealthVexoService {
public:
    virtual ~HealthVexoService() = default;
    virtual HealthReport verify(const Project& project, const HealthProgress& progress = {},
                                bool verify_known_checksums = true,
                                const QString& trigger_name = QStringLiteral("manual"),
                                const CancelQuery& cancel = {}, const PauseWait& pause = {},
                                const HealthByteObserver& bytes = {}) const = 0;
    virtual void set_schedule(const Project& project, const QString& schedule) const = 0;
    virtual QString schedule(const Project& project) const = 0;
};

// Verifies a project: every database's integrity check, every indexed asset
// against the file on disk, duplicate content, broken links and missing
// metadata, turned into scores, notes and recommendations and appended to
// the project's health history. Also keeps the automatic-run schedule.
class HealthService : public HealthVexoService {
public:
    HealthService(db::ConnectionFactory connect, std::shared_ptr<const ProjectEventLog> events);

    // A cancel raises OperationCancelled; a run that fails or is cancelled
    // records nothing. Once its row is committed, a run always returns its
    // report.
    HealthReport verify(const Project& project, const HealthProgress& progress = {},
                        bool verify_known_checksums = true, const QString& trigger_name = QStringLiteral("manual"),
                        const CancelQuery& cancel = {}, const PauseWait& pause = {},
                        const HealthByteObserver& bytes = {}) const override;

    // Accepts "Manual", "Daily", "After Import", "After Clone" and
    // "After Recovery" (trimmed, case-folded, blanks as underscores);
    // anything else throws std::invalid_argument.
    void set_schedule(const Project& project, const QString& schedule) const override;
    // The stored schedule as a label ("After Clone"), or "Manual".
    QString schedule(const Project& project) const override;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
