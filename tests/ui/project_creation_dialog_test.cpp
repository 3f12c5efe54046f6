/*
 * Drives the project creation dialog through its own widgets and compares the resulting selection,
 * summary, template and request. A fixture supplies a template service on a temporary folder and
 * scripted prompts, which hand out queued answers in order and record what was asked. A typical
 * test queues answers, clicks a button, then reads the recorded prompts and the dialog's state.
 * Mode, type, preset, template and tree ticks influence one another, so much of the checking
 * concerns which of them wins after a change. Handlers run synchronously on click(), so the dialog
 * is shown only for the screenshot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include "core/production/production_types.hpp"
#include "services/template_service.hpp"
#include "support/temp_dir.hpp"
#include "ui/dialogs/department_tree.hpp"
#include "ui/dialogs/project_creation_dialog.hpp"
#include "ui/support/prompts.hpp"
#include "ui/theme/application_stylesheet.hpp"

namespace tsvo::ui {
namespace {

namespace fs = std::filesystem;

// The folder figure counts each included department as well as its ticked subdepartments. The full
// Movie set has 14 departments and 82 folders, so 68 of them are subdepartments.
const QString BULLET_SUMMARY = QStringLiteral("%1 departments  \u2022  %2 folders  \u2022  %3");

QString summary(int departments, int folders, const char* mode)
{
    return BULLET_SUMMARY.arg(departments).arg(folders).arg(QString::fromLatin1(mode));
}

QString qpath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Points $HOME at a folder for the lifetime of the object.
class ScopedHome {
public:
    explicit ScopedHome(const fs::path& home)
    {
        // The old value is copied into a string before setenv runs, because setenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv("HOME")) {
            previous_ = old;
        }
        ::setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome()
    {
        // A HOME that was unset is unset again rather than left as an empty string, which programs
        // may treat differently.
        if (previous_) {
            ::setenv("HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // A copy would restore HOME a second time, possibly after a later change.
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    // Empty means HOME was not set when the object was created.
    std::optional<std::string> previous_;
};

// GoogleTest builds a new fixture for each test, so the template folder, queued answers and
// recorded messages start fresh. Dialogs are locals of the test body and therefore die before the
// service and prompts they were given.
class ProjectCreationDialogTest : public ::testing::Test {
protected:
    // Templates a test wants to find in the list from the start are saved before this call.
    std::unique_ptr<ProjectCreationDialog> make_dialog()
    {
        return std::make_unique<ProjectCreationDialog>(templates, prompts);
    }

    // An empty subdepartment addresses the department row itself. setCheckState emits the tree's
    // change signal just as a user's click would, so the dialog's tick rules run; setting the
    // state an item already has emits nothing. A failed ASSERT here leaves only this helper, not
    // the calling test.
    static void tick(DepartmentTree* tree, const QString& department, const QString& subdepartment, bool on)
    {
        QTreeWidgetItem* item = subdepartment.isEmpty() ? tree->department_item(department)
                                                        : tree->subdepartment_item(department, subdepartment);
        ASSERT_NE(item, nullptr);
        item->setCheckState(DepartmentTree::NAME_COLUMN, on ? Qt::Checked : Qt::Unchecked);
    }

    // The department must be a row of the tree, since the item is used without a null check.
    static QString status(DepartmentTree* tree, const QString& department)
    {
        return tree->department_item(department)->text(DepartmentTree::STATUS_COLUMN);
    }

    // Gives -1 when the name is not listed.
    static int template_index(const ProjectCreationDialog& dialog, const QString& name)
    {
        return dialog.template_combo()->findText(name);
    }

    // Must stay the first member: the initialiser of templates uses its path, and members are
    // destroyed in reverse order, so the folder object outlives the service.
    testing::TempDir temp;
    std::shared_ptr<TemplateService> templates = std::make_shared<TemplateService>(temp / "templates");
    ScriptedPrompts prompts;
};

TEST_F(ProjectCreationDialogTest, StartsInAutomaticMovieWithEveryDepartmentAndFixedTexts)
{
    auto dialog = make_dialog();

    EXPECT_EQ(dialog->mode(), "Automatic");
    EXPECT_TRUE(dialog->automatic_button()->isChecked());
    EXPECT_FALSE(dialog->manual_button()->isChecked());
    // Automatic mode locks the tree; the ticks stay readable through selection().
    EXPECT_FALSE(dialog->department_tree()->isEnabled());
    EXPECT_EQ(dialog->type_combo()->currentText(), "Movie");
    EXPECT_EQ(dialog->type_combo()->count(), project_types().size());
    EXPECT_EQ(dialog->preset_combo()->currentText(), "Feature Film");
    EXPECT_EQ(dialog->preset_combo()->count(), 16);
    ASSERT_TRUE(dialog->current_template().has_value());
    EXPECT_EQ(dialog->current_template()->template_id, "builtin-movie");
    EXPECT_EQ(dialog->summary_text(), summary(14, 82, "Automatic"));
    EXPECT_EQ(dialog->selection(), department_map(QStringLiteral("Movie")));
    EXPECT_EQ(dialog->location_edit()->text(), QDir::homePath());
    // The request stays empty until a confirmation passes its checks.
    EXPECT_FALSE(dialog->request().has_value());

    // Texts, names and properties the workspace style sheet keys on.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Project Vexo \u2014 Volume 07"));
    EXPECT_EQ(dialog->minimumSize(), QSize(740, 590));
    EXPECT_EQ(dialog->size(), QSize(820, 660));
    EXPECT_EQ(dialog->browse_button()->text(), QStringLiteral("Browse\u2026"));
    EXPECT_TRUE(dialog->automatic_button()->property("subtab").toBool());
    EXPECT_TRUE(dialog->manual_button()->property("subtab").toBool());
    EXPECT_TRUE(dialog->create_button()->property("primary").toBool());
    EXPECT_EQ(dialog->summary_label()->objectName(), "MutedValue");
    const auto* section = dialog->findChild<QLabel*>(QStringLiteral("SectionHeader"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->text(), QStringLiteral("\u25BE  Production Departments & Subdepartments"));

    DepartmentTree* tree = dialog->department_tree();
    EXPECT_EQ(tree->headerItem()->text(0), "Folder Structure");
    EXPECT_EQ(tree->headerItem()->text(1), "Status");
    EXPECT_EQ(tree->columnWidth(0), 640);
    ASSERT_EQ(tree->topLevelItemCount(), 14);
    const QTreeWidgetItem* camera = tree->topLevelItem(0);
    // The label joins the department name and its numbered folder; the numbers follow row order,
    // from 01 in row 0 to 14 in row 13.
    EXPECT_EQ(camera->text(0), "Camera    01_CAMERA");
    EXPECT_EQ(camera->text(1), "INCLUDED");
    EXPECT_FALSE(camera->isExpanded());
    ASSERT_EQ(camera->childCount(), 4);
    EXPECT_EQ(camera->child(0)->text(0), "Originals");
    // The status column is filled for departments and left blank for subdepartments.
    EXPECT_EQ(camera->child(0)->text(1), "");
    EXPECT_EQ(tree->topLevelItem(13)->text(0), "Documents    14_DOCUMENTS");

    // Browse starts at the field's folder; cancelling keeps the field.
    prompts.file_answers = {qpath(temp.path()), QString()};
    // Two answers are queued for the two clicks below: a folder, then an empty string, which is
    // how a cancelled file dialog reports itself.
    dialog->location_edit()->setText(qpath(temp / "templates"));
    dialog->browse_button()->click();
    dialog->browse_button()->click();
    ASSERT_EQ(prompts.file_requests.size(), 2U);
    EXPECT_EQ(prompts.file_requests[0].caption, "Choose Project Location");
    EXPECT_EQ(prompts.file_requests[0].directory, qpath(temp / "templates"));
    EXPECT_EQ(dialog->location_edit()->text(), qpath(temp.path()));

    // The untouched dialog asks for a Movie with the Feature Film preset.
    dialog->name_edit()->setText(QStringLiteral("  Night Train  "));
    // The dialog is not running in exec(), but accepting it still sets result(), so the outcome
    // can be read straight after the click.
    dialog->create_button()->click();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The name has lost its surrounding spaces. Comparing the whole structure means a change to a
    // default type, preset or template shows up here too.
    const ProjectCreationRequest expected{
        .name = QStringLiteral("Night Train"),
        .location = temp.path(),
        .project_type = QStringLiteral("Movie"),
        .mode = QStringLiteral("Automatic"),
        .departments = department_map(QStringLiteral("Movie")),
        .template_name = QStringLiteral("Movie \u2014 Standard"),
        .preset_id = QStringLiteral("feature-film"),
    };
    ASSERT_TRUE(dialog->request().has_value());
    EXPECT_EQ(*dialog->request(), expected);
}

TEST_F(ProjectCreationDialogTest, TypeChangeInAutomaticFollowsTheTypeAndItsBuiltInTemplate)
{
    auto dialog = make_dialog();
    dialog->type_combo()->setCurrentText(QStringLiteral("Podcast"));

    // The keys come in production order, not alphabetically. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(dialog->selection().keys(), (QStringList{"Audio", "Music", "Delivery", "Archive", "Documents"}));
    EXPECT_EQ(dialog->selection(), department_map(QStringLiteral("Podcast")));
    EXPECT_EQ(dialog->summary_text(), summary(5, 31, "Automatic"));
    EXPECT_EQ(dialog->current_template()->template_id, "builtin-podcast");
    // Departments outside the type keep their row and are marked EXCLUDED; the tree is not rebuilt
    // with fewer rows.
    EXPECT_EQ(status(dialog->department_tree(), "Camera"), "EXCLUDED");
    EXPECT_EQ(status(dialog->department_tree(), "Music"), "INCLUDED");
    EXPECT_FALSE(dialog->department_tree()->isEnabled());

    // A type of several words maps to a dashed built-in identifier.
    dialog->type_combo()->setCurrentText(QStringLiteral("Custom Workflow"));
    EXPECT_EQ(dialog->current_template()->template_id, "builtin-custom-workflow");
    EXPECT_EQ(dialog->summary_text(), summary(14, 82, "Automatic"));
}

TEST_F(ProjectCreationDialogTest, PresetSetsTypeWithoutTypeHandlingAndAppliesItsOwnDepartments)
{
    auto dialog = make_dialog();
    dialog->preset_combo()->setCurrentText(QStringLiteral("VFX Only"));

    EXPECT_EQ(dialog->type_combo()->currentText(), "VFX Only");
    // The type handler did not run: the template is still the Movie one.
    EXPECT_EQ(dialog->current_template()->template_id, "builtin-movie");
    // The ticks come from the preset although the selected template is still the Movie one, so the
    // template cannot be used to infer the selection.
    EXPECT_EQ(dialog->selection().keys(), (QStringList{"VFX", "Graphics", "Delivery", "Archive", "Documents"}));
    EXPECT_EQ(dialog->summary_text(), summary(5, 32, "Automatic"));
    EXPECT_EQ(dialog->summary_label()->toolTip(),
              QStringLiteral("8 workflow nodes \u2022 storage, backup, QC and delivery plans included"));

    dialog->name_edit()->setText(QStringLiteral("Shots"));
    dialog->location_edit()->setText(qpath(temp.path()));
    dialog->create_button()->click();
    ASSERT_TRUE(dialog->request().has_value());
    // The request carries the preset's identifier, not the text shown in the combo box.
    EXPECT_EQ(dialog->request()->preset_id, "vfx-only");
    EXPECT_EQ(dialog->request()->project_type, "VFX Only");

    // The Podcast preset narrows the YouTube set: four departments, no Music,
    // unlike the Podcast type.
    auto second = make_dialog();
    second->preset_combo()->setCurrentText(QStringLiteral("Podcast"));
    EXPECT_EQ(second->type_combo()->currentText(), "Podcast");
    EXPECT_EQ(second->selection().keys(), (QStringList{"Audio", "Delivery", "Archive", "Documents"}));

    // In Manual mode a preset leaves the ticks alone.
    second->manual_button()->click();
    second->preset_combo()->setCurrentText(QStringLiteral("Color Only"));
    EXPECT_EQ(second->type_combo()->currentText(), "Color Only");
    // The type now says Color Only while the ticks are still those of the Podcast preset. In
    // Manual mode, type and selection may disagree.
    EXPECT_EQ(second->selection().keys(), (QStringList{"Audio", "Delivery", "Archive", "Documents"}));
}

TEST_F(ProjectCreationDialogTest, ManualTreeChangesFollowTheTickRules)
{
    auto dialog = make_dialog();
    DepartmentTree* tree = dialog->department_tree();
    dialog->manual_button()->click();
    ASSERT_EQ(dialog->mode(), "Manual");
    EXPECT_TRUE(tree->isEnabled());
    // Switching to Manual changes nothing but the mode, so the operator starts from the automatic
    // ticks.
    EXPECT_EQ(dialog->summary_text(), summary(14, 82, "Manual"));

    // Unticking every subdepartment keeps the department, with none under it.
    for (const char* sub : {"Originals", "Cards", "Reports", "Stills"}) {
        tick(tree, "Camera", sub, false);
    }
    EXPECT_EQ(status(tree, "Camera"), "INCLUDED");
    ASSERT_TRUE(dialog->selection().contains("Camera"));
    // An empty list and a missing key mean different things: here the department folder is wanted
    // with nothing under it, while an excluded department has no key at all.
    EXPECT_TRUE(dialog->selection().at("Camera").isEmpty());
    // 82 - 4 = 78: the four subdepartments are gone, but Camera's own folder still counts.
    EXPECT_EQ(dialog->summary_text(), summary(14, 78, "Manual"));

    // A department passes its tick down.
    tick(tree, "Audio", {}, false);
    EXPECT_EQ(status(tree, "Audio"), "EXCLUDED");
    EXPECT_FALSE(dialog->selection().contains("Audio"));
    EXPECT_EQ(tree->subdepartment_item("Audio", "Mix")->checkState(0), Qt::Unchecked);
    // Audio takes seven folders with it, its own and six subdepartments: 78 - 7 = 71.
    EXPECT_EQ(dialog->summary_text(), summary(13, 71, "Manual"));

    // Ticking one subdepartment of an excluded department includes it, and
    // only that subdepartment.
    tick(tree, "Audio", "Boom", true);
    EXPECT_EQ(status(tree, "Audio"), "INCLUDED");
    EXPECT_EQ(dialog->selection().at("Audio"), QStringList{"Boom"});
    // 71 + 2 = 73, for Audio and Boom. Had the automatic tick on Audio been passed down again, the
    // figure would be 78.
    EXPECT_EQ(dialog->summary_text(), summary(14, 73, "Manual"));

    // Audio is already included because of Boom, so it is cleared first; that makes the next tick
    // a real change, which reaches all six subdepartments.
    tick(tree, "Audio", {}, false);
    tick(tree, "Audio", {}, true);
    EXPECT_EQ(dialog->selection().at("Audio").size(), 6);

    dialog->name_edit()->setText(QStringLiteral("Dailies"));
    dialog->location_edit()->setText(qpath(temp.path()));
    dialog->create_button()->click();
    ASSERT_TRUE(dialog->request().has_value());
    EXPECT_EQ(dialog->request()->mode, "Manual");
    // In an alphabetical map Archive or Audio would come before Camera, so this shows that the
    // request keeps production order as well.
    EXPECT_EQ(dialog->request()->departments.keys().first(), "Camera");
    EXPECT_TRUE(dialog->request()->departments.at("Camera").isEmpty());

    // Back to Automatic: the type's structure is applied again and the
    // tree locked.
    dialog->automatic_button()->click();
    EXPECT_FALSE(tree->isEnabled());
    // The manual ticks are discarded on the way back to Automatic, including the emptied Camera
    // and the changes to Audio.
    EXPECT_EQ(dialog->selection(), department_map(QStringLiteral("Movie")));
}

TEST_F(ProjectCreationDialogTest, TemplatesApplyInEitherModeAndATypeChangeReplacesManualTicks)
{
    const DepartmentMap departments{{"Audio", {"Boom", "Mix"}}, {"Documents", {}}};
    templates->save(QStringLiteral("Voice Pack"), QStringLiteral("Podcast"), departments);
    auto dialog = make_dialog();
    // Fatal, because an index of -1 would clear the combo box below instead of selecting the
    // template.
    ASSERT_GE(template_index(*dialog, "Voice Pack"), 0);

    // A custom template applies even in Automatic mode.
    dialog->template_combo()->setCurrentIndex(template_index(*dialog, "Voice Pack"));
    // The template's stored type moves the type combo without triggering the type handling, which
    // would have selected the built-in Podcast template in its place.
    EXPECT_EQ(dialog->type_combo()->currentText(), "Podcast");
    EXPECT_EQ(dialog->current_template()->name, "Voice Pack");
    EXPECT_EQ(dialog->selection(), departments);
    // Four folders: Audio, Boom, Mix and Documents, which counts although its list is empty.
    EXPECT_EQ(dialog->summary_text(), summary(2, 4, "Automatic"));

    // Switching to Manual keeps its ticks.
    dialog->manual_button()->click();
    EXPECT_EQ(dialog->selection(), departments);
    EXPECT_EQ(dialog->summary_text(), summary(2, 4, "Manual"));

    // A type change, even in Manual mode, selects and applies the type's
    // built-in template, replacing the operator's ticks.
    tick(dialog->department_tree(), "Camera", {}, true);
    dialog->type_combo()->setCurrentText(QStringLiteral("Commercial"));
    EXPECT_EQ(dialog->current_template()->template_id, "builtin-commercial");
    EXPECT_EQ(dialog->selection(), department_map(QStringLiteral("Commercial")));
    // The replaced ticks do not alter the mode; the operator can go on editing.
    EXPECT_EQ(dialog->mode(), "Manual");
}

TEST_F(ProjectCreationDialogTest, SavingTemplatesAndShowingRepositoryFailures)
{
    // Occupies the name "Reel" on disk, so that saving under it later collides.
    templates->save(QStringLiteral("Reel"), QStringLiteral("Movie"), department_map(QStringLiteral("Movie")));
    auto dialog = make_dialog();
    dialog->name_edit()->setText(QStringLiteral("Harbour"));
    dialog->manual_button()->click();
    // Excluding Camera leaves a trace to follow: it must survive the failed save and be absent
    // from the saved template.
    tick(dialog->department_tree(), "Camera", {}, false);

    // Cancelled and blank answers end the action.
    prompts.text_answers = {std::nullopt, QStringLiteral("   ")};
    dialog->save_template_button()->click();
    dialog->save_template_button()->click();
    // One built-in template for each project type, plus "Reel".
    EXPECT_EQ(dialog->template_combo()->count(), project_types().size() + 1);
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_EQ(prompts.inputs.size(), 2U);
    EXPECT_EQ(prompts.inputs[0].title, "Save Project Template");
    EXPECT_EQ(prompts.inputs[0].label, "Template name:");
    // The suggested name is the project name followed by " Template".
    EXPECT_EQ(prompts.inputs[0].text, "Harbour Template");

    // A name whose file exists: the repository's failure, list untouched.
    const int before_index = dialog->template_combo()->currentIndex();
    prompts.text_answers = {QStringLiteral("Reel")};
    dialog->save_template_button()->click();
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].kind, MessageKind::warning);
    EXPECT_EQ(prompts.messages[0].title, "Template");
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("File exists")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(dialog->template_combo()->count(), project_types().size() + 1);
    EXPECT_EQ(dialog->template_combo()->currentIndex(), before_index);
    // A failed save must not reload the list or reapply a template, as either could bring Camera
    // back.
    EXPECT_FALSE(dialog->selection().contains("Camera"));

    // A new name is saved with the current type and ticks and selected.
    prompts.text_answers = {QStringLiteral("Harbour Layout")};
    dialog->save_template_button()->click();
    // Still the one earlier warning, so a successful save shows no message.
    EXPECT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(dialog->template_combo()->count(), project_types().size() + 2);
    ASSERT_TRUE(dialog->current_template().has_value());
    EXPECT_EQ(dialog->current_template()->name, "Harbour Layout");
    EXPECT_EQ(dialog->current_template()->project_type, "Movie");
    // What is stored are the current ticks, not the departments of the template that was selected
    // before saving.
    EXPECT_FALSE(dialog->current_template()->departments.contains("Camera"));
    EXPECT_TRUE(fs::exists(templates->template_path(QStringLiteral("Harbour Layout"))));
}

TEST_F(ProjectCreationDialogTest, RenameDuplicateExportDeleteAndImportGoThroughThePrompts)
{
    // Set before the dialog exists, because the export and import prompts start in the home
    // folder. Declared first, it also restores HOME after the dialog is gone.
    const ScopedHome home(temp / "home");
    fs::create_directories(temp / "home");
    auto dialog = make_dialog();
    const int builtins = static_cast<int>(project_types().size());

    // Deleting a built-in is refused by the repository.
    prompts.message_answers = {QMessageBox::Yes};
    dialog->delete_template_button()->click();
    // The question is asked first and the refusal follows, so the built-in check comes after the
    // operator's Yes.
    ASSERT_EQ(prompts.messages.size(), 2U);
    EXPECT_EQ(prompts.messages[0].title, "Delete Template");
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("Delete the custom template \u201CMovie \u2014 Standard\u201D?"));
    EXPECT_EQ(prompts.messages[1].title, "Template");
    EXPECT_EQ(prompts.messages[1].text, "Built-in templates cannot be renamed or deleted.");

    prompts.text_answers = {QStringLiteral("Studio"), QStringLiteral("Studio B")};
    dialog->duplicate_template_button()->click();
    EXPECT_EQ(dialog->current_template()->name, "Studio");
    const QString copy_id = dialog->current_template()->template_id;
    dialog->rename_template_button()->click();
    EXPECT_EQ(dialog->current_template()->name, "Studio B");
    // Renaming keeps the identifier, so the template remains the same entry under a new name.
    EXPECT_EQ(dialog->current_template()->template_id, copy_id);
    ASSERT_EQ(prompts.inputs.size(), 2U);
    EXPECT_EQ(prompts.inputs[0].title, "Duplicate Project Template");
    EXPECT_EQ(prompts.inputs[0].text, QStringLiteral("Movie \u2014 Standard Copy"));
    EXPECT_EQ(prompts.inputs[1].title, "Rename Project Template");
    EXPECT_EQ(prompts.inputs[1].text, "Studio");
    // Duplicating added one entry; renaming changed it in place.
    EXPECT_EQ(dialog->template_combo()->count(), builtins + 1);

    const fs::path exported = temp / "exported.json";
    prompts.file_answers = {qpath(exported)};
    dialog->export_template_button()->click();
    ASSERT_EQ(prompts.file_requests.size(), 1U);
    EXPECT_EQ(prompts.file_requests[0].caption, "Export Project Template");
    // The suggested path includes a file name built from the template's current name, not just a
    // folder.
    EXPECT_EQ(prompts.file_requests[0].directory, qpath(temp / "home" / "Studio B.tsvo-template.json"));
    EXPECT_EQ(prompts.file_requests[0].filter, "Tessivar Template (*.json)");
    EXPECT_TRUE(fs::exists(exported));

    prompts.message_answers = {QMessageBox::No, QMessageBox::Yes};
    dialog->delete_template_button()->click();
    // The queued No leaves the list alone; the second click receives the Yes.
    EXPECT_EQ(dialog->template_combo()->count(), builtins + 1);
    dialog->delete_template_button()->click();
    EXPECT_EQ(dialog->template_combo()->count(), builtins);
    // After a deletion the built-in Movie template is selected, so current_template() still has a
    // value.
    EXPECT_EQ(dialog->current_template()->template_id, "builtin-movie");

    prompts.file_answers = {qpath(exported)};
    dialog->import_template_button()->click();
    ASSERT_EQ(prompts.file_requests.size(), 2U);
    EXPECT_EQ(prompts.file_requests[1].caption, "Import Project Template");
    EXPECT_EQ(prompts.file_requests[1].directory, qpath(temp / "home"));
    EXPECT_EQ(dialog->current_template()->name, "Studio B");
    // Importing assigns a new identifier, so the import does not take over that of the deleted
    // template.
    EXPECT_NE(dialog->current_template()->template_id, copy_id);
    // Two messages from the refused built-in and two delete questions; exporting and importing
    // successfully added none.
    EXPECT_EQ(prompts.messages.size(), 4U);

    // Exporting onto an existing file fails without touching the list.
    prompts.file_answers = {qpath(exported)};
    // The file is left from the first export. An existing target is refused, not overwritten.
    dialog->export_template_button()->click();
    ASSERT_EQ(prompts.messages.size(), 5U);
    EXPECT_EQ(prompts.messages[4].text, "The template export destination already exists.");
    EXPECT_EQ(dialog->current_template()->name, "Studio B");
}

TEST_F(ProjectCreationDialogTest, ConfirmationChecksNameThenLocationThenSelection)
{
    // Makes "~" resolve to the temporary folder, which exists and can be compared with the
    // request's location.
    const ScopedHome home(temp.path());
    auto dialog = make_dialog();
    dialog->manual_button()->click();
    // Clearing each department also clears its subdepartments, so the structured binding's second
    // name is not needed.
    for (const auto& [department, subdepartments] : department_map(QStringLiteral("Movie"))) {
        tick(dialog->department_tree(), department, {}, false);
    }
    ASSERT_TRUE(dialog->selection().empty());

    // Name, location and selection are all wrong at first. Each click reports just the first
    // failing check, and one fault is then removed: the name, next the location, while the
    // selection stays empty for the third click.
    dialog->name_edit()->setText(QStringLiteral("   "));
    dialog->location_edit()->setText(qpath(temp / "missing"));
    dialog->create_button()->click();
    dialog->name_edit()->setText(QStringLiteral("Lighthouse"));
    dialog->create_button()->click();
    dialog->location_edit()->setText(QStringLiteral("~"));
    dialog->create_button()->click();

    const QStringList expected{"Enter a project name.", "Choose an existing project location.",
                               "Select at least one department."};
    ASSERT_EQ(prompts.messages.size(), 3U);
    for (qsizetype index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(prompts.messages[static_cast<std::size_t>(index)].kind, MessageKind::warning);
        EXPECT_EQ(prompts.messages[static_cast<std::size_t>(index)].title, "Create Project");
        EXPECT_EQ(prompts.messages[static_cast<std::size_t>(index)].text, expected[index]);
    }
    // Refused attempts leave no partly filled request behind.
    EXPECT_FALSE(dialog->request().has_value());
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    // "~" stands for the home folder.
    tick(dialog->department_tree(), "Editorial", "EDL", true);
    dialog->create_button()->click();
    EXPECT_EQ(prompts.messages.size(), 3U);
    ASSERT_TRUE(dialog->request().has_value());
    // The request holds the expanded path, not the "~" the operator typed.
    EXPECT_EQ(dialog->request()->location, temp.path());
    EXPECT_EQ(dialog->request()->departments, (DepartmentMap{{"Editorial", {"EDL"}}}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// Renders the dialog with the workspace style sheet into
// $TSVO_SCREENSHOT_DIR/creation-dialog.png, for a visual check.
TEST_F(ProjectCreationDialogTest, DISABLED_CreationDialogScreenshot)
{
    // The DISABLED_ prefix keeps this out of normal runs, so it needs
    // --gtest_also_run_disabled_tests as well as the variable; an empty variable counts as unset.
    const char* directory = std::getenv("TSVO_SCREENSHOT_DIR");
    if (directory == nullptr || *directory == '\0') {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    // The style sheet belongs to the whole application, so the earlier one is kept and put back
    // for tests that run later in the process.
    const QString previous_sheet = qApp->styleSheet();
    qApp->setStyleSheet(application_stylesheet());
    {
        // The inner scope destroys the dialog before the style sheet is restored, which avoids
        // restyling a window that is about to go.
        auto dialog = make_dialog();
        dialog->name_edit()->setText(QStringLiteral("Night Train"));
        dialog->manual_button()->click();
        dialog->department_tree()->department_item(QStringLiteral("Camera"))->setExpanded(true);
        // With the line below, this puts a partly ticked department and an excluded one into the
        // picture.
        tick(dialog->department_tree(), "Camera", "Stills", false);
        tick(dialog->department_tree(), "DIT", {}, false);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Gives pending layout and paint events time to finish after the window is exposed.
        QTest::qWait(100);
        fs::create_directories(directory);
        EXPECT_TRUE(dialog->grab().save(qpath(fs::path(directory) / "creation-dialog.png")));
    }
    qApp->setStyleSheet(previous_sheet);
}

} // namespace
} // namespace tsvo::ui
