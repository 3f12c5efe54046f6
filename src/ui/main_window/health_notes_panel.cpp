/*
 * Stacks a header over a horizontal splitter that holds the health widget on the left and a notes
 * frame, with its own header, on the right. The constructor only assembles the widgets; other code
 * reaches them through the accessors.
 */
#include "ui/main_window/health_notes_panel.hpp"

#include <QSplitter>
#include <QVBoxLayout>

#include "ui/main_window/splitter_sizes.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/panels/project_notes_widget.hpp"

namespace tsvo::ui {

// health_ and notes_panel_ start without a parent and gain one when added to the splitter.
// notes_panel_ must be initialised before the two widgets that take it as parent.
HealthNotesPanel::HealthNotesPanel(QWidget* parent)
    : QFrame(parent),
      header_(new PanelHeader(QStringLiteral("Project Health"), QStringLiteral("LIVE PROJECT STATUS"), this)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      health_(new ProjectHealthWidget),
      notes_panel_(new QFrame),
      notes_header_(new PanelHeader(QStringLiteral("Project Notes"), QStringLiteral("PORTABLE"), notes_panel_)),
      notes_(new ProjectNotesWidget(notes_panel_))
{
    setObjectName(QStringLiteral("EditorPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    notes_panel_->setObjectName(QStringLiteral("EditorPanel"));
    auto* notes_layout = new QVBoxLayout(notes_panel_);
    notes_layout->setContentsMargins(0, 0, 0, 0);
    notes_layout->setSpacing(0);
    notes_layout->addWidget(notes_header_);
    notes_layout->addWidget(notes_, 1);

    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(3);
    splitter_->addWidget(health_);
    splitter_->addWidget(notes_panel_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    // The requested widths give health 720 of 980, about 73%, close to the 3 to 1 stretch above.
    set_initial_sizes(splitter_, {720, 260});
    layout->addWidget(splitter_, 1);
}

} // namespace tsvo::ui
