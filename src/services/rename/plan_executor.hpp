#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace tsvo::rename {

// One file to move: where it is, where it goes, and the size and SHA-256
// it had when the move was planned. Only a plan that carries a backup path
// may displace a file found at its target (it goes to that path first).
struct RenamePlan {
    std::filesystem::path source{};
    std::filesystem::path target{};
    std::uint64_t size = 0;
    std::string sha256{};
    QString group_id{};
    std::int64_t identity_serial = 0;
    std::optional<std::filesystem::path> backup{};

    bool operator==(const RenamePlan&) const = default;
};

// One verified move an execution made, in the order made.
struct ExecutedMove {
    std::filesystem::path from{};
    std::filesystem::path to{};
    std::string sha256{};

    bool operator==(const ExecutedMove&) const = default;
};

// Where the files of a successful execution went: backups of displaced
// files (from their targets) and the plans' files (from their sources to
// their targets), for the caller to bring the index along.
struct ExecutionOutcome {
    std::vector<ExecutedMove> backups{};
    std::vector<ExecutedMove> renames{};

    bool operator==(const ExecutionOutcome&) const = default;
};

struct ExecutionHooks {
    // The verified no-replace move; tests put a failing one in its place.
    std::function<std::string(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::string& expected_sha256)>
        move;
    // Asked before every file of both phases; true stops the execution
    // there ("Rename cancelled by operator.") and rolls it back.
    std::function<bool()> cancel;
    // After every file: the phase ("Checking and staging", "Renaming"),
    // files done in it and its total.
    std::function<void(const QString& phase, std::size_t done, std::size_t total)> progress;
    // Runs once every file is at its target, still inside the rollback: a
    // failure here (the index commit) returns every file like any other.
    std::function<void(const ExecutionOutcome& outcome)> finish;
    // Told, before the error is passed on, which files a rollback could
    // not return because their place of origin was taken meanwhile.
    std::function<void(const std::vector<std::filesystem::path>& left_behind)> left_behind;
};

// The staging name of the plan at `position`: nine digits and the source's
// extension in lower case, e.g. 000000003.mov.
std::string staging_name(std::size_t position, const std::filesystem::path& source);

// Moves the files of the plans in two phases through `staging` (a folder
// that must not exist yet): first every source is checked (an existing
// regular file of the planned size and digest), a file found at its target
// that is not itself a source of this execution goes to the plan's backup
// (or stops the execution when the plan has none), and the source moves to
// its staging name; then every staged file moves to its target. Every move
// is verified. Any failure returns every moved file whose place of origin
// is free, newest move first, and is then passed on (with the count of
// files that could not be returned added to its message). The staging
// folder is removed once empty; a staged file is never deleted.
ExecutionOutcome execute_plans(const std::filesystem::path& staging, const std::vector<RenamePlan>& plans,
                               const ExecutionHooks& hooks = {});

} // namespace tsvo::rename
