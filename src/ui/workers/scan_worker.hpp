#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/records/asset_records.hpp"
#include "ui/workers/background_worker.hpp"

namespace tsvo::ui {

// The scanner's own progress callback: its running totals, unchanged.
using ScanProgressCallback = std::function<void(const ScanProgress&)>;

// The scan slot's worker. Runs the scanner's scan with the progress
// callback (emitted as `progress(ScanProgress)`), the cancel query and the
// pause point; succeeds with the ScanSummary in a QVariant. Failures are
// logged as "Project scan failed".
class ScanWorker final : public ControllableWorker {
    Q_OBJECT

public:
    using Job = std::function<ScanSummary(const ScanProgressCallback&, const CancelQuery&, const PauseWait&)>;

    explicit ScanWorker(Job job, QObject* parent = nullptr);
    ~ScanWorker() override;

    // A worker scanning `project` with `scanner` (the scanner module or
    // anything with the same scan(project, progress, cancel, pause)). Both
    // are bound here, on the GUI thread.
    template <class Scanner, class ProjectRecord>
    static std::unique_ptr<ScanWorker> for_project(std::shared_ptr<const Scanner> scanner, ProjectRecord project)
    {
        return std::make_unique<ScanWorker>(
            [scanner = std::move(scanner), project = std::move(project)](
                const ScanProgressCallback& report, const CancelQuery& cancelled, const PauseWait& pause) {
                return scanner->scan(project, report, cancelled, pause);
            });
    }

Q_SIGNALS:
    void progress(const tsvo::ScanProgress& current);

protected:
    QVariant execute() override;

private:
    Job job_;
};

} // namespace tsvo::ui
