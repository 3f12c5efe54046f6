#pragma once

#include <filesystem>
#include <memory>

#include <QString>

#include "core/json_object.hpp"
#include "core/records/project_records.hpp"
#include "database/project_database_foundation.hpp"
#include "services/project_event_log.hpp"

namespace tsvo {

// What the project module offers.
class ProjectVexoService {
public:
    virtual ~ProjectVexoService() = default;
    virtual Project create(const std::filesystem::path& root, const QString& name) const = 0;
    virtual Project create_structured(const ProjectCreationRequest& request) const = 0;
    virtual Project open(const std::filesystem::path& root) const = 0;
    virtual ProjectMetrics metrics(const Project& project) const = 0;
    // "project_type", "creation_mode", "template_name", "departments", "folders".
    virtual JsonObject profile(const Project& project) const = 0;
    virtual QString note(const Project& project) const = 0;
    virtual void save_note(const Project& project, const QString& value) const = 0;
};

// Creates projects (bare, or as a new folder with a production department
// structure published in one rename), opens them, and answers the
// project-level questions of the workspace.
class ProjectService : public ProjectVexoService {
public:
    ProjectService(std::shared_ptr<const db::ProjectDatabaseFoundation> foundation,
                   std::shared_ptr<const ProjectEventLog> events);

    Project create(const std::filesystem::path& root, const QString& name) const override;
    Project create_structured(const ProjectCreationRequest& request) const override;
    Project open(const std::filesystem::path& root) const override;
    ProjectMetrics metrics(const Project& project) const override;
    JsonObject profile(const Project& project) const override;
    QString note(const Project& project) const override;
    void save_note(const Project& project, const QString& value) const override;

    static constexpr qsizetype MAX_NOTE_CHARACTERS = 100000;
    static constexpr qsizetype MAX_NAME_CHARACTERS = 120;

private:
    // Moves the start-up buffer into the project; after the project is
    // complete on disk a failure here is only logged.
    void flush_buffer(const Project& project) const;

    std::shared_ptr<const db::ProjectDatabaseFoundation> foundation_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
