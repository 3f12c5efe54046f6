#include "services/rename/plan_executor.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <set>
#include <utility>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/scan/file_names.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::rename {

namespace {

namespace fs = std::filesystem;

QString name_of(const fs::path& path)
{
    return text_from_native_bytes(path.filename().native());
}

std::pair<dev_t, ino_t> identity_of(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

void create_parents(const fs::path& path)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw OsError::from_errno(error.value(), path.parent_path().string());
    }
}

// The moves an execution made, so that a failure right after any of them
// is rolled back too.
class MoveJournal {
public:
    explicit MoveJournal(const ExecutionHooks& hooks) : hooks_(hooks) {}

    // Returns the journal position of the move.
    std::size_t move(const fs::path& from, const fs::path& to, const std::string& sha256)
    {
        hooks_.move(from, to, sha256);
        moves_.push_back({{from, to, sha256}, {}});
        return moves_.size() - 1;
    }

    // The staged file of journal position `staged` moved on to its target.
    void move_on(std::size_t staged, const fs::path& target)
    {
        Entry& entry = moves_[staged];
        hooks_.move(entry.move.to, target, entry.move.sha256);
        entry.committed_at = target;
    }

    // Every move undone, newest first, where its place of origin is free;
    // returns where the files that could not go back stayed. Committed
    // files go back through their staging names first, so that files of
    // one batch that took each other's places (a swap) all get home; a
    // file whose own place was taken by a stranger meanwhile returns to
    // its target instead, when that is free.
    std::vector<fs::path> roll_back()
    {
        for (auto entry = moves_.rbegin(); entry != moves_.rend(); ++entry) {
            if (entry->committed_at && attempt(*entry->committed_at, entry->move.to, entry->move.sha256)) {
                entry->back_in_staging = true;
            }
        }
        std::vector<fs::path> left;
        for (auto entry = moves_.rbegin(); entry != moves_.rend(); ++entry) {
            if (entry->committed_at && !entry->back_in_staging) {
                left.push_back(*entry->committed_at);
                continue;
            }
            if (attempt(entry->move.to, entry->move.from, entry->move.sha256)) {
                continue;
            }
            if (entry->committed_at && attempt(entry->move.to, *entry->committed_at, entry->move.sha256)) {
                left.push_back(*entry->committed_at);
                continue;
            }
            left.push_back(entry->move.to);
        }
        return left;
    }

private:
    struct Entry {
        ExecutedMove move;
        std::optional<fs::path> committed_at;
        bool back_in_staging = false;
    };

    // A verified move back, only to a free place; false when it did not happen.
    bool attempt(const fs::path& from, const fs::path& to, const std::string& sha256) const
    {
        try {
            if (exists_no_follow(to)) {
                return false;
            }
            hooks_.move(from, to, sha256);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    const ExecutionHooks& hooks_;
    std::vector<Entry> moves_;
};

// The failure that stopped the execution, its message followed by what the
// rollback could not do; same kind of error as the original.
[[noreturn]] void rethrow_with_leftovers(std::exception_ptr failure, std::size_t left)
{
    if (left == 0) {
        std::rethrow_exception(failure);
    }
    const std::string suffix =
        " " + std::to_string(left) + " file(s) could not be returned to their places; see the project events.";
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled& error) {
        throw OperationCancelled(error.what() + suffix);
    } catch (const UnsafeFileOperationError& error) {
        throw UnsafeFileOperationError(error.what() + suffix);
    } catch (const FileVexoError& error) {
        throw FileVexoError(error.what() + suffix);
    } catch (const OsError& error) {
        throw OsError(error.error_number(), error.what() + suffix, error.path());
    } catch (const std::exception& error) {
        throw std::runtime_error(error.what() + suffix);
    }
}

void check_cancel(const ExecutionHooks& hooks)
{
    if (hooks.cancel && hooks.cancel()) {
        throw OperationCancelled("Rename cancelled by operator.");
    }
}

void report(const ExecutionHooks& hooks, const QString& phase, std::size_t done, std::size_t total)
{
    if (hooks.progress) {
        hooks.progress(phase, done, total);
    }
}

// The source as planned: still an existing regular file with the same content.
void check_source(const RenamePlan& plan)
{
    const auto status = lstat_path(plan.source);
    if (!status || !S_ISREG(status->st_mode)) {
        throw UnsafeFileOperationError(QStringLiteral("Source asset is missing: ") + name_of(plan.source));
    }
    const FileDigest now = digest_file(plan.source);
    if (now.size != plan.size || now.sha256 != plan.sha256) {
        throw UnsafeFileOperationError(QStringLiteral("Asset changed after preview: ") + name_of(plan.source));
    }
}

} // namespace

std::string staging_name(std::size_t position, const fs::path& source)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09zu", position);
    return digits + scan::extension_of(source.filename().native());
}

ExecutionOutcome execute_plans(const fs::path& staging, const std::vector<RenamePlan>& plans,
                               const ExecutionHooks& given_hooks)
{
    ExecutionHooks hooks = given_hooks;
    if (!hooks.move) {
        hooks.move = [](const fs::path& from, const fs::path& to, const std::string& sha256) {
            return move_file_no_replace(from, to, sha256);
        };
    }
    // What every source is, so that a target that is one of them (a swap,
    // a chain, or the file itself) is not taken for a stranger.
    std::set<std::pair<dev_t, ino_t>> sources;
    for (const RenamePlan& plan : plans) {
        if (const auto status = lstat_path(plan.source)) {
            sources.insert(identity_of(*status));
        }
    }

    create_parents(staging);
    if (::mkdir(staging.c_str(), 0700) != 0) {
        throw OsError::from_errno(errno, staging.string());
    }
    MoveJournal journal(hooks);
    ExecutionOutcome outcome;
    std::vector<std::size_t> staged;   // journal positions, one per plan
    try {
        const QString checking = QStringLiteral("Checking and staging");
        for (std::size_t position = 0; position < plans.size(); ++position) {
            const RenamePlan& plan = plans[position];
            check_cancel(hooks);
            check_source(plan);
            if (const auto occupant = lstat_path(plan.target);
                occupant && !sources.contains(identity_of(*occupant))) {
                if (!plan.backup) {
                    throw UnsafeFileOperationError(QStringLiteral("Destination already exists: ") +
                                                   name_of(plan.target));
                }
                const std::string occupant_sha256 = sha256_file(plan.target);
                create_parents(*plan.backup);
                journal.move(plan.target, *plan.backup, occupant_sha256);
                outcome.backups.push_back({plan.target, *plan.backup, occupant_sha256});
            }
            staged.push_back(journal.move(plan.source, staging / staging_name(position, plan.source), plan.sha256));
            report(hooks, checking, position + 1, plans.size());
        }
        const QString renaming = QStringLiteral("Renaming");
        for (std::size_t position = 0; position < plans.size(); ++position) {
            check_cancel(hooks);
            journal.move_on(staged[position], plans[position].target);
            outcome.renames.push_back({plans[position].source, plans[position].target, plans[position].sha256});
            report(hooks, renaming, position + 1, plans.size());
        }
        if (hooks.finish) {
            hooks.finish(outcome);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::vector<fs::path> left = journal.roll_back();
        ::rmdir(staging.c_str());
        if (!left.empty() && hooks.left_behind) {
            hooks.left_behind(left);
        }
        rethrow_with_leftovers(failure, left.size());
    }
    ::rmdir(staging.c_str());
    return outcome;
}

} // namespace tsvo::rename
