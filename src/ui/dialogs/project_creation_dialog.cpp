/*
 * Collects the name, location, type, preset, template and departments of a new project and turns
 * them into a creation request; no folder is created here. The constructor builds the widgets,
 * connects them, loads the templates and then enters automatic mode, in that order. Type, preset
 * and template selectors feed the department tree, and the tree's change handler refreshes the
 * summary line. When one selector sets another, the other's signals are blocked so that the
 * handlers do not set each other off. Template commands go through the template service and then
 * reload the list, and confirm checks the input before storing the request.
 */
#include "ui/dialogs/project_creation_dialog.hpp"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/production/presets.hpp"
#include "core/production/production_types.hpp"
#include "services/template_service.hpp"
#include "ui/dialogs/department_tree.hpp"
#include "ui/support/prompts.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo::ui {

namespace fs = std::filesystem;

namespace {

const QString TEMPLATE_FILTER = QStringLiteral("Tessivar Template (*.json)");
const QString TEMPLATE_NAME_LABEL = QStringLiteral("Template name:");
const QString CREATE_TITLE = QStringLiteral("Create Project");

// A type named "Music Video" gives "builtin-music-video". handle_type_changed compares the result
// with template ids, so it has to follow the way those ids are formed.
QString builtin_template_id(const QString& project_type)
{
    return QStringLiteral("builtin-") + project_type.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

fs::path to_path(const QString& text)
{
    return fs::path(text.toStdString());
}

QString from_path(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

QLabel* field_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("FieldLabel"));
    return label;
}

QPushButton* plain_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Enter in a text field confirms the dialog rather than pressing
    // whichever button happens to come first.
    button->setAutoDefault(false);
    return button;
}

QPushButton* mode_button(const QString& text, QWidget* parent)
{
    QPushButton* button = plain_button(text, parent);
    button->setCheckable(true);
    button->setProperty("subtab", true);
    return button;
}

} // namespace

ProjectCreationDialog::ProjectCreationDialog(std::shared_ptr<const TemplateService> templates, Prompts& prompts,
                                             QWidget* parent)
    : QDialog(parent), templates_(std::move(templates)), prompts_(prompts), presets_(all_presets())
{
    // Tests the member because the parameter has already been moved from.
    if (!templates_) {
        throw std::invalid_argument("ProjectCreationDialog needs a template repository");
    }
    setWindowTitle(QStringLiteral("Create Project Vexo \u2014 Volume 07"));
    setModal(true);
    resize(820, 660);
    setMinimumSize(740, 590);

    build_widgets();
    connect_widgets();

    // Set directly because reload_templates applies a template to the tree, which refreshes the
    // summary, and the summary shows the mode.
    mode_ = AUTOMATIC;
    // Loading selects the first template, which sets the project type and the ticks. set_mode then
    // replaces those ticks with the standard departments of that type, so swapping the two calls
    // would open the dialog with the template's departments instead.
    reload_templates();
    set_mode(AUTOMATIC);
}

ProjectCreationDialog::~ProjectCreationDialog() = default;

