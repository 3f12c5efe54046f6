/*
 * Shows the open project's figures and the recently opened projects, and passes the user's choices
 * back to the window. The constructor builds the widgets with placeholder texts; refresh() then
 * reads everything into one DashboardFigures through the background reader, and show_figures()
 * copies the result into the labels and the table. The reading step touches no widget, and the
 * result carries the project it was read for, so that a late one can be recognised. Failed reads
 * are logged and shown in the status bar, leaving the previous figures in place.
 */
#include "ui/pages/dashboard/dashboard_page.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "application/application_container.hpp"
#include "core/text.hpp"
#include "ui/main_window/format_bytes.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/page_blocks.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/workspace/workspace_surfaces.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo::ui {

namespace {

const QString DASH = QStringLiteral("\u2014");
constexpr std::int64_t RECENT_PROJECT_LIMIT = 20;
// Number of history entries asked for when looking for the last scan. If none of those returned is
// a scan, the project is treated as not scanned.
constexpr std::int64_t SCAN_LOOKBACK = 200;

QLabel* labelled(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    return label;
}

// A caption over a value, as the headline cards show them.
QLabel* add_card(QHBoxLayout* row, const QString& caption, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("DashboardMetric"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(2);
    layout->addWidget(labelled(caption, QStringLiteral("ProjectPath"), card));
    QLabel* value = labelled(DASH, QStringLiteral("DashboardMetricValue"), card);
    layout->addWidget(value);
    row->addWidget(card, 1);
    return value;
}

// The latest scan of the project, the history's newest first.
std::optional<OperationRecord> latest_scan(const std::vector<OperationRecord>& operations)
{
    for (const OperationRecord& operation : operations) {
        if (operation.kind == QStringLiteral("scan")) {
            return operation;
        }
    }
    return std::nullopt;
}

} // namespace

// Only rearranges characters: no time zone is converted, so the stamp must already be in UTC.
// Seconds are cut off, not rounded, so 23:59:58 shows as 23:59. The shortest stamp accepted has 16
// characters: ten for the date, the "T" and five for hours and minutes.
QString short_utc_time(const QString& stamp)
{
    // YYYY-MM-DDTHH:MM:SS.mmmZ
    if (stamp.size() >= 16 && stamp.at(10) == QLatin1Char('T')) {
        return stamp.left(10) + QLatin1Char(' ') + stamp.mid(11, 5) + QStringLiteral(" UTC");
    }
    return stamp;
}

// The window is only stored here and used later from the handlers, so the page can be built while
// the window itself is still under construction. The page widget starts without a parent, and its
// stack takes ownership of it.
DashboardPage::DashboardPage(MainWindow& window) : window_(window), page_(new QWidget)
{
    page_->setObjectName(QStringLiteral("DashboardPage"));
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(6);

    auto* heading = new QFrame(page_);
    heading->setObjectName(QStringLiteral("DashboardStrip"));
    auto* heading_layout = new QHBoxLayout(heading);
    heading_layout->setContentsMargins(10, 7, 7, 7);
    heading_layout->setSpacing(6);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    project_title_ = labelled(QStringLiteral("No project open"), QStringLiteral("ProjectTitle"), heading);
    project_path_ =
        labelled(QStringLiteral("Create a Production Vexo project or open one to begin."), QStringLiteral("ProjectPath"),
                 heading);
    // Lets the user select the path with the mouse and copy it.
    project_path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(project_title_);
    names->addWidget(project_path_);
    heading_layout->addLayout(names, 1);
    create_ = new QPushButton(QStringLiteral("Create Project"), heading);
    create_->setProperty("primary", true);
    open_ = new QPushButton(QStringLiteral("Open Project"), heading);
    heading_layout->addWidget(create_);
    heading_layout->addWidget(open_);
    layout->addWidget(heading);
    // The page object is not a QObject, so the widget serves as the connection's context, and the
    // connection ends when the widget is destroyed.
    QObject::connect(create_, &QPushButton::clicked, page_,
                     [this] { window_.run_operation(WindowOperation::create_project); });
    QObject::connect(open_, &QPushButton::clicked, page_,
                     [this] { window_.run_operation(WindowOperation::open_project); });

    auto* cards = new QHBoxLayout;
    cards->setSpacing(6);
    // The order is fixed by show_figures(), which fills the values by number from 0 to 4; moving a
    // caption means changing the index there too.
    const QString captions[METRIC_COUNT] = {QStringLiteral("ASSETS"), QStringLiteral("FOLDERS"),
                                            QStringLiteral("PROJECT STORAGE"), QStringLiteral("PROJECT HEALTH"),
                                            QStringLiteral("LAST SCAN")};
    for (int i = 0; i < METRIC_COUNT; ++i) {
        metric_values_[static_cast<std::size_t>(i)] = add_card(cards, captions[i], page_);
    }
    layout->addLayout(cards);
    last_scan_detail_ = labelled(QString(), QStringLiteral("MutedValue"), page_);
    last_scan_detail_->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(last_scan_detail_);

    auto* panel = new QFrame(page_);
    panel->setObjectName(QStringLiteral("EditorPanel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    panel_layout->setSpacing(0);
    panel_layout->addWidget(
        new PanelHeader(QStringLiteral("Recent Projects"), QStringLiteral("DOUBLE-CLICK TO OPEN"), panel));
    recent_ = table({QStringLiteral("Project"), QStringLiteral("Location"), QStringLiteral("Last Opened")});
    panel_layout->addWidget(recent_);
    layout->addWidget(panel, 1);
    // Whichever column is double-clicked, the folder comes from column 1. That cell's text is the
    // path that gets opened, so it must stay the full location and not be shortened for display.
    QObject::connect(recent_, &QTableWidget::cellDoubleClicked, page_, [this](int row, int) {
        const QTableWidgetItem* location = recent_->item(row, 1);
        // A cell that was never given an item returns null.
        if (location != nullptr) {
            window_.open_project_folder(std::filesystem::path(location->text().toStdString()));
        }
    });
}

void DashboardPage::refresh()
{
    ApplicationContainer& container = window_.container();
    // The project is copied on the calling thread, since the window may switch to another one
    // while the read is running. The container is captured by reference and must outlive the read.
    const std::optional<Project> project = window_.project();
    read_.start<DashboardFigures>(
        [&container, project] {
            DashboardFigures figures;
            figures.project = project;
            // Recent projects are read with or without an open project; the metrics and the last
            // scan stay empty without one.
            figures.recent_projects = container.state->recent_projects(RECENT_PROJECT_LIMIT);
            if (project) {
                figures.metrics = container.modules.project->metrics(*project);
                figures.last_scan = latest_scan(container.history->recent(*project, SCAN_LOOKBACK));
            }
            return figures;
        },
        [this](const DashboardFigures& figures) { show_figures(figures); },
        [this](const QString& error) {
            // The labels and the table are left alone here, so a failure does not blank figures
            // that were shown before.
            logging::logger("main_window").warning(QStringLiteral("Unable to refresh Dashboard: %1").arg(error));
            window_.show_status(QStringLiteral("Dashboard refresh failed: %1").arg(error), 5000);
        });
}

void DashboardPage::show_figures(const DashboardFigures& figures)
{
    // Figures read for a project the window has since left are not shown.
    const std::optional<Project>& open = window_.project();
    // Both sides must have a project or both must lack one; only then are the roots compared, so
    // neither optional is read while empty. Projects are matched by root folder, so a changed name
    // alone does not discard the result.
    if (open.has_value() != figures.project.has_value() || (open && open->root != figures.project->root)) {
        return;
    }
    if (figures.project) {
        project_title_->setText(figures.project->name);
        project_path_->setText(QString::fromStdString(figures.project->root.string()));
    }
    // Missing metrics leave the value labels as they are instead of showing zeros.
    if (figures.metrics) {
        const ProjectMetrics& metrics = *figures.metrics;
        metric_values_[0]->setText(format_thousands(metrics.assets));
        metric_values_[1]->setText(format_thousands(metrics.folders));
        metric_values_[2]->setText(format_bytes(metrics.bytes_total));
        metric_values_[3]->setText(QString::number(availability_percent(metrics.assets, metrics.missing)) + "%");
    }
    if (figures.last_scan) {
        const OperationRecord& scan = *figures.last_scan;
        // A scan without a completion time shows when it started.
        metric_values_[4]->setText(short_utc_time(scan.completed_at.value_or(scan.started_at)));
        // A completed scan shows its summary. Any other shows its error message or, lacking one,
        // the bare status, so a "failed" scan without a message reads "Last scan FAILED" followed
        // by "failed".
        const QString outcome = scan.status == QStringLiteral("completed") ? scan.summary
                                                                           : scan.error_message.value_or(scan.status);
        // Both values go into one arg() call, so a "%1" inside an error message is shown as it
        // stands.
        last_scan_detail_->setText(QStringLiteral("Last scan %1  \u2022  %2").arg(scan.status.toUpper(), outcome));
    } else if (figures.project) {
        // Reached only with a project open, so the page without a project does not claim that
        // something was never scanned.
        metric_values_[4]->setText(QStringLiteral("NEVER"));
        last_scan_detail_->setText(QStringLiteral("Not scanned yet: Scan Project (Ctrl+Shift+S) indexes its files."));
    }

    // The table is refilled from nothing, which deletes the old items and keeps repeated refreshes
    // from adding the same projects again.
    recent_->setRowCount(0);
    for (const RecentProject& recent : figures.recent_projects) {
        const int row = recent_->rowCount();
        recent_->insertRow(row);
        // The array's order must match the table's headings: project, location, last opened.
        const auto columns = recent.as_array();
        for (int column = 0; column < 3; ++column) {
            QString text = columns[static_cast<std::size_t>(column)];
            if (column == 2) {
                text = short_utc_time(text);
            }
            auto* item = new QTableWidgetItem(text);
            // The tooltip keeps the full text, so the seconds dropped from the time and a path cut
            // off by a narrow column can still be read.
            item->setToolTip(columns[static_cast<std::size_t>(column)]);
            // The table takes ownership of the item.
            recent_->setItem(row, column, item);
        }
    }
}

} // namespace tsvo::ui
