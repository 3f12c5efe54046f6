/*
 * Turns a drop on the window into one action. The URLs are reduced to local paths, the paths are
 * classified together with whether a project is open, and DropRouter carries out the resulting
 * decision. Classification depends only on its arguments and the file system, so the choice is
 * made before the loader or a page is touched.
 */
#include "ui/workspace/drop_routing.hpp"

#include "ui/main_window/main_window.hpp"
#include "ui/workspace/project_loader.hpp"

namespace tsvo::ui {

std::vector<std::filesystem::path> local_drop_paths(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

DropDecision classify_drop(const std::vector<std::filesystem::path>& paths, bool project_open)
{
    for (const auto& path : paths) {
        std::error_code ec;
        // The error_code overloads make an unreadable or vanished path count as "not a directory"
        // instead of throwing. A folder without .tsvo is passed over here and can still go to
        // Smart Assign below.
        if (std::filesystem::is_directory(path, ec) && std::filesystem::is_directory(path / ".tsvo", ec)) {
            return {.kind = DropDecision::Kind::open_project, .project = path};
        }
    }
    if (project_open && !paths.empty()) {
        return {.kind = DropDecision::Kind::smart_assign, .paths = paths};
    }
    return {};
}

DropRouter::DropRouter(MainWindow& window, ProjectLoader& loader) : window_(window), loader_(loader)
{
    window_.set_drop_handler([this](const QList<QUrl>& urls) { return drop(urls); });
}

bool DropRouter::drop(const QList<QUrl>& urls)
{
    const DropDecision decision = classify_drop(local_drop_paths(urls), window_.project().has_value());
    switch (decision.kind) {
    case DropDecision::Kind::open_project:
        loader_.open_project(decision.project);
        // True only says that the drop was taken; the project itself is loaded on a worker and may
        // still fail.
        return true;
    case DropDecision::Kind::smart_assign:
        window_.show_page(QStringLiteral("smart_assign"));
        if (smart_assign_) {
            smart_assign_(decision.paths);
        } else {
            window_.show_status(QStringLiteral("Smart Assign is not available yet; the dropped files "
                                               "were left where they are"),
                                6000);
        }
        return true;
    case DropDecision::Kind::no_project:
        break;
    }
    window_.show_error(QStringLiteral("No active Production Vexo project"),
                       QStringLiteral("Open a Production Vexo project before dropping assets for Smart Assign."));
    return false;
}

} // namespace tsvo::ui