void ProjectCreationDialog::build_widgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("PROJECT VEXO"), this);
    title->setObjectName(QStringLiteral("ModuleTitle"));
    layout->addWidget(title);

    auto* subtitle = new QLabel(QStringLiteral("Choose Automatic for a complete standard production structure, or "
                                               "Manual for department-level control. No folder is created until "
                                               "Create Project is confirmed."),
                                this);
    subtitle->setObjectName(QStringLiteral("MutedValue"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto* mode_bar = new QFrame(this);
    mode_bar->setObjectName(QStringLiteral("SubTabs"));
    auto* mode_layout = new QHBoxLayout(mode_bar);
    mode_layout->setContentsMargins(0, 0, 0, 0);
    mode_layout->setSpacing(0);
    automatic_button_ = mode_button(QStringLiteral("AUTOMATIC PROJECT"), mode_bar);
    manual_button_ = mode_button(QStringLiteral("MANUAL PROJECT"), mode_bar);
    // The exclusive group lets set_mode check one button and have the other unchecked for it.
    auto* mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    mode_group->addButton(automatic_button_);
    mode_group->addButton(manual_button_);
    mode_layout->addWidget(automatic_button_, 1);
    mode_layout->addWidget(manual_button_, 1);
    layout->addWidget(mode_bar);

    auto* fields = new QGridLayout();
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    fields->setColumnStretch(1, 1);

    name_edit_ = new QLineEdit(this);
    name_edit_->setPlaceholderText(QStringLiteral("Production name"));

    location_edit_ = new QLineEdit(QDir::homePath(), this);
    browse_button_ = plain_button(QStringLiteral("Browse\u2026"), this);
    auto* location_row = new QHBoxLayout();
    location_row->setSpacing(8);
    location_row->addWidget(location_edit_, 1);
    location_row->addWidget(browse_button_);

    type_combo_ = new QComboBox(this);
    type_combo_->addItems(project_types());

    preset_combo_ = new QComboBox(this);
    // Filled in the order of presets_, since current_preset and handle_preset_changed use the
    // combo index as a position in that vector.
    for (const auto& preset : presets_) {
        preset_combo_->addItem(preset.name, preset.preset_id);
    }

    // Left empty here; reload_templates fills it together with template_list_.
    template_combo_ = new QComboBox(this);

    // The label and the field share a row, so the counter moves on only with the field.
    int row = 0;
    fields->addWidget(field_label(QStringLiteral("Project Name"), this), row, 0);
    fields->addWidget(name_edit_, row++, 1);
    fields->addWidget(field_label(QStringLiteral("Location"), this), row, 0);
    fields->addLayout(location_row, row++, 1);
    fields->addWidget(field_label(QStringLiteral("Project Type"), this), row, 0);
    fields->addWidget(type_combo_, row++, 1);
    fields->addWidget(field_label(QStringLiteral("Workflow Preset"), this), row, 0);
    fields->addWidget(preset_combo_, row++, 1);
    fields->addWidget(field_label(QStringLiteral("Structure Template"), this), row, 0);
    fields->addWidget(template_combo_, row++, 1);
    layout->addLayout(fields);

    auto* template_buttons = new QHBoxLayout();
    template_buttons->setSpacing(4);
    save_button_ = plain_button(QStringLiteral("Save"), this);
    rename_button_ = plain_button(QStringLiteral("Rename"), this);
    duplicate_button_ = plain_button(QStringLiteral("Duplicate"), this);
    delete_button_ = plain_button(QStringLiteral("Delete"), this);
    import_button_ = plain_button(QStringLiteral("Import"), this);
    export_button_ = plain_button(QStringLiteral("Export"), this);
    for (QPushButton* button :
         {save_button_, rename_button_, duplicate_button_, delete_button_, import_button_, export_button_}) {
        template_buttons->addWidget(button);
    }
    template_buttons->addStretch(1);
    layout->addLayout(template_buttons);

    auto* section = new QLabel(QStringLiteral("\u25BE  Production Departments & Subdepartments"), this);
    section->setObjectName(QStringLiteral("SectionHeader"));
    layout->addWidget(section);

    tree_ = new DepartmentTree(this);
    layout->addWidget(tree_, 1);

    auto* footer = new QHBoxLayout();
    summary_label_ = new QLabel(this);
    summary_label_->setObjectName(QStringLiteral("MutedValue"));
    cancel_button_ = plain_button(QStringLiteral("Cancel"), this);
    create_button_ = new QPushButton(QStringLiteral("Create Project"), this);
    create_button_->setProperty("primary", true);
    // As the default button it receives Enter from the text fields, which is why it is not made
    // with plain_button.
    create_button_->setDefault(true);
    footer->addWidget(summary_label_, 1);
    footer->addWidget(cancel_button_);
    footer->addWidget(create_button_);
    layout->addLayout(footer);
}

// Runs after build_widgets, because filling a combo box already changes its current index and
// would call handlers while widgets are still missing.
void ProjectCreationDialog::connect_widgets()
{
    connect(automatic_button_, &QPushButton::clicked, this, [this] { set_mode(AUTOMATIC); });
    connect(manual_button_, &QPushButton::clicked, this, [this] { set_mode(MANUAL); });
    connect(browse_button_, &QPushButton::clicked, this, [this] { browse_location(); });
    connect(type_combo_, &QComboBox::currentIndexChanged, this, [this](int index) { handle_type_changed(index); });
    connect(preset_combo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { handle_preset_changed(index); });
    connect(template_combo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { handle_template_changed(index); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save_template(); });
    connect(rename_button_, &QPushButton::clicked, this, [this] { rename_template(); });
    connect(duplicate_button_, &QPushButton::clicked, this, [this] { duplicate_template(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { delete_template(); });
    connect(import_button_, &QPushButton::clicked, this, [this] { import_template(); });
    connect(export_button_, &QPushButton::clicked, this, [this] { export_template(); });
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_button_, &QPushButton::clicked, this, [this] { confirm(); });
    // DepartmentTree::apply also calls this handler, so code that applies departments gets a fresh
    // summary without asking for one.
    tree_->set_change_handler([this] { update_summary(); });
}

void ProjectCreationDialog::set_mode(const QString& mode)
{
    // Rejected before anything changes, so an unknown mode leaves the dialog in the previous one.
    if (mode != AUTOMATIC && mode != MANUAL) {
        throw std::invalid_argument("Unknown project creation mode: " + mode.toStdString());
    }
    mode_ = mode;
    const bool manual = mode_ == MANUAL;
    (manual ? manual_button_ : automatic_button_)->setChecked(true);
    tree_->setEnabled(manual);
    // Entering automatic mode throws away ticks made by hand and restores the standard set of the
    // current type. Entering manual mode keeps the present ticks as the starting point.
    if (!manual) {
        tree_->apply(department_map(type_combo_->currentText()));
    }
    // Needed for manual mode, where no apply has run but the mode shown in the summary has
    // changed.
    update_summary();
}

DepartmentMap ProjectCreationDialog::selection() const
{
    return tree_->selection();
}

QString ProjectCreationDialog::summary_text() const
{
    return summary_label_->text();
}

// Relies on template_list_ and the combo box having the same order. It returns a copy, which stays
// valid when a reload replaces the list, and nothing when no template is selected.
std::optional<ProjectTemplate> ProjectCreationDialog::current_template() const
{
    const int index = template_combo_->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= template_list_.size()) {
        return std::nullopt;
    }
    return template_list_[static_cast<std::size_t>(index)];
}

std::optional<ProductionPreset> ProjectCreationDialog::current_preset() const
{
    const int index = preset_combo_->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= presets_.size()) {
        return std::nullopt;
    }
    return presets_[static_cast<std::size_t>(index)];
}

