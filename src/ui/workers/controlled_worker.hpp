#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "ui/workers/background_worker.hpp"
#include "ui/workers/variant_job.hpp"

namespace tsvo::ui {

// Runs a function given the three controls: a progress report emitted as
// `progress(current, total, path)`, a cancel query and a pause point.
// Used by the recovery, health and report slots. Failures are logged as
// "Controlled background operation failed".
class ControlledWorker : public ControllableWorker {
    Q_OBJECT

public:
    using Job = std::function<QVariant(const ProgressReport&, const CancelQuery&, const PauseWait&)>;

    explicit ControlledWorker(Job job, QObject* parent = nullptr);
    ~ControlledWorker() override;

    // A worker for any callable taking the three controls; its result, if
    // any, travels as QVariant::fromValue.
    template <class Function>
    static std::unique_ptr<ControlledWorker> create(Function function)
    {
        return std::make_unique<ControlledWorker>(wrap(std::move(function)));
    }

Q_SIGNALS:
    void progress(qint64 current, qint64 total, const QString& path);

protected:
    ControlledWorker(Job job, QString failure_log_message, QObject* parent);

    template <class Function>
    static Job wrap(Function function)
    {
        return [function = std::move(function)](const ProgressReport& report, const CancelQuery& cancelled,
                                                 const PauseWait& pause) mutable {
            return invoke_as_variant(function, report, cancelled, pause);
        };
    }

    QVariant execute() override;

private:
    Job job_;
};

} // namespace tsvo::ui
