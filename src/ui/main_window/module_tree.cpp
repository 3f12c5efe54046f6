/*
 * Builds the sidebar tree from the page registry and keeps one row marked as active. The
 * constructor makes a top-level row per key and files it in `rows_`, which `row` and `mark` then
 * search. A click hands the row's key to the callback and leaves the marker alone; the marker
 * moves when `mark` is called.
 */
#include "ui/main_window/module_tree.hpp"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/main_window/page_registry.hpp"
#include "ui/theme/resource_icons.hpp"

namespace tsvo::ui {

namespace {

const QColor MARKER_COLOUR(0x0D, 0x83, 0xD8);
const QColor CHILD_COLOUR(0x85, 0x89, 0x8A);

// Paints the marker column in the marker colour on every row, selected
// or not; the style sheet's selection colour would otherwise win.
class MarkerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        const QString marker = background.text;
        // With the text taken out, the style draws just the background, selection and any icon,
        // and the marker is then drawn on top in its own colour. Left in, it would be drawn twice.
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        if (!marker.isEmpty()) {
            painter->save();
            painter->setPen(MARKER_COLOUR);
            painter->setFont(background.font);
            painter->drawText(option.rect, Qt::AlignCenter, marker);
            painter->restore();
        }
    }
};

// A module's icon from assets/icons/modules; null when there is none.
QIcon module_icon(const QString& file)
{
    return file.isEmpty() ? QIcon() : resource_icon(QStringLiteral("modules/") + file);
}

} // namespace

ModuleTree::ModuleTree(std::function<void(const QString&)> on_key_clicked, QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ModuleTree"));
    setAccessibleName(QStringLiteral("Tessivar module navigation"));
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(17);
    setIconSize(QSize(22, 22));
    // Exactly 175 and 24 px: the header's default minimum section size would
    // widen the marker column past the sidebar's edge.
    header()->setMinimumSectionSize(16);
    header()->setStretchLastSection(false);
    setColumnWidth(0, 175);
    setColumnWidth(1, 24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership of a delegate, so the tree is passed as its parent.
    setItemDelegateForColumn(1, new MarkerDelegate(this));

    for (const QString& key : module_tree_order()) {
        // The entry is used without a null check, so each key in `module_tree_order` needs a
        // registry entry.
        const ModulePageEntry* entry = find_module_page(key);
        auto* item = new QTreeWidgetItem(this, {entry->tree_title, QString()});
        item->setData(0, KEY_ROLE, key);
        item->setForeground(1, QBrush(MARKER_COLOUR));
        item->setTextAlignment(1, Qt::AlignCenter);
        if (const QIcon icon = module_icon(entry->icon_file); !icon.isNull()) {
            item->setIcon(0, icon);
        }
        for (const QString& child_title : entry->children) {
            auto* child = new QTreeWidgetItem(item, {child_title});
            // Children carry their parent's key, so clicking one reports the whole module; they
            // are not entered in `rows_`.
            child->setData(0, KEY_ROLE, key);
            child->setForeground(0, QBrush(CHILD_COLOUR));
        }
        rows_.emplace(key, item);
    }
    mark(QStringLiteral("project"));

    QObject::connect(this, &QTreeWidget::itemClicked, this, [on_key_clicked](QTreeWidgetItem* item, int) {
        const QString key = item->data(0, KEY_ROLE).toString();
        if (!key.isEmpty()) {
            on_key_clicked(key);
        }
    });
}

QTreeWidgetItem* ModuleTree::row(const QString& key) const
{
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

void ModuleTree::mark(const QString& key)
{
    QTreeWidgetItem* target = row(key);
    // An unknown key leaves the marker, `marked_key_` and the current item as they were.
    if (target == nullptr) {
        return;
    }
    // The old marker goes first: when the key is already marked, both rows are the same, and
    // clearing last would erase the new marker. On the first call `marked_key_` is empty, no row
    // matches and nothing is cleared.
    if (QTreeWidgetItem* previous = row(marked_key_)) {
        previous->setText(1, QString());
    }
    target->setText(1, MARKER);
    marked_key_ = key;
    setCurrentItem(target);
}

} // namespace tsvo::ui