void ProjectCreationDialog::browse_location()
{
    const QString start = from_path(expand_user(to_path(location_edit_->text())));
    const QString chosen = prompts_.existing_directory(
        this, FileRequest{.caption = QStringLiteral("Choose Project Location"), .directory = start});
    // Cancelling gives an empty string and leaves the typed location alone.
    if (!chosen.isEmpty()) {
        location_edit_->setText(chosen);
    }
}

// Selects the built-in template that belongs to the type, if the list has one. The departments
// then depend on the mode: automatic ends with the standard set of the type, while manual keeps
// what the template applied, or the old ticks when no template matched.
void ProjectCreationDialog::handle_type_changed(int index)
{
    if (index < 0) {
        return;
    }
    const QString project_type = type_combo_->itemText(index);
    const QString wanted = builtin_template_id(project_type);
    for (std::size_t position = 0; position < template_list_.size(); ++position) {
        if (template_list_[position].template_id == wanted) {
            const int template_index = static_cast<int>(position);
            {
                // The handler is called by hand below, so the signal is blocked to keep it from
                // running twice. The direct call also covers a template that was already selected,
                // for which the combo box sends no signal.
                const QSignalBlocker blocker(template_combo_);
                template_combo_->setCurrentIndex(template_index);
            }
            handle_template_changed(template_index);
            break;
        }
    }
    // Comes after the template on purpose of order: in automatic mode the type's own departments
    // have the last word.
    if (mode_ == AUTOMATIC) {
        tree_->apply(department_map(project_type));
    }
}

void ProjectCreationDialog::handle_preset_changed(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= presets_.size()) {
        return;
    }
    const ProductionPreset& preset = presets_[static_cast<std::size_t>(index)];
    {
        // Without the blocker the type handler would run, select that type's template and put its
        // departments in the tree. A name that is not among the types leaves the type as it was.
        const QSignalBlocker blocker(type_combo_);
        type_combo_->setCurrentText(preset.name);
    }
    // In manual mode a new preset leaves the operator's ticks alone.
    if (mode_ == AUTOMATIC) {
        tree_->apply(preset.departments);
    }
    const QString tool_tip = QStringLiteral("%1 workflow nodes \u2022 storage, backup, QC and delivery plans included");
    summary_label_->setToolTip(tool_tip.arg(preset.node_types.size()));
}

// Applies the template's departments in both modes, unlike the type and preset handlers, which
// hold back in manual mode. An index of -1, as after loading an empty list, leaves type and tree
// unchanged.
void ProjectCreationDialog::handle_template_changed(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= template_list_.size()) {
        return;
    }
    const ProjectTemplate& chosen = template_list_[static_cast<std::size_t>(index)];
    {
        // Keeps the type handler from running, which would look up a built-in template and could
        // replace the one just chosen.
        const QSignalBlocker blocker(type_combo_);
        type_combo_->setCurrentText(chosen.project_type);
    }
    tree_->apply(chosen.departments);
}

