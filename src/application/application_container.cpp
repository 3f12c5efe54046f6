/*
 * Builds the application's services, connects them to each other and keeps track of the current
 * project. The constructor creates the services as shared pointers, so those that need the event
 * log, the history or the serials hold the same objects, and then wraps them in the modules of the
 * registry. Creating or opening a project goes through the project module and ends in adopt(),
 * which makes the project current, prepares its plan and has the state service remember it. The
 * mutex guards the current project alone.
 */
#include "application/application_container.hpp"

#include "utilities/logging/logger.hpp"

namespace tsvo {

namespace {

// Called while the container is still being constructed, so it may read only members that are
// already initialised.
ModuleRegistry build_registry(const ApplicationContainer& container)
{
    ModuleRegistry registry;
    registry.project = std::make_shared<const ProjectVexoModule>(container.projects);
    registry.workflow = std::make_shared<const WorkflowVexoModule>(container.workflow);
    registry.scanner = std::make_shared<const ScannerModule>(container.scanner);
    registry.intelligence = std::make_shared<const IntelligenceModule>(container.intelligence);
    registry.smart_assign = std::make_shared<const SmartAssignModule>(container.smart_assign);
    registry.rename = std::make_shared<const RenameVexoModule>(container.rename);
    registry.serial_engine = std::make_shared<const PersistentSerialModule>(container.serials);
    // Undo works on the same RenameService as the rename module above, not on a service of its
    // own.
    registry.undo = std::make_shared<const UndoVexoModule>(container.rename);
    registry.time_machine = std::make_shared<const TimeMachineModule>(container.time_machine);
    registry.recovery = std::make_shared<const RecoveryVexoModule>(container.recovery);
    registry.clone = std::make_shared<const CloneVexoModule>(container.clone);
    registry.health = std::make_shared<const HealthVexoModule>(container.health);
    registry.reports = std::make_shared<const ReportsVexoModule>(container.reports);
    registry.history = std::make_shared<const HistoryVexoModule>(container.history);
    registry.settings = std::make_shared<const SettingsModule>(container.state);
    return registry;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here, so
// the declarations must follow the same dependencies. For example, history receives serials,
// scanner receives history and intelligence, and time_machine receives rename; one declared too
// early would be handed a pointer not yet initialised. The registry has to come last because
// build_registry reads the finished services through *this.
ApplicationContainer::ApplicationContainer(std::optional<std::filesystem::path> application_data_root)
    : state(std::make_shared<ApplicationStateService>(std::move(application_data_root))),
      foundation(std::make_shared<const db::ProjectDatabaseFoundation>()),
      events(std::make_shared<const ProjectEventLog>(foundation->connection_factory())),
      serials(std::make_shared<const SerialService>(foundation->connection_factory())),
      history(std::make_shared<const HistoryService>(foundation->connection_factory(), serials)),
      projects(std::make_shared<const ProjectService>(foundation, events)),
      workflow(std::make_shared<const WorkflowVexoService>(foundation->connection_factory(), events)),
      templates(std::make_shared<const TemplateService>()),
      intelligence(std::make_shared<const IntelligenceService>(foundation->connection_factory(), events)),
      scanner(std::make_shared<const ScannerService>(foundation->connection_factory(), history, events, intelligence)),
      smart_assign(std::make_shared<const SmartAssignService>(foundation->connection_factory(), intelligence, history,
                                                              events)),
      rename(std::make_shared<const RenameService>(foundation->connection_factory(), history, serials, events)),
      time_machine(std::make_shared<const TimeMachineService>(foundation->connection_factory(), history, rename,
                                                              events)),
      health(std::make_shared<const HealthService>(foundation->connection_factory(), events)),
      // Built before the device service, so it makes its own (it keeps no state).
      recovery(std::make_shared<const RecoveryService>(foundation->connection_factory(), history, events)),
      storage_devices(std::make_shared<const StorageDeviceService>()),
      reports(std::make_shared<const ReportService>(foundation->connection_factory(), projects, serials, events)),
      clone(std::make_shared<const CloneService>(foundation->connection_factory(), history, events)),
      modules(build_registry(*this))
{
}

std::optional<Project> ApplicationContainer::current_project() const
{
    // Returns a copy made under the lock, so a later switch of project does not alter what the
    // caller holds. It is empty until a project has been adopted.
    std::lock_guard lock(current_mutex_);
    return current_project_;
}

Project ApplicationContainer::adopt(const Project& project, const QString& preset)
{
    {
        // The lock covers the assignment alone and is released before the plan, the event log and
        // the state are touched, so current_project() does not wait for that work. Other threads
        // may therefore see the project as current before its plan exists.
        std::lock_guard lock(current_mutex_);
        current_project_ = project;
    }
    // A plan that cannot be made does not stop the project from opening: a standard exception
    // becomes a warning in the application log and an event of the project, and the code below
    // still runs. Other kinds of exception pass through to the caller.
    try {
        workflow->bootstrap(project, preset);
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("The production plan could not be made; the project is open without "
                                               "one: %1")
                                    .arg(QString::fromUtf8(error.what()));
        logging::logger("workflow").warning(message);
        events->write_after_commit(project, QStringLiteral("WARNING"), QStringLiteral("Workflow Vexo"), message);
    }
    state->remember_project(project);
    return project;
}

Project ApplicationContainer::create_project(const std::filesystem::path& root, const QString& name)
{
    // No preset is named here, so the default argument of adopt() applies.
    return adopt(modules.project->create(root, name));
}

Project ApplicationContainer::create_structured_project(const ProjectCreationRequest& request)
{
    // The preset id is used if the request has one, otherwise the project type stands in for it. A
    // preset id that is present but empty counts as present and is passed on as it is.
    return adopt(modules.project->create_structured(request), request.preset_id.value_or(request.project_type));
}

Project ApplicationContainer::open_project(const std::filesystem::path& root,
                                           std::vector<RecoveredExecution>* recovered)
{
    const Project project = modules.project->open(root);
    // Recovery runs before adopt(), so a project whose recovery throws does not become current and
    // the previous one stays.
    auto put_right = rename->recover_at_open(project);
    // A null pointer means the caller does not want the report; recovery has run all the same.
    // When a vector is given, its former contents are replaced, even by an empty result.
    if (recovered) {
        *recovered = std::move(put_right);
    }
    return adopt(project);
}

} // namespace tsvo
