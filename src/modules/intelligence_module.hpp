/*
 * Gives callers one object for analysing a single path, analysing a project and listing results,
 * with the work forwarded to a shared const IntelligenceContract. Paths, limits and returned
 * records pass through unaltered, and the module keeps no results of its own.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "modules/module.hpp"
#include "services/intelligence_service.hpp"

namespace tsvo {

// The asset intelligence engine as the workspace sees it: single-file
// analysis, the incremental project analysis and the stored results.
class IntelligenceModule : public ModuleBase {
public:
    // The default id "asset-intelligence" is not the name ModuleRegistry::resolve() looks up;
    // there the field is "intelligence".
    explicit IntelligenceModule(std::shared_ptr<const IntelligenceContract> service,
                                QString module_id = QStringLiteral("asset-intelligence"),
                                QString display_name = QStringLiteral("Film Asset Intelligence\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const IntelligenceContract>& service() const { return service_; }

    // Leaving out relative_path sends nullopt rather than an empty string, so "not given" stays
    // distinct from any text a caller passes.
    AssetIntelligence analyze_path(const std::filesystem::path& path,
                                   const std::optional<QString>& relative_path = std::nullopt) const
    {
        return service_->analyze_path(path, relative_path);
    }

    // Runs without a progress callback.
    std::vector<AssetIntelligence> analyze_project(const Project& project) const
    {
        return service_->analyze_project(project);
    }

    std::vector<AssetIntelligence> list(const Project& project, std::int64_t limit = 2000) const
    {
        return service_->list(project, limit);
    }

private:
    std::shared_ptr<const IntelligenceContract> service_;
};

} // namespace tsvo
