/*
 * Forwards grouped rename previews, their execution, pattern storage and single-file renames to
 * one shared const RenameVexoService. No preview object links preview_batch() to execute_batch():
 * both take sources and a pattern, so a caller who wants to run what was previewed passes the same
 * two again.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "modules/module.hpp"
#include "services/rename_service.hpp"

namespace tsvo {

// Renaming as the workspace sees it: previews of a grouped rename, the
// project's saved naming patterns and the verified rename of one file.
class RenameVexoModule : public ModuleBase {
public:
    explicit RenameVexoModule(std::shared_ptr<const RenameVexoService> service,
                              QString module_id = QStringLiteral("rename-vexo"),
                              QString display_name = QStringLiteral("Rename Vexo\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<const RenameVexoService>& service() const { return service_; }

    RenameBatchPreview preview_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                                     const RenamePattern& pattern) const
    {
        return service_->preview_batch(project, sources, pattern);
    }
    void save_pattern(const Project& project, const QString& name, const RenamePattern& pattern) const
    {
        service_->save_pattern(project, name, pattern);
    }
    OrderedMap<RenamePattern> patterns(const Project& project) const { return service_->patterns(project); }
    // The conflict policy is plain text passed on unchecked, and a call that leaves it out asks
    // for "cancel". Because reason comes after it, a caller with its own reason has to state the
    // policy as well.
    QString execute_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                          const RenamePattern& pattern, const QString& conflict_policy = QStringLiteral("cancel"),
                          const QString& reason = QStringLiteral("Intelligent grouped rename")) const
    {
        return service_->execute_batch(project, sources, pattern, conflict_policy, reason);
    }
    // Takes the new name directly and, unlike execute_batch(), offers no conflict policy or reason
    // to choose.
    QString rename(const Project& project, const std::filesystem::path& source, const QString& new_name) const
    {
        return service_->rename(project, source, new_name);
    }

private:
    std::shared_ptr<const RenameVexoService> service_;
};

} // namespace tsvo
