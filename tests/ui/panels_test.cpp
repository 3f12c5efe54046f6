/*
 * Builds the panel header, the health widget and the notes widget and reads their names, sizes,
 * texts and state back through accessors. Each test constructs its own widget, so nothing carries
 * over between tests. The widgets are never shown: painting is checked through grab(), and clicks
 * and ticks are called directly. As with any QWidget, a QApplication must exist before a test body
 * runs.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "ui/panels/panel_header.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/panels/project_notes_widget.hpp"

namespace tsvo::ui {
namespace {

TEST(PanelHeader, HoldsGripTitleStretchAndDetail)
{
    PanelHeader header("ASSET LAYERS", "0 ITEMS");
    EXPECT_EQ(header.objectName(), "PanelHeader");
    EXPECT_EQ(header.minimumHeight(), 28);
    EXPECT_EQ(header.maximumHeight(), 28);
    EXPECT_EQ(header.grip_label()->text(), QString::fromUtf8("\u283F"));
    EXPECT_EQ(header.grip_label()->objectName(), "PanelGrip");
    EXPECT_EQ(header.findChild<QLabel*>("PanelTitle")->text(), "ASSET LAYERS");
    EXPECT_EQ(header.detail_label()->objectName(), "PanelDetail");
    EXPECT_EQ(header.detail_label()->text(), "0 ITEMS");
    EXPECT_EQ(header.layout()->contentsMargins(), QMargins(9, 0, 7, 0));
    // Leaving out the detail text still creates the label, with empty text, so detail_label() can
    // be dereferenced either way.
    EXPECT_EQ(PanelHeader("Preview").detail_label()->text(), "");
}

TEST(PanelHeader, ToolsGoBetweenTheStretchAndTheDetail)
{
    PanelHeader header("ASSET LAYERS", "0 ITEMS");
    auto* first = new QToolButton;
    auto* second = new QToolButton;
    header.add_tool(first);
    header.add_tool(second);
    auto* layout = qobject_cast<QHBoxLayout*>(header.layout());
    ASSERT_NE(layout, nullptr);
    const int detail = layout->indexOf(header.detail_label());
    EXPECT_EQ(detail, layout->count() - 1);
    EXPECT_EQ(layout->indexOf(second), detail - 1);
    // New tools go directly before the detail, so they keep insertion order: spacer, first,
    // second, detail. With the detail at index n, second is at n - 1, first at n - 2 and the
    // stretch at n - 3.
    EXPECT_EQ(layout->indexOf(first), detail - 2);
    EXPECT_NE(layout->itemAt(detail - 3)->spacerItem(), nullptr);
    // The buttons were created without a parent; once reparented, the header deletes them, which
    // is why the test does not.
    EXPECT_EQ(first->parentWidget(), &header);
}

TEST(ProjectHealthWidget, StartsOfflineAndPaintsOnlyTheMonitor)
{
    ProjectHealthWidget health;
    health.resize(600, 300);
    EXPECT_EQ(health.objectName(), "ProjectHealth");
    EXPECT_EQ(health.minimumSize(), QSize(360, 185));
    const MonitorTexts texts = health.monitor_texts();
    EXPECT_EQ(texts.centre, QString::fromUtf8("\u2014"));
    EXPECT_EQ(texts.pill, "OFFLINE");
    EXPECT_FALSE(health.monitor_state().project.has_value());
    // findChildren searches recursively, so nested widgets are ruled out too.
    EXPECT_TRUE(health.findChildren<QWidget*>().isEmpty()); // no viewing surfaces

    const QImage shot = health.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(0x1C, 0x1E, 0x20));
}

TEST(ProjectHealthWidget, BusyScanShowsItsStateInTheCentre)
{
    ProjectHealthWidget health;
    health.resize(700, 480);
    health.set_project(Project{.name = "Night Harbour"});
    // With no progress value (nullopt), the centre shows the second argument in upper case instead
    // of a figure.
    health.set_process("Import & Scan", "Scanning", "Walking the project folder", std::nullopt, true);
    const MonitorTexts texts = health.monitor_texts();
    EXPECT_EQ(texts.centre, "SCANNING");
    EXPECT_EQ(texts.caption, "ACTIVE PROCESS");
    const double before = health.monitor_state().phase;
    health.monitor()->tick();
    // One tick adds 4.0. No event loop runs between the two readings, so a timer cannot add a
    // second step.
    EXPECT_DOUBLE_EQ(health.monitor_state().phase, before + 4.0);
    EXPECT_FALSE(health.grab().isNull());
}

TEST(ProjectHealthWidget, CompactLayoutBelow410Pixels)
{
    ProjectHealthWidget health;
    health.set_project(Project{.name = "Night Harbour"});
    // Height alone decides: 409 is compact and 410 is not, at the same width. Qt defers resize
    // events for a hidden widget, so the answer has to come from the current size, not from one
    // cached in a resize handler.
    health.resize(700, 409);
    EXPECT_TRUE(health.uses_compact_layout());
    EXPECT_TRUE(health.monitor_layout().compact);
    EXPECT_EQ(health.monitor_texts().caption, "PROJECT HEALTH");
    health.resize(700, 410);
    EXPECT_FALSE(health.uses_compact_layout());
    EXPECT_EQ(health.monitor_texts().caption, "OVERALL PROJECT HEALTH");
}

TEST(ProjectNotesWidget, StartsDisabledAndTabMovesFocus)
{
    ProjectNotesWidget notes;
    EXPECT_EQ(notes.objectName(), "ProjectNotes");
    EXPECT_EQ(notes.editor()->objectName(), "ProjectNoteEditor");
    EXPECT_TRUE(notes.editor()->tabChangesFocus());
    EXPECT_FALSE(notes.editor()->isEnabled());
    EXPECT_FALSE(notes.save_button()->isEnabled());
    EXPECT_TRUE(notes.save_button()->property("primary").toBool());
    EXPECT_EQ(notes.state_label()->text(), "NO PROJECT");
    EXPECT_EQ(notes.state_label()->objectName(), "PanelDetail");
    EXPECT_EQ(notes.editor()->placeholderText(),
              QString::fromUtf8("Add portable production notes for this Project Vexo\u2026"));
}

TEST(ProjectNotesWidget, SetNoteIsSilentAndSaveEmitsTheWholeText)
{
    ProjectNotesWidget notes;
    QSignalSpy saved(&notes, &ProjectNotesWidget::noteSaved);
    // The editor's own signal is watched as well. Filling a QPlainTextEdit normally emits
    // textChanged, so set_note has to suppress it.
    QSignalSpy edited(notes.editor(), &QPlainTextEdit::textChanged);

    notes.set_note("Day 12: reshoot scene 4", true);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(notes.text(), "Day 12: reshoot scene 4");
    EXPECT_TRUE(notes.editor()->isEnabled());
    EXPECT_TRUE(notes.save_button()->isEnabled());
    EXPECT_EQ(notes.state_label()->text(), "PORTABLE NOTE");

    notes.editor()->clear();
    // An emptied note is still saved: the signal carries the empty string, which lets the operator
    // erase a note.
    notes.save_button()->click();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "");

    notes.mark_saved();
    EXPECT_EQ(notes.state_label()->text(), "SAVED TO PROJECT VEXO");
    notes.editor()->setPlainText("typing more");
    // Typing after a save leaves the label as it was; the label does not track unsaved edits.
    EXPECT_EQ(notes.state_label()->text(), "SAVED TO PROJECT VEXO");

    // The second argument, not the text, decides whether the widget is usable; false brings back
    // the disabled starting state.
    notes.set_note("", false);
    EXPECT_EQ(notes.state_label()->text(), "NO PROJECT");
    EXPECT_FALSE(notes.editor()->isEnabled());
    EXPECT_FALSE(notes.save_button()->isEnabled());
}

} // namespace
} // namespace tsvo::ui
