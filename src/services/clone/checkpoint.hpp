#pragma once

#include "core/errors.hpp"
#include "services/clone_service.hpp"

namespace tsvo::clone {

inline constexpr const char* CANCEL_MESSAGE = "Clone cancelled by operator.";

// A point where a run may stop or wait: asks for a cancel, waits while
// paused, then asks again. A cancel throws OperationCancelled.
inline void checkpoint(const CloneCallbacks& callbacks)
{
    const auto stop_if_asked = [&] {
        if (callbacks.cancel && callbacks.cancel()) {
            throw OperationCancelled(CANCEL_MESSAGE);
        }
    };
    stop_if_asked();
    if (callbacks.pause) {
        callbacks.pause();
    }
    stop_if_asked();
}

} // namespace tsvo::clone
