#include "ui/workers/worker_control.hpp"

namespace tsvo::ui {

void WorkerControl::pause()
{
    running_.store(false);
}

void WorkerControl::resume()
{
    running_.store(true);
    wake_waiters();
}

void WorkerControl::cancel()
{
    cancelled_.store(true);
    running_.store(true);
    wake_waiters();
}

void WorkerControl::wait_if_paused() const
{
    std::unique_lock lock(mutex_);
    while (!running_.load() && !cancelled_.load()) {
        wake_.wait_for(lock, PAUSE_POLL_INTERVAL);
    }
}

void WorkerControl::wake_waiters()
{
    // Taking the lock orders the flag change before a waiter's check, so
    // the notification cannot fall between its check and its wait.
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

} // namespace tsvo::ui
