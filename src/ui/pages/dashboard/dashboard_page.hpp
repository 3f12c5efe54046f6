#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/records/history_records.hpp"
#include "core/records/project_records.hpp"
#include "services/application_state_service.hpp"
#include "ui/main_window/workspace_page.hpp"
#include "ui/workers/background_read.hpp"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tsvo::ui {

class MainWindow;

// What the dashboard shows, read together off the interface thread.
struct DashboardFigures {
    std::optional<Project> project{};
    std::optional<ProjectMetrics> metrics{};
    std::optional<OperationRecord> last_scan{};
    std::vector<RecentProject> recent_projects{};

    bool operator==(const DashboardFigures&) const = default;
};

// The first page after the splash: the open project with its figures and
// last scan, the Create and Open actions, and the recently opened
// projects (double-click one to open it). Works without a project too.
// Every read runs off the interface thread, so a scan holding the asset
// index never freezes it; a refresh while one is under way is skipped.
class DashboardPage : public DashboardView {
public:
    static constexpr int METRIC_COUNT = 5;

    explicit DashboardPage(MainWindow& window);

    QWidget* widget() const override { return page_; }
    void refresh() override;
    void focus_global_search() override {}

    QLabel* project_title() const { return project_title_; }
    QLabel* project_path() const { return project_path_; }
    // "ASSETS", "FOLDERS", "PROJECT STORAGE", "PROJECT HEALTH", "LAST SCAN".
    QLabel* metric_value(int index) const { return metric_values_.at(static_cast<std::size_t>(index)); }
    QLabel* last_scan_detail() const { return last_scan_detail_; }
    QPushButton* create_button() const { return create_; }
    QPushButton* open_button() const { return open_; }
    QTableWidget* recent_projects() const { return recent_; }
    bool refreshing() const { return read_.running(); }

private:
    void show_figures(const DashboardFigures& figures);

    MainWindow& window_;
    QWidget* page_;
    QLabel* project_title_;
    QLabel* project_path_;
    std::array<QLabel*, METRIC_COUNT> metric_values_{};
    QLabel* last_scan_detail_;
    QPushButton* create_;
    QPushButton* open_;
    QTableWidget* recent_;
    BackgroundRead read_;
};

// "2026-12-15T16:35:34.607Z" as "2026-12-15 16:35 UTC"; other text as it is.
QString short_utc_time(const QString& stamp);

} // namespace tsvo::ui
