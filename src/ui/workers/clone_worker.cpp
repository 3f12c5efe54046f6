/*
 * Fixes the failure log text; everything else comes from ControlledWorker.
 */
#include "ui/workers/clone_worker.hpp"

namespace tsvo::ui {

CloneWorker::CloneWorker(Job job, QObject* parent)
    : ControlledWorker(std::move(job), QStringLiteral("Project clone failed"), parent)
{
}

} // namespace tsvo::ui
