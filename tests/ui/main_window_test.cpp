/*
 * Checks the main window from outside: its initial frame, navigation between pages, project
 * handling, menus, actions, start-up preferences and the blocks inspector pages are made of. All
 * tests but the last share a fixture with a temporary store, a container over it, and recorders
 * for message boxes and opened links. A test makes a window, drives it through actions, clicks or
 * direct calls, and reads the result from labels, stack indices and recorded calls. Preferences,
 * and a project the window should open with, must be in the container before the window is made.
 */
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "application/application_container.hpp"
#include "core/constants.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/asset_layers_dock.hpp"
#include "ui/main_window/health_notes_panel.hpp"
#include "ui/main_window/inspector_panel.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/module_tree.hpp"
#include "ui/main_window/page_blocks.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/main_window/window_actions.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/main_window/workflow_tabs.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/panels/project_notes_widget.hpp"
#include "ui/preview/asset_preview_widget.hpp"
#include "ui/support/desktop_services.hpp"
#include "ui/support/prompts.hpp"
#include "ui/theme/application_stylesheet.hpp"
#include "test_media.hpp"

namespace tsvo::ui {
namespace {

namespace fs = std::filesystem;

// What the window did to a page it built.
struct PageLog {
    int builds = 0;
    int refreshes = 0;
    // One copy per sync call, in call order, so tests can check both how often a project was
    // handed over and which one.
    std::vector<Project> syncs{};
};

// A page with an empty body whose sync and refresh do nothing but write to the log, so a test can
// count what the window asked of it.
class RecordingPage : public WorkspacePage {
public:
    explicit RecordingPage(std::shared_ptr<PageLog> log) : log_(std::move(log)), widget_(new QWidget) {}
    QWidget* widget() const override { return widget_; }
    void sync(const Project& project) override { log_->syncs.push_back(project); }
    void refresh() override { ++log_->refreshes; }

private:
    // Shared by the test, the builder and the page, so the counts stay readable whichever of them
    // goes first.
    std::shared_ptr<PageLog> log_;
    // Created without a parent and never deleted here; the page stack that takes the widget in
    // becomes its parent and so its owner.
    QWidget* widget_;
};

// Makes a builder that counts each call before it creates the page. The log is captured by value,
// which keeps it alive for as long as the window holds the builder.
PageBuilder recording_builder(const std::shared_ptr<PageLog>& log)
{
    return [log](MainWindow&) -> std::unique_ptr<WorkspacePage> {
        ++log->builds;
        return std::make_unique<RecordingPage>(log);
    };
}

// GoogleTest constructs a new fixture for each test, so store, preferences and recorded calls
// start fresh every time. Application-wide state such as the style sheet is not covered by this
// and has to be restored by the test that changes it.
class MainWindowTest : public ::testing::Test {
protected:
    // A window over a fresh application store, with preferences stored first.
    std::unique_ptr<MainWindow> make_window() { return std::make_unique<MainWindow>(container); }

    // Creates the project through the container, which then holds it as the current one. A window
    // made afterwards opens with it; a window that already exists has to be told with set_project.
    Project create_project()
    {
        fs::create_directories(dir / "Feature");
        return container.create_project(dir / "Feature", QStringLiteral("Feature"));
    }

    QString status(const MainWindow& window) const { return window.statusBar()->currentMessage(); }

    // Members are destroyed in reverse order, so the container goes before the folder its data
    // lies in, and each scoped guard before the object it refers to. Keep this order when adding
    // members.
    tsvo::testing::TempDir dir;
    ApplicationContainer container{dir / "data"};
    // Requests for message boxes are collected in answers.messages, and links in links.opened
    // below. A real modal box would hold the test until somebody closed it.
    ScriptedPrompts answers;
    ScopedPrompts scoped_prompts{answers};
    RecordingDesktopServices links;
    ScopedDesktopServices scoped_links{links};
};

QString display_name()
{
    // Passes the length along with the pointer, so the conversion does not depend on a terminating
    // null character.
    return QString::fromUtf8(APP_DISPLAY_NAME.data(), static_cast<qsizetype>(APP_DISPLAY_NAME.size()));
}

// Pins the state right after construction. The window is not shown here, so each size below has to
// hold as soon as the constructor returns.
TEST_F(MainWindowTest, BuildsTheFrameWithItsObjectNamesAndSizes)
{
    const auto window = make_window();
    EXPECT_EQ(window->windowTitle(), display_name());
    EXPECT_EQ(window->minimumSize(), QSize(1180, 720));
    EXPECT_EQ(window->size(), QSize(1476, 966));
    EXPECT_TRUE(window->acceptDrops());
    EXPECT_FALSE(window->isVisible()) << "the program entry shows the window";

    for (const char* name : {"AppRoot", "TitleBar", "WorkflowTabs", "EditorPanel", "ProjectRail", "ModuleSidebar",
                             "AssetLayers", "AssetPreviewPanel", "ViewerToolbar", "InspectorTitleBar", "AppTitle",
                             "ProjectTitle", "ProjectPath", "StatusIndicator", "PanelDetail", "ModuleMark",
                             "ModuleTitle", "ModuleTree", "AssetLayersToggle", "LayerSearch", "DashboardPage"}) {
        // The search goes through all descendants by object name. Style sheet selectors can
        // address widgets by these names, so a renamed widget may lose its look as well as fail
        // here.
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }

    const TitleBar* title = window->title_bar();
    EXPECT_EQ(title->height(), 38);
    EXPECT_EQ(title->project_title()->text(), QStringLiteral("No project open"));
    EXPECT_EQ(title->project_path()->text(), QStringLiteral("Create or open a portable production folder"));
    EXPECT_EQ(title->status_indicator()->text(), QStringLiteral("READY"));
    EXPECT_TRUE(title->create_button()->property("primary").toBool());
    // With no project open each of the four metrics shows a dash instead of a number. The fixed
    // width belongs to the cell around the value, hence the parent widget.
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(title->metric_value(index)->text(), QStringLiteral("\u2014"));
        EXPECT_TRUE(title->metric_value(index)->property("metricValue").toBool());
        EXPECT_EQ(title->metric_value(index)->parentWidget()->width(), 65);
    }

