/*
 * Lists a project's checkpoints and restores the project through one shared const
 * TimeMachineEngine. restore_to() takes an operation serial as text, not a TimelineCheckpoint, so
 * the caller supplies the serial itself.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "modules/module.hpp"
#include "services/time_machine_service.hpp"

namespace tsvo {

// The project's timeline and the return to one of its checkpoints.
class TimeMachineModule : public ModuleBase {
public:
    explicit TimeMachineModule(std::shared_ptr<const TimeMachineEngine> service,
                               QString module_id = QStringLiteral("time-machine"),
                               QString display_name = QStringLiteral("Time Machine\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const TimeMachineEngine>& service() const { return service_; }

    std::vector<TimelineCheckpoint> checkpoints(const Project& project, std::int64_t limit = 250) const
    {
        return service_->checkpoints(project, limit);
    }
    // With only a serial given, the scope is "project" and the selector is nullopt, the same
    // defaults as UndoVexoModule::undo_operation(). The selector comes last, so passing one means
    // stating the scope too.
    QStringList restore_to(const Project& project, const QString& operation_serial,
                           const QString& scope = QStringLiteral("project"),
                           const std::optional<QString>& selector = std::nullopt) const
    {
        return service_->restore_to(project, operation_serial, scope, selector);
    }

private:
    std::shared_ptr<const TimeMachineEngine> service_;
};

} // namespace tsvo
