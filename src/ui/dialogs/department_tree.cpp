/*
 * Shows the department structure as a two-level tree of ticks and turns it into a department map
 * and back. A map goes in through apply, the operator's ticks arrive through Qt's itemChanged
 * signal, and selection reads the result from the items, which are the only place the choice is
 * kept. Both routes change further items while they run, so both raise applying_ to silence the
 * signals they cause, and lower it before calling the change handler once.
 */
#include "ui/dialogs/department_tree.hpp"

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidgetItem>

#include "core/production/department_structure.hpp"

namespace tsvo::ui {

namespace {

const QString INCLUDED = QStringLiteral("INCLUDED");
const QString EXCLUDED = QStringLiteral("EXCLUDED");
// Leaves out the editable flag, so the operator can tick an item but not retype its text.
constexpr Qt::ItemFlags ITEM_FLAGS = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

bool ticked(const QTreeWidgetItem* item)
{
    return item->checkState(DepartmentTree::NAME_COLUMN) == Qt::Checked;
}

Qt::CheckState tick_for(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

// Sets a flag for the lifetime of the object and restores its old value.
class FlagScope {
public:
    // previous_ takes the old value before the body raises the flag. A scope opened inside another
    // therefore puts back true, and the outer one stays in force.
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    // A copy would restore the flag a second time, possibly while another scope still needs it.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace

DepartmentTree::DepartmentTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Folder Structure"), QStringLiteral("Status")});
    setColumnWidth(NAME_COLUMN, NAME_COLUMN_WIDTH);
    header()->setStretchLastSection(true);

    for (const auto& department : department_structure()) {
        auto* top = new QTreeWidgetItem(this);
        top->setFlags(ITEM_FLAGS);
        top->setText(NAME_COLUMN, department.name + QStringLiteral("    ") + department.folder);
        top->setText(STATUS_COLUMN, INCLUDED);
        // The visible text joins name and folder, so lookups and the selection use the plain name
        // kept under this role.
        top->setData(NAME_COLUMN, DEPARTMENT_ROLE, department.name);
        top->setCheckState(NAME_COLUMN, Qt::Checked);
        for (const auto& subdepartment : department.subdepartments) {
            auto* child = new QTreeWidgetItem(top);
            child->setFlags(ITEM_FLAGS);
            child->setText(NAME_COLUMN, subdepartment);
            child->setData(NAME_COLUMN, DEPARTMENT_ROLE, department.name);
            child->setData(NAME_COLUMN, SUBDEPARTMENT_ROLE, subdepartment);
            child->setCheckState(NAME_COLUMN, Qt::Checked);
        }
        top->setExpanded(false);
    }

    // Connected only after the items are filled, so the starting ticks do not run the handler.
    connect(this, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { handle_item_changed(item, column); });
}

void DepartmentTree::apply(const DepartmentMap& departments)
{
    {
        // The inner block ends the guard before the handler is called below, so the handler sees
        // the finished tree with the flag restored.
        const FlagScope guard(applying_);
        for (int index = 0; index < topLevelItemCount(); ++index) {
            QTreeWidgetItem* top = topLevelItem(index);
            const QStringList* listed = departments.find(top->data(NAME_COLUMN, DEPARTMENT_ROLE).toString());
            // A department listed with no subdepartments is still included; only a missing key
            // gives nullptr and excludes it.
            set_included(top, listed != nullptr);
            for (int child_index = 0; child_index < top->childCount(); ++child_index) {
                QTreeWidgetItem* child = top->child(child_index);
                const QString subdepartment = child->data(NAME_COLUMN, SUBDEPARTMENT_ROLE).toString();
                child->setCheckState(NAME_COLUMN, tick_for(listed != nullptr && listed->contains(subdepartment)));
            }
        }
    }
    notify_changed();
}

// An unticked department is skipped together with its children. One whose subdepartments are all
// unticked stays in the map with an empty list.
DepartmentMap DepartmentTree::selection() const
{
    DepartmentMap selected;
    for (int index = 0; index < topLevelItemCount(); ++index) {
        const QTreeWidgetItem* top = topLevelItem(index);
        if (!ticked(top)) {
            continue;
        }
        QStringList subdepartments;
        for (int child_index = 0; child_index < top->childCount(); ++child_index) {
            const QTreeWidgetItem* child = top->child(child_index);
            if (ticked(child)) {
                subdepartments.append(child->data(NAME_COLUMN, SUBDEPARTMENT_ROLE).toString());
            }
        }
        selected.insert_or_assign(top->data(NAME_COLUMN, DEPARTMENT_ROLE).toString(), subdepartments);
    }
    return selected;
}

QTreeWidgetItem* DepartmentTree::department_item(const QString& department) const
{
    for (int index = 0; index < topLevelItemCount(); ++index) {
        QTreeWidgetItem* top = topLevelItem(index);
        if (top->data(NAME_COLUMN, DEPARTMENT_ROLE).toString() == department) {
            return top;
        }
    }
    return nullptr;
}

QTreeWidgetItem* DepartmentTree::subdepartment_item(const QString& department, const QString& subdepartment) const
{
    const QTreeWidgetItem* top = department_item(department);
    if (top == nullptr) {
        return nullptr;
    }
    for (int child_index = 0; child_index < top->childCount(); ++child_index) {
        QTreeWidgetItem* child = top->child(child_index);
        if (child->data(NAME_COLUMN, SUBDEPARTMENT_ROLE).toString() == subdepartment) {
            return child;
        }
    }
    return nullptr;
}

void DepartmentTree::handle_item_changed(QTreeWidgetItem* item, int column)
{
    // Setting a tick or a status text emits itemChanged again at once. The flag stops that
    // recursion, and the column test drops changes to the status text.
    if (applying_ || column != NAME_COLUMN) {
        return;
    }
    {
        const FlagScope guard(applying_);
        const bool on = ticked(item);
        if (item->parent() == nullptr) {
            set_included(item, on);
            for (int child_index = 0; child_index < item->childCount(); ++child_index) {
                item->child(child_index)->setCheckState(NAME_COLUMN, tick_for(on));
            }
        } else if (on) {
            set_included(item->parent(), true);
        }
    }
    notify_changed();
}

// Sets tick and status together so that they cannot disagree. Both calls emit itemChanged, so
// callers hold the applying_ guard.
void DepartmentTree::set_included(QTreeWidgetItem* department_item, bool included)
{
    department_item->setCheckState(NAME_COLUMN, tick_for(included));
    department_item->setText(STATUS_COLUMN, included ? INCLUDED : EXCLUDED);
}

void DepartmentTree::notify_changed() const
{
    if (change_handler_) {
        change_handler_();
    }
}

} // namespace tsvo::ui
