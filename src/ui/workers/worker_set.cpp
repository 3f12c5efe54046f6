/*
 * Owns each registered worker until its thread has ended, and brings results back to the thread
 * this object lives on. start_in_slot() goes through start() to register_worker(); when the thread
 * ends, finished_clean_up() takes the worker off the list and schedules its deletion. The list
 * decides how long a worker lives, while a slot merely points at one so that pause, cancel and Esc
 * can reach it. close() and the destructor block in wait(), which processes no events, so queued
 * handlers stay pending meanwhile.
 */
#include "ui/workers/worker_set.hpp"

#include <algorithm>
#include <stdexcept>

namespace tsvo::ui {

const QString WorkerSet::NO_ACTIVE_WORKFLOW_TEXT = QStringLiteral("No cancellable background workflow is active");
const QString WorkerSet::CLOSE_QUESTION_TITLE = QStringLiteral("Background work is active");
const QString WorkerSet::CLOSE_QUESTION_TEXT =
    QStringLiteral("Cancel active work and close Tessivar Production Vexo?");

QString worker_slot_name(WorkerSlot slot)
{
    switch (slot) {
    case WorkerSlot::scan: return QStringLiteral("scan");
    case WorkerSlot::clone: return QStringLiteral("clone");
    case WorkerSlot::recovery: return QStringLiteral("recovery");
    case WorkerSlot::health: return QStringLiteral("health");
    case WorkerSlot::report: return QStringLiteral("report");
    }
    throw std::invalid_argument("unknown worker slot");
}

QString close_waiting_text(int remaining)
{
    return remaining == 1
               ? QStringLiteral("Waiting for 1 background operation to finish before closing\u2026")
               : QStringLiteral("Waiting for %1 background operations to finish before closing\u2026").arg(remaining);
}

WorkerSet::WorkerSet(QObject* parent) : QObject(parent) {}

WorkerSet::~WorkerSet()
{
    // Cancel them all before waiting, so they wind down side by side; cancel also frees a paused
    // worker, which would otherwise block the wait below.
    for (BackgroundWorker* worker : workers_) {
        if (worker->is_controllable()) {
            static_cast<ControllableWorker*>(worker)->cancel();
        }
    }
    // A clean-up still queued for a worker dies with this object, so no worker is deleted twice.
    for (BackgroundWorker* worker : workers_) {
        worker->wait();
        delete worker;
    }
}

BackgroundWorker* WorkerSet::register_worker(std::unique_ptr<BackgroundWorker> owned, SuccessHandler success,
                                             FailureHandler failure)
{
    if (!owned) {
        throw std::invalid_argument("register_worker needs a worker");
    }
    // The handlers must be connected before the thread can emit, or its signals would be missed.
    if (owned->isRunning() || owned->isFinished()) {
        throw std::invalid_argument("register_worker needs a worker that has not been started");
    }
    BackgroundWorker* worker = owned.release();
    workers_.push_back(worker);
    // The three connections are queued in the order the worker thread
    // emits, so the result or failure handler runs before the clean-up.
    if (success) {
        connect(worker, &BackgroundWorker::succeeded, this, std::move(success));
    }
    if (failure) {
        connect(worker, &BackgroundWorker::failed, this, std::move(failure));
    }
    // The raw pointer stays valid: the set deletes a registered worker only after this clean-up or
    // in its destructor.
    connect(worker, &QThread::finished, this, [this, worker] { finished_clean_up(worker); });
    return worker;
}

BackgroundWorker* WorkerSet::start(std::unique_ptr<BackgroundWorker> owned, SuccessHandler success,
                                   FailureHandler failure)
{
    BackgroundWorker* worker = register_worker(std::move(owned), std::move(success), std::move(failure));
    worker->start();
    // start() marks the thread as running before it returns, so the new worker counts unless it
    // has already finished.
    Q_EMIT running_count_changed(running_count());
    return worker;
}

FunctionWorker* WorkerSet::start_function(FunctionWorker::Job function, SuccessHandler success,
                                          FailureHandler failure)
{
    auto owned = std::make_unique<FunctionWorker>(std::move(function));
    FunctionWorker* worker = owned.get();
    start(std::move(owned), std::move(success), std::move(failure));
    return worker;
}

ControllableWorker* WorkerSet::start_in_slot(WorkerSlot slot, std::unique_ptr<ControllableWorker> owned,
                                             SuccessHandler success, FailureHandler failure)
{
    if (!owned) {
        throw std::invalid_argument("start_in_slot needs a worker");
    }
    if (slot_busy(slot)) {
        return nullptr;
    }
    ControllableWorker* worker = owned.get();
    SlotState& held = state(slot);
    // Filled before start(), whose running_count_changed may lead a listener to look at the slot.
    held.worker = worker;
    held.paused = false;
    start(std::move(owned), std::move(success), std::move(failure));
    return worker;
}

ControllableWorker* WorkerSet::slot_worker(WorkerSlot slot) const
{
    return state(slot).worker.data();
}

bool WorkerSet::slot_running(WorkerSlot slot) const
{
    const ControllableWorker* worker = slot_worker(slot);
    return worker != nullptr && worker->isRunning();
}

bool WorkerSet::slot_paused(WorkerSlot slot) const
{
    return state(slot).paused;
}

void WorkerSet::clear_slot(WorkerSlot slot)
{
    SlotState& held = state(slot);
    // Lets go of the pointer only: the set still owns the worker, and the cancel step stays for
    // the next one.
    held.worker = nullptr;
    held.paused = false;
}

std::optional<bool> WorkerSet::toggle_pause(WorkerSlot slot)
{
    if (!slot_running(slot)) {
        return std::nullopt;
    }
    SlotState& held = state(slot);
    held.paused = !held.paused;
    if (held.paused) {
        held.worker->pause();
    } else {
        held.worker->resume();
    }
    return held.paused;
}

bool WorkerSet::cancel_slot(WorkerSlot slot)
{
    ControllableWorker* worker = slot_worker(slot);
    if (worker == nullptr) {
        return false;
    }
    worker->cancel();
    return true;
}

void WorkerSet::set_cancel_step(WorkerSlot slot, CancelStep step)
{
    state(slot).cancel_step = std::move(step);
}

std::vector<WorkerSlot> WorkerSet::stop_active_work()
{
    std::vector<WorkerSlot> stopped;
    for (WorkerSlot slot : WORKER_SLOTS) {
        if (!slot_running(slot)) {
            continue;
        }
        // A page's step replaces cancel_slot(), so it has to cancel the worker itself.
        if (const CancelStep& step = state(slot).cancel_step) {
            step();
        } else {
            cancel_slot(slot);
        }
        stopped.push_back(slot);
    }
    if (stopped.empty()) {
        Q_EMIT status_message(NO_ACTIVE_WORKFLOW_TEXT, STATUS_TIMEOUT_MS);
    }
    return stopped;
}

bool WorkerSet::close(bool confirmed, const StatusReport& status)
{
    // Guarded pointers become null if a worker is deleted before its turn in the wait loop.
    std::vector<QPointer<BackgroundWorker>> running;
    for (BackgroundWorker* worker : workers_) {
        if (worker->isRunning()) {
            running.emplace_back(worker);
        }
    }
    if (running.empty()) {
        return true;
    }
    if (!confirmed) {
        return false;
    }

    for (WorkerSlot slot : WORKER_SLOTS) {
        cancel_slot(slot);
    }
    int uncancellable = 0;
    // Also reaches controllable workers outside the slots; for slot workers this sets the same
    // flags again. The rest are counted for the waiting text.
    for (const QPointer<BackgroundWorker>& worker : running) {
        if (worker->is_controllable()) {
            static_cast<ControllableWorker*>(worker.data())->cancel();
        } else {
            ++uncancellable;
        }
    }

    // Nothing here processes events, so no worker is deleted while waited for.
    for (const QPointer<BackgroundWorker>& worker : running) {
        if (worker.isNull()) {
            continue;
        }
        if (worker->is_controllable()) {
            // The wait is bounded: close() goes on and returns true even if the worker outlasts
            // it, leaving the rest to the destructor.
            worker->wait(close_wait_ms_);
            continue;
        }
        // With two function workers running, status hears 2, then 1. One that ended meanwhile gets
        // no text but still lowers the count.
        if (worker->isRunning() && status) {
            status(close_waiting_text(uncancellable));
        }
        worker->wait();
        --uncancellable;
    }
    return true;
}

int WorkerSet::running_count() const
{
    return static_cast<int>(
        std::count_if(workers_.begin(), workers_.end(), [](const BackgroundWorker* worker) { return worker->isRunning(); }));
}

bool WorkerSet::contains(const BackgroundWorker* worker) const
{
    return std::find(workers_.begin(), workers_.end(), worker) != workers_.end();
}

WorkerSet::SlotState& WorkerSet::state(WorkerSlot slot)
{
    // The enum values double as indexes, health being 3; at() throws std::out_of_range for a value
    // past the last slot.
    return slots_.at(static_cast<std::size_t>(slot));
}

const WorkerSet::SlotState& WorkerSet::state(WorkerSlot slot) const
{
    return slots_.at(static_cast<std::size_t>(slot));
}

void WorkerSet::finished_clean_up(BackgroundWorker* worker)
{
    const auto found = std::find(workers_.begin(), workers_.end(), worker);
    if (found == workers_.end()) {
        return;
    }
    workers_.erase(found);
    // finished is emitted just before the thread ends, so the worker's destructor waits out the
    // remainder.
    worker->deleteLater();
    Q_EMIT running_count_changed(running_count());
}

} // namespace tsvo::ui
