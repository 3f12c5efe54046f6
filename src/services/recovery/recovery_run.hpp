#pragma once

#include "core/errors.hpp"
#include "database/connection_factory.hpp"
#include "services/recovery_service.hpp"

namespace tsvo {
class HistoryService;
class ProjectEventLog;
class StorageDeviceService;
}

namespace tsvo::recovery {

inline constexpr const char* CANCEL_MESSAGE = "Recovery cancelled by operator.";
// The module name of the engine's events.
inline constexpr const char* EVENT_MODULE = "Recovery Vexo";

// What a scan or a restore works with: the engine's collaborators and the
// caller's callbacks.
struct RecoveryRun {
    const db::ConnectionFactory& connect;
    const HistoryService& history;
    const ProjectEventLog& events;
    const StorageDeviceService& storage_devices;
    const RecoveryCallbacks& callbacks;
};

// A point where a run may stop or wait: asks for a cancel, waits while
// paused, then asks again. A cancel throws OperationCancelled.
inline void checkpoint(const RecoveryCallbacks& callbacks)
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

} // namespace tsvo::recovery
