/*
 * Turns requests to create, open, measure and annotate projects into calls on one shared const
 * ProjectVexoService. The module remembers no current project: create(), create_structured() and
 * open() return a Project by value, and the caller passes a Project to each of the other calls.
 */
#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/project_service.hpp"

namespace tsvo {

// Project creation, opening and the project-level questions of the workspace.
class ProjectVexoModule : public ModuleBase {
public:
    // The service must not be null: nothing checks it here, and the calls below dereference it.
    explicit ProjectVexoModule(std::shared_ptr<const ProjectVexoService> service,
                               QString module_id = QStringLiteral("project-vexo"),
                               QString display_name = QStringLiteral("Project Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const ProjectVexoService>& service() const { return service_; }

    Project create(const std::filesystem::path& root, const QString& name) const { return service_->create(root, name); }
    Project create_structured(const ProjectCreationRequest& request) const { return service_->create_structured(request); }
    Project open(const std::filesystem::path& root) const { return service_->open(root); }
    ProjectMetrics metrics(const Project& project) const { return service_->metrics(project); }
    JsonObject profile(const Project& project) const { return service_->profile(project); }
    QString note(const Project& project) const { return service_->note(project); }
    // Const like the other calls, so that it can be reached through the pointer to const in
    // ModuleRegistry; the note is handed to the service and not held here.
    void save_note(const Project& project, const QString& value) const { service_->save_note(project, value); }

private:
    std::shared_ptr<const ProjectVexoService> service_;
};

} // namespace tsvo
