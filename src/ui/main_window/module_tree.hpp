#pragma once

#include <functional>
#include <map>

#include <QString>
#include <QTreeWidget>

namespace tsvo::ui {

// The module navigation tree of the project manager sidebar: one top-level
// row per module key (with its children), a title column and a marker
// column showing "●" on the active page's row.
class ModuleTree : public QTreeWidget {
public:
    static constexpr int KEY_ROLE = Qt::UserRole;
    static inline const QString MARKER = QStringLiteral("\u25CF");

    // `on_key_clicked` receives the key of any clicked row or child.
    explicit ModuleTree(std::function<void(const QString&)> on_key_clicked, QWidget* parent = nullptr);

    // The top-level row of a key, or nullptr.
    QTreeWidgetItem* row(const QString& key) const;
    // The key whose row carries the marker.
    const QString& marked_key() const { return marked_key_; }
    // Moves the marker and the current item to the key's row.
    void mark(const QString& key);

private:
    std::map<QString, QTreeWidgetItem*> rows_;
    QString marked_key_;
};

} // namespace tsvo::ui
