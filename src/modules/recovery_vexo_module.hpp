/*
 * Forwards checkpoint and journal queries, discovery and recovery to one shared const
 * RecoveryVexoService. Discovery and recovery are separate calls, and the module carries nothing
 * from one to the other: the caller holds the RecoveryCandidate list and hands it to recover().
 */
#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/recovery_service.hpp"

namespace tsvo {

// Recovery as the workspace sees it: read-only discovery, verified restore
// and the recovery journal.
class RecoveryVexoModule : public ModuleBase {
public:
    explicit RecoveryVexoModule(std::shared_ptr<const RecoveryVexoService> service,
                                QString module_id = QStringLiteral("recovery-vexo"),
                                QString display_name = QStringLiteral("Recovery Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const RecoveryVexoService>& service() const { return service_; }

    std::vector<RecoveryCheckpoint> recent(const Project& project, std::int64_t limit = 100) const
    {
        return service_->recent(project, limit);
    }
    std::vector<RecoveryActivityRow> activity(const Project& project, std::int64_t limit = 100) const
    {
        return service_->activity(project, limit);
    }
    RecoveryJournalCounts verify_all(const Project& project) const { return service_->verify_all(project); }
    // The mode is passed on as plain text without a check here. Leaving out the filter gives an
    // empty optional, which is not the same as passing a default-built RecoveryFilter.
    RecoveryScanResult discover(const Project& project, const std::filesystem::path& source, const QString& mode,
                                const std::optional<RecoveryFilter>& filter = {},
                                const RecoveryCallbacks& callbacks = {}) const
    {
        return service_->discover(project, source, mode, filter, callbacks);
    }
    // The request covers the candidates the caller lists, not the outcome of the last discover().
    // The destination has no default, so each caller has to choose one, while options and
    // callbacks fall back to default-constructed values.
    RecoveryOperationResult recover(const Project& project, const std::vector<RecoveryCandidate>& candidates,
                                    const std::filesystem::path& destination, const RecoverOptions& options = {},
                                    const RecoveryCallbacks& callbacks = {}) const
    {
        return service_->recover(project, candidates, destination, options, callbacks);
    }

private:
    std::shared_ptr<const RecoveryVexoService> service_;
};

} // namespace tsvo
