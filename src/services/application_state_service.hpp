#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>
#include <nlohmann/json.hpp>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"

namespace tsvo {

// One entry of the recent-project catalog.
struct RecentProject {
    QString name{};
    QString path{};
    QString last_opened_at{};

    // name, path, last opened: the shape the dashboard shows.
    std::array<QString, 3> as_array() const { return {name, path, last_opened_at}; }

    bool operator==(const RecentProject&) const = default;
};

// What the settings module forwards: the catalog, preferences and
// notifications of the installation.
class SettingsEngine {
public:
    virtual ~SettingsEngine() = default;

    virtual void remember_project(const Project& project) = 0;
    virtual std::vector<RecentProject> recent_projects(std::int64_t limit = 20) const = 0;
    virtual void set_preference(const QString& key, const nlohmann::ordered_json& value) = 0;
    virtual std::optional<nlohmann::ordered_json> preference(
        const QString& key, std::optional<nlohmann::ordered_json> fallback = std::nullopt) const = 0;
    virtual nlohmann::ordered_json preferences() const = 0;
    virtual NotificationRecord notify(const QString& severity, const QString& title, const QString& message,
                                      const QString& module = QStringLiteral("Application")) = 0;
    virtual std::vector<NotificationRecord> notifications(std::int64_t limit = 50) const = 0;
    virtual void mark_all_read() = 0;

protected:
    SettingsEngine() = default;
    SettingsEngine(const SettingsEngine&) = default;
    SettingsEngine& operator=(const SettingsEngine&) = default;
};

// Trims, case-folds and turns each blank into "_"; may return an empty key.
QString normalise_preference_key(const QString& key);

// The state that belongs to the installation rather than to a project, in
// application.db inside the state folder. A connection is opened and closed
// for every operation, nothing is cached, and one re-entrant lock
// serialises the operations of this object.
class ApplicationStateService : public SettingsEngine {
public:
    // root: the state folder, expanded and resolved; by default "data" under
    // the application storage root. Creates the folder and the tables at
    // once, so an unusable folder fails here.
    explicit ApplicationStateService(std::optional<std::filesystem::path> root = std::nullopt);

    // Inserts or refreshes the catalog row keyed by the project's root.
    void remember_project(const Project& project) override;
    // Most recently opened first; limit clamped to 1..200.
    std::vector<RecentProject> recent_projects(std::int64_t limit = 20) const override;

    // Throws std::invalid_argument when the normalised key is empty.
    void set_preference(const QString& key, const nlohmann::ordered_json& value) override;
    // The stored value, or fallback when the key is absent or empty.
    std::optional<nlohmann::ordered_json> preference(
        const QString& key, std::optional<nlohmann::ordered_json> fallback = std::nullopt) const override;
    // Every stored preference as one JSON object, keys in code-point order.
    nlohmann::ordered_json preferences() const override;

    // Stores an unread notification and returns it. Throws
    // std::invalid_argument for a severity outside error, success, warning,
    // progress and information (after trimming and case folding).
    NotificationRecord notify(const QString& severity, const QString& title, const QString& message,
                              const QString& module = QStringLiteral("Application")) override;
    // Newest first; limit clamped to 1..1000.
    std::vector<NotificationRecord> notifications(std::int64_t limit = 50) const override;
    void mark_all_read() override;

    // Staged-update state, stored under the key as given.
    void set_update_state(const QString& key, const nlohmann::ordered_json& value);
    // Every update-state entry as one JSON object, keys in code-point order.
    nlohmann::ordered_json update_state() const;

    // The resolved state folder.
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path database_path() const { return root_ / "application.db"; }

private:
    template <typename Fn>
    auto with_database(Fn&& fn) const;

    std::filesystem::path root_;
    mutable std::recursive_mutex mutex_;
};

} // namespace tsvo
