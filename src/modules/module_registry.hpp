#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/clone_vexo_module.hpp"
#include "modules/health_vexo_module.hpp"
#include "modules/history_vexo_module.hpp"
#include "modules/intelligence_module.hpp"
#include "modules/persistent_serial_module.hpp"
#include "modules/project_vexo_module.hpp"
#include "modules/recovery_vexo_module.hpp"
#include "modules/reports_vexo_module.hpp"
#include "modules/rename_vexo_module.hpp"
#include "modules/scanner_module.hpp"
#include "modules/settings_module.hpp"
#include "modules/smart_assign_module.hpp"
#include "modules/time_machine_module.hpp"
#include "modules/undo_vexo_module.hpp"
#include "modules/workflow_vexo_module.hpp"

namespace tsvo {

// The feature modules of the workspace, one field per module, fixed once
// built. Modules whose engines have not been built into this program yet
// are absent: their fields are not declared and resolve() gives nothing.
struct ModuleRegistry {
    std::shared_ptr<const ProjectVexoModule> project;
    std::shared_ptr<const WorkflowVexoModule> workflow;
    std::shared_ptr<const ScannerModule> scanner;
    std::shared_ptr<const IntelligenceModule> intelligence;
    std::shared_ptr<const SmartAssignModule> smart_assign;
    std::shared_ptr<const RenameVexoModule> rename;
    std::shared_ptr<const PersistentSerialModule> serial_engine;
    std::shared_ptr<const UndoVexoModule> undo;
    std::shared_ptr<const TimeMachineModule> time_machine;
    std::shared_ptr<const RecoveryVexoModule> recovery;
    std::shared_ptr<const CloneVexoModule> clone;
    std::shared_ptr<const HealthVexoModule> health;
    std::shared_ptr<const ReportsVexoModule> reports;
    std::shared_ptr<const HistoryVexoModule> history;
    std::shared_ptr<const SettingsModule> settings;

    // The module that stands for a field name ("scanner", "serial_engine",
    // ...). A name that is not a registry field is a programming error.
    std::shared_ptr<const Module> resolve(std::string_view name) const;

    // The built-in modules in field order.
    std::vector<std::shared_ptr<const Module>> all() const;

    // Every field name in order, with its module or nothing when absent.
    std::vector<std::pair<std::string_view, std::shared_ptr<const Module>>> fields() const;
};

} // namespace tsvo
