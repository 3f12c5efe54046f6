/*
 * Forwards undo and redo requests to one shared const UndoVexoService, which is declared by way of
 * the rename service header. The module remembers no operation: undo_latest() and redo_latest()
 * pass just the project and leave the choice of operation to the service.
 */
#pragma once

#include <memory>
#include <optional>

#include "modules/module.hpp"
#include "services/rename_service.hpp"

namespace tsvo {

// Undo and redo of recorded renames as the workspace sees them.
class UndoVexoModule : public ModuleBase {
public:
    explicit UndoVexoModule(std::shared_ptr<const UndoVexoService> service,
                            QString module_id = QStringLiteral("undo-vexo"),
                            QString display_name = QStringLiteral("Undo Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const UndoVexoService>& service() const { return service_; }

    QString undo_latest(const Project& project) const { return service_->undo_latest(project); }
    QString redo_latest(const Project& project) const { return service_->redo_latest(project); }
    // Names the operation by serial instead of leaving the choice to the service. Redo has no such
    // form here; redo_latest() is the only redo call.
    QString undo_operation(const Project& project, const QString& serial,
                           const QString& scope = QStringLiteral("project"),
                           const std::optional<QString>& selector = std::nullopt) const
    {
        return service_->undo_operation(project, serial, scope, selector);
    }

private:
    std::shared_ptr<const UndoVexoService> service_;
};

} // namespace tsvo
