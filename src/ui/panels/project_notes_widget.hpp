#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tsvo::ui {

// Edits the project's portable note. Disabled until a project is connected.
class ProjectNotesWidget : public QFrame {
    Q_OBJECT

public:
    explicit ProjectNotesWidget(QWidget* parent = nullptr);

    // Replaces the text without any change notification, enables or
    // disables editing and shows "PORTABLE NOTE" or "NO PROJECT".
    void set_note(const QString& text, bool connected);
    // Shows "SAVED TO PROJECT VEXO" until the next set_note.
    void mark_saved();

    QString text() const;
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* state_label() const { return state_; }
    QPushButton* save_button() const { return save_; }

Q_SIGNALS:
    // The editor's whole text, on "Save Note".
    void noteSaved(const QString& text);

private:
    QPlainTextEdit* editor_;
    QLabel* state_;
    QPushButton* save_;
};

} // namespace tsvo::ui
