#pragma once

#include "core/errors.hpp"
#include "services/clone_service.hpp"
#include "services/operation_checkpoint.hpp"

namespace tsvo::clone {

inline constexpr const char* CANCEL_MESSAGE = "Clone cancelled by operator.";

// A point where a run may stop or wait (see operation_checkpoint).
inline void checkpoint(const CloneCallbacks& callbacks)
{
    operation_checkpoint(callbacks, CANCEL_MESSAGE);
}

} // namespace tsvo::clone
