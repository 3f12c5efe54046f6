#pragma once

#include <signal.h>

namespace tsvo::cli {

// While alive, Ctrl-C (SIGINT) no longer ends the program: it asks the
// running operation to stop at its next safe point, which the operation
// learns by polling requested(). The previous handler comes back when the
// guard goes. One guard at a time.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // True once Ctrl-C was pressed while this guard was alive.
    bool requested() const;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

} // namespace tsvo::cli
