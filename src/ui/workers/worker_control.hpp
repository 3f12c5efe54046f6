#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include <QString>

namespace tsvo::ui {

// The three controls a long engine operation receives.
// Progress as (current, total, path).
using ProgressReport = std::function<void(std::int64_t current, std::int64_t total, const QString& path)>;
// True once the operator has cancelled.
using CancelQuery = std::function<bool()>;
// Returns at once unless paused; otherwise when resumed or cancelled.
using PauseWait = std::function<void()>;

// The pause, resume and cancel state shared between the GUI thread, which
// writes it, and a worker thread, which reads it at the engine's safe
// points. Running is set at creation, cleared by pause and set again by
// resume or cancel; cancelled is set by cancel and never cleared.
class WorkerControl {
public:
    // How often a blocked pause point looks at the flags again, even
    // without being woken.
    static constexpr std::chrono::milliseconds PAUSE_POLL_INTERVAL{150};

    WorkerControl() = default;
    WorkerControl(const WorkerControl&) = delete;
    WorkerControl& operator=(const WorkerControl&) = delete;

    void pause();
    void resume();
    // Also releases a blocked pause point at once.
    void cancel();

    bool is_running() const { return running_.load(); }
    bool is_cancelled() const { return cancelled_.load(); }

    // The pause point: returns at once while running; otherwise blocks
    // until running is set again or cancel is requested.
    void wait_if_paused() const;

private:
    void wake_waiters();

    std::atomic<bool> running_{true};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
};

} // namespace tsvo::ui
