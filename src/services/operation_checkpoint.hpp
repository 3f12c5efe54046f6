#pragma once

#include "core/errors.hpp"

namespace tsvo {

// A point where a long run may stop or wait, for any callbacks with an
// optional `cancel` query and `pause` wait: asks for a cancel, waits while
// paused, then asks again. A cancel throws OperationCancelled with
// `cancel_message`.
template <typename Callbacks>
void operation_checkpoint(const Callbacks& callbacks, const char* cancel_message)
{
    const auto stop_if_asked = [&] {
        if (callbacks.cancel && callbacks.cancel()) {
            throw OperationCancelled(cancel_message);
        }
    };
    stop_if_asked();
    if (callbacks.pause) {
        callbacks.pause();
    }
    stop_if_asked();
}

} // namespace tsvo
