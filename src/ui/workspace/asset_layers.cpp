/*
 * Lists a project's recent indexed assets in the dock tree, filters them by name and sends the
 * current one to the preview. A refresh, asked for by the window's operation or its project
 * refresh, goes from refresh_assets() through a background read to show_assets(), which refills
 * the tree through fill_asset_tree(). Each child row stores its path, name and detail text as item
 * data, and preview_item() works from those and the project root, not from assets_. The filter
 * hides rows rather than removing them, so clearing it needs no new read.
 */
#include "ui/workspace/asset_layers.hpp"

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "application/application_container.hpp"
#include "core/text.hpp"
#include "ui/main_window/asset_layers_dock.hpp"
#include "ui/main_window/format_bytes.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/preview/asset_preview_widget.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo::ui {

namespace {

const QColor GROUP_COLOUR(QStringLiteral("#8B8E90"));
const QColor PRESENT_COLOUR(QStringLiteral("#BFC1C2"));
const QColor MISSING_COLOUR(QStringLiteral("#A66B6F"));
constexpr int EXPANDED_GROUPS = 5;
// On a group while a filter is active: whether it was expanded before.
constexpr int EXPANDED_BEFORE_FILTER_ROLE = Qt::UserRole + 10;

} // namespace

// The extension includes its dot, which mid(1) drops: ".png" gives PNG before the size, and an
// empty extension gives FILE.
QString asset_detail_text(const AssetRecord& asset)
{
    // "name." is indexed with the extension "." and shows as FILE too.
    const QString kind = asset.extension.size() <= 1 ? QStringLiteral("FILE") : asset.extension.mid(1).toUpper();
    return kind + QStringLiteral("  \u2022  ") + format_bytes(asset.size);
}

void fill_asset_tree(QTreeWidget& tree, const std::vector<AssetRecord>& assets)
{
    tree.setUpdatesEnabled(false);
    tree.clear();
    QHash<QString, QTreeWidgetItem*> groups;
    // QHash has no dependable order, so this keeps the groups in order of first appearance.
    std::vector<QTreeWidgetItem*> ordered;
    for (const AssetRecord& asset : assets) {
        const QString group_text = asset.parent_path.isEmpty() ? QStringLiteral("Project Root") : asset.parent_path;
        // A new key yields a null pointer, and the reference lets the group created below land
        // straight in the hash.
        QTreeWidgetItem*& group = groups[group_text];
        if (group == nullptr) {
            group = new QTreeWidgetItem(&tree, QStringList{group_text});
            group->setForeground(0, QBrush(GROUP_COLOUR));
            ordered.push_back(group);
        }
        auto* item = new QTreeWidgetItem(
            group, QStringList{(asset.is_present ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB")) +
                               QStringLiteral("  ") + asset.name});
        // Only child rows get these roles; preview_item() relies on that to tell them from groups.
        item->setData(0, ASSET_PATH_ROLE, asset.relative_path);
        item->setData(0, ASSET_NAME_ROLE, asset.name);
        item->setData(0, ASSET_DETAIL_ROLE, asset_detail_text(asset));
        item->setForeground(0, QBrush(asset.is_present ? PRESENT_COLOUR : MISSING_COLOUR));
    }
    // With eight groups, the five seen first open and three stay collapsed.
    for (std::size_t i = 0; i < ordered.size() && i < EXPANDED_GROUPS; ++i) {
        ordered[i]->setExpanded(true);
    }
    tree.setUpdatesEnabled(true);
}

void filter_asset_tree(QTreeWidget& tree, const QString& text)
{
    // Blank text counts as no filter. Both sides are casefolded, so letter case does not matter.
    const QString needle = casefold(text.trimmed());
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree.topLevelItem(g);
        bool any_visible = false;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const bool visible = needle.isEmpty() || casefold(item->text(0)).contains(needle);
            item->setHidden(!visible);
            any_visible = any_visible || visible;
        }
        // A group is judged by its children; its own folder name is not searched.
        group->setHidden(!needle.isEmpty() && !any_visible);

        const QVariant before = group->data(0, EXPANDED_BEFORE_FILTER_ROLE);
        if (needle.isEmpty()) {
            if (before.isValid()) {
                group->setExpanded(before.toBool());
                // An invalid value marks that no filter is active, so the next one records afresh.
                group->setData(0, EXPANDED_BEFORE_FILTER_ROLE, QVariant());
            }
            continue;
        }
        // Recorded once per filter: a collapsed group stores false at the first letter, and later
        // letters do not overwrite it with the forced expansion, so clearing the text collapses it
        // again.
        if (!before.isValid()) {
            group->setData(0, EXPANDED_BEFORE_FILTER_ROLE, group->isExpanded());
        }
        if (any_visible) {
            group->setExpanded(true);
        }
    }
}

