/*
 * Splits assignment into two calls on one shared const SmartAssignContract: preview() returns the
 * proposals by value, and apply() takes a list of them. The module keeps no copy in between, so
 * the caller owns the proposals and decides which list is applied.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "modules/module.hpp"
#include "services/smart_assign_service.hpp"

namespace tsvo {

// Smart Assign as the workspace sees it: a preview of where incoming files
// would go, and the application of exactly that preview.
class SmartAssignModule : public ModuleBase {
public:
    // The default id has a hyphen, while the ModuleRegistry field is "smart_assign" with an
    // underscore, so the two cannot be swapped in a lookup.
    explicit SmartAssignModule(std::shared_ptr<const SmartAssignContract> service,
                               QString module_id = QStringLiteral("smart-assign"),
                               QString display_name = QStringLiteral("Smart Assign\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const SmartAssignContract>& service() const { return service_; }

    // Neither mode has a default or is checked here, so each caller has to state both.
    std::vector<AssignProposal> preview(const Project& project, const std::vector<std::filesystem::path>& sources,
                                        const QString& collection_mode, const QString& relink_mode,
                                        const std::vector<std::filesystem::path>& discovery_roots) const
    {
        return service_->preview(project, sources, collection_mode, relink_mode, discovery_roots);
    }
    QString apply(const Project& project, const std::vector<AssignProposal>& proposals) const
    {
        return service_->apply(project, proposals);
    }

private:
    std::shared_ptr<const SmartAssignContract> service_;
};

} // namespace tsvo