    QStringList tabs;
    for (auto* button : window->workflow_tabs()->findChildren<QPushButton*>()) {
        EXPECT_TRUE(button->property("workflow").toBool());
        // Qt reads a single ampersand in a button text as a shortcut mark, so a literal one is
        // stored doubled: "IMPORT && SCAN" is compared as "IMPORT & SCAN".
        tabs.append(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    // Children are found in the order they were added to their parent, so this checks the order of
    // the tabs and not just their presence.
    EXPECT_EQ(tabs, (QStringList{"DASHBOARD", "PROJECT", "WORKFLOW", "LIBRARY", "IMPORT & SCAN", "INTELLIGENCE",
                                 "SMART ASSIGN", "LIVE WATCH", "RENAME", "RECOVERY", "CLONE", "VERIFY", "EXPORT",
                                 "HISTORY", "SETTINGS"}));
    EXPECT_EQ(window->workflow_tabs()->height(), 29);

    // Dashboard at index 0, the module workspace splitter at index 1.
    EXPECT_EQ(window->workspace_stack()->currentIndex(), 0);
    EXPECT_EQ(window->workspace_stack()->widget(0), window->dashboard()->widget());
    const QSplitter* workspace = window->workspace_splitter();
    EXPECT_EQ(window->workspace_stack()->widget(1), workspace);
    EXPECT_EQ(workspace->orientation(), Qt::Vertical);
    EXPECT_EQ(workspace->handleWidth(), 4);
    EXPECT_FALSE(workspace->childrenCollapsible());
    // A splitter keeps its stretch factors in the size policies of its children, so the 8 to 2
    // split can be read before any layout has run.
    EXPECT_EQ(workspace->widget(0)->sizePolicy().verticalStretch(), 8);
    EXPECT_EQ(workspace->widget(1)->sizePolicy().verticalStretch(), 2);
    const QSplitter* editor = window->editor_splitter();
    // Stops the test if a pane is missing, since widget() gives null for an index out of range and
    // the lines below dereference the third one.
    ASSERT_EQ(editor->count(), 3);
    EXPECT_EQ(editor->handleWidth(), 3);
    EXPECT_EQ(editor->widget(0), window->project_rail());
    EXPECT_EQ(editor->widget(1), window->preview_panel());
    EXPECT_EQ(editor->widget(2), window->inspector());
    EXPECT_EQ(editor->widget(2)->sizePolicy().horizontalStretch(), 3);
    EXPECT_EQ(window->viewer_header()->detail_label()->text(), QStringLiteral("MODULE WORKSPACE"));

    const InspectorPanel* inspector = window->inspector();
    EXPECT_EQ(inspector->title_bar()->height(), 61);
    EXPECT_EQ(inspector->mark_label()->text(), QStringLiteral("\u25C7"));
    EXPECT_EQ(inspector->title_label()->text(), QStringLiteral("Project Vexo"));
    EXPECT_EQ(inspector->state_label()->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(inspector->pages()->count(), 0) << "no inspector page is built with the window";

    EXPECT_EQ(window->preview_panel()->tool_buttons().size(), 7u);
    EXPECT_EQ(window->preview_panel()->toolbar()->height(), 28);
    EXPECT_EQ(window->preview_panel()->status_label()->text(), QStringLiteral("PROJECT MONITOR"));
    EXPECT_EQ(window->statusBar()->height(), 21);
    EXPECT_FALSE(window->statusBar()->isSizeGripEnabled());
    EXPECT_EQ(status(*window), MainWindow::READY_MESSAGE);
    // The refresh timer runs from construction on; the live watch timer is still at rest in a new
    // window.
    EXPECT_TRUE(window->refresh_timer()->isActive());
    EXPECT_FALSE(window->live_watch_timer()->isActive());
}

// Needs a shown window and a round of events, because a splitter hands out its real sizes only
// once it is laid out.
TEST_F(MainWindowTest, SplittersTakeTheirInitialSizesWhenFirstShown)
{
    const auto window = make_window();
    window->show();
    window->show_page(QStringLiteral("project"));
    QApplication::processEvents();
    // 215 / 360 / 825 with the rail held at its fixed sidebar width; the rest
    // of the width goes to preview and inspector in proportion.
    const QList<int> editor = window->editor_splitter()->sizes();
    ASSERT_EQ(editor.size(), 3);
    EXPECT_EQ(editor.at(0), 205);
    EXPECT_EQ(window->project_rail()->width(), 205);
    EXPECT_GE(editor.at(1), 360);
    // A bound rather than an exact width, since the split depends on what the rail and handles
    // leave over. The nominal sizes meet it: 825 is more than 2 * 360 = 720.
    EXPECT_GT(editor.at(2), 2 * editor.at(1));
    const QList<int> workspace = window->workspace_splitter()->sizes();
    EXPECT_GT(workspace.at(0), 2 * workspace.at(1));
    // At the default size the health monitor has room for its compact
    // layout: the checks' heading below the process strip, the chips below
    // the ring.
    const MonitorLayout health_layout = window->health_widget()->monitor_layout();
    // The heading starts at least 12 pixels below the strip's bottom edge, and on the next line
    // the first chip starts no higher than the ring's lowest point, its centre plus its radius.
    EXPECT_GE(health_layout.heading_y - 12, health_layout.strip.bottom());
    EXPECT_GE(health_layout.chips[0].top(), health_layout.ring_centre.y() + health_layout.radius);
    const QList<int> health = window->health_notes_panel()->splitter()->sizes();
    EXPECT_GT(health.at(0), 2 * health.at(1));
}

TEST_F(MainWindowTest, ModuleTreeRowsAndAssetDock)
{
    const auto window = make_window();
    const ModuleTree* tree = window->module_tree();
    EXPECT_EQ(tree->accessibleName(), QStringLiteral("Tessivar module navigation"));
    EXPECT_EQ(tree->indentation(), 17);
    EXPECT_EQ(tree->columnWidth(0), 175);
    EXPECT_EQ(tree->columnWidth(1), 24);
    EXPECT_EQ(tree->iconSize(), QSize(22, 22));
    // Twenty rows stand for nineteen keys that can be active: the dashboard and eighteen modules.
    // The extra one is Database, which opens the settings page.
    ASSERT_EQ(tree->topLevelItemCount(), 20);
    QStringList titles;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        titles.append(tree->topLevelItem(row)->text(0));
    }
    // Row captions are separate from page titles: the row "Persistent Serial" opens "Persistent
    // Serial Engine", and "History Vexo" opens "History & Undo". The rows also follow another
    // order than panel cycling does.
    EXPECT_EQ(titles, (QStringList{"Dashboard", "Project Vexo", "Workflow Vexo", "Library Explorer",
                                   "Import & Scanner", "Asset Intelligence", "Smart Assign", "Live Folder Watch",
                                   "Rename Vexo", "Persistent Serial", "History Vexo", "Undo Vexo", "Time Machine",
                                   "Recovery Vexo", "Verified Clone Vexo", "Health Vexo", "Reports Vexo", "Database",
                                   "Settings", "Quality & Release"}));
    const QTreeWidgetItem* reports = tree->row(QStringLiteral("reports"));
    ASSERT_EQ(reports->childCount(), 4);
    EXPECT_EQ(reports->child(3)->text(0), QStringLiteral("HTML"));
    // A child row stores the key of its module, not one of its own, so a click on HTML can lead to
    // the reports page.
    EXPECT_EQ(reports->child(3)->data(0, ModuleTree::KEY_ROLE).toString(), QStringLiteral("reports"));
    EXPECT_EQ(reports->child(3)->foreground(0).color(), QColor(0x85, 0x89, 0x8A));
    EXPECT_EQ(reports->foreground(1).color(), QColor(0x0D, 0x83, 0xD8));

    // The marker starts on the project row although the dashboard is shown.
    EXPECT_EQ(tree->marked_key(), QStringLiteral("project"));
    EXPECT_EQ(tree->row(QStringLiteral("project"))->text(1), QStringLiteral("\u25CF"));

    AssetLayersDock* dock = window->asset_layers();
    EXPECT_FALSE(dock->toggle()->isChecked());
    // The test asks isHidden, not isVisible: the window itself is not shown, so isVisible would be
    // false for an expanded body too.
    EXPECT_TRUE(dock->body()->isHidden());
    EXPECT_EQ(dock->toggle()->arrowType(), Qt::RightArrow);
    EXPECT_EQ(dock->toggle()->toolTip(), QStringLiteral("Expand asset layers"));
    EXPECT_EQ(dock->header()->detail_label()->text(), QStringLiteral("0"));
    EXPECT_EQ(dock->body()->maximumHeight(), 300);
    EXPECT_EQ(dock->search()->placeholderText(), QStringLiteral("Search indexed files"));
    // One click has to change the body, the arrow and the tool tip together; a second click brings
    // the body back to hidden.
    dock->toggle()->click();
    EXPECT_FALSE(dock->body()->isHidden());
    EXPECT_EQ(dock->toggle()->arrowType(), Qt::DownArrow);
    EXPECT_EQ(dock->toggle()->toolTip(), QStringLiteral("Collapse asset layers"));
    dock->toggle()->click();
    EXPECT_TRUE(dock->body()->isHidden());
}

// Walks through each module key and checks that stack, inspector, tabs, viewer header and tree
// agree on the page shown.
TEST_F(MainWindowTest, EveryKeyShowsItsPageTabTitleAndTreeRow)
{
    // The page column differs from the key only in the last row, where database leads to settings.
    // Four keys have no tab: serial_engine, undo, time_machine and quality.
    const struct {
        const char* key;
        const char* page;   // key of the page shown
        const char* tab;    // checked tab; "" keeps the previous one
        const char* title;
        const char* mark;
    } cases[] = {
        {"project", "project", "project", "Project Vexo", "\u25C7"},
        {"workflow", "workflow", "workflow", "Workflow Vexo", "\u2318"},
        {"library", "library", "library", "Library Explorer", "\u25A4"},
        {"scanner", "scanner", "scanner", "Import & Scanner", "\u2301"},
        {"intelligence", "intelligence", "intelligence", "Asset Intelligence", "\u25C8"},
        {"smart_assign", "smart_assign", "smart_assign", "Smart Assign", "\u21E2"},
        {"live_watch", "live_watch", "live_watch", "Live Folder Watch", "\u25C9"},
        {"rename", "rename", "rename", "Rename Vexo", "\u2934"},
        {"serial_engine", "serial_engine", "", "Persistent Serial Engine", "#"},
        {"undo", "undo", "", "Undo Vexo", "\u21B6"},
        {"time_machine", "time_machine", "", "Time Machine", "\u25F7"},
        {"recovery", "recovery", "recovery", "Recovery Vexo", "\u25CE"},
        {"clone", "clone", "clone", "Verified Clone Vexo", "\u221E"},
        {"health", "health", "health", "Health Vexo", "\u25C9"},
        {"reports", "reports", "reports", "Reports Vexo", "\u21E9"},
        {"history", "history", "history", "History & Undo", "\u224B"},
        {"settings", "settings", "settings", "Settings", "\u2699"},
        {"quality", "quality", "", "Quality & Release", "\u2713"},
        {"database", "settings", "settings", "Settings", "\u2699"},
    };
    const auto window = make_window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        window->show_page(QStringLiteral("clone"));  // a page with a tab, so "keep" is visible
        window->show_page(QString::fromLatin1(c.key));
        const QString page = QString::fromLatin1(c.page);
        EXPECT_EQ(window->active_key(), page);
        EXPECT_EQ(window->workspace_stack()->currentIndex(), 1);
        // Fatal, because the next line dereferences the page; it also shows that show_page has
        // built it.
        ASSERT_NE(window->page(page), nullptr);
        EXPECT_EQ(window->inspector()->pages()->currentWidget(), window->page(page)->widget());
        // An empty tab column means the earlier tab stays checked. For undo that is clone, checked
        // by the first show_page of this round; for rename the tab becomes rename.
        EXPECT_EQ(window->workflow_tabs()->checked_key(), *c.tab ? QString::fromLatin1(c.tab) : QStringLiteral("clone"));
        EXPECT_EQ(window->inspector()->title_label()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(window->inspector()->mark_label()->text(), QString::fromUtf8(c.mark));
        EXPECT_EQ(window->viewer_header()->title_label()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(window->module_tree()->marked_key(), page);
        EXPECT_EQ(window->module_tree()->currentItem(), window->module_tree()->row(page));
        EXPECT_EQ(window->module_tree()->row(page)->text(1), ModuleTree::MARKER);
        EXPECT_EQ(window->inspector()->state_label()->text(), QStringLiteral("OFFLINE"));
    }
    // The Database row never carries the marker; each page was built once.
    EXPECT_TRUE(window->module_tree()->row(QStringLiteral("database"))->text(1).isEmpty());
    // The table has nineteen rows, but database reuses the settings page, which leaves eighteen.
    // Clone is shown in every round and still counts once. The dashboard lives in the workspace
    // stack and is not part of this number.
    EXPECT_EQ(window->inspector()->pages()->count(), 18);
    EXPECT_THROW(window->show_page(QStringLiteral("nonsense")), std::invalid_argument);
}

// The dashboard replaces the whole module workspace, so showing it moves only the stack and the
// tab. Tree marker and inspector title stay with the last module, ready for the way back.
TEST_F(MainWindowTest, DashboardKeepsTheTreeMarkerAndClicksNavigate)
{
    const auto window = make_window();
    window->show_page(QStringLiteral("rename"));
    window->show_page(QStringLiteral("dashboard"));
    EXPECT_EQ(window->workspace_stack()->currentIndex(), 0);
    EXPECT_EQ(window->workflow_tabs()->checked_key(), QStringLiteral("dashboard"));
    EXPECT_EQ(window->module_tree()->marked_key(), QStringLiteral("rename"));
    EXPECT_EQ(window->inspector()->title_label()->text(), QStringLiteral("Rename Vexo"));

    window->workflow_tabs()->tab(QStringLiteral("health"))->click();
    EXPECT_EQ(window->active_key(), QStringLiteral("health"));

    // A child row carries its module's key; the Database row shows settings.
    ModuleTree* tree = window->module_tree();
    QTreeWidgetItem* child = tree->row(QStringLiteral("time_machine"))->child(1);
    // Emits the signal directly instead of sending a mouse event, since the window is not shown
    // and the row has no place on screen to click.
    Q_EMIT tree->itemClicked(child, 0);
    EXPECT_EQ(window->active_key(), QStringLiteral("time_machine"));
    Q_EMIT tree->itemClicked(tree->row(QStringLiteral("database")), 0);
    EXPECT_EQ(window->active_key(), QStringLiteral("settings"));
    // The marker goes to the page really shown, so a click on Database marks the settings row.
    EXPECT_EQ(tree->marked_key(), QStringLiteral("settings"));
}

// Covers the cycle in both directions, including the step over its two ends.
TEST_F(MainWindowTest, PanelCyclingVisitsEveryKeyOnceAndWraps)
{
    const auto window = make_window();
    QAction* next = window->action(QStringLiteral("Next Panel"));
    QAction* previous = window->action(QStringLiteral("Previous Panel"));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);

    // A new window starts on the dashboard, the first key, so one step back wraps round to
    // quality, the last. The step forward then wraps the other way.
    previous->trigger();
    EXPECT_EQ(window->active_key(), QStringLiteral("quality"));
    next->trigger();
    EXPECT_EQ(window->active_key(), QStringLiteral("dashboard"));
    EXPECT_EQ(window->workspace_stack()->currentIndex(), 0);

    QStringList visited;
    // Nineteen steps from the dashboard pass the eighteen modules and end on the dashboard again.
    // Database is not visited, as it has no page of its own.
    for (int step = 0; step < 19; ++step) {
        next->trigger();
        visited.append(window->active_key());
    }
    EXPECT_EQ(visited, (QStringList{"project", "workflow", "library", "scanner", "intelligence", "smart_assign",
                                    "live_watch", "rename", "serial_engine", "undo", "time_machine", "recovery",
                                    "clone", "health", "reports", "history", "settings", "quality", "dashboard"}));
    // From the dashboard the first step back reaches quality and the second settings.
    previous->trigger();
    previous->trigger();
    EXPECT_EQ(window->active_key(), QStringLiteral("settings"));
}

TEST_F(MainWindowTest, PagesAreBuiltOnFirstShowAndRefreshedOnEveryShow)
{
    const auto window = make_window();
    for (const char* key : {"project", "scanner", "settings", "quality"}) {
        // Asking for a page does not build it: the answer is null until the page has been shown.
        EXPECT_EQ(window->page(QString::fromLatin1(key)), nullptr) << key;
    }
    const auto log = std::make_shared<PageLog>();
    // Installed before the first show, because a page is built once and kept; the builder's count
    // then covers the page's whole life.
    window->set_page_builder(QStringLiteral("scanner"), recording_builder(log));
    window->show_page(QStringLiteral("scanner"));
    window->show_page(QStringLiteral("project"));
    window->show_page(QStringLiteral("scanner"));
    EXPECT_EQ(log->builds, 1);
    // The first show refreshes as well as builds, so two shows give one build and two refreshes.
    // Showing project in between makes the window leave the page and come back.
    EXPECT_EQ(log->refreshes, 2);
    EXPECT_TRUE(log->syncs.empty()) << "no project open, so nothing to sync";

    // Setting a project syncs every page built so far.
    const Project project = create_project();
    window->set_project(project);
    // Exactly one entry: the page already exists, so the project reaches it through set_project
    // and not through another build.
    ASSERT_EQ(log->syncs.size(), 1u);
    EXPECT_EQ(log->syncs.front(), project);
    EXPECT_EQ(window->inspector()->state_label()->text(), QStringLiteral("CONNECTED"));
    EXPECT_EQ(window->title_bar()->project_title()->text(), QStringLiteral("Feature"));
    EXPECT_EQ(window->title_bar()->status_indicator()->text(), QStringLiteral("CONNECTED"));
    EXPECT_TRUE(window->notes_widget()->editor()->isEnabled());

    // The dashboard is made with the window and database has no page, so neither accepts a
    // builder; both calls throw instead of being ignored.
    EXPECT_THROW(window->set_page_builder(QStringLiteral("dashboard"), recording_builder(log)), std::invalid_argument);
    EXPECT_THROW(window->set_page_builder(QStringLiteral("database"), recording_builder(log)), std::invalid_argument);
}

// Complements the previous test: here the project is open before the page exists, so the page
// cannot have heard of it from set_project.
TEST_F(MainWindowTest, APageFirstBuiltWithAProjectOpenIsSyncedAtOnce)
{
    const Project project = create_project();
    const auto window = make_window();
    EXPECT_EQ(window->project(), project) << "the container's current project is taken at construction";
    EXPECT_EQ(window->title_bar()->project_path()->toolTip(), QString::fromStdString(project.root.string()));

    const auto log = std::make_shared<PageLog>();
    window->set_page_builder(QStringLiteral("health"), recording_builder(log));
    window->show_page(QStringLiteral("health"));
    // The window has to hand the project over when it builds the page. One sync and one refresh
    // are expected; a second sync would mean the page does its work twice.
    ASSERT_EQ(log->syncs.size(), 1u);
    EXPECT_EQ(log->syncs.front(), project);
    EXPECT_EQ(log->refreshes, 1);
    EXPECT_EQ(window->inspector()->state_label()->text(), QStringLiteral("CONNECTED"));
}

TEST_F(MainWindowTest, RequireProjectShowsExactlyOneBox)
{
    const auto window = make_window();
    // Without a project the result converts to false; with one it can be compared to the project
    // itself, as further down. The argument is the end of a sentence, so it starts in lower case:
    // "clone the project" ends up after "before you".
    EXPECT_FALSE(window->require_project(QStringLiteral("clone the project")));
    ASSERT_EQ(answers.messages.size(), 1u);
    const MessageRequest& box = answers.messages.front();
    EXPECT_EQ(box.kind, MessageKind::warning);
    EXPECT_EQ(box.title, display_name());
    EXPECT_EQ(box.text, QStringLiteral("No project open"));
    EXPECT_EQ(box.informative_text,
              QStringLiteral("Create or open a Production Vexo project before you clone the project."));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    const Project project = create_project();
    window->set_project(project);
    EXPECT_EQ(window->require_project(QStringLiteral("scan")), project);
    // Still the one box from the first call: with a project open the check passes without asking
    // anything.
    EXPECT_EQ(answers.messages.size(), 1u);
}

TEST_F(MainWindowTest, NotifyRecordsAndShowsOnlyWhenNotificationsAreOn)
{
    const auto window = make_window();
    window->notify(QStringLiteral("success"), QStringLiteral("Preferences saved"),
                   QStringLiteral("Appearance and behavior updated."), QStringLiteral("Settings"));
    // Title and text are joined into one status line by a bullet with two spaces on either side.
    EXPECT_EQ(status(*window), QStringLiteral("Preferences saved  \u2022  Appearance and behavior updated."));
    const auto recorded = window->settings().notifications();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.front().title, QStringLiteral("Preferences saved"));

    window->settings().set_preference(QStringLiteral("notifications_enabled"), false);
    // Puts a known text in the bar first, so that a notification which should have stayed silent
    // would be seen replacing it.
    window->show_status(QStringLiteral("before"), 0);
    window->notify(QStringLiteral("warning"), QStringLiteral("Quiet"), QStringLiteral("Not shown"));
    EXPECT_EQ(status(*window), QStringLiteral("before"));
    // The switch covers recording too: the list still holds only the entry made while
    // notifications were on.
    EXPECT_EQ(window->settings().notifications().size(), 1u);
}

// Guards the names other code uses to look actions up. Captions may differ from them: the key Scan
// has the text "Scan Project", and Undo reads "Undo Latest Rename".
TEST_F(MainWindowTest, ActionsCarryTheirKeysAndDefaultShortcuts)
{
    const auto window = make_window();
    // Open, New, Undo, Redo and Find use Qt's standard keys, which follow the platform; the other
    // shortcuts are spelled out and are expected to be the same everywhere.
    const struct {
        const char* key;
        const char* text;
        QKeySequence shortcut;
    } cases[] = {
        {"Open Project", "Open Project", QKeySequence(QKeySequence::Open)},
        {"Create Project Vexo", "Create Project Vexo", QKeySequence(QKeySequence::New)},
        {"Scan", "Scan Project", QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {"Undo", "Undo Latest Rename", QKeySequence(QKeySequence::Undo)},
        {"Redo", "Redo Latest Rename", QKeySequence(QKeySequence::Redo)},
        {"Rename", "Rename", QKeySequence(QStringLiteral("Ctrl+Shift+R"))},
        {"Import", "Import", QKeySequence(QStringLiteral("Ctrl+I"))},
        {"Clone", "Clone", QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
        {"Recovery", "Recovery", QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
        {"Search", "Search", QKeySequence(QKeySequence::Find)},
        {"Run Active Workflow", "Run Active Workflow", QKeySequence(QStringLiteral("Ctrl+Return"))},
        {"Stop Active Workflow", "Stop Active Workflow", QKeySequence(QStringLiteral("Esc"))},
        {"Previous Panel", "Previous Panel", QKeySequence(QStringLiteral("Ctrl+Shift+Tab"))},
        {"Next Panel", "Next Panel", QKeySequence(QStringLiteral("Ctrl+Tab"))},
        {"Full Screen", "Full Screen", QKeySequence(QStringLiteral("F11"))},
    };
    // Ties the table to the window: an action added to the window without a row here makes the
    // counts differ.
    EXPECT_EQ(window->actions().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QAction* found = window->action(QString::fromLatin1(c.key));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(found->shortcut(), c.shortcut);
        // The qualified call reaches the widget's own action list, as MainWindow has an actions()
        // that hides it. Qt can fire an action's shortcut only if the action belongs to a widget,
        // so being in the lookup table is not enough.
        EXPECT_TRUE(window->QWidget::actions().contains(found)) << "shortcuts work wherever the focus is";
    }

    // These two actions only navigate: Import leads to smart_assign and Search to the dashboard.
    window->action(QStringLiteral("Import"))->trigger();
    EXPECT_EQ(window->active_key(), QStringLiteral("smart_assign"));
    window->action(QStringLiteral("Search"))->trigger();
    EXPECT_EQ(window->active_key(), QStringLiteral("dashboard"));
}

// Turns each menu into a list of plain strings, so that order, separators and shortcuts can be
// compared in one go.
TEST_F(MainWindowTest, MenusListTheirEntriesInOrder)
{
    const auto window = make_window();
    // A native menu bar would be moved out of the window on macOS; this one has to stay inside it.
    EXPECT_FALSE(window->menuBar()->isNativeMenuBar());
    QStringList menus;
    std::map<QString, QStringList> entries;
    for (QAction* menu_action : window->menuBar()->actions()) {
        menus.append(menu_action->text());
        for (QAction* entry : menu_action->menu()->actions()) {
            const QString shortcut = entry->shortcut().toString(QKeySequence::PortableText);
            const QString text = entry->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            // A separator becomes a dash, an entry without a shortcut keeps its bare text, and any
            // other gets the keys in brackets: Minimize with Ctrl+M reads "Minimize [Ctrl+M]",
            // while Zoom stays "Zoom".
            entries[menu_action->text()].append(entry->isSeparator() ? QStringLiteral("\u2014")
                                                : shortcut.isEmpty()  ? text
                                                                      : text + " [" + shortcut + "]");
        }
    }
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Window", "Help"}));
    // Some platforms have no standard key for quitting. The sequence is then empty, and the
    // expected entry below has no brackets.
    const QString quit = QKeySequence(QKeySequence::Quit).toString(QKeySequence::PortableText);
    EXPECT_EQ(entries["File"].at(5), QStringLiteral("Generate Report\u2026 [Ctrl+Shift+G]"));
    EXPECT_EQ(entries["File"].at(7), quit.isEmpty() ? QStringLiteral("Quit Tessivar Production Vexo")
                                                    : QStringLiteral("Quit Tessivar Production Vexo [") + quit + "]");
    EXPECT_EQ(entries["View"],
              (QStringList{"Dashboard [Ctrl+1]", "Project Vexo [Ctrl+2]", "Import & Scanner [Ctrl+3]",
                           "Asset Intelligence [Ctrl+4]", "Smart Assign [Ctrl+5]", "Recovery Vexo [Ctrl+6]",
                           "Verified Clone Vexo [Ctrl+7]", "Health Vexo [Ctrl+8]", "Reports Vexo [Ctrl+9]",
                           "\u2014", "Fit Selected Preview [F]", "Full Screen [F11]"}));
    EXPECT_EQ(entries["Window"], (QStringList{"Minimize [Ctrl+M]", "Zoom", "\u2014", "Previous Panel [Ctrl+Shift+Tab]",
                                              "Next Panel [Ctrl+Tab]"}));
    // Six entries include the separator at index 4. The next test triggers Help entries by index,
    // so a change of order here has to be followed there.
    EXPECT_EQ(entries["Help"].size(), 6);
    EXPECT_EQ(entries["Help"].at(3), QStringLiteral("Open Quality & Diagnostics"));
    EXPECT_EQ(entries["Help"].at(4), QStringLiteral("\u2014"));
}

TEST_F(MainWindowTest, HelpLinksAndAboutGoThroughTheSeams)
{
    const auto window = make_window();
    // Help is the fifth menu, after File, Edit, View and Window. Its first three entries open
    // links, the fourth shows a page and the sixth opens the About box.
    QMenu* help = window->menuBar()->actions().at(4)->menu();
    help->actions().at(0)->trigger();
    help->actions().at(1)->trigger();
    help->actions().at(2)->trigger();
    // Fatal, so that the indexed reads below do not run past the end if an entry opened nothing.
    ASSERT_EQ(links.opened.size(), 3u);
    EXPECT_EQ(links.opened.at(0), user_guide_url());
    // Only the scheme is compared, which ties the test to a mail link but not to its address or
    // subject.
    EXPECT_EQ(links.opened.at(1).scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(links.opened.at(2), QUrl(WEBSITE_URL));

    help->actions().at(3)->trigger();
    EXPECT_EQ(window->active_key(), QStringLiteral("quality"));
    help->actions().at(5)->trigger();
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages.front().title, QStringLiteral("About Tessivar Production Vexo"));
    EXPECT_EQ(answers.messages.front().text,
              QStringLiteral("<b>Tessivar Production Vexo\u2122</b><br>Version 0.7.0<br><br>"
                             "Professional Film Asset Intelligence Platform<br>Tessivar"));
}

// Run depends on the active page, while Stop does not look at the page but goes to whatever
// handler is installed.
TEST_F(MainWindowTest, RunAndStopActOnTheActivePage)
{
    const auto window = make_window();
    QAction* run = window->action(QStringLiteral("Run Active Workflow"));
    // On pages without an operation to start, Run only points to the page's controls. The message
    // takes the page's title, so it changes from Dashboard to Rename Vexo below.
    run->trigger();
    EXPECT_EQ(status(*window), QStringLiteral("Use the Dashboard controls in Project Vexo"));
    window->show_page(QStringLiteral("rename"));
    run->trigger();
    EXPECT_EQ(status(*window), QStringLiteral("Use the Rename Vexo controls in Project Vexo"));

    window->show_page(QStringLiteral("scanner"));
    run->trigger();
    // The scanner page does have an operation, but no handler has been set for it yet, so the
    // window reports it as unavailable.
    EXPECT_EQ(status(*window), operation_unavailable_message(WindowOperation::scan));
    int scans = 0;
    window->set_operation(WindowOperation::scan, [&scans] { ++scans; });
    run->trigger();
    window->action(QStringLiteral("Scan"))->trigger();
    // Run on the scanner page and the Scan action lead to the same handler, each calling it once.
    EXPECT_EQ(scans, 2);

    QAction* stop = window->action(QStringLiteral("Stop Active Workflow"));
    stop->trigger();
    // Without a stop handler the window answers by itself; once one is set, as below, it leaves
    // the status bar alone.
    EXPECT_EQ(status(*window), QStringLiteral("No cancellable background workflow is active"));
    // With a worker set the stop is its own (which slots, in which order:
    // see the worker tests); the window only hands Esc over.
    std::vector<QString> cancelled;
    window->set_stop_handler([&] { cancelled.push_back(QStringLiteral("workers")); });
    window->show_status(QStringLiteral("before"), 0);
    stop->trigger();
    EXPECT_EQ(cancelled, (std::vector<QString>{"workers"}));
    EXPECT_EQ(status(*window), QStringLiteral("before"));
}

// Tool buttons are picked by position: index 1 fits the picture, index 2 shows it at actual size
// and index 4 zooms in. Moving a button in the toolbar means changing these numbers.
TEST_F(MainWindowTest, PreviewToolbarSwitchesFitAndHeader)
{
    const auto window = make_window();
    PreviewPanel* panel = window->preview_panel();
    panel->tool_buttons().at(2)->click();
    EXPECT_FALSE(window->preview()->fit_to_view());
    EXPECT_EQ(panel->header()->detail_label()->text(), QStringLiteral("100%  \u2022  1:1"));
    panel->tool_buttons().at(1)->click();
    EXPECT_TRUE(window->preview()->fit_to_view());
    EXPECT_EQ(panel->header()->detail_label()->text(), QStringLiteral("FIT"));

    // With an image the header tells the scale it is drawn at, zoomed too.
    const tsvo::testing::TempDir images;
    const QString plate = QString::fromStdString((images / "plate.png").string());
    ASSERT_TRUE(tsvo::testing::split_image(200, 100, QColor(200, 40, 40), QColor(40, 40, 200)).save(plate));
    window->preview()->set_asset(plate, "Plate", "PNG");
    EXPECT_EQ(panel->header()->detail_label()->text(), window->preview()->scale_label());
    // The percentage after FIT depends on the size of the preview, so only the fixed start of the
    // label is spelled out; the line above compares the whole text with the preview's own.
    EXPECT_TRUE(panel->header()->detail_label()->text().startsWith(QStringLiteral("FIT  \u2022  ")));
    panel->tool_buttons().at(2)->click();
    EXPECT_EQ(panel->header()->detail_label()->text(), QStringLiteral("100%  \u2022  1:1"));
    panel->tool_buttons().at(4)->click();
    // One zoom step from the 100% set just before gives 125%, and the 1:1 note goes away.
    EXPECT_EQ(panel->header()->detail_label()->text(), QStringLiteral("125%"));
}

TEST_F(MainWindowTest, StartupPreferencesApplyStylesheetIconsSidebarAndShortcuts)
{
    struct Case {
        const char* sidebar_mode;
        int icon_size;
        int expected_width;
        int expected_icon;
    };
    // Icon sizes are held between 16 and 32: the stored 40 becomes 32, 3 becomes 16, and 24 passes
    // unchanged. The widths come from the mode, and Wide gives the same 205 pixels a window has
    // without this preference.
    for (const Case& c : {Case{"Compact", 40, 154, 32}, Case{"Icons Only", 3, 72, 16}, Case{"Wide", 24, 205, 24}}) {
        SCOPED_TRACE(c.sidebar_mode);
        // Stored before the window is made, because the constructor applies them. Each round
        // therefore needs a window of its own.
        container.state->set_preference(QStringLiteral("sidebar_mode"), c.sidebar_mode);
        container.state->set_preference(QStringLiteral("icon_size"), c.icon_size);
        const auto window = make_window();
        // Equal minimum and maximum fix the rail's width, so the splitter cannot stretch or
        // squeeze it.
        EXPECT_EQ(window->project_rail()->minimumWidth(), c.expected_width);
        EXPECT_EQ(window->project_rail()->maximumWidth(), c.expected_width);
        EXPECT_EQ(window->module_sidebar()->maximumWidth(), c.expected_width);
        EXPECT_EQ(window->module_tree()->iconSize(), QSize(c.expected_icon, c.expected_icon));
    }

    container.state->set_preference(QStringLiteral("theme"), "Light");
    container.state->set_preference(QStringLiteral("font_scale"), 120);
    // The key is the action's name in lower case behind a prefix, so "Scan" is looked up as
    // "shortcut::scan".
    container.state->set_preference(QStringLiteral("shortcut::scan"), "Ctrl+Alt+K");
    container.state->set_preference(QStringLiteral("shortcut::open project"), "");
    const auto window = make_window();
    // Making the window sets the style sheet of the whole application. It must equal the one built
    // from the stored theme and scale; the second argument was not stored here, so its default is
    // expected.
    EXPECT_EQ(qApp->styleSheet(), application_stylesheet(QStringLiteral("Light"), QStringLiteral("Tessivar Blue"), 120));
    EXPECT_EQ(window->action(QStringLiteral("Scan"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(window->action(QStringLiteral("Open Project"))->shortcut(), QKeySequence(QKeySequence::Open));
    // The application object outlives this test, so the default sheet is put back; otherwise later
    // tests would run with the light theme and the larger font.
    qApp->setStyleSheet(application_stylesheet());
}

// The same call enters and leaves each state, so every pair ends where it began. The maximized
// state is toggled directly because Zoom is a menu entry without a key in the action table.
TEST_F(MainWindowTest, FullScreenAndZoomToggle)
{
    const auto window = make_window();
    window->action(QStringLiteral("Full Screen"))->trigger();
    EXPECT_TRUE(window->isFullScreen());
    window->action(QStringLiteral("Full Screen"))->trigger();
    EXPECT_FALSE(window->isFullScreen());
    window->toggle_maximized();
    EXPECT_TRUE(window->isMaximized());
    window->toggle_maximized();
    EXPECT_FALSE(window->isMaximized());
}

// Builds an inspector page from the helper functions alone, with no window or container, so it
// needs no fixture.
TEST(PageBlocks, SectionsStackFromTheTopAndValueLabelsRepolish)
{
    InspectorPageParts parts = inspector_page({QStringLiteral("ONE"), QStringLiteral("TWO")});
    // The helper returns plain pointers and the page has no parent, so the test takes ownership.
    // Whatever is put into the page's layouts becomes its child and is deleted with it.
    const std::unique_ptr<QWidget> owner(parts.page);
    ASSERT_EQ(parts.tab_buttons.size(), 2u);
    EXPECT_TRUE(parts.tab_buttons.at(0)->isChecked());
    EXPECT_EQ(parts.tab_strip->height(), 27);

    SectionParts first = section(QStringLiteral("First"));
    SectionParts second = section(QStringLiteral("Second"));
    add_section(parts.body, first.frame);
    add_section(parts.body, second.frame);
    EXPECT_EQ(first.header->text(), QStringLiteral("\u25BE  First"));
    // Two sections and the stretch that pushes them to the top. Each added section has to land
    // before that stretch, or the sections would spread over the page.
    ASSERT_EQ(parts.body->count(), 3);
    EXPECT_EQ(parts.body->itemAt(0)->widget(), first.frame);
    EXPECT_EQ(parts.body->itemAt(1)->widget(), second.frame);
    EXPECT_NE(parts.body->itemAt(2)->spacerItem(), nullptr);
    finish_inspector(parts.body);
    EXPECT_EQ(parts.body->count(), 3) << "the trailing stretch is replaced, not doubled";

    QWidget* row = field_row(QStringLiteral("Label"), value_label(), true);
    first.layout->addWidget(row);
    EXPECT_EQ(row->height(), 44);
    const auto labels = row->findChildren<QLabel*>();
    // In child order these are the caption, the dots and the value. A value label made without a
    // text shows a dash.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels.at(1)->text(), QString(20, QChar(0x00B7)));
    EXPECT_EQ(labels.at(2)->text(), QStringLiteral("\u2014"));

    // A changed object name takes the colour of its new selector at once.
    QWidget host;
    // The host brings its own sheet with both selectors, so the colours checked do not depend on
    // the application's theme.
    host.setStyleSheet(QStringLiteral("QLabel#FieldValue { color: #B2B4B5; } QLabel#GoodValue { color: #6FCF91; }"));
    QLabel* value = value_label(QStringLiteral("OK"));
    value->setParent(&host);
    // Qt applies a style sheet when a widget is polished, normally at its first show. Nothing is
    // shown here, so it is forced before the palette is read.
    value->ensurePolished();
    EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(0xB2, 0xB4, 0xB5));
    // Qt does not look at the selectors again just because an object name changes, so the helper
    // has to polish the label anew. Without that the colour would stay #B2B4B5.
    set_value_state(value, QStringLiteral("GoodValue"));
    EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(0x6F, 0xCF, 0x91));
}

} // namespace
} // namespace tsvo::ui
