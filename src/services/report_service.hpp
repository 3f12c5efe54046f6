#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QString>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/reports/report_callbacks.hpp"

namespace tsvo {

class ProjectVexoService;
class SerialService;
class ProjectEventLog;

// What the reports module offers.
class ReportsVexoService {
public:
    virtual ~ReportsVexoService() = default;
    virtual ReportResult generate(const Project& project, const std::filesystem::path& output,
                                  const QString& report_type = QStringLiteral("project_summary"),
                                  const ReportProgress& progress = {}, const std::function<bool()>& cancel = {},
                                  const std::function<void()>& pause = {}) const = 0;
};

// Where a report takes its time, user and machine from; tests freeze them.
struct ReportEnvironment {
    std::function<QString()> now{};        // canonical UTC timestamp; utc_now() when empty
    std::function<QString()> user{};       // os_user_name() when empty
    std::function<QString()> machine{};    // host_name() when empty
};

// Exports a project report in the format its file's extension names: JSON
// (the summary and every indexed asset), CSV (one row per asset), HTML or a
// one-page PDF (the summary).
//
// generate() refuses, before anything is taken or written, with
// UnsafeFileOperationError: an existing target ("A report already exists
// at the selected location."), another extension ("Reports must use PDF,
// CSV, JSON, or HTML."), an unknown type ("Choose a supported professional
// report type."), a missing folder ("Choose an existing report destination
// folder."). It then takes the report serial (used up even if the report
// fails later), writes a hidden ".NAME.<32 hex>.writing" file beside the
// target, syncs it and publishes it without ever replacing anything; a
// target that appears meanwhile is refused ("A report appeared at the
// selected location; nothing was overwritten."). A cancel
// (OperationCancelled) or any other failure removes the temporary file and
// leaves nothing at the target. Once published, the event "Professional
// report generated" is written; a failure there is only logged.
//
// Runs on the calling (worker) thread; callbacks are called on it. No state
// is kept between calls.
class ReportService : public ReportsVexoService {
public:
    ReportService(db::ConnectionFactory connect, std::shared_ptr<const ProjectVexoService> projects,
                  std::shared_ptr<const SerialService> serials, std::shared_ptr<const ProjectEventLog> events,
                  ReportEnvironment environment = {});

    ReportResult generate(const Project& project, const std::filesystem::path& output,
                          const QString& report_type = QStringLiteral("project_summary"),
                          const ReportProgress& progress = {}, const std::function<bool()>& cancel = {},
                          const std::function<void()>& pause = {}) const override;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const ProjectVexoService> projects_;
    std::shared_ptr<const SerialService> serials_;
    std::shared_ptr<const ProjectEventLog> events_;
    ReportEnvironment environment_;
};

} // namespace tsvo
