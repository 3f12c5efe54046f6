#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "core/records/asset_records.hpp"
#include "ui/workers/background_read.hpp"

class QTreeWidget;
class QTreeWidgetItem;

namespace tsvo {
class ApplicationContainer;
}

namespace tsvo::ui {

class MainWindow;

// Item data of an asset item in the asset layers tree; group items carry none.
inline constexpr int ASSET_PATH_ROLE = Qt::UserRole;         // relative path
inline constexpr int ASSET_NAME_ROLE = Qt::UserRole + 1;     // file name
inline constexpr int ASSET_DETAIL_ROLE = Qt::UserRole + 2;   // "MOV  •  12.0 KB"

// The most assets the tree shows; the rest of the index is reached through
// the library explorer.
inline constexpr int ASSET_LAYER_LIMIT = 1000;

// "EXT  •  size": the extension without its dot in upper case, or "FILE".
QString asset_detail_text(const AssetRecord& asset);

// Rebuilds the tree: one group per parent folder in order of first
// appearance ("Project Root" for the root), an item per asset marked "●"
// (present) or "○" (missing), the first five groups expanded. Every item is
// shown afterwards.
void fill_asset_tree(QTreeWidget& tree, const std::vector<AssetRecord>& assets);

// Shows the asset items whose text contains the trimmed needle, compared
// after full case folding, and hides groups left without a visible item.
// While a needle is given every group holding a match is expanded, so the
// matches show at once; an empty needle shows everything and puts each
// group back as open or closed as it was before the filtering began.
void filter_asset_tree(QTreeWidget& tree, const QString& text);

// The asset layers of the open project: reads the most recent assets after
// each project switch or on request, filters them as the search text
// changes and routes a clicked asset into the preview.
class AssetLayers : public QObject {
public:
    AssetLayers(ApplicationContainer& container, MainWindow& window);

    // Re-reads the assets off the interface thread and shows them when they
    // arrive; on failure the tree stays as it was and the status bar says why.
    void refresh_assets();
    // True while a read is under way (tests wait for it).
    bool loading() const { return read_.running(); }

    // The assets shown last, for lookups by relative path.
    const std::vector<AssetRecord>& indexed_assets() const { return assets_; }

    // Shows an asset item in the preview; group items are ignored.
    void preview_item(const QTreeWidgetItem* item);

private:
    ApplicationContainer& container_;
    MainWindow& window_;
    void show_assets(const std::vector<AssetRecord>& assets);

    std::vector<AssetRecord> assets_;
    BackgroundRead read_;
};

} // namespace tsvo::ui
