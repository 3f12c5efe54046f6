#pragma once

#include "core/errors.hpp"
#include "services/operation_checkpoint.hpp"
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

// A point where a run may stop or wait (see operation_checkpoint).
inline void checkpoint(const RecoveryCallbacks& callbacks)
{
    operation_checkpoint(callbacks, CANCEL_MESSAGE);
}

} // namespace tsvo::recovery