void ProjectCreationDialog::update_summary()
{
    const DepartmentMap selected = tree_->selection();
    qsizetype folders = 0;
    for (const auto& [department, subdepartments] : selected) {
        // Each department counts as one folder plus one for each ticked subdepartment. Two
        // departments with three and no subdepartments give (1 + 3) + (1 + 0) = 5 folders.
        folders += 1 + subdepartments.size();
    }
    summary_label_->setText(QStringLiteral("%1 departments  \u2022  %2 folders  \u2022  %3")
                                .arg(selected.size())
                                .arg(folders)
                                .arg(mode_));
}

// Selects the template with the given id, or the first one when the id is empty or not found. An
// empty list gives -1, meaning no selection.
void ProjectCreationDialog::reload_templates(const QString& select_id)
{
    std::vector<ProjectTemplate> loaded = templates_->list();
    int selected = loaded.empty() ? -1 : 0;
    for (std::size_t position = 0; position < loaded.size(); ++position) {
        if (!select_id.isEmpty() && loaded[position].template_id == select_id) {
            selected = static_cast<int>(position);
            break;
        }
    }
    // The list is replaced before the combo box is refilled from it, and no handler can run
    // between the two, so an index is not looked up in the wrong list.
    template_list_ = std::move(loaded);
    {
        // Clearing and filling change the current index along the way; unblocked, each step would
        // apply a template to the tree. The one call below does it for the final selection.
        const QSignalBlocker blocker(template_combo_);
        template_combo_->clear();
        for (const auto& template_record : template_list_) {
            template_combo_->addItem(template_record.name, template_record.template_id);
        }
        template_combo_->setCurrentIndex(selected);
    }
    handle_template_changed(selected);
}

