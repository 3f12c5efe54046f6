/*
 * Routes SIGINT into a process-wide flag for the lifetime of a guard, then puts the earlier
 * handler back.
 */
#include "interrupt_guard.hpp"

#include <atomic>

namespace tsvo::cli {

namespace {

// Set from the SIGINT handler, read by the operation's cancel query.
std::atomic<bool> interrupt_requested{false};
// A signal handler may touch an atomic only when it is lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void request_interrupt(int)
{
    interrupt_requested.store(true);
}

} // namespace

InterruptGuard::InterruptGuard()
{
    // Cleared before installing, so no press recorded under an earlier guard counts.
    interrupt_requested.store(false);
    struct sigaction action {};
    action.sa_handler = request_interrupt;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
}

InterruptGuard::~InterruptGuard()
{
    if (installed_) {
        ::sigaction(SIGINT, &previous_, nullptr);
    }
}

bool InterruptGuard::requested() const
{
    return interrupt_requested.load();
}

} // namespace tsvo::cli
