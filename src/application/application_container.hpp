#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "database/project_database_foundation.hpp"
#include "modules/module_registry.hpp"
#include "services/application_state_service.hpp"
#include "services/clone_service.hpp"
#include "services/health_service.hpp"
#include "services/recovery_service.hpp"
#include "services/report_service.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/project_service.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "services/smart_assign_service.hpp"
#include "services/storage_device_service.hpp"
#include "services/template_service.hpp"
#include "services/time_machine_service.hpp"
#include "services/workflow_service.hpp"

namespace tsvo {

// Builds every engine once, in dependency order, hands each its
// collaborators and exposes the user-facing ones through the module
// registry. Also remembers the project that is open and runs the three
// project lifecycle operations. Engines of later releases join here as
// they are built.
class ApplicationContainer {
public:
    // application_data_root: the folder for the application store; the
    // default "data" folder under the application storage root when absent.
    explicit ApplicationContainer(std::optional<std::filesystem::path> application_data_root = std::nullopt);
    ApplicationContainer(const ApplicationContainer&) = delete;
    ApplicationContainer& operator=(const ApplicationContainer&) = delete;

    // Built in this order.
    const std::shared_ptr<ApplicationStateService> state;
    const std::shared_ptr<const db::ProjectDatabaseFoundation> foundation;
    const std::shared_ptr<const ProjectEventLog> events;
    const std::shared_ptr<const SerialService> serials;
    const std::shared_ptr<const HistoryService> history;
    const std::shared_ptr<const ProjectService> projects;
    const std::shared_ptr<const WorkflowVexoService> workflow;
    const std::shared_ptr<const TemplateService> templates;
    const std::shared_ptr<const IntelligenceService> intelligence;
    const std::shared_ptr<const ScannerService> scanner;
    const std::shared_ptr<const SmartAssignService> smart_assign;
    const std::shared_ptr<const RenameService> rename;
    const std::shared_ptr<const TimeMachineService> time_machine;
    const std::shared_ptr<const HealthService> health;
    const std::shared_ptr<const RecoveryService> recovery;
    const std::shared_ptr<const StorageDeviceService> storage_devices;
    const std::shared_ptr<const ReportService> reports;
    const std::shared_ptr<const CloneService> clone;
    const ModuleRegistry modules;

    // The project opened or created last; read from the interface thread
    // while workers may replace it.
    std::optional<Project> current_project() const;

    Project create_project(const std::filesystem::path& root, const QString& name);
    Project create_structured_project(const ProjectCreationRequest& request);
    // Opens a project; a rename, undo or redo a killed process left
    // unfinished is put right first, when no other process is renaming in
    // it. What was put right is in `recovered` when given.
    Project open_project(const std::filesystem::path& root, std::vector<RecoveredExecution>* recovered = nullptr);

private:
    // Steps after the project exists: it becomes current, it gets its
    // production plan (from `preset` when it has none yet), then it is
    // remembered as the most recent project. A plan that cannot be made is
    // logged as a warning: the project is open all the same.
    Project adopt(const Project& project, const QString& preset = QStringLiteral("feature-film"));

    mutable std::mutex current_mutex_;
    std::optional<Project> current_project_;
};

} // namespace tsvo
