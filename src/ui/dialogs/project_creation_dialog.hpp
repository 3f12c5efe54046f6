#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/ordered_map.hpp"
#include "core/records/project_records.hpp"
#include "core/records/workflow_records.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tsvo {
class TemplateService;
}

namespace tsvo::ui {

class DepartmentTree;
class Prompts;

// The modal dialog in which the operator describes a new production: name,
// location, production type, workflow preset, structure template and the
// departments and subdepartments to create. It writes nothing to disk for
// the project itself; on confirmation it keeps a ProjectCreationRequest in
// request() and accepts. It also manages the template repository (save,
// rename, duplicate, delete, import, export); those changes persist
// whether or not a project is created.
//
// Automatic mode: the department tree follows the chosen type, preset or
// template and cannot be edited. Manual mode: the operator ticks the tree.
// Every message box, chooser and name prompt goes through `prompts`.
class ProjectCreationDialog : public QDialog {
public:
    static inline const QString AUTOMATIC = QStringLiteral("Automatic");
    static inline const QString MANUAL = QStringLiteral("Manual");

    // The dialog keeps the repository and the prompts; both must outlive it.
    ProjectCreationDialog(std::shared_ptr<const TemplateService> templates, Prompts& prompts,
                          QWidget* parent = nullptr);
    ~ProjectCreationDialog() override;

    // The confirmed request; nothing until "Create Project" succeeded.
    const std::optional<ProjectCreationRequest>& request() const { return request_; }

    // "Automatic" or "Manual".
    const QString& mode() const { return mode_; }
    // Switches the mode as the mode buttons do.
    void set_mode(const QString& mode);

    // The ticked departments with their ticked subdepartments, in tree order.
    DepartmentMap selection() const;
    // "{d} departments  •  {f} folders  •  {mode}".
    QString summary_text() const;
    // The template selected in the drop-down, if any.
    std::optional<ProjectTemplate> current_template() const;
    // The preset selected in the drop-down, if any.
    std::optional<ProductionPreset> current_preset() const;

    QLineEdit* name_edit() const { return name_edit_; }
    QLineEdit* location_edit() const { return location_edit_; }
    QComboBox* type_combo() const { return type_combo_; }
    QComboBox* preset_combo() const { return preset_combo_; }
    QComboBox* template_combo() const { return template_combo_; }
    DepartmentTree* department_tree() const { return tree_; }
    QLabel* summary_label() const { return summary_label_; }
    QPushButton* automatic_button() const { return automatic_button_; }
    QPushButton* manual_button() const { return manual_button_; }
    QPushButton* browse_button() const { return browse_button_; }
    QPushButton* save_template_button() const { return save_button_; }
    QPushButton* rename_template_button() const { return rename_button_; }
    QPushButton* duplicate_template_button() const { return duplicate_button_; }
    QPushButton* delete_template_button() const { return delete_button_; }
    QPushButton* import_template_button() const { return import_button_; }
    QPushButton* export_template_button() const { return export_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* create_button() const { return create_button_; }

private:
    void build_widgets();
    void connect_widgets();

    void browse_location();
    void handle_type_changed(int index);
    void handle_preset_changed(int index);
    void handle_template_changed(int index);
    void update_summary();

    // Fills the template drop-down from the repository, selects the
    // template with this identifier (or the first) and applies it.
    void reload_templates(const QString& select_id = QString());
    // The operator's answer to a template name prompt; nothing when the
    // prompt was cancelled or answered blank.
    std::optional<QString> ask_template_name(const QString& title, const QString& suggestion);
    void show_template_failure(const QString& message);
    // Runs a repository call and what follows it; any failure is shown in
    // the "Template" warning.
    void run_template_action(const std::function<void()>& action);

    void save_template();
    void rename_template();
    void duplicate_template();
    void delete_template();
    void import_template();
    void export_template();

    void confirm();
    void warn_creation(const QString& text);

    std::shared_ptr<const TemplateService> templates_;
    Prompts& prompts_;
    std::optional<ProjectCreationRequest> request_;
    QString mode_ = AUTOMATIC;
    std::vector<ProductionPreset> presets_;
    std::vector<ProjectTemplate> template_list_;

    QLineEdit* name_edit_ = nullptr;
    QLineEdit* location_edit_ = nullptr;
    QComboBox* type_combo_ = nullptr;
    QComboBox* preset_combo_ = nullptr;
    QComboBox* template_combo_ = nullptr;
    DepartmentTree* tree_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QPushButton* automatic_button_ = nullptr;
    QPushButton* manual_button_ = nullptr;
    QPushButton* browse_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* rename_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* create_button_ = nullptr;
};

} // namespace tsvo::ui