AssetLayers::AssetLayers(ApplicationContainer& container, MainWindow& window)
    : container_(container), window_(window)
{
    AssetLayersDock* dock = window_.asset_layers();
    QObject::connect(dock->search(), &QLineEdit::textChanged, this,
                     [dock](const QString& text) { filter_asset_tree(*dock->tree(), text); });
    // The selection, by mouse or keyboard, is what the preview shows.
    QObject::connect(dock->tree(), &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* item, QTreeWidgetItem*) { preview_item(item); });
    window_.set_operation(WindowOperation::refresh_assets, [this] { refresh_assets(); });
    window_.add_project_refresh([this] { refresh_assets(); });
}

void AssetLayers::refresh_assets()
{
    AssetLayersDock* dock = window_.asset_layers();
    const auto& project = window_.project();
    if (!project) {
        assets_.clear();
        dock->tree()->clear();
        return;
    }
    // Read off the interface thread: a scan may hold asset.db for seconds.
    const Project read_for = *project;
    // The read runs on another thread, so it captures the container and a project copy, not this
    // or the window. The container must outlive the read.
    ApplicationContainer& container = container_;
    read_.start<std::vector<AssetRecord>>(
        [&container, read_for] { return container.modules.scanner->recent_assets(read_for, ASSET_LAYER_LIMIT); },
        [this, read_for](const std::vector<AssetRecord>& assets) {
            if (!window_.project() || window_.project()->root != read_for.root) {
                return;   // another project was opened meanwhile; its own read follows
            }
            show_assets(assets);
        },
        [this](const QString& error) {
            logging::logger("main_window").warning(QStringLiteral("Unable to load asset layers: %1").arg(error));
            window_.show_status(QStringLiteral("Asset layers unavailable: %1").arg(error), 5000);
        });
}

void AssetLayers::show_assets(const std::vector<AssetRecord>& assets)
{
    AssetLayersDock* dock = window_.asset_layers();
    assets_ = assets;
    fill_asset_tree(*dock->tree(), assets_);
    const QString count = format_thousands(static_cast<std::int64_t>(assets_.size()));
    dock->header()->detail_label()->setText(count);
    // The same label shows an asset's path once one is previewed; an empty list gets the monitor
    // caption, not a zero count.
    window_.preview_panel()->status_label()->setText(
        assets_.empty() ? QStringLiteral("PROJECT MONITOR") : QStringLiteral("%1 INDEXED ASSETS").arg(count));
}

void AssetLayers::preview_item(const QTreeWidgetItem* item)
{
    const auto& project = window_.project();
    if (item == nullptr || !project) {
        return;
    }
    const QString relative_path = item->data(0, ASSET_PATH_ROLE).toString();
    // Group rows carry no path, so selecting one changes nothing.
    if (relative_path.isEmpty()) {
        return;
    }
    const QString path = QString::fromStdString((project->root / relative_path.toStdString()).string());
    window_.preview()->set_asset(path, item->data(0, ASSET_NAME_ROLE).toString(),
                                 item->data(0, ASSET_DETAIL_ROLE).toString());
    window_.preview_panel()->status_label()->setText(relative_path);
}

} // namespace tsvo::ui
