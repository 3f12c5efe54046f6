#pragma once

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/errors.hpp"
#include "core/records/project_records.hpp"
#include "core/records/workflow_records.hpp"
#include "database/connection_factory.hpp"
#include "services/project_event_log.hpp"

namespace tsvo {

// A stage id that names no stage of the plan.
class WorkflowNodeNotFound : public FileVexoError {
public:
    using FileVexoError::FileVexoError;
};

// One saved plan template as listed: id, name, preset id.
struct WorkflowTemplateEntry {
    QString template_id{};
    QString name{};
    QString preset_id{};

    bool operator==(const WorkflowTemplateEntry&) const = default;
};

// What the workflow module expects of its engine: every operation.
class WorkflowEngine {
public:
    virtual ~WorkflowEngine() = default;

    virtual std::vector<ProductionPreset> presets() const = 0;
    virtual QStringList node_types() const = 0;
    virtual WorkflowProfile bootstrap(const Project& project,
                                      const QString& preset = QStringLiteral("feature-film")) const = 0;
    virtual WorkflowProfile apply_preset(const Project& project, const QString& preset) const = 0;
    virtual std::optional<WorkflowProfile> load(const Project& project) const = 0;
    virtual WorkflowNode add_node(const Project& project, const QString& node_type,
                                  const std::optional<QString>& name = std::nullopt,
                                  const std::optional<std::pair<double, double>>& position = std::nullopt,
                                  const QString& branch_name = QStringLiteral("Main")) const = 0;
    virtual WorkflowNode update_node(const Project& project, const WorkflowNode& node) const = 0;
    virtual void move_node(const Project& project, const QString& node_id, double x, double y) const = 0;
    virtual WorkflowNode duplicate_node(const Project& project, const QString& node_id) const = 0;
    virtual void delete_node(const Project& project, const QString& node_id) const = 0;
    virtual WorkflowEdge connect(const Project& project, const QString& source_node_id, const QString& target_node_id,
                                 const QString& edge_type = QStringLiteral("Sequence")) const = 0;
    virtual void disconnect(const Project& project, const QString& source_node_id,
                            const QString& target_node_id) const = 0;
    virtual WorkflowValidation validate(const Project& project) const = 0;
    virtual QString save_template(const Project& project, const QString& name) const = 0;
    virtual std::vector<WorkflowTemplateEntry> templates(const Project& project) const = 0;
    virtual WorkflowExplorerSelection explorer_selection(const Project& project, const QString& node_id) const = 0;
    virtual ProductionDashboard dashboard(const Project& project) const = 0;
};

// Owns every project's production plan in project.db: a graph of stages
// generated from a production preset, edited stage by stage and edge by
// edge, checked against the production rules, saved as templates and
// condensed into the dashboard figures. Every write takes the database's
// write lock before it reads what it depends on, so edits from several
// processes never land in a plan that has been replaced or collide in
// their numbering; the plan is always read in one transaction. Holds no
// state between calls.
class WorkflowVexoService : public WorkflowEngine {
public:
    // events may be null: no events are written then.
    WorkflowVexoService(db::ConnectionFactory connect, std::shared_ptr<const ProjectEventLog> events);

    std::vector<ProductionPreset> presets() const override;
    QStringList node_types() const override;
    WorkflowProfile bootstrap(const Project& project, const QString& preset = QStringLiteral("feature-film")) const override;
    WorkflowProfile apply_preset(const Project& project, const QString& preset) const override;
    std::optional<WorkflowProfile> load(const Project& project) const override;
    WorkflowNode add_node(const Project& project, const QString& node_type,
                          const std::optional<QString>& name = std::nullopt,
                          const std::optional<std::pair<double, double>>& position = std::nullopt,
                          const QString& branch_name = QStringLiteral("Main")) const override;
    WorkflowNode update_node(const Project& project, const WorkflowNode& node) const override;
    void move_node(const Project& project, const QString& node_id, double x, double y) const override;
    WorkflowNode duplicate_node(const Project& project, const QString& node_id) const override;
    void delete_node(const Project& project, const QString& node_id) const override;
    WorkflowEdge connect(const Project& project, const QString& source_node_id, const QString& target_node_id,
                         const QString& edge_type = QStringLiteral("Sequence")) const override;
    void disconnect(const Project& project, const QString& source_node_id,
                    const QString& target_node_id) const override;
    WorkflowValidation validate(const Project& project) const override;
    QString save_template(const Project& project, const QString& name) const override;
    std::vector<WorkflowTemplateEntry> templates(const Project& project) const override;
    WorkflowExplorerSelection explorer_selection(const Project& project, const QString& node_id) const override;
    ProductionDashboard dashboard(const Project& project) const override;

private:
    void write_event(const Project& project, const QString& message, const JsonObject& context) const;
    // The plan generated from the preset, written in the caller's
    // transaction (which holds the write lock); returns it as stored.
    WorkflowProfile generate_in(db::Connection& c, const QString& preset) const;
    void report_generated(const Project& project, const WorkflowProfile& profile) const;

    db::ConnectionFactory connect_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
