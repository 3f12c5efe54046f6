#pragma once

#include <QFrame>

class QSplitter;

namespace tsvo::ui {

class PanelHeader;
class ProjectHealthWidget;
class ProjectNotesWidget;

// The lower panel of the module workspace: "Project Health" header over
// the health monitor and the "Project Notes" panel, side by side.
class HealthNotesPanel : public QFrame {
public:
    explicit HealthNotesPanel(QWidget* parent = nullptr);

    PanelHeader* header() const { return header_; }
    QSplitter* splitter() const { return splitter_; }
    ProjectHealthWidget* health() const { return health_; }
    QFrame* notes_panel() const { return notes_panel_; }
    PanelHeader* notes_header() const { return notes_header_; }
    ProjectNotesWidget* notes() const { return notes_; }

private:
    PanelHeader* header_;
    QSplitter* splitter_;
    ProjectHealthWidget* health_;
    QFrame* notes_panel_;
    PanelHeader* notes_header_;
    ProjectNotesWidget* notes_;
};

} // namespace tsvo::ui
