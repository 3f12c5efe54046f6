#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "ui/workers/background_worker.hpp"
#include "ui/workers/function_worker.hpp"

namespace tsvo::ui {

// The controllable operations, one slot each, in the order Esc visits them.
enum class WorkerSlot { scan, clone, recovery, health, report };

inline constexpr std::array<WorkerSlot, 5> WORKER_SLOTS = {
    WorkerSlot::scan, WorkerSlot::clone, WorkerSlot::recovery, WorkerSlot::health, WorkerSlot::report,
};

// "scan", "clone", "recovery", "health" or "report".
QString worker_slot_name(WorkerSlot slot);

// The window's registry of background work: every worker started and not
// yet finished (it owns them), the five controllable slots with their
// paused flags, the Esc stop and the close procedure. Lives on the GUI
// thread; every member is called there.
//
// Handlers run on the GUI thread through queued connections. A worker's
// result or failure handler runs before its finished clean-up, which
// removes it from the set and schedules its deletion. A slot is not
// cleared when its worker finishes: the page's own handlers clear it.
//
// A running thread is never destroyed: the destructor cancels the
// controllable workers and waits for every worker still running.
class WorkerSet : public QObject {
    Q_OBJECT

public:
    using SuccessHandler = std::function<void(const QVariant& result)>;
    using FailureHandler = std::function<void(const QString& message, bool cancelled)>;
    using StatusReport = std::function<void(const QString& text)>;
    using CancelStep = std::function<void()>;

    static constexpr int STATUS_TIMEOUT_MS = 3000;
    static constexpr unsigned long CLOSE_WAIT_MS = 3000;

    static const QString NO_ACTIVE_WORKFLOW_TEXT;  // "No cancellable background workflow is active"
    static const QString CLOSE_QUESTION_TITLE;     // "Background work is active"
    static const QString CLOSE_QUESTION_TEXT;      // "Cancel active work and close Tessivar Production Vexo?"

    explicit WorkerSet(QObject* parent = nullptr);
    ~WorkerSet() override;

    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // Takes ownership of a worker that has not been started, adds it to the
    // set and connects `succeeded` to `success` and `failed` to `failure`
    // (either may be empty). Does not start it.
    BackgroundWorker* register_worker(std::unique_ptr<BackgroundWorker> worker, SuccessHandler success,
                                      FailureHandler failure);

    // Registers and starts a worker.
    BackgroundWorker* start(std::unique_ptr<BackgroundWorker> worker, SuccessHandler success,
                            FailureHandler failure);

    // Runs `function` on a FunctionWorker, registered and started.
    FunctionWorker* start_function(FunctionWorker::Job function, SuccessHandler success, FailureHandler failure);

    // The slot protocol. Starting puts the worker in the slot, clears the
    // paused flag, registers and starts it. Refused (nullptr; the worker is
    // discarded unstarted) while the slot is busy. Connect the worker's
    // progress signal before handing it over.
    ControllableWorker* start_in_slot(WorkerSlot slot, std::unique_ptr<ControllableWorker> worker,
                                      SuccessHandler success, FailureHandler failure);

    // The slot's worker, or nullptr once cleared (or once it was deleted).
    ControllableWorker* slot_worker(WorkerSlot slot) const;
    // Holds a worker: from start until the page clears the slot.
    bool slot_busy(WorkerSlot slot) const { return slot_worker(slot) != nullptr; }
    // Holds a worker whose thread runs.
    bool slot_running(WorkerSlot slot) const;
    bool slot_paused(WorkerSlot slot) const;
    // The page's completion and failure handlers call this.
    void clear_slot(WorkerSlot slot);

    // The "Pause" button: ignored (nullopt) unless the slot's worker runs;
    // otherwise flips the paused flag, pauses or resumes the worker and
    // returns whether it is now paused.
    std::optional<bool> toggle_pause(WorkerSlot slot);
    // The "Cancel" button: cancels the slot's worker, if it holds one.
    bool cancel_slot(WorkerSlot slot);

    // What Esc runs for a slot: the page's cancel step (cancel plus its
    // cancelling text). Without one, cancel_slot.
    void set_cancel_step(WorkerSlot slot, CancelStep step);

    // Esc: runs the cancel step of every slot whose worker runs, in slot
    // order, and returns those slots. When there are none, emits
    // status_message(NO_ACTIVE_WORKFLOW_TEXT, 3000). Function workers are
    // left alone.
    std::vector<WorkerSlot> stop_active_work();

    // How long close() waits for each controllable worker; CLOSE_WAIT_MS
    // unless changed (tests shorten it).
    unsigned long close_wait_ms() const { return close_wait_ms_; }
    void set_close_wait_ms(unsigned long milliseconds) { close_wait_ms_ = milliseconds; }

    // Whether closing must ask CLOSE_QUESTION_TEXT first.
    bool has_running_work() const { return running_count() > 0; }

    // The close procedure, after the question (when one was needed).
    // Returns whether the window may close. Nothing running: true. Not
    // confirmed: false and nothing changes. Confirmed: cancels the
    // controllable workers (every slot's and any other), waits up to
    // close_wait_ms() for each of them, and waits for every function worker
    // until it finishes, since those change files and cannot stop halfway;
    // `status` hears the waiting text before each such wait. Blocks the
    // calling thread while it waits.
    bool close(bool confirmed, const StatusReport& status = {});

    // Registered workers whose thread runs (the BACKGROUND TASKS figure).
    int running_count() const;
    // Registered workers, finished or not, until their clean-up.
    std::size_t size() const { return workers_.size(); }
    bool contains(const BackgroundWorker* worker) const;

Q_SIGNALS:
    void status_message(const QString& text, int timeout_ms);
    // After a worker starts or its clean-up ran.
    void running_count_changed(int count);

private:
    struct SlotState {
        QPointer<ControllableWorker> worker{};
        bool paused = false;
        CancelStep cancel_step{};
    };

    SlotState& state(WorkerSlot slot);
    const SlotState& state(WorkerSlot slot) const;
    void finished_clean_up(BackgroundWorker* worker);

    std::vector<BackgroundWorker*> workers_;  // owned
    std::array<SlotState, WORKER_SLOTS.size()> slots_{};
    unsigned long close_wait_ms_ = CLOSE_WAIT_MS;
};

// "Waiting for 1 background operation to finish before closing…", or
// "… 2 background operations …".
QString close_waiting_text(int remaining);

} // namespace tsvo::ui
