/*
 * Passes health checks and schedule requests for a project to one shared const HealthVexoService,
 * adding an id, a display name and default arguments.
 */
#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/health_service.hpp"

namespace tsvo {

// Health verification as the workspace sees it.
class HealthVexoModule : public ModuleBase {
public:
    // The pointer is stored without a null check and the calls below dereference it straight away,
    // so pass a live service.
    explicit HealthVexoModule(std::shared_ptr<const HealthVexoService> service,
                              QString module_id = QStringLiteral("health-vexo"),
                              QString display_name = QStringLiteral("Health Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const HealthVexoService>& service() const { return service_; }

    // A caller who gives only the project gets a run with checksum verification on and the trigger
    // name "manual"; any other kind of run has to name its own trigger.
    HealthReport verify(const Project& project, const HealthProgress& progress = {},
                        bool verify_known_checksums = true, const QString& trigger_name = QStringLiteral("manual"),
                        const CancelQuery& cancel = {}, const PauseWait& pause = {},
                        const HealthByteObserver& bytes = {}) const
    {
        return service_->verify(project, progress, verify_known_checksums, trigger_name, cancel, pause, bytes);
    }
    // Const because ModuleRegistry holds its modules as pointers to const; the schedule goes to
    // the service and is not kept here.
    void set_schedule(const Project& project, const QString& schedule) const
    {
        service_->set_schedule(project, schedule);
    }
    QString schedule(const Project& project) const { return service_->schedule(project); }

private:
    std::shared_ptr<const HealthVexoService> service_;
};

} // namespace tsvo
