#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/workflow_service.hpp"

namespace tsvo {

// Every project's production plan as the workspace sees it. Every
// operation of the workflow engine is reachable through it:
// module->add_node(...).
class WorkflowVexoModule : public ModuleBase {
public:
    explicit WorkflowVexoModule(std::shared_ptr<const WorkflowEngine> service,
                                QString module_id = QStringLiteral("workflow-vexo"),
                                QString display_name = QStringLiteral("Workflow Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const WorkflowEngine>& service() const { return service_; }
    const WorkflowEngine* operator->() const { return service_.get(); }

private:
    std::shared_ptr<const WorkflowEngine> service_;
};

} // namespace tsvo
