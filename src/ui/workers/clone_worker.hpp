#pragma once

#include <memory>
#include <utility>

#include "ui/workers/controlled_worker.hpp"

namespace tsvo::ui {

// The clone slot's worker: a controlled worker whose function clones the
// project (bound on the GUI thread with the project, destination, folder
// name and options). Failures are logged as "Project clone failed".
class CloneWorker final : public ControlledWorker {
    Q_OBJECT

public:
    explicit CloneWorker(Job job, QObject* parent = nullptr);

    template <class Function>
    static std::unique_ptr<CloneWorker> create(Function function)
    {
        return std::make_unique<CloneWorker>(wrap(std::move(function)));
    }
};

} // namespace tsvo::ui
