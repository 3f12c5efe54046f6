/*
 * Pairs a plain-text editor with a state label and a save button. Nothing is stored here: a click
 * on the button emits the whole text, and the label changes only when the owner calls mark_saved
 * or set_note.
 */
#include "ui/panels/project_notes_widget.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tsvo::ui {

ProjectNotesWidget::ProjectNotesWidget(QWidget* parent)
    : QFrame(parent),
      editor_(new QPlainTextEdit(this)),
      state_(new QLabel(QStringLiteral("NO PROJECT"), this)),
      save_(new QPushButton(QStringLiteral("Save Note"), this))
{
    setObjectName(QStringLiteral("ProjectNotes"));
    editor_->setObjectName(QStringLiteral("ProjectNoteEditor"));
    editor_->setPlaceholderText(QStringLiteral("Add portable production notes for this Project Vexo\u2026"));
    // Tab moves the focus on instead of typing a tab character, so the button can be reached from
    // the keyboard.
    editor_->setTabChangesFocus(true);
    // Starts out in the same state that set_note gives with connected false.
    editor_->setEnabled(false);
    state_->setObjectName(QStringLiteral("PanelDetail"));
    save_->setProperty("primary", true);
    save_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(6);
    layout->addWidget(editor_, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(state_);
    row->addStretch(1);
    row->addWidget(save_);
    layout->addLayout(row);

    connect(save_, &QPushButton::clicked, this, [this] { Q_EMIT noteSaved(editor_->toPlainText()); });
}

void ProjectNotesWidget::set_note(const QString& text, bool connected)
{
    {
        // Covers only the replacement, so that listeners to the editor's textChanged do not take a
        // loaded note for typing.
        const QSignalBlocker blocker(editor_);
        editor_->setPlainText(text);
    }
    editor_->setEnabled(connected);
    save_->setEnabled(connected);
    state_->setText(connected ? QStringLiteral("PORTABLE NOTE") : QStringLiteral("NO PROJECT"));
}

void ProjectNotesWidget::mark_saved()
{
    state_->setText(QStringLiteral("SAVED TO PROJECT VEXO"));
}

QString ProjectNotesWidget::text() const
{
    return editor_->toPlainText();
}

} // namespace tsvo::ui
