#pragma once

#include <functional>
#include <map>

#include <QFrame>
#include <QString>

class QButtonGroup;
class QPushButton;

namespace tsvo::ui {

// The 29 px strip of checkable workflow tabs, one per module key that has
// a tab; exactly one is checked at a time.
class WorkflowTabs : public QFrame {
public:
    static constexpr int HEIGHT = 29;

    // `on_clicked` receives the key of a clicked tab.
    explicit WorkflowTabs(std::function<void(const QString&)> on_clicked, QWidget* parent = nullptr);

    // The tab of a key, or nullptr when the key has none.
    QPushButton* tab(const QString& key) const;
    // The key of the checked tab; empty when none is checked.
    QString checked_key() const;
    // Checks the key's tab; a key without a tab leaves the checked tab alone.
    void check(const QString& key);
    QButtonGroup* group() const { return group_; }

private:
    QButtonGroup* group_;
    std::map<QString, QPushButton*> tabs_;
};

} // namespace tsvo::ui
