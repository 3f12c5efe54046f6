#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "ui/workers/background_worker.hpp"
#include "ui/workers/variant_job.hpp"

namespace tsvo::ui {

// Runs a function without arguments; cannot be paused or cancelled.
// Failures are logged as "Background operation failed".
class FunctionWorker final : public BackgroundWorker {
    Q_OBJECT

public:
    using Job = std::function<QVariant()>;

    explicit FunctionWorker(Job job, QObject* parent = nullptr);
    ~FunctionWorker() override;

    // A worker for any callable without arguments; its result, if any,
    // travels as QVariant::fromValue.
    template <class Function>
    static std::unique_ptr<FunctionWorker> create(Function function)
    {
        return std::make_unique<FunctionWorker>(
            [function = std::move(function)]() mutable { return invoke_as_variant(function); });
    }

protected:
    QVariant execute() override;

private:
    Job job_;
};

} // namespace tsvo::ui
