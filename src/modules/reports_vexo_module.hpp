/*
 * Sends report requests to one shared const ReportsVexoService and hands back its ReportResult,
 * adding default arguments but no formatting of its own.
 */
#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/report_service.hpp"

namespace tsvo {

// Project reports as the workspace sees them: JSON, CSV, HTML or PDF,
// published without replacing anything.
class ReportsVexoModule : public ModuleBase {
public:
    explicit ReportsVexoModule(std::shared_ptr<const ReportsVexoService> service,
                               QString module_id = QStringLiteral("reports-vexo"),
                               QString display_name = QStringLiteral("Reports Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const ReportsVexoService>& service() const { return service_; }

    // Only the project and output path are required; the type falls back to "project_summary". By
    // default cancel and pause are empty std::function objects, which throw std::bad_function_call
    // if invoked, so whoever receives them has to test them first.
    ReportResult generate(const Project& project, const std::filesystem::path& output,
                          const QString& report_type = QStringLiteral("project_summary"),
                          const ReportProgress& progress = {}, const std::function<bool()>& cancel = {},
                          const std::function<void()>& pause = {}) const
    {
        return service_->generate(project, output, report_type, progress, cancel, pause);
    }

private:
    std::shared_ptr<const ReportsVexoService> service_;
};

} // namespace tsvo
