/*
 * Answers queries for a project's recorded operations and timeline checkpoints by forwarding them
 * to one shared const HistoryVexoService; nothing is cached here, so a repeated call asks the
 * service again.
 */
#pragma once

#include <memory>
#include <vector>

#include "modules/module.hpp"
#include "services/history_service.hpp"

namespace tsvo {

// The read side of the permanent history: operations and checkpoints.
class HistoryVexoModule : public ModuleBase {
public:
    // A null service is accepted here, but the first query would dereference it.
    explicit HistoryVexoModule(std::shared_ptr<const HistoryVexoService> service,
                               QString module_id = QStringLiteral("history-vexo"),
                               QString display_name = QStringLiteral("History Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const HistoryVexoService>& service() const { return service_; }

    std::vector<OperationRecord> recent(const Project& project, std::int64_t limit = 100) const
    {
        return service_->recent(project, limit);
    }
    // Has the same result type and default limit of 250 as TimeMachineModule::checkpoints(), but
    // asks the history service instead.
    std::vector<TimelineCheckpoint> checkpoints(const Project& project, std::int64_t limit = 250) const
    {
        return service_->checkpoints(project, limit);
    }

private:
    std::shared_ptr<const HistoryVexoService> service_;
};

} // namespace tsvo
