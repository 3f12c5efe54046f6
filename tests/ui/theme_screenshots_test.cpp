#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "application/application_container.hpp"
#include "services/template_service.hpp"
#include "support/temp_dir.hpp"
#include "test_media.hpp"
#include "ui/dialogs/department_tree.hpp"
#include "ui/dialogs/project_creation_dialog.hpp"
#include "ui/main_window/asset_layers_dock.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/module_tree.hpp"
#include "ui/splash/splash_screen.hpp"
#include "ui/support/prompts.hpp"
#include "ui/theme/application_stylesheet.hpp"
#include "ui/theme/resource_icons.hpp"
#include "ui/workspace/asset_layers.hpp"

// Pictures of the theme for a person to look at: drop-down and branch
// arrows, menus, the file chooser, message boxes, prompts and the icons.
// Disabled by default; run under a display with a window manager, with
// TSVO_SCREENSHOT_DIR set (scripts/screenshots does both). Menus, popups
// and window titles are drawn outside the widgets, so those pictures are
// taken from the screen.
namespace tsvo::ui {
namespace {

namespace fs = std::filesystem;
using testing::qpath;

// The screenshot folder, created; empty when none was asked for.
QString shot_folder()
{
    const char* folder = std::getenv("TSVO_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') {
        return {};
    }
    QDir().mkpath(QString::fromLocal8Bit(folder));
    return QString::fromLocal8Bit(folder);
}

// Lets the window system and the style catch up.
void settle(int rounds = 30)
{
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

void save_widget(QWidget& widget, const QString& name)
{
    settle();
    EXPECT_TRUE(widget.grab().save(QDir(shot_folder()).filePath(name))) << name.toStdString();
}

// The screen around `window`'s frame (or `area`, once the window manager
// has framed it), popups included.
void save_screen(const std::function<QRect()>& area, const QString& name)
{
    settle();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect grabbed = area().intersected(screen->geometry());
    const QPixmap shot = screen->grabWindow(0, grabbed.x(), grabbed.y(), grabbed.width(), grabbed.height());
    ASSERT_FALSE(shot.isNull()) << "no screen to grab; run under a display";
    EXPECT_TRUE(shot.save(QDir(shot_folder()).filePath(name))) << name.toStdString();
}

// The window with the frame and title the window manager gives it.
void save_frame(const QWidget& window, const QString& name)
{
    for (int i = 0; i < 100 && window.frameGeometry() == window.geometry(); ++i) {
        QTest::qWait(10);  // the frame arrives a moment after the window
    }
    save_screen([&window] { return window.frameGeometry(); }, name);
}

// The look the program starts with, for the lifetime of the object: the
// sheet on top of Fusion and the application mark as window icon.
class ScopedLook {
public:
    explicit ScopedLook(const QString& sheet) : previous_sheet_(qApp->styleSheet()), previous_icon_(qApp->windowIcon())
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setStyleSheet(sheet);
        QApplication::setWindowIcon(resource_icon(APPLICATION_MARK));
    }
    ~ScopedLook()
    {
        qApp->setStyleSheet(previous_sheet_);
        QApplication::setWindowIcon(previous_icon_);
    }
    ScopedLook(const ScopedLook&) = delete;
    ScopedLook& operator=(const ScopedLook&) = delete;

private:
    QString previous_sheet_;
    QIcon previous_icon_;
};

// creation-dialog.png and creation-dialog-light.png: the drop-downs with
// their arrows and the department tree with open and closed branches;
// creation-dialog-list.png: an open drop-down on the screen.
TEST(ThemeScreenshot, DISABLED_CreationDialog)
{
    if (shot_folder().isEmpty()) {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    tsvo::testing::TempDir dir;
    const auto templates = std::make_shared<TemplateService>(dir / "templates");
    ScriptedPrompts answers;
    for (const char* theme : {"Dark", "Light"}) {
        const ScopedLook look(application_stylesheet(QString::fromLatin1(theme)));
        ProjectCreationDialog dialog(templates, answers);
        dialog.name_edit()->setText(QStringLiteral("Night Train"));
        dialog.manual_button()->click();
        dialog.department_tree()->department_item(QStringLiteral("Camera"))->setExpanded(true);
        dialog.department_tree()->setCurrentItem(dialog.department_tree()->department_item(QStringLiteral("Sound")));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const bool dark = QLatin1String(theme) == QLatin1String("Dark");
        save_widget(dialog, dark ? QStringLiteral("creation-dialog.png") : QStringLiteral("creation-dialog-light.png"));
        if (dark) {
            dialog.preset_combo()->showPopup();
            save_frame(dialog, QStringLiteral("creation-dialog-list.png"));
            dialog.preset_combo()->hidePopup();
        }
    }
}

// workspace.png: title bar mark, module tree with icons and branch arrows
// (one module open), the menu bar and the asset layers filtered by "png"
// with the matches shown in their opened groups; workspace-window.png: the
// same in its window frame, with the window icon; workspace-menu.png: the
// File menu open below the menu bar.
TEST(ThemeScreenshot, DISABLED_WorkspaceMenusAndFilteredLayers)
{
    if (shot_folder().isEmpty()) {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    tsvo::testing::TempDir dir;
    const auto root = dir / "Night Shoot";
    for (const char* name :
         {"A001/A001_C001.mov", "A001/A001_C002.mov", "Sound/Day01/scene12_take3.wav", "Editorial/cut_v3.edl",
          "Docs/call_sheet.pdf", "Docs/notes.txt", "Grade/LUTs/show.cube", "VFX/Plates/plate_010.exr"}) {
        tsvo::testing::write_file(root / name, "take");
    }
    for (const char* name : {"Stills/Day02/frame_0001.png", "Stills/Day02/frame_0002.png", "Design/logo_mark.png"}) {
        fs::create_directories((root / name).parent_path());
        ASSERT_TRUE(tsvo::testing::split_image(64, 36, QColor("#23415a"), QColor("#c9a15b")).save(qpath(root / name)));
    }
    ApplicationContainer container(dir / "data");
    const Project project = container.create_project(root, "Night Shoot");
    container.scanner->scan(project);

    const ScopedLook look(application_stylesheet());
    MainWindow window(container);
    AssetLayers layers(container, window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.show_page(QStringLiteral("project"));
    window.set_project(project);
    layers.refresh_assets();
    while (layers.loading()) {
        QTest::qWait(10);
    }
    window.asset_layers()->set_expanded(true);
    window.asset_layers()->search()->setText(QStringLiteral("png"));
    if (auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("ModuleTree"))) {
        tree->topLevelItem(1)->setExpanded(true);
    }
    save_widget(window, QStringLiteral("workspace.png"));
    save_frame(window, QStringLiteral("workspace-window.png"));

    // Opened from the menu bar, as a click does, with the pointer on an item.
    QMenuBar* bar = window.menuBar();
    QMenu* file = bar->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().value(0)).center());
    settle();
    ASSERT_TRUE(file->isVisible());
    QTest::mouseMove(file, file->actionGeometry(file->actions().value(1)).center());
    save_screen(
        [&] {
            return file->geometry()
                .united(QRect(bar->mapToGlobal(QPoint(0, 0)), QSize(420, bar->height())))
                .adjusted(-10, -10, 10, 10);
        },
        QStringLiteral("workspace-menu.png"));
    file->hide();
}

// module-tree.png: every module row with its icon, one module open.
TEST(ThemeScreenshot, DISABLED_ModuleTreeIcons)
{
    if (shot_folder().isEmpty()) {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    const ScopedLook look(application_stylesheet());
    QWidget sidebar;
    sidebar.setObjectName(QStringLiteral("ModuleSidebar"));
    auto* layout = new QVBoxLayout(&sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tree = new ModuleTree([](const QString&) {}, &sidebar);
    layout->addWidget(tree);
    tree->row(QStringLiteral("workflow"))->setExpanded(true);
    sidebar.resize(215, 880);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    save_widget(sidebar, QStringLiteral("module-tree.png"));
}

// file-dialog.png: the chooser as the workspace opens it, in the detail
// view (header), with its sidebar and a completer list under the name.
TEST(ThemeScreenshot, DISABLED_FileDialog)
{
    if (shot_folder().isEmpty()) {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    tsvo::testing::TempDir dir;
    for (const char* name : {"A001_C001.mov", "A001_C002.mov", "A002_C001.mov", "notes.txt"}) {
        tsvo::testing::write_file(dir / name, "take");
    }
    fs::create_directories(dir / "A001 Stills");
    fs::create_directories(dir / "Sound");

    const ScopedLook look(application_stylesheet());
    QFileDialog dialog(nullptr, QStringLiteral("Open Project"), qpath(dir.path()));
    dialog.setOptions(file_dialog_options());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(760, 480);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    settle();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    dialog.activateWindow();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("A0"));
    settle(60);
    save_screen(
        [&] {
            QRect area = dialog.frameGeometry();
            if (name->completer() != nullptr && name->completer()->popup()->isVisible()) {
                area = area.united(name->completer()->popup()->geometry());
            }
            return area.adjusted(-4, -4, 4, 4);
        },
        QStringLiteral("file-dialog.png"));
}

// message-<kind>.png: each kind of message box with the theme's icon;
// template-prompt.png: the name prompt with its window title in full;
// number-prompt.png: a number prompt with its spin box.
TEST(ThemeScreenshot, DISABLED_MessagesAndPrompt)
{
    if (shot_folder().isEmpty()) {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    const ScopedLook look(application_stylesheet());
    const struct {
        MessageKind kind;
        const char* file;
        const char* text;
    } messages[] = {
        {MessageKind::information, "message-information.png", "The report was written."},
        {MessageKind::warning, "message-warning.png", "A template with this name already exists."},
        {MessageKind::critical, "message-critical.png", "Tessivar Production Vexo could not start."},
        {MessageKind::question, "message-question.png", "Stop the running scan and close the project?"},
    };
    for (const auto& message : messages) {
        const auto box = build_message_box(nullptr, {.kind = message.kind,
                                                     .title = "Tessivar Production Vexo",
                                                     .text = QString::fromUtf8(message.text),
                                                     .informative_text = "Details were written to the log.",
                                                     .buttons = QMessageBox::Ok | QMessageBox::Cancel});
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        save_frame(*box, QString::fromLatin1(message.file));
        box->close();
    }

    const auto prompt = build_text_prompt(
        nullptr, {.title = "Save Project Template", .label = "Template name:", .text = "Night Train Template"});
    prompt->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt.get()));
    save_frame(*prompt, QStringLiteral("template-prompt.png"));
    prompt->close();

    const auto number =
        build_integer_prompt(nullptr, {.title = "Serial Start", .label = "First number:", .current = 12, .maximum = 999});
    number->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(number.get()));
    save_frame(*number, QStringLiteral("number-prompt.png"));
    number->close();
}

// splash-mark.png: the splash with the application mark beside the name.
TEST(ThemeScreenshot, DISABLED_SplashMark)
{
    if (shot_folder().isEmpty()) {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    SplashScreen splash;
    splash.advance(67, QStringLiteral("Independent Modules"));
    splash.set_elapsed_ms(1500);
    EXPECT_TRUE(splash.grab().save(QDir(shot_folder()).filePath(QStringLiteral("splash-mark.png"))));
}

} // namespace
} // namespace tsvo::ui
