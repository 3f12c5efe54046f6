#pragma once

#include <functional>

#include <QString>
#include <QTreeWidget>

#include "core/ordered_map.hpp"

class QTreeWidgetItem;

namespace tsvo::ui {

// The tick tree of the project creation dialog: one top-level item per
// department of the department structure, in structure order, reading
// "<name>    <folder>" with "INCLUDED" or "EXCLUDED" beside it, and one item
// per standard subdepartment under it. Every item is checkable and starts
// ticked and collapsed.
//
// Ticks set by apply() never count as the operator's changes. When the
// operator ticks or unticks an item:
// - a department takes the status that matches its tick and passes the tick
//   to all its subdepartments;
// - a ticked subdepartment ticks and includes its department;
// - an unticked subdepartment changes nothing else.
// The change handler runs after either kind of change.
class DepartmentTree : public QTreeWidget {
public:
    static constexpr int NAME_COLUMN = 0;
    static constexpr int STATUS_COLUMN = 1;
    static constexpr int NAME_COLUMN_WIDTH = 640;
    // The item's department name and, for subdepartment items, its
    // subdepartment name (an invalid QVariant on department items).
    static constexpr int DEPARTMENT_ROLE = Qt::UserRole;
    static constexpr int SUBDEPARTMENT_ROLE = Qt::UserRole + 1;

    explicit DepartmentTree(QWidget* parent = nullptr);

    // Ticks exactly the departments that are keys of `departments` and, under
    // them, the subdepartments the map lists; names outside the structure are
    // ignored.
    void apply(const DepartmentMap& departments);

    // The ticked departments in tree order, each with its ticked
    // subdepartments (possibly none).
    DepartmentMap selection() const;

    // Called after apply() and after every change the operator makes.
    void set_change_handler(std::function<void()> handler) { change_handler_ = std::move(handler); }

    // The department's top-level item, or nullptr.
    QTreeWidgetItem* department_item(const QString& department) const;
    // The subdepartment's item under its department, or nullptr.
    QTreeWidgetItem* subdepartment_item(const QString& department, const QString& subdepartment) const;

private:
    void handle_item_changed(QTreeWidgetItem* item, int column);
    static void set_included(QTreeWidgetItem* department_item, bool included);
    void notify_changed() const;

    // Set while the tree itself changes ticks, so those changes are not
    // taken for the operator's.
    bool applying_ = false;
    std::function<void()> change_handler_;
};

} // namespace tsvo::ui
