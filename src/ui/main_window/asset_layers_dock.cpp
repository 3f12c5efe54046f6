/*
 * Builds a collapsible panel whose header stays visible while the search row and tree below it are
 * shown or hidden together. User clicks and direct calls both end in set_expanded(), which keeps
 * the toggle's checked state, arrow, tooltip and the body's visibility in agreement.
 */
#include "ui/main_window/asset_layers_dock.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/main_window/page_blocks.hpp"
#include "ui/panels/panel_header.hpp"

namespace tsvo::ui {

// Members initialise in declaration order, so body_ must stay declared before search_ and tree_,
// which take it as their parent.
AssetLayersDock::AssetLayersDock(std::function<void()> on_refresh, QWidget* parent)
    : QFrame(parent),
      header_(new PanelHeader(QStringLiteral("Asset Layers"), QStringLiteral("0"), this)),
      toggle_(new QToolButton(this)),
      body_(new QFrame(this)),
      search_(new QLineEdit(body_)),
      refresh_(tool_button(QStringLiteral("\u21BB"), QStringLiteral("Refresh asset layers"), std::move(on_refresh))),
      tree_(new QTreeWidget(body_))
{
    setObjectName(QStringLiteral("EditorPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toggle_->setObjectName(QStringLiteral("AssetLayersToggle"));
    toggle_->setCheckable(true);
    header_->add_tool(toggle_);
    layout->addWidget(header_);

    body_->setObjectName(QStringLiteral("AssetLayers"));
    body_->setMaximumHeight(BODY_MAX_HEIGHT);
    auto* body_layout = new QVBoxLayout(body_);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    auto* search_row = new QHBoxLayout;
    search_row->setContentsMargins(6, 5, 6, 5);
    search_->setObjectName(QStringLiteral("LayerSearch"));
    search_->setPlaceholderText(QStringLiteral("Search indexed files"));
    search_row->addWidget(search_, 1);
    // No parent is passed to tool_button(), so the button is handed to body_ here; it is then
    // deleted with the body and hidden with it.
    refresh_->setParent(body_);
    search_row->addWidget(refresh_);
    body_layout->addLayout(search_row);
    tree_->setHeaderHidden(true);
    tree_->setAlternatingRowColors(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    body_layout->addWidget(tree_, 1);
    layout->addWidget(body_);

    QObject::connect(toggle_, &QToolButton::toggled, this, [this](bool checked) { set_expanded(checked); });
    // A new toggle is already unchecked and would emit nothing, so this direct call is what hides
    // the body and sets the first arrow and tooltip.
    set_expanded(false);
}

void AssetLayersDock::set_expanded(bool expanded)
{
    {
        // Without the blocker, a call from code that changes the state would emit toggled and run
        // this method a second time.
        const QSignalBlocker blocker(toggle_);
        toggle_->setChecked(expanded);
    }
    toggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    toggle_->setToolTip(expanded ? QStringLiteral("Collapse asset layers") : QStringLiteral("Expand asset layers"));
    body_->setVisible(expanded);
}

} // namespace tsvo::ui
