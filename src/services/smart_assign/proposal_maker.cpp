/*
 * Decides what a preview would do with one file at a time, reading the disk but changing nothing.
 * The two proposing functions compare a file with what lies at its target now, while the ledger
 * compares proposals of the same run with each other. Both are needed: two sources aimed at one
 * free target each look fine alone, and the clash shows when the second reaches the ledger.
 */
#include "services/smart_assign/proposal_maker.hpp"

#include <optional>

#include <sys/stat.h>

#include <QUuid>

#include "core/native_bytes.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::smart_assign {

namespace fs = std::filesystem;

namespace {

const QString PREVIEW = QStringLiteral("preview");
const QString IGNORE = QStringLiteral("Ignore");
const QString CONFLICT = QStringLiteral("Conflict");
const QString BLOCKED = QStringLiteral("blocked");

QString new_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A file that cannot be read counts as different, so the caller ends in a conflict instead of
// ignoring a source whose equality was not shown.
bool same_content(const fs::path& a, const fs::path& b)
{
    try {
        return sha256_file(a) == sha256_file(b);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

AssignProposal propose_placement(const fs::path& project_root, const PlacementRequest& request)
{
    AssignProposal proposal{
        .proposal_id = new_id(),
        .source = request.source,
        .destination_relative = request.destination_relative,
        .category = request.category,
        .confidence = request.confidence,
        .action = path_is_within(project_root, request.source) ? QStringLiteral("Move") : QStringLiteral("Copy"),
        .state = PREVIEW,
        .dependency_context = request.dependency_context,
        .status = request.status,
    };
    const fs::path target = project_root / native_bytes(request.destination_relative);
    // Only the target is resolved here, so the source has to arrive with its links followed for
    // the two to match. The test comes before the lstat below, which would find the file itself at
    // the target and report a duplicate.
    if (resolved_path(target) == request.source) {
        proposal.action = IGNORE;
        proposal.state = QStringLiteral("already-assigned");
        return proposal;
    }
    const std::optional<struct stat> existing = lstat_path(target);
    if (!existing) {
        return proposal;
    }
    struct stat source {};
    // The target's status comes from lstat, so a link there is not a regular file and ends as a
    // conflict, even when it leads to identical content.
    const bool same_size = S_ISREG(existing->st_mode) && ::stat(request.source.c_str(), &source) == 0
                           && source.st_size == existing->st_size;
    if (same_size && same_content(request.source, target)) {
        proposal.action = IGNORE;
        proposal.state = QStringLiteral("duplicate");
    } else {
        proposal.action = CONFLICT;
        proposal.state = BLOCKED;
    }
    return proposal;
}

AssignProposal propose_missing(const ProjectDependency& dependency)
{
    return AssignProposal{
        .proposal_id = new_id(),
        .source = fs::path(native_bytes(dependency.reference)),
        .destination_relative = QString(),
        .category = dependency.category,
        .confidence = dependency.confidence,
        .action = QStringLiteral("Missing"),
        .state = QStringLiteral("missing"),
        .dependency_context = dependency.usage,
        .status = dependency.status,
    };
}

void PlacementLedger::add(AssignProposal proposal, std::vector<AssignProposal>& proposals)
{
    // Leaves both sets alone, so the same missing reference may appear more than once.
    if (proposal.action == QLatin1String("Missing")) {
        proposals.push_back(std::move(proposal));
        return;
    }
    // The first proposal for a source wins, also when it was ignored or blocked, so the order of
    // calls decides which category and destination a file keeps.
    if (!sources_.insert(proposal.source.native()).second) {
        return;
    }
    const bool places = proposal.action == QLatin1String("Move") || proposal.action == QLatin1String("Copy");
    // With a/clip.mov and b/clip.mov both bound for Media/clip.mov, the first keeps its action and
    // the second becomes a conflict.
    if (places && !destinations_.insert(proposal.destination_relative).second) {
        proposal.action = CONFLICT;
        proposal.state = BLOCKED;
    }
    proposals.push_back(std::move(proposal));
}

} // namespace tsvo::smart_assign