// Returns nothing for a cancelled prompt or a name of blanks only, so callers treat both as giving
// up. Any other answer is passed on as typed, with its outer spaces.
std::optional<QString> ProjectCreationDialog::ask_template_name(const QString& title, const QString& suggestion)
{
    const std::optional<QString> answer =
        prompts_.text_input(this, InputRequest{.title = title, .label = TEMPLATE_NAME_LABEL, .text = suggestion});
    if (!answer || answer->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return answer;
}

void ProjectCreationDialog::show_template_failure(const QString& message)
{
    prompts_.message(this, MessageRequest{.kind = MessageKind::warning,
                                          .title = QStringLiteral("Template"),
                                          .text = message});
}

// Turns a failed template command into a warning. The commands start from button clicks, and Qt
// does not support exceptions that leave a slot.
void ProjectCreationDialog::run_template_action(const std::function<void()>& action)
{
    // The reload inside `action` replaces the list only once the repository
    // listed the templates, so after a failure the list stays as it was.
    try {
        action();
    } catch (const std::exception& failure) {
        show_template_failure(QString::fromUtf8(failure.what()));
    }
}

// Saves the type and the ticks as they stand in the dialog, not the selected template. The prompt
// comes before the action, so giving up does not reach the template service.
void ProjectCreationDialog::save_template()
{
    const std::optional<QString> name = ask_template_name(QStringLiteral("Save Project Template"),
                                                          name_edit_->text() + QStringLiteral(" Template"));
    if (!name) {
        return;
    }
    run_template_action([&] {
        const ProjectTemplate saved = templates_->save(*name, type_combo_->currentText(), tree_->selection());
        // Selecting by the returned id makes the new template current, which also applies it to
        // the tree.
        reload_templates(saved.template_id);
    });
}

// Works on the stored template, so ticks changed since it was selected are not saved with the new
// name. The reload then applies the template again and replaces those ticks.
void ProjectCreationDialog::rename_template()
{
    const std::optional<ProjectTemplate> current = current_template();
    if (!current) {
        return;
    }
    const std::optional<QString> name = ask_template_name(QStringLiteral("Rename Project Template"), current->name);
    if (!name) {
        return;
    }
    run_template_action([&] {
        const ProjectTemplate renamed = templates_->rename(*current, *name);
        reload_templates(renamed.template_id);
    });
}

// Copies the stored template and not the current ticks; save_template is the command that captures
// those. The copy becomes the selected template.
void ProjectCreationDialog::duplicate_template()
{
    const std::optional<ProjectTemplate> current = current_template();
    if (!current) {
        return;
    }
    const std::optional<QString> name =
        ask_template_name(QStringLiteral("Duplicate Project Template"), current->name + QStringLiteral(" Copy"));
    if (!name) {
        return;
    }
    run_template_action([&] {
        const ProjectTemplate copy = templates_->duplicate(*current, *name);
        reload_templates(copy.template_id);
    });
}

void ProjectCreationDialog::delete_template()
{
    const std::optional<ProjectTemplate> current = current_template();
    if (!current) {
        return;
    }
    // No is the default button, so pressing Enter does not delete. Closing the question in any way
    // other than Yes also keeps the template.
    const QMessageBox::StandardButton answer = prompts_.message(
        this, MessageRequest{.kind = MessageKind::question,
                             .title = QStringLiteral("Delete Template"),
                             .text = QStringLiteral("Delete the custom template \u201C%1\u201D?").arg(current->name),
                             .buttons = QMessageBox::Yes | QMessageBox::No,
                             .default_button = QMessageBox::No});
    if (answer != QMessageBox::Yes) {
        return;
    }
    run_template_action([&] {
        templates_->delete_template(*current);
        // With no id to look for, the first remaining template is selected and applied to the
        // tree.
        reload_templates();
    });
}

void ProjectCreationDialog::import_template()
{
    const QString source = prompts_.open_file(this, FileRequest{.caption = QStringLiteral("Import Project Template"),
                                                                .directory = QDir::homePath(),
                                                                .filter = TEMPLATE_FILTER});
    if (source.isEmpty()) {
        return;
    }
    // Reading the file and reloading the list form one action, so a failure in either ends in the
    // same warning.
    run_template_action([&] {
        const ProjectTemplate imported = templates_->import_file(to_path(source));
        reload_templates(imported.template_id);
    });
}

void ProjectCreationDialog::export_template()
{
    const std::optional<ProjectTemplate> current = current_template();
    if (!current) {
        return;
    }
    // A template named "Drama" is proposed as "Drama.tsvo-template.json" in the home directory.
    const QString proposal = QDir(QDir::homePath()).filePath(current->name + QStringLiteral(".tsvo-template.json"));
    const QString target = prompts_.save_file(
        this, FileRequest{.caption = QStringLiteral("Export Project Template"), .directory = proposal,
                          .filter = TEMPLATE_FILTER});
    if (target.isEmpty()) {
        return;
    }
    // Exporting does not change the list, so there is no reload and the ticks stay as they are.
    run_template_action([&] { templates_->export_template(*current, to_path(target)); });
}

// Checks name, location and departments in that order and reports only the first problem. A failed
// check returns with the dialog open and request_ untouched, so the operator can correct the input
// and try again.
void ProjectCreationDialog::confirm()
{
    const QString name = name_edit_->text().trimmed();
    const fs::path location = expand_user(to_path(location_edit_->text()));
    const DepartmentMap selected = tree_->selection();

    if (name.isEmpty()) {
        warn_creation(QStringLiteral("Enter a project name."));
        return;
    }
    // The overload with an error code does not throw. A path that cannot be examined counts as no
    // directory and gets the same warning as a missing one.
    std::error_code ignored;
    if (location.empty() || !fs::is_directory(location, ignored)) {
        warn_creation(QStringLiteral("Choose an existing project location."));
        return;
    }
    if (selected.empty()) {
        warn_creation(QStringLiteral("Select at least one department."));
        return;
    }

    // Template and preset are optional parts of the request and stay empty when nothing is
    // selected. The departments come from the ticks, which in manual mode may differ from those of
    // the named template.
    const std::optional<ProjectTemplate> chosen_template = current_template();
    const std::optional<ProductionPreset> chosen_preset = current_preset();
    request_ = ProjectCreationRequest{
        .name = name,
        .location = location,
        .project_type = type_combo_->currentText(),
        .mode = mode_,
        .departments = selected,
        .template_name = chosen_template ? std::optional<QString>(chosen_template->name) : std::nullopt,
        .preset_id = chosen_preset ? std::optional<QString>(chosen_preset->preset_id) : std::nullopt,
    };
    // Called last, so the request is complete by the time the dialog reports acceptance.
    accept();
}

void ProjectCreationDialog::warn_creation(const QString& text)
{
    prompts_.message(this, MessageRequest{.kind = MessageKind::warning, .title = CREATE_TITLE, .text = text});
}

} // namespace tsvo::ui
