/*
 * Presents the verified-clone service to the workspace as a module with an id and a display name.
 * The module keeps no clone state of its own: each operation passes its arguments to the shared
 * service and returns the service's result unchanged.
 */
#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/clone_service.hpp"

namespace tsvo {

// Verified clones of a project as the workspace sees them: a new clone,
// bringing an existing one up to date, and the last run's report.
class CloneVexoModule : public ModuleBase {
public:
    // The service must not be null, because the operations below dereference it without a check.
    explicit CloneVexoModule(std::shared_ptr<const CloneVexoService> service,
                             QString module_id = QStringLiteral("clone-vexo"),
                             QString display_name = QStringLiteral("Verified Clone Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    // The reference lives only as long as the module; copy the pointer to keep the service longer.
    const std::shared_ptr<const CloneVexoService>& service() const { return service_; }

    std::filesystem::path clone(const Project& project, const std::filesystem::path& destination_parent,
                                const QString& name, const CloneProgress& progress = {},
                                const CloneCancelQuery& cancel = {}, const ClonePauseWait& pause = {}) const
    {
        return service_->clone(project, destination_parent, name, progress, cancel, pause);
    }
    CloneReport clone_with_options(const Project& project, const std::filesystem::path& destination_parent,
                                   const QString& name, const CloneOptions& options,
                                   const CloneProgress& progress = {}, const CloneCancelQuery& cancel = {},
                                   const ClonePauseWait& pause = {}) const
    {
        return service_->clone_with_options(project, destination_parent, name, options, progress, cancel, pause);
    }
    std::optional<CloneReport> latest_report(const Project& project) const
    {
        return service_->latest_report(project);
    }

private:
    // Shared ownership keeps the service alive while the module exists, and the const type limits
    // the module to the service's const methods.
    std::shared_ptr<const CloneVexoService> service_;
};

} // namespace tsvo
