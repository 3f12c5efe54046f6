/*
 * Forwards scans and queries for recent assets to one shared const ScannerServiceContract, keeping
 * neither scan state nor results in the module.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/module.hpp"
#include "services/scanner_service.hpp"

namespace tsvo {

// The incremental asset scanner as the workspace sees it: scans with
// progress, cancellation and pause, and the latest indexed assets.
class ScannerModule : public ModuleBase {
public:
    // The pointer is taken by value and moved in, so the module shares ownership and the service
    // lives at least as long as the module does.
    explicit ScannerModule(std::shared_ptr<const ScannerServiceContract> service,
                           QString module_id = QStringLiteral("scanner"),
                           QString display_name = QStringLiteral("Scanner\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const ScannerServiceContract>& service() const { return service_; }

    std::vector<AssetRecord> recent_assets(const Project& project, std::int64_t limit = 500) const
    {
        return service_->recent_assets(project, limit);
    }

    // Arguments left out become temporaries that last only until the call expression ends, so
    // references to them must not be kept after scan() returns.
    ScanSummary scan(const Project& project, const ScanProgressCallback& progress = {},
                     const CancelQuery& should_cancel = {}, const PauseWait& wait_if_paused = {}) const
    {
        return service_->scan(project, progress, should_cancel, wait_if_paused);
    }

private:
    std::shared_ptr<const ScannerServiceContract> service_;
};

} // namespace tsvo
